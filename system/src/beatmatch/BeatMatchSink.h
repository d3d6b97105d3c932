#pragma once

// One bar phrase of a track, as the phrase finder and capturer see it: a run of gems and the
// bars around them. The null phrase has start gem -1.
struct PhraseInfo {
    PhraseInfo() : mStartGem(-1), mEndGem(-1), mStartMs(0), mEndMs(0), mStartBar(-1), mEndBar(-1) {}
    PhraseInfo(int startGem, int endGem, float startMs, float endMs, int startBar, int endBar)
        : mStartGem(startGem), mEndGem(endGem), mStartMs(startMs), mEndMs(endMs), mStartBar(startBar),
          mEndBar(endBar) {}
    void SetNull() { mStartGem = -1; }
    bool IsNull() const { return mStartGem == -1; }

    int mStartGem;
    // One past the last gem.
    int mEndGem;
    // From the start of the first bar to the end of the last.
    float mStartMs;
    float mEndMs;
    int mStartBar;
    // One past the last bar.
    int mEndBar;
};

static_assert(sizeof(PhraseInfo) == 24, "a phrase record is six 32-bit fields");

// What a player's beat matching reports. Times are song times in ms; a track is a track index
// and a gem an index into that track's gem list. The player's gameplay sink hears every event
// before the player's audio; phrase events reach the gameplay sink alone.
class BeatMatchSink {
public:
    virtual ~BeatMatchSink() {}
    // A playable gem's time has been reached.
    virtual void SeeGem(int track, float ms, int gem) = 0;
    // An accepted swing on the current track, before it is judged.
    virtual void Swing(int track, int slot, float ms) = 0;
    // hopo: played without a strum (a hammer-on or pull-off, and every autoplay hit).
    virtual void Hit(int track, float ms, int gem, bool hopo) = 0;
    // gem: the gem the miss counts against.
    virtual void Miss(int track, int slot, float ms, int gem) = 0;
    // The gem went by unplayed; current: on the player's current track.
    virtual void Pass(int track, float ms, int gem, bool current) = 0;
    // The gem went by without counting (not the player's, track disabled, inside a fill).
    virtual void Ignore(int track, float ms, int gem) = 0;
    // The gem went by inside an auto-captured phrase and counts as played.
    virtual void PlayGem(int track, float ms, int gem) = 0;
    virtual void Capture(int track, const PhraseInfo &phrase, bool flag) = 0;
    virtual void Capturing(int track, bool on) = 0;
    virtual void ChangeTrack(int track) = 0;
    virtual void FretButtonDown(int slot, float ms) = 0;
    virtual void FretButtonUp(int slot, float ms) = 0;
    // The filtered tilt state changed.
    virtual void MercurySwitch(bool on, float ms) = 0;
    // Every poll: the bar from 0 (at rest) to -1 (fully pressed).
    virtual void WhammyBar(float value) = 0;
    // Every poll, from the current track: the bar while a sustain is held and the bar has been at
    // rest once since it began; 0 otherwise.
    virtual void FilteredWhammyBar(float value) = 0;
    // A strum on a gem just played by hammer-on or pull-off: absorbed.
    virtual void SwingAtHopo(int track, float ms, int gem) = 0;
    // The window of a hammered gem closed without a strum on it.
    virtual void Hopo(int track, float ms, int gem) = 0;
    // A sustain let go early; left: the gem's end time minus the release time.
    virtual void ReleaseGem(int track, float ms, int gem, float left) = 0;
    virtual void SetCurrentPhrase(int track, const PhraseInfo &phrase) = 0;
    virtual void NoCurrentPhrase(int track) = 0;
    // A fill note struck (count so far), or the fill abandoned (0).
    virtual void FillInProgress(int count) {}
    // A fill finished by hitting the gem after it.
    virtual void FillComplete(int count) {}
    // Where a track change leads; the matcher ignores a track outside its list.
    virtual int GetNewTrack(int current, int delta) { return current + delta; }
};
