#pragma once
#include "game/meta/TutorialExercises.h"
#include "ui/UIPanel.h"
#include "utl/Timer.h"

class VoiceMgr;

// Runs a lesson whose scripts live in the screen's "tut_script" panel: drives the
// tutorial-seconds clock from its own stopwatch (so a paused lesson stands still), speaks the
// lesson's lines, runs the tuning and hammer-on exercises the scripts start, and passes every
// message it does not know on to the "tut_script" panel's directory.
class TutorialPanel : public UIPanel {
    ORV_DECLARE_OBJECT(TutorialPanel)
public:
    TutorialPanel();
    virtual ~TutorialPanel();
    DataNode Handle(DataArray *msg, bool warn) override;
    // The "tut_script" panel's directory between Enter and Exit; else null.
    ObjectDir *DataDir() override { return mDataDir; }

    void Enter() override;
    void Exit() override;
    void Poll() override;
    void SetPaused(bool paused) override;
    void Load() override;
    void Unload() override;
    bool IsLoaded() override;

    void SetTuningMode(bool on, Orv::Object *listener);
    bool IsTuning() const { return mTuning; }
    void SetHopoTraining(bool on, int type, Orv::Object *listener);
    bool IsHopoTraining() const { return mHopoTraining; }
    bool IsMissingGuitar();

    VoiceMgr *Voice() const { return mVoice; }
    TutorialGuitarTune &GuitarTune() { return mGuitarTune; }
    TutorialHopoTrain &HopoTrain() { return mHopoTrain; }

private:
    int mTuning;
    TutorialGuitarTune mGuitarTune;
    Timer mClock;
    int mHopoTraining;
    TutorialHopoTrain mHopoTrain;
    VoiceMgr *mVoice;
    ObjectDir *mDataDir;
};

extern TutorialPanel *TheTutorialPanel;
