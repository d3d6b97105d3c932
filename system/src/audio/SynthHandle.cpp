/*
 * Turns script messages into calls on the synth: element 1 of the array names the message and its
 * arguments follow from element 2. Commands answer 0, queries answer their value, and a name that
 * matches nothing answers kDataUnhandled.
 */
#include "audio/Mic.h"
#include "audio/Synth.h"

DataNode Synth::Handle(DataArray *msg, bool warn) {
    static Symbol start_mic("start_mic"), stop_mic("stop_mic"), is_mic_running("is_mic_running"),
        set_mic_volume("set_mic_volume"), set_fx("set_fx"), set_fx_vol("set_fx_vol"),
        play_sequence("play_sequence"), stop_all_sfx("stop_all_sfx"), pause_all_sfx("pause_all_sfx"),
        master_vol("master_vol"), set_master_vol("set_master_vol"), load_bta("load_bta"), unload_bank("unload_bank"),
        find("find"), toggle_hud("toggle_hud"), get_sample_mem("get_sample_mem"),
        spu_overhead("spu_overhead");
    Symbol m = msg->Sym(1);
    if (m == start_mic || m == stop_mic || m == is_mic_running) {
        Mic *mic = GetMic(msg->Int(2));
        // A microphone that does not exist counts as not running. Starting or stopping one does
        // nothing and still answers 0, so a script cannot tell from the result.
        if (m == is_mic_running) return DataNode(mic && mic->IsRunning() ? 1 : 0);
        if (mic) {
            if (m == start_mic) {
                mic->Start();
            } else {
                mic->Stop();
            }
        }
        return DataNode(0);
    }
    if (m == set_mic_volume) {
        SetMicVolume(msg->Float(2));
        return DataNode(0);
    }
    if (m == set_fx) {
        SetFX(msg->Array(2));
        return DataNode(0);
    }
    if (m == set_fx_vol) {
        SetFXVolume(msg->Int(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == play_sequence) return OnPlaySequence(msg);
    if (m == stop_all_sfx) {
        StopAllSfx();
        return DataNode(0);
    }
    if (m == pause_all_sfx) {
        // 1 or more pauses; 0 and negative numbers pass false.
        PauseAllSfx(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == master_vol) return DataNode(GetMasterVolume());
    if (m == set_master_vol) {
        SetMasterVolume(msg->Float(2));
        return DataNode(0);
    }
    if (m == load_bta) {
        LoadBtaBank(msg->Int(2), msg->Str(3));
        return DataNode(0);
    }
    if (m == unload_bank) {
        UnloadBank(msg->Int(2));
        return DataNode(0);
    }
    if (m == find) return DataNode(Find<Orv::Object>(msg->Str(2), true));
    if (m == toggle_hud) {
        ToggleHud();
        return DataNode(0);
    }
    if (m == get_sample_mem) {
        // An object that is not a directory becomes null here, and GetSampleMem receives that
        // null.
        ObjectDir *dir = dynamic_cast<ObjectDir *>(msg->GetObj(2));
        int p = msg->Int(3);
        // The script's number is checked before the cast, so anything outside the enum's range,
        // such as -1, is passed on as kPlatformNone.
        Platform platform = p >= kPlatformNone && p <= kPlatformPC ? (Platform)p : kPlatformNone;
        return DataNode(GetSampleMem(dir, platform));
    }
    if (m == spu_overhead) return DataNode(GetSPUOverhead());
    // The synth answers nothing through the base object's messages.
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    // The data type, not the 0, tells the caller that the message was unknown, as handled commands
    // answer a plain 0 too.
    return DataNode(kDataUnhandled, 0);
}
