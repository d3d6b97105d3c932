/*
 * Hosts a lesson and connects its scripts with the voice lines and the two guitar exercises. Load
 * creates the voice manager and queues the sound bank, Enter binds the lesson's directory and
 * restarts the clock, and Poll then advances the clock, the voice and whichever exercises are on.
 * Scripts steer it through Handle, which switches the exercises with a flag each; Poll clears a
 * flag when its exercise reports that it has finished.
 */
#include "game/meta/TutorialPanel.h"
#include "game/flow/BankLoader.h"
#include "game/meta/VoiceMgr.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "ui/PanelDir.h"

TutorialPanel *TheTutorialPanel = nullptr;

TutorialPanel::TutorialPanel() : mTuning(false), mHopoTraining(false), mVoice(nullptr), mDataDir(nullptr) {
    TheTutorialPanel = this;
}

TutorialPanel::~TutorialPanel() {
    delete mVoice;
    if (TheTutorialPanel == this) TheTutorialPanel = nullptr;
}

void TutorialPanel::Load() {
    UIPanel::Load();
    // Frees the manager of an earlier Load that had no Unload in between.
    delete mVoice;
    mVoice = new VoiceMgr;
    const char *bank = SystemConfig(Symbol("sound"), Symbol("banks"))->FindArray("tutorial")->Str(1);
    if (TheBankLoader) TheBankLoader->Queue(bank);
}

// The bank loads apart from the panel, so both have to be finished.
bool TutorialPanel::IsLoaded() { return UIPanel::IsLoaded() && (!TheBankLoader || TheBankLoader->IsLoaded()); }

void TutorialPanel::Unload() {
    delete mVoice;
    mVoice = nullptr;
    UIPanel::Unload();
}

void TutorialPanel::Enter() {
    UIPanel *script = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("tut_script") : nullptr;
    if (!script) {
        ORV_FAIL("Could not find %s", "tut_script");
        return;
    }
    mTuning = false;
    mHopoTraining = false;
    // Must be set before the two Enter calls below, which find their scene objects through
    // DataDir().
    mDataDir = script->LoadedDir();
    mGuitarTune.Enter();
    mHopoTrain.Enter();
    UIPanel::Enter();
    mClock.Reset();
    mClock.Start();
    TheTaskMgr.SetTutorialSeconds(0);
}

void TutorialPanel::Exit() {
    mTuning = false;
    mHopoTraining = false;
    UIPanel::Exit();
    // Cleared last, so messages handled during UIPanel::Exit can still be passed on to the
    // lesson's directory.
    mDataDir = nullptr;
}

void TutorialPanel::SetPaused(bool paused) {
    if (paused) {
        // Testing Running() first keeps a repeated pause or resume from stopping or starting the
        // clock twice.
        if (mClock.Running() > 0) mClock.Stop();
        TheTaskMgr.SetTutorialSeconds(TheTaskMgr.TutorialSeconds());
    } else if (mClock.Running() == 0) {
        mClock.Start();
    }
    if (mVoice) mVoice->SetPaused(paused);
    mPaused = paused;
}

void TutorialPanel::Poll() {
    if (!mPaused) {
        // The stopwatch counts milliseconds: 2500 become 2.5 tutorial seconds.
        TheTaskMgr.SetTutorialSeconds(mClock.SplitMs() / 1000.0f);
        if (mVoice) mVoice->Poll();
        if (mTuning) {
            // Stays false when there is no pad, so tuning waits for one instead of ending.
            bool done = false;
            mGuitarTune.TuneGuitar(JoypadGetData(0), mVoice, done);
            mTuning = !done;
        }
        if (mHopoTraining) mHopoTraining = mHopoTrain.TrainHopos(JoypadGetData(0), mVoice);
    }
    UIPanel::Poll();
}

void TutorialPanel::SetTuningMode(bool on, Orv::Object *listener) {
    // Init runs only on the change from off to on. Starting again while tuning just replaces the
    // listener, and the strums already counted are kept either way.
    if (!mTuning && on) mGuitarTune.Init();
    mGuitarTune.SetListener(listener);
    mTuning = on;
}

void TutorialPanel::SetHopoTraining(bool on, int type, Orv::Object *listener) {
    // A start while training is already on keeps the run in progress and its type; only the
    // listener changes.
    if (!mHopoTraining && on) {
        // A run without a type cannot end: the exercise stays off.
        if (!mHopoTrain.Init((HopoTutorialType)type)) on = false;
    } else if (mHopoTraining && !on) {
        // Skipped if the exercise finished by itself, since Poll has then cleared the flag, and
        // the last note may ring out.
        mHopoTrain.StopNotes();
    }
    mHopoTrain.SetListener(listener);
    mHopoTraining = on;
}

bool TutorialPanel::IsMissingGuitar() {
    JoypadData *pad = JoypadGetData(0);
    if (!pad || !pad->mConnected) return true;
    return !JoypadIsGuitar(0);
}

DataNode TutorialPanel::Handle(DataArray *msg, bool warn) {
    static Symbol play_vo("play_vo"), is_vo_playing("is_vo_playing"), reset_vo("reset_vo"),
        start_tuning_mode("start_tuning_mode"), end_tuning_mode("end_tuning_mode"), is_tuning("is_tuning"),
        start_hopo_train("start_hopo_train"), end_hopo_train("end_hopo_train"), is_hopo_training("is_hopo_training"),
        is_missing_guitar("is_missing_guitar");
    Symbol m = msg->Sym(1);
    if (m == play_vo) {
        if (mVoice) mVoice->Play(msg->ForceSym(2));
        return DataNode(0);
    }
    // Asks for a stream rather than for sound, so a line that is still loading or is paused also
    // counts as playing.
    if (m == is_vo_playing) return DataNode(mVoice && mVoice->HasStream() ? 1 : 0);
    if (m == reset_vo) {
        if (mVoice) mVoice->Abort();
        return DataNode(0);
    }
    if (m == start_tuning_mode) {
        SetTuningMode(true, msg->Size() > 2 ? msg->GetObj(2) : nullptr);
        return DataNode(0);
    }
    if (m == end_tuning_mode) {
        SetTuningMode(false, nullptr);
        return DataNode(0);
    }
    if (m == is_tuning) return DataNode(mTuning ? 1 : 0);
    if (m == start_hopo_train) {
        // A lesson script without the type is refused rather than read past its end.
        if (msg->Size() < 3) {
            ORV_NOTIFY("start_hopo_train: no tutorial type");
            return DataNode(0);
        }
        SetHopoTraining(true, msg->Int(2), msg->Size() > 3 ? msg->GetObj(3) : nullptr);
        return DataNode(0);
    }
    if (m == end_hopo_train) {
        SetHopoTraining(false, 0, nullptr);
        return DataNode(0);
    }
    if (m == is_hopo_training) return DataNode(mHopoTraining ? 1 : 0);
    if (m == is_missing_guitar) return DataNode(IsMissingGuitar() ? 1 : 0);
    // Own messages come first, then the base panel, then the lesson's directory. The last two are
    // asked without warnings, so only a message that all of them refuse gives a notice.
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && mDataDir) r = mDataDir->Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
