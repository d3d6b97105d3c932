#pragma once
#include "beatmatch/BeatMatchSink.h"
#include "audio/FXCore.h"

class BeatMaster;
class DataArray;
class MasterAudio;
class SongData;
class Stream;

// A player's front of the song audio mixer: the player's beat matcher reports its gem events
// here (after the gameplay sink), and they reach the shared mixer with the player's number and
// the gem's lowest slot. What belongs to the whole song (the mixer's poll, seeking the stream on
// a jump, pausing it) is the gameplay hub's, done once however many players there are. Made by
// NewBeatMatchAudio over the beat master's mixer; one made without a mixer is silent: always
// ready, hearing and changing nothing.
class BeatMatchAudio : public BeatMatchSink {
public:
    BeatMatchAudio() : mAudio(nullptr), mSongData(nullptr), mTrack(0), mPlayer(0) {}
    BeatMatchAudio(BeatMaster *master, int player);
    virtual ~BeatMatchAudio() {}

    virtual void SeeGem(int track, float ms, int gem);
    virtual void Swing(int track, int slot, float ms) {}
    // The hammer-on flag makes no difference to the audio.
    virtual void Hit(int track, float ms, int gem, bool hopo);
    // The slot is the gem's, not the swing's.
    virtual void Miss(int track, int slot, float ms, int gem);
    virtual void Pass(int track, float ms, int gem, bool current);
    virtual void Ignore(int track, float ms, int gem);
    // Inside an auto-captured phrase: counts as a hit.
    virtual void PlayGem(int track, float ms, int gem) { Hit(track, ms, gem, false); }
    virtual void Capture(int track, const PhraseInfo &phrase, bool flag) {}
    virtual void Capturing(int track, bool on);
    virtual void ChangeTrack(int track);
    virtual void FretButtonDown(int slot, float ms) {}
    virtual void FretButtonUp(int slot, float ms) {}
    virtual void MercurySwitch(bool on, float ms) {}
    virtual void WhammyBar(float value) {}
    virtual void FilteredWhammyBar(float value) {}
    virtual void SwingAtHopo(int track, float ms, int gem) {}
    virtual void Hopo(int track, float ms, int gem) {}
    virtual void ReleaseGem(int track, float ms, int gem, float left);
    virtual void SetCurrentPhrase(int track, const PhraseInfo &phrase) {}
    virtual void NoCurrentPhrase(int track) {}

    virtual void Load(DataArray *cfg) {}
    // Needed before the first gem event.
    virtual void RegisterSongData(SongData &data) { mSongData = &data; }
    virtual bool IsReady();
    virtual void Play();
    // The player's beat matcher jumped. The player keeps no time of its own: the hub seeks the
    // shared stream.
    virtual void Jump(float ms) {}
    virtual void SetFocusVolume(int track, float db);
    virtual void EnableFocusVolumes(bool enable);
    // The playback speed of a track's channels (1 normal): pitch bend and vibrato.
    virtual void SetSpeed(int track, float speed);
    virtual void SetSpeed(float speed) { SetSpeed(mTrack, speed); }
    virtual void ResetSlipTrack();
    virtual void SetFX(FXCore core, bool on);

    void SetLevels(DataArray *levels);
    float GetTime();
    // Null without a mixer or before the song is loaded.
    Stream *GetStream() const;
    MasterAudio *GetMasterAudio() const { return mAudio; }
    int CurTrack() const { return mTrack; }
    // The gem's lowest slot (0 to 7), -1 for gem -1.
    int GemSlot(int track, int gem) const;

private:
    MasterAudio *mAudio;
    SongData *mSongData;
    int mTrack;
    int mPlayer;
};

// The player's audio over the beat master's mixer (SetAudio comes first), with the levels of
// the audio configuration appended to the mixer's.
BeatMatchAudio *NewBeatMatchAudio(DataArray *audioConfig, BeatMaster *master, int player);
