#pragma once

// One frame of the main loop: the one pass that the game, every tool, test rig and fuzz target
// that runs frames makes, always in this order:
//   1. SystemPoll: pads, keyboard, worker-thread completions, loads, the host tool, the clock;
//   2. the synth's poll;
//   3. the game's poll: the UI manager's, or a tool's own gameplay; the gameplay hub sets the
//      task clocks from the song here;
//   4. the task manager's poll, so tasks see this frame's clocks;
//   5. the drawing: the renderer's BeginDrawing (which waits for the vertical blank), the draw
//      of the current screen, the renderer's EndDrawing.
// Steps 1 and 4 are the platform layer's own. The others belong to libraries above it, which
// put them in when they start and take them out when they stop: the synth at SynthInit, the
// renderer at its Init, the game's poll and draw by whatever runs the game. A step left empty
// is skipped; a frame with no renderer does not wait, so whoever runs it moves time on. In the
// debug build the profiling timers "tasks" and "end_draw" time steps 4 and the renderer's
// EndDrawing when the configuration declares them.

enum FrameStep {
    kFrameSynth = 0,
    kFrameGame = 1,
    kFrameBeginDrawing = 2,
    kFrameDraw = 3,
    kFrameEndDrawing = 4,
    kNumFrameSteps = 5,
};

typedef void FrameFunc(void *arg);

// Puts func(arg) in the step in place of what was there; null empties the step.
void FrameSetStep(FrameStep step, FrameFunc *func, void *arg = nullptr);
// Empties the step if it still runs func(arg): a part that stops leaves its successor alone.
void FrameClearStep(FrameStep step, FrameFunc *func, void *arg = nullptr);
bool FrameHasStep(FrameStep step);

// A step put in for as long as the scope lasts, however it ends.
class FrameStepScope {
public:
    FrameStepScope(FrameStep step, FrameFunc *func, void *arg) : mStep(step), mFunc(func), mArg(arg) {
        FrameSetStep(step, func, arg);
    }
    ~FrameStepScope() { FrameClearStep(mStep, mFunc, mArg); }
    FrameStepScope(const FrameStepScope &) = delete;
    FrameStepScope &operator=(const FrameStepScope &) = delete;

private:
    FrameStep mStep;
    FrameFunc *mFunc;
    void *mArg;
};

// One frame, the steps above in their order.
void RunFrame();
