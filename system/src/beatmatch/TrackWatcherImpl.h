#pragma once
#include "beatmatch/BeatMatchSink.h"
#include "utl/Rand.h"
#include <vector>

class DataArray;
class GameGem;
class GameGemInfoList;
class GameGemList;
class PhraseCatcher;
class SongData;
class TrackWatcherParent;

// What a watcher carries over when its implementation is replaced, in this order; the hit
// window is read again and the instruments' own fields start fresh. The autoplay generator goes
// along so that a replacement does not repeat or skip its draws.
struct TrackWatcherState {
    TrackWatcherState() : mCheatRand(0) {}
    int mLastHitGem = -1;
    int mAutoCaptureExtent = -1;
    bool mIsCurrentTrack = false;
    int mSustainedGem = -1;
    float mSustainEndMs = 0;
    float mSyncOffset = 0;
    PhraseCatcher *mCatcher = nullptr;
    int mTrack = 0;
    bool mEnabled = true;
    int mLastPassedGem = -1;
    int mLastSeenGem = -1;
    float mLastMissMs = 0;
    bool mCheating = false;
    int mCheatError = 0;
    int mCheatJitter = 0;
    int mNextAutoplayGem = 0;
    bool mWhammyRest = false;
    int mPitchBendRange = 1;
    int mPitchBendMsToFull = 1000;
    float mSustainStartMs = 0;
    Rand mCheatRand;
};

// Judges one player's input against one track's gems: the hit window, passes and misses of the
// gems that go by, sustains and their whammy bend, autoplay, gems seen, auto-captured phrases
// and fills. Every judgement goes to the sinks in order, then to the phrase catcher. The
// instruments derive from it and decide how a swing or a fret change finds its gem.
class TrackWatcherImpl {
public:
    TrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems, GameGemInfoList *infos,
                     TrackWatcherParent *parent, DataArray *cfg);
    virtual ~TrackWatcherImpl();
    TrackWatcherImpl(const TrackWatcherImpl &) = delete;
    TrackWatcherImpl &operator=(const TrackWatcherImpl &) = delete;

    virtual void SetIsCurrentTrack(bool current) { mIsCurrentTrack = current; }
    virtual void AddSink(BeatMatchSink *sink) { mSinks.push_back(sink); }
    virtual void SetCatcher(PhraseCatcher *catcher);
    virtual void Jump(float ms);
    virtual void Poll(float ms);
    // slot: the highest held fret (-1 with none), or the pad or button struck.
    virtual void Swing(int slot, bool strum) = 0;
    virtual void NonStrumSwing(int slot, bool press) = 0;
    virtual void FretButtonDown(int slot) = 0;
    virtual void FretButtonUp(int slot) = 0;
    virtual void AutoCapture(const PhraseInfo &phrase, bool flag);
    virtual void SetAutoCaptureExtent(int gem);
    virtual void SetGemsPlayedUntil(int gem);
    virtual void Enable(bool enable) { mEnabled = enable; }
    virtual bool IsCheating() const { return mCheating; }
    virtual void SetCheating(bool cheating);
    virtual void SetSyncOffset(float ms) { mSyncOffset = ms; }
    virtual void OnHit(float ms, int slot, int gem, bool hopo);
    virtual void OnMiss(float ms, int slot, int gem);
    virtual void OnPass(float ms, int gem);
    virtual void RegisterFill() {}
    virtual void ResetFill() {}
    virtual void SoloSwing(float ms, int slot) {}
    virtual void SoloStop() {}
    virtual void PollHook(float ms) {}
    virtual void JumpHook(float ms) {}
    virtual void AutoCaptureHook() {}
    virtual void HitGemHook(float ms, int gem, bool hopo) {}
    virtual bool GemCanBePassed(int gem) { return true; }
    // The gem whose time bounds this one's pass (and a miss against a passed gem); -1 for none.
    virtual int NextGemAfter(int gem);
    // The hit window's late half for the pass check.
    virtual float Slop(int gem);

    void SaveState(TrackWatcherState &state) const;
    void LoadState(const TrackWatcherState &state);
    void SetGemsUnplayed(int from, int to);

    int Track() const { return mTrack; }
    int LastHitGem() const { return mLastHitGem; }
    int LastPassedGem() const { return mLastPassedGem; }
    int SustainedGem() const { return mSustainedGem; }
    float SlopMs() const { return mSlop; }
    float SyncOffset() const { return mSyncOffset; }
    bool IsCurrentTrack() const { return mIsCurrentTrack; }
    int AutoCaptureExtent() const { return mAutoCaptureExtent; }
    int CheatJitter() const { return mCheatJitter; }

protected:
    int NumGems() const;
    const GameGem &Gem(int gem) const;
    bool Played(int gem) const;
    void SetPlayed(int gem, bool played);
    // The gem's lowest slot; a gem without slots is a failure.
    int LowestSlot(int gem) const;
    float Now() const;
    // The song's tick at a time, from the tempo map.
    int TickAt(float ms) const;

    int ClosestUnplayedGem(float ms);
    bool InSlopWindow(float gemMs, float ms) const;
    bool Playable(int gem) const;
    void HitGem(float ms, int gem, bool hopo);
    // The sustained gem that a fret press at slot ends, or -1.
    int SustainedGemToKill(int slot) const;
    void KillSustain(int gem);
    void EndSustainedNote();
    bool IsHighestSlot(int gem, int slot) const;

    void SendHit(float ms, int gem, bool hopo);
    void SendMiss(float ms, int slot, int gem);
    void SendPass(float ms, int gem);
    void SendSeen(float ms, int gem);
    void SendIgnore(float ms, int gem);
    void SendPlay(float ms, int gem);
    void SendHopo(float ms, int gem);
    void SendSwingAtHopo(float ms, int gem);
    void SendReleaseGem(float ms, int gem, float left);
    void SendCapture(const PhraseInfo &phrase, bool flag);
    void SendCapturing(bool on);
    void SendWhammy(float value);

    int mPlayer;
    GameGemList *mGemList;
    GameGemInfoList *mGemInfoList;
    TrackWatcherParent *mParent;
    SongData *mSongData;
    float mSlop;
    int mLastHitGem;
    int mAutoCaptureExtent;
    bool mIsCurrentTrack;
    int mSustainedGem;
    float mSustainEndMs;
    float mSustainStartMs;
    float mSyncOffset;
    std::vector<BeatMatchSink *> mSinks;
    PhraseCatcher *mCatcher;
    int mTrack;
    bool mEnabled;
    int mLastPassedGem;
    int mLastSeenGem;
    float mLastMissMs;
    bool mCheating;
    int mCheatError;
    int mCheatJitter;
    int mNextAutoplayGem;
    bool mWhammyRest;
    int mPitchBendRange;
    int mPitchBendMsToFull;

private:
    void CheckForPasses(float ms);
    // When the pass check lets gem g go by.
    float PassTime(int g);
    void CheckForPitchBend(float ms);
    void NewCheatJitter();

    Rand mCheatRand;
};
