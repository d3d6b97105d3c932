#include "os/Frame.h"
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
    SystemPoll();
    Run(kFrameSynth);
    Run(kFrameGame);
    TheTaskMgr.Poll();
    Run(kFrameBeginDrawing);
    Run(kFrameDraw);
    Run(kFrameEndDrawing);
}
