/*
 * Holds the settings and pushes changes to the synth, the renderer, the display modes and the
 * gameplay hub. Scripts reach it through Handle, and the volume steps through SyncProperty, which
 * ends in SyncVolumes. Setters for saved values mark the record dirty, and values that need the
 * hub are stored even when no song is loaded. Button presses from guitars are translated in OnMsg
 * and sent through the UI again, with gRemapping guarding against a second translation.
 */
#include "game/flow/Options.h"
#include "audio/Synth.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/BeatMatch.h"
#include "game/play/Player.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "obj/PropSync_p.h"
#include "os/Joypad.h"
#include "os/JoypadMsgs.h"
#include "os/System.h"
#include "render/DisplayModes.h"
#include "render/Rnd.h"
#include "ui/UIManager.h"

Options *TheOptions = nullptr;

namespace {

const float kMutedDb = -96.0f;
// While a remapped press is delivered, the press it became passes through.
bool gRemapping = false;

// The gameplay hub of the song screen, when a song is loaded.
BeatMatch *Hub() {
    if (!TheGame || !ObjectDir::sMainDir) return nullptr;
    return ObjectDir::sMainDir->Find<BeatMatch>("beatmatch");
}

} // namespace

Options::Options()
    : mSliderData(nullptr), mScreenHeight(448), mMuteFx(false), mMasterVolume(0), mMasterVolumeMono(0),
      mNeedsSave(false) {
    ORV_ASSERT(!TheOptions);
    TheOptions = this;
    SetName("options", ObjectDir::sMainDir);
    static Symbol sound("sound"), options_screen("options_screen"), slider("slider");
    DataArray *soundCfg = SystemConfig(sound);
    // Node 0 of the table is its name and the volumes follow, so indices 0 to 11 need 13 nodes,
    // which is kMaxIdx + 2.
    mSliderData = soundCfg->FindArray(options_screen)->FindArray(slider);
    // Checked in every configuration: the indices of a save read into it.
    if (!ORV_CHECK(mSliderData->Size() == kMaxIdx + 2)) mSliderData = nullptr;
    // Held: the table outlives a configuration that is read again.
    if (mSliderData) mSliderData->AddRef();
    mScreenHeight = TheRnd ? TheRnd->ScreenHeight() : 448;
    soundCfg->FindData(Symbol("master_volume"), mMasterVolume);
    soundCfg->FindData(Symbol("master_volume_mono"), mMasterVolumeMono);
    // Comes after both master volumes are read, since it sends one of them to the synth.
    SyncStereo();
}

Options::~Options() {
    if (TheOptions == this) TheOptions = nullptr;
    if (mSliderData) mSliderData->Release();
}

// Index 0 reads node 1 and index 11 reads node 12. An entry may be written as an int or a float.
// Without a table, or with a bad index, the result is 0 dB.
float Options::GetVolumeFromIdx(int idx) const {
    if (!mSliderData || !ORV_CHECK(0 <= idx && idx <= kMaxIdx)) return 0;
    const DataNode &n = mSliderData->Evaluate(idx + 1);
    return n.Type() == kDataInt ? (float)n.Int() : n.Float();
}

// Muting overrides the result and leaves the stored index alone, so unmuting brings back the
// chosen volume.
float Options::GetFxVolume() const { return mMuteFx ? kMutedDb : GetVolumeFromIdx(mData.mFxVolumeIdx); }

bool Options::GetLefty(int player) const {
    if (!ORV_CHECK_MSG(0 <= player && player < GameConfig::kMaxPlayers,
                       "0 <= player && player < GameConfig::kMaxPlayers")) {
        return false;
    }
    return mData.mLefty[player];
}

void Options::SetLefty(int player, bool lefty) {
    if (!ORV_CHECK_MSG(0 <= player && player < GameConfig::kMaxPlayers,
                       "0 <= player && player < GameConfig::kMaxPlayers")) {
        return;
    }
    // The comparison must come before the assignment; setting the same value again does not ask
    // for a save.
    if (mData.mLefty[player] != lefty) MarkDirty();
    mData.mLefty[player] = lefty;
}

void Options::SetStereo(bool stereo) {
    if (mData.mStereo != stereo) MarkDirty();
    mData.mStereo = stereo;
    SyncStereo();
}

// Stereo and mono have separate master volumes, so the synth's level is sent again along with the
// hub's mode.
void Options::SyncStereo() {
    if (TheSynth) TheSynth->SetMasterVolume(GetMasterVolume());
    if (BeatMatch *hub = Hub()) hub->SetStereo(mData.mStereo);
}

// Called after an index has changed. Band volume goes to the hub as background and guitar volume
// as foreground; the effects volume is not pushed here but read through GetFxVolume. The record is
// marked dirty without comparing old values, so a call with unchanged indices also asks for a
// save.
void Options::SyncVolumes() {
    ORV_ASSERT_MSG((0) <= (mData.mBandVolumeIdx) && (mData.mBandVolumeIdx) <= (kMaxIdx),
                   "( 0) <= (mData.mBandVolumeIdx) && (mData.mBandVolumeIdx) <= ( kMaxIdx)");
    ORV_ASSERT_MSG((0) <= (mData.mGuitarVolumeIdx) && (mData.mGuitarVolumeIdx) <= (kMaxIdx),
                   "( 0) <= (mData.mGuitarVolumeIdx) && (mData.mGuitarVolumeIdx) <= ( kMaxIdx)");
    ORV_ASSERT_MSG((0) <= (mData.mFxVolumeIdx) && (mData.mFxVolumeIdx) <= (kMaxIdx),
                   "( 0) <= (mData.mFxVolumeIdx) && (mData.mFxVolumeIdx) <= ( kMaxIdx)");
    if (BeatMatch *hub = Hub()) {
        hub->SetBackgroundVolume(GetBandVolume());
        hub->SetForegroundVolume(GetGuitarVolume());
    }
    MarkDirty();
}

void Options::SetSyncOffset(float ms) {
    if (mData.mSyncOffset != ms) MarkDirty();
    mData.mSyncOffset = ms;
    // The hub gets the new offset before the players are told to sync. Without a hub the value is
    // just stored, and SyncVideoOptions can send it later.
    if (BeatMatch *hub = Hub()) {
        hub->SetSyncOffset(ms);
        if (TheGameConfig) {
            for (int i = 0; i < GameConfig::kMaxPlayers; i++) {
                if (Player *p = TheGameConfig->GetPlayerConfig(i)->GetPlayer()) p->SyncSyncOffset();
            }
        }
    }
}

void Options::SetWideScreen(bool wide) {
    if (mData.mWideScreen != wide) MarkDirty();
    mData.mWideScreen = wide;
    // Sent even when the value is unchanged; SyncVideoOptions relies on this to apply a loaded
    // setting without marking it dirty.
    if (TheRnd) TheRnd->SetAspect(wide ? Rnd::kAspectWidescreen : Rnd::kAspectRegular);
}

// Does not mark the record dirty, because this setting is not saved. After the mode switch the
// object sends itself on_update_prog_scan, with warn off so that a missing handler stays quiet.
void Options::SetProgressiveScan(bool on) {
    static DataArray *sUpdate = nullptr;
    mData.mProgressiveScan = on;
    if (RndDisplayModes *modes = RndDisplayModesInUse()) {
        if (on) modes->Reset(640, 448, 16, false, true);
        else modes->Reset(512, mScreenHeight, 16, false, false);
    }
    // The message array is made once and used again for later calls. Node 0 is the receiver and
    // node 1 the message name, the place where Handle looks for it.
    if (!sUpdate) sUpdate = new DataArray(2);
    sUpdate->Node(0) = DataNode((Orv::Object *)this);
    sUpdate->Node(1) = DataNode(Symbol("on_update_prog_scan"));
    Handle(sUpdate, false);
}

// Applies the stored widescreen and sync settings again, for example after a load. Progressive
// scan goes the other way: it is read back from the display.
void Options::SyncVideoOptions() {
    SetWideScreen(mData.mWideScreen);
    SetSyncOffset(mData.mSyncOffset);
    if (RndDisplayModes *modes = RndDisplayModesInUse()) mData.mProgressiveScan = modes->Progressive();
}

DataNode Options::OnMsg(const ButtonDownMsg &msg) {
    static Symbol zb_guitar("zb_guitar"), zb_guitar_xbox("zb_guitar_xbox");
    // The remapped press comes back here through the UI. Translating it again would turn 5 into 7
    // and 7 into 5 without end, so it is reported as unhandled and goes on to the next handler.
    if (gRemapping) return DataNode(kDataUnhandled, 0);
    int player = msg.GetPlayer();
    bool guitar = JoypadIsControllerType(player, zb_guitar);
    bool xbox = !guitar && JoypadIsControllerType(player, zb_guitar_xbox);
    if (!guitar && !xbox) return DataNode(kDataUnhandled, 0);
    int button = msg.GetButton();
    if (guitar) {
        // Each press is translated once: 1 becomes 6 and stops there, although 6 on its own
        // becomes 7. Separate ifs in sequence would chain the two.
        switch (button) {
        case 1: button = 6; break;
        case 5: button = 4; break;
        case 4: button = 5; break;
        case 6: button = 7; break;
        default: break;
        }
    } else {
        if (button == 7) button = 5;
        else if (button == 5) button = 7;
    }
    // The player number is tested first because mLefty has two entries. The tables above neither
    // change nor produce 12 or 14, so the swap does not interfere with them.
    if ((player == 0 || player == 1) && mData.mLefty[player]) {
        if (button == 12) button = 14;
        else if (button == 14) button = 12;
    }
    ButtonDownMsg remapped(button, player);
    gRemapping = true;
    // The destructor ends the remapping state on leaving the function, after the UI has handled
    // the new press.
    struct Clear {
        ~Clear() { gRemapping = false; }
    } clear;
    TheUI.Handle(remapped, false);
    // Any result other than unhandled ends the original press, so it is not also delivered with
    // its old button.
    return DataNode(0);
}

DataNode Options::Handle(DataArray *msg, bool warn) {
    static Symbol get_lefty("get_lefty"), get_band_volume("get_band_volume"), get_guitar_volume("get_guitar_volume"),
        get_fx_volume("get_fx_volume"), get_stereo("get_stereo"), get_volume_from_idx("get_volume_from_idx"),
        get_pscan("get_pscan"), get_widescreen("get_widescreen"), get_sync_offset("get_sync_offset"),
        set_lefty("set_lefty"), set_stereo("set_stereo"), set_pscan("set_pscan"), set_widescreen("set_widescreen"),
        set_sync_offset("set_sync_offset"), set_mute_fx("set_mute_fx");
    // Node 1 is the message name and arguments start at node 2. The on/off setters take values
    // above 0 as on, so a negative number means off.
    Symbol m = msg->Sym(1);
    if (m == get_lefty) return DataNode(GetLefty(msg->Int(2)) ? 1 : 0);
    if (m == get_band_volume) return DataNode(GetBandVolume());
    if (m == get_guitar_volume) return DataNode(GetGuitarVolume());
    if (m == get_fx_volume) return DataNode(GetFxVolume());
    if (m == get_stereo) return DataNode(mData.mStereo ? 1 : 0);
    if (m == get_volume_from_idx) return DataNode(GetVolumeFromIdx(msg->Int(2)));
    if (m == get_pscan) return DataNode(mData.mProgressiveScan ? 1 : 0);
    if (m == get_widescreen) return DataNode(mData.mWideScreen ? 1 : 0);
    if (m == get_sync_offset) return DataNode(mData.mSyncOffset);
    if (m == set_lefty) {
        SetLefty(msg->Int(2), msg->Int(3) > 0);
        return DataNode(0);
    }
    if (m == set_stereo) {
        SetStereo(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == set_pscan) {
        SetProgressiveScan(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == set_widescreen) {
        SetWideScreen(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == set_sync_offset) {
        SetSyncOffset(msg->Float(2));
        return DataNode(0);
    }
    if (m == set_mute_fx) {
        SetMuteFx(msg->Int(2) > 0);
        return DataNode(0);
    }
    // The volume steps are properties: the options screen reads and sets them by the object verbs.
    static Symbol get("get"), set("set");
    if (m == get || m == set) return Orv::Object::Handle(msg, warn);
    if (m == ButtonDownMsg::Type()) {
        DataNode r = OnMsg(ButtonDownMsg(msg));
        // An unhandled press, such as one from an ordinary controller, falls through to MsgSource.
        if (r.Type() != kDataUnhandled) return r;
    }
    // The base class is asked with warn off, so an unknown message is reported once, here.
    DataNode r = MsgSource::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool Options::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol band("band_volume_idx"), guitar("guitar_volume_idx"), fx("fx_volume_idx");
    Symbol name = path->Sym(0);
    int *idx = name == band ? &mData.mBandVolumeIdx
               : name == guitar ? &mData.mGuitarVolumeIdx
               : name == fx ? &mData.mFxVolumeIdx
                            : nullptr;
    if (idx) {
        bool ok = PropSync(*idx, val, path, 1, op);
        // Every operation but a plain get counts as a change: the volumes are sent to the hub and
        // the record is marked dirty.
        if (op != kPropGet) SyncVolumes();
        return ok;
    }
    return MsgSource::SyncProperty(path, val, op);
}

void OptionsInit() {
    ORV_ASSERT_MSG(TheOptions == NULL, "TheOptions == NULL");
    // The pointer is not stored here because the constructor sets TheOptions itself.
    if (!TheOptions) new Options;
}

Orv::Object *OptionsHandler() { return TheOptions; }
