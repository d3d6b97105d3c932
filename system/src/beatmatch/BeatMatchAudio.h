#pragma once
#include "beatmatch/BeatMatchSink.h"
#include "synth/FXCore.h"

class DataArray;
class SongData;

// A player's part of the song audio, as the player's beat matcher drives it: it hears every gem
// event after the gameplay sink and bends or wobbles the speed of a track. The song audio mixer
// gives it its sound; this base is the silent part: always ready, hearing and changing nothing.
class BeatMatchAudio : public BeatMatchSink {
public:
    BeatMatchAudio() {}
    virtual ~BeatMatchAudio() {}

    virtual void SeeGem(int track, float ms, int gem) {}
    virtual void Swing(int track, int slot, float ms) {}
    virtual void Hit(int track, float ms, int gem, bool hopo) {}
    virtual void Miss(int track, int slot, float ms, int gem) {}
    virtual void Pass(int track, float ms, int gem, bool current) {}
    virtual void Ignore(int track, float ms, int gem) {}
    virtual void PlayGem(int track, float ms, int gem) {}
    virtual void Capture(int track, const PhraseInfo &phrase, bool flag) {}
    virtual void Capturing(int track, bool on) {}
    virtual void ChangeTrack(int track) {}
    virtual void FretButtonDown(int slot, float ms) {}
    virtual void FretButtonUp(int slot, float ms) {}
    virtual void MercurySwitch(bool on, float ms) {}
    virtual void WhammyBar(float value) {}
    virtual void FilteredWhammyBar(float value) {}
    virtual void SwingAtHopo(int track, float ms, int gem) {}
    virtual void Hopo(int track, float ms, int gem) {}
    virtual void ReleaseGem(int track, float ms, int gem, float left) {}
    virtual void SetCurrentPhrase(int track, const PhraseInfo &phrase) {}
    virtual void NoCurrentPhrase(int track) {}

    virtual void Load(DataArray *cfg) {}
    virtual void RegisterSongData(SongData &data) {}
    virtual bool IsReady() { return true; }
    virtual void Play() {}
    virtual void Poll() {}
    virtual void Jump(float ms) {}
    virtual void SetFocusVolume(int track, float db) {}
    virtual void EnableFocusVolumes(bool enable) {}
    // The playback speed of a track's channels (1 normal): pitch bend and vibrato.
    virtual void SetSpeed(int track, float speed) {}
    virtual void SetSpeed(float speed) {}
    virtual void ResetSlipTrack() {}
    virtual void SetFX(FXCore core, bool on) {}
};
