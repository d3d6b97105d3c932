#pragma once

// The player's options as the gameplay reads them: the volumes (dB) of the band and of the
// players' parts, stereo, and the sync offset between the song and the controllers (ms). The
// game flow's options object keeps them in the save and edits them in the options screens.
class Options {
public:
    Options();
    virtual ~Options();

    float GetBandVolume() const { return mBandVolume; }
    float GetGuitarVolume() const { return mGuitarVolume; }
    bool GetStereo() const { return mStereo; }
    float GetSyncOffset() const { return mSyncOffset; }
    void SetBandVolume(float db) { mBandVolume = db; }
    void SetGuitarVolume(float db) { mGuitarVolume = db; }
    void SetStereo(bool stereo) { mStereo = stereo; }
    void SetSyncOffset(float ms) { mSyncOffset = ms; }

private:
    float mBandVolume;
    float mGuitarVolume;
    bool mStereo;
    float mSyncOffset;
};

extern Options *TheOptions;

namespace Orv {
class Object;
}

// The options' start-up, empty until the options are an object of their own.
void OptionsInit();
// The object the UI offers every message first: the options object once it is one; null until.
Orv::Object *OptionsHandler();
