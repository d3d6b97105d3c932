#pragma once
#include "game/flow/OptionData.h"
#include "obj/MsgSource.h"

class ButtonDownMsg;
class DataArray;

// The player's settings: left-handed play per player, the band, guitar and effects volumes
// (indices into the volume table `sound` `options_screen` `slider`, dB), stereo or mono,
// progressive scan, widescreen and the sync offset between the song and the controllers (ms).
// They are applied to the renderer, the synth and the gameplay hub. The object is the UI
// manager's first handler: presses on guitars are remapped there to the buttons the menus
// expect, strum up and down swapped for left-handed players. There is one: TheOptions,
// "options".
class Options : public MsgSource {
public:
    static constexpr int kMaxIdx = OptionData::kMaxIdx;

    Options();
    virtual ~Options();
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;

    float GetBandVolume() const { return GetVolumeFromIdx(mData.mBandVolumeIdx); }
    float GetGuitarVolume() const { return GetVolumeFromIdx(mData.mGuitarVolumeIdx); }
    // -96 dB while muted.
    float GetFxVolume() const;
    float GetMasterVolume() const { return mData.mStereo ? mMasterVolume : mMasterVolumeMono; }
    // The volume table's entry; a bad index (a script's) is the loudest, with a failure.
    float GetVolumeFromIdx(int idx) const;
    bool GetStereo() const { return mData.mStereo; }
    bool GetWideScreen() const { return mData.mWideScreen; }
    bool GetProgressiveScan() const { return mData.mProgressiveScan; }
    float GetSyncOffset() const { return mData.mSyncOffset; }
    bool GetLefty(int player) const;

    void SetLefty(int player, bool lefty);
    void SetStereo(bool stereo);
    void SetWideScreen(bool wide);
    void SetSyncOffset(float ms);
    void SetProgressiveScan(bool on);
    void SetMuteFx(bool mute) { mMuteFx = mute; }
    void SyncVolumes();
    void SyncStereo();
    void SyncVideoOptions();

    // The record the save holds: copied out before a save and back after a load.
    OptionData &Data() { return mData; }
    // Set when a saved setting changed since the save last cleared it.
    bool NeedsSave() const { return mNeedsSave; }
    void SetNeedsSave(bool b) { mNeedsSave = b; }

    // A press on a guitar goes on to the UI as the menus' button; null when not taken.
    DataNode OnMsg(const ButtonDownMsg &msg);

private:
    void MarkDirty() { mNeedsSave = true; }

    OptionData mData;
    DataArray *mSliderData;
    int mScreenHeight;
    bool mMuteFx;
    float mMasterVolume;
    float mMasterVolumeMono;
    bool mNeedsSave;
};

extern Options *TheOptions;

// Makes TheOptions; once, during start-up.
void OptionsInit();
// TheOptions as the UI manager's first handler.
Orv::Object *OptionsHandler();
