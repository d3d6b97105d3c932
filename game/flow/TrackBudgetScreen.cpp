/*
 * Runs the current song on autoplay at a fixed time step and times one panel's poll and drawing
 * frame by frame. Entering loads the reference scene, resolves the panel, averages the reference
 * scene's own cost and resets the clocks; each poll then advances the song, measures, takes off
 * that overhead and adds the figures to three distributions. When the song time passes the end,
 * the report is written and the program exits. Draw is empty because the measured drawing happens
 * inside Poll, between its own begin and end calls.
 */
#include "game/flow/TrackBudgetScreen.h"
#include "game/flow/GamePanel.h"
#include "game/flow/PlayerConfig.h"
#include "game/flow/GameConfig.h"
#include "game/play/BeatMatch.h"
#include "game/play/Player.h"
#include "game/play/SongDB.h"
#include "obj/AutoTimer.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMessage.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Dir.h"
#include "render/Draw.h"
#include "render/Rnd.h"
#include "ui/PanelDir.h"
#include "ui/UIPanel.h"
#include "utl/File.h"
#include "utl/FilePath.h"
#include "utl/Option.h"
#include "utl/Timer.h"
#include <algorithm>
#include <cstdio>
#include <string>

RndDir *gHoseDir = nullptr;

namespace {

const float kBucketMs = 0.5f;
const float kMostCpuMs = 20.0f;
const int kNullFrames = 20;

// A timer that does not exist counts as 0 ms.
float TimerMs(const char *name) {
    Timer *t = AutoTimer::GetTimer(Symbol(name));
    return t ? t->Ms() : 0.0f;
}
float GsTimer() { return TimerMs("gs"); }

// The main thread's work since `from`: the machine's clock stands still while it computes in
// virtual time, so the costs are counted on the work clock.
float WorkMsSince(uint64_t from) { return (float)((double)(ClockWorkCycles() - from) * Timer::sDoubleCycles2Ms); }

void NextFrame() {
    if (!TheRnd) return;
    TheRnd->EndDrawing();
    TheRnd->BeginDrawing();
}

} // namespace

int (*TrackBudgetScreen::sVramBlocks)() = nullptr;
float (*TrackBudgetScreen::sGsMs)() = GsTimer;

TrackBudgetScreen::TrackBudgetScreen()
    : mNullCpu(0), mNullGs(0), mSongEnd(0), mTime(0), mPollCosts(kBucketMs), mCpuCosts(kBucketMs),
      mGsCosts(kBucketMs), mWorstVram(0), mFrameStep(0), mTestPanel(nullptr), mRunning(false) {}

TrackBudgetScreen::~TrackBudgetScreen() {}

// Averages, over 20 frames, what a frame costs that draws only the reference scene, twice as Poll
// does, so that subtracting the result from a full frame leaves the panel's share.
void TrackBudgetScreen::GetNullTimes(RndDrawable *d) {
    ORV_ASSERT(d);
    mNullCpu = mNullGs = 0;
    if (TheRnd) TheRnd->BeginDrawing();
    for (int i = 0; i < kNullFrames; i++) {
        uint64_t work = ClockWorkCycles();
        if (d) {
            d->Draw(RndDrawable::kDrawNormal);
            d->Draw(RndDrawable::kDrawNormal);
        }
        NextFrame();
        mNullCpu += WorkMsSince(work);
        // sGsMs reports the last frame, so it is read only after NextFrame has ended the one just
        // drawn.
        mNullGs += sGsMs();
    }
    if (TheRnd) TheRnd->EndDrawing();
    mNullCpu /= kNullFrames;
    mNullGs /= kNullFrames;
    mLog << MakeString("Cpu overhead: %.2f\n", mNullCpu);
    mLog << MakeString("Gs overhead: %.2f\n", mNullGs);
}

void TrackBudgetScreen::Enter(UIScreen *from) {
    mLogFile = OptionStr("budget_log", "track_log.csv");
    mLog = "";
    mLog << "\n\n====\n";
    // The scene is kept in a global and loaded only when that is still null; later entries reuse
    // it.
    if (!gHoseDir) {
        gHoseDir = dynamic_cast<RndDir *>(DirLoader::LoadObjects(FilePath(FileRoot(), "test/gs_hose.pexa"), nullptr, nullptr));
    }
    ORV_ASSERT(gHoseDir);
    if (!gHoseDir) ORV_FAIL("Could not find %s", "test/gs_hose.pexa");
    // The type names the test panel; set in a script it is the object itself.
    if (!mTestPanel) {
        DataArray *panel = TypeDef() ? TypeDef()->FindArray("test_panel", false) : nullptr;
        if (panel && ObjectDir::sMainDir) mTestPanel = ObjectDir::sMainDir->Find<UIPanel>(panel->ForceSym(1).Str());
    }
    // Without one the run could never end.
    if (!mTestPanel || !TheGame) ORV_FAIL("TrackBudgetScreen needs a test_panel and the game panel");
    TheTaskMgr.ClearTasks();
    UIScreen::Enter(from);
    if (TheGame && TheGame->GetBeatMatch()) {
        TheGame->GetBeatMatch()->SetAutoplay(true);
        TheGame->GetBeatMatch()->SetTimeFromTasks(true);
    }
    if (TheGame) TheGame->SetSyncTaskClocks(false);
    DataNode *vsync = Property(Symbol("vsync"), false);
    if (TheRnd) TheRnd->SetSync(vsync && vsync->Int() != 0);
    // Both runs are logged, but each starts by zeroing the averages, so the second run's figures
    // are the ones Poll subtracts.
    GetNullTimes(gHoseDir);
    GetNullTimes(gHoseDir);
    TheTaskMgr.SetSecondsBeat(0, 0);
    if (TheRnd) TheRnd->BeginDrawing();
    if (mTestPanel) mTestPanel->Draw();
    if (TheRnd) TheRnd->EndDrawing();
    // The duration comes in milliseconds and is kept in seconds, the unit of mTime: 180000 ms
    // becomes 180.
    mSongEnd = TheSongDB ? TheSongDB->GetSongDurationMs() / 1000.0f : 0.0f;
    mTime = 0;
    mWorstVram = 0;
    DataNode *inc = Property(Symbol("frame_inc"), false);
    mFrameStep = inc ? inc->Float() : 1.0f / 60.0f;
    mRunning = true;
}

void TrackBudgetScreen::Poll() {
    if (!mRunning || !mTestPanel || !TheGame) return;
    TheGame->Poll();
    mTime += mFrameStep;
    // 480 ticks make a beat here: tick 1200 gives beat 2.5. The clock moves by the fixed step, not
    // by elapsed time, so a slow frame does not skip part of the song.
    float tick = TheSongDB ? static_cast<SongDB *>(TheSongDB)->TimeToTick(mTime * 1000.0f) : 0.0f;
    TheTaskMgr.SetSecondsBeat(mTime, tick / 480.0f);
    uint64_t work = ClockWorkCycles();
    mTestPanel->Poll();
    float pollMs = WorkMsSince(work);
    work = ClockWorkCycles();
    if (TheRnd) TheRnd->BeginDrawing();
    if (gHoseDir) {
        gHoseDir->Draw(RndDrawable::kDrawNormal);
        gHoseDir->Draw(RndDrawable::kDrawNormal);
    }
    mTestPanel->Draw();
    int blocks = sVramBlocks ? sVramBlocks() : 0;
    NextFrame();
    float cpu = WorkMsSince(work) - mNullCpu;
    float gs = sGsMs() - mNullGs;
    if (TheRnd) TheRnd->EndDrawing();
    // A frame of 20 ms or more after the overhead is taken off is left out of all three
    // distributions and the worst-memory figure: 24 ms measured with 3 ms overhead counts as 21
    // and is dropped.
    if (cpu < kMostCpuMs) {
        mWorstVram = std::max(mWorstVram, blocks);
        mPollCosts << pollMs;
        mCpuCosts << cpu;
        mGsCosts << gs;
    }
    if (mTime > mSongEnd) Finish();
}

bool TrackBudgetScreen::WriteLog() const {
    // The file is text with line ends of a carriage return and a line feed.
    std::string text;
    for (const char *c = mLog.c_str(); *c; c++) {
        if (*c == '\n') text += '\r';
        text += *c;
    }
    return FileWriteSafely(mLogFile.c_str(), text.data(), (int)text.size());
}

void TrackBudgetScreen::Finish() {
    mLog << "\nPoll performance:\n";
    mPollCosts.Report(mLog);
    mLog << "\nCpu performance:\n";
    mCpuCosts.Report(mLog);
    mLog << "\nGpu performance:\n";
    mGsCosts.Report(mLog);
    mLog << MakeString("Worst vram: %d\n\nDone\n", mWorstVram);
    mRunning = false;
    if (!WriteLog()) {
        fprintf(stderr, "Could not write the budget report %s\n", mLogFile.c_str());
        TheDebug.Exit(1);
    }
    TheDebug.Exit(0);
}

DataNode TrackBudgetScreen::Handle(DataArray *msg, bool warn) {
    static Symbol star_power_ready("star_power_ready"), deploy_star_power("deploy_star_power");
    Symbol m = msg->Sym(1);
    if (m == star_power_ready) {
        // The player index travels in the delayed message, which comes back to this handler as
        // deploy_star_power; the delay of 4 is in beats of the task clock that Poll drives, so it
        // scales with the song's tempo.
        Message deploy(deploy_star_power, DataNode(msg->Int(2)));
        TheTaskMgr.AddTask(new MessageTask(this, deploy), Task::kTaskBeats, 4);
        return DataNode(0);
    }
    if (m == deploy_star_power) {
        int player = msg->Int(2);
        Player *p = TheGameConfig ? TheGameConfig->GetPlayerConfig(player)->GetPlayer() : nullptr;
        if (p) p->SetUsingStarPower(true);
        return DataNode(0);
    }
    // The base class is asked without its own warning, so that an unknown message is reported
    // here, and only when warn is set.
    DataNode r = UIScreen::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool TrackBudgetScreen::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol test_panel("test_panel");
    if (path && path->Size() >= 1 && path->Sym(0) == test_panel) {
        ORV_ASSERT_MSG(path->Size() == 1 && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
        if (op == kPropGet) {
            val = DataNode(static_cast<Orv::Object *>(mTestPanel));
        } else {
            mTestPanel = dynamic_cast<UIPanel *>(val.GetObj());
        }
        return true;
    }
    return UIScreen::SyncProperty(path, val, op);
}
