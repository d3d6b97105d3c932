#include "os/Frame.h"
#include "obj/AutoTimer.h"
#include "obj/TaskMgr.h"
#include "os/System.h"

namespace {

struct Step {
    FrameFunc *func;
    void *arg;
};

Step gSteps[kNumFrameSteps];

void Run(FrameStep step) {
    // A step may change the steps while it runs: the one taken now runs to its end.
    Step s = gSteps[step];
    if (s.func) s.func(s.arg);
}

} // namespace

void FrameSetStep(FrameStep step, FrameFunc *func, void *arg) { gSteps[step] = {func, func ? arg : nullptr}; }

void FrameClearStep(FrameStep step, FrameFunc *func, void *arg) {
    if (gSteps[step].func == func && gSteps[step].arg == arg) gSteps[step] = {nullptr, nullptr};
}

bool FrameHasStep(FrameStep step) { return gSteps[step].func != nullptr; }

void RunFrame() {
#ifdef ORV_DEBUG
    // The debug build's profiling timers, when the configuration declares them; kept once found
    // (a declared timer lives as long as the program).
    static Timer *sTasks = nullptr, *sEndDraw = nullptr;
    if (!sTasks) sTasks = AutoTimer::GetTimer(Symbol("tasks"));
    if (!sEndDraw) sEndDraw = AutoTimer::GetTimer(Symbol("end_draw"));
#endif
    SystemPoll();
    Run(kFrameSynth);
    Run(kFrameGame);
    {
#ifdef ORV_DEBUG
        AutoTimer t(sTasks);
#endif
        TheTaskMgr.Poll();
    }
    Run(kFrameBeginDrawing);
    Run(kFrameDraw);
    {
#ifdef ORV_DEBUG
        AutoTimer t(sEndDraw);
#endif
        Run(kFrameEndDrawing);
    }
}
