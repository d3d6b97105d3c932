#pragma once
#include "game/flow/Distribution.h"
#include "ui/UIScreen.h"
#include "utl/Str.h"

class RndDir;
class RndDrawable;
class UIPanel;

// A development screen that measures what one panel (the track panel, normally) costs a frame:
// the current song on autoplay, a fixed song-time step a frame, the panel's poll and its
// drawing against a reference scene, gathered into distributions and, at the song's end,
// written to the report (the budget_log option, "track_log.csv" by default) before the
// program exits: status 0, or 1 when the report could not be written. Two runs of one song
// give comparable reports.
class TrackBudgetScreen : public UIScreen {
    ORV_DECLARE_OBJECT(TrackBudgetScreen)
public:
    TrackBudgetScreen();
    virtual ~TrackBudgetScreen();
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;

    void Enter(UIScreen *from) override;
    void Poll() override;
    void Draw() override {}

    // The textures' graphics-memory blocks in use; the program that links the console
    // renderer sets it.
    static int (*sVramBlocks)();
    // The last frame's graphics ms (the console renderer's "gs" timer, by default). The poll
    // and a frame's drawing are counted on the main thread's work clock.
    static float (*sGsMs)();

    const Distribution &PollCosts() const { return mPollCosts; }
    const Distribution &CpuCosts() const { return mCpuCosts; }
    const Distribution &GsCosts() const { return mGsCosts; }
    bool Running() const { return mRunning; }
    const String &Log() const { return mLog; }
    // The report so far to the file; false when it could not be written.
    bool WriteLog() const;

private:
    void GetNullTimes(RndDrawable *d);
    void Finish();

    float mNullCpu;
    float mNullGs;
    float mSongEnd;
    float mTime;
    Distribution mPollCosts;
    Distribution mCpuCosts;
    Distribution mGsCosts;
    int mWorstVram;
    float mFrameStep;
    UIPanel *mTestPanel;
    bool mRunning;
    String mLog;
    String mLogFile;
};

// The reference scene the budget screen draws under the measured panel.
extern RndDir *gHoseDir;
