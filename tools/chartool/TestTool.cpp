/*
 * Runs a character's test bench for a number of frames and prints the driver's clips and the
 * metronome clicks. BenchTestTool chooses the renderer, starts the managers that are not already
 * up, loads the scene and finds its character; RunBench then sets the harness's properties,
 * registers the poll and draw steps and runs the frames. TheRnd has to be chosen before its Init.
 * Without ORV_DEBUG the tool just reports that and returns 1.
 */
#include "BenchTool.h"
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "char/CharInit.h"
#include "char/CharClipDriver.h"
#include "char/CharDriver.h"
#include "char/Character.h"
#include "char/CharacterTest.h"
#include "audio/Synth.h"
#include "common/ToolArgs.h"
#include "common/ToolMachine.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "platform/gs/GsLib.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "render/NullRnd.h"
#include "render/Rnd.h"
#include "render_ps2/PsRnd.h"
#include <cstdio>

#ifdef ORV_DEBUG
namespace {

const int kDisplayLatency = 2;
const float kFps = 60;

// Passed as the void * of both frame steps, so it has to outlive their registration.
struct Bench {
    Character *character;
    RndCam *cam;
};

void PollBench(void *arg) { ((Bench *)arg)->character->Poll(); }

void DrawBench(void *arg) {
    Bench *b = (Bench *)arg;
    if (b->cam) b->cam->Select();
    b->character->Draw(RndDrawable::kDrawNormal);
}

// Sets one of the harness's properties through the character, as the editor does.
void SetTest(Character *c, const char *prop, const DataNode &value) {
    // A two-node path: the harness's property, then prop inside it. The array is released once
    // SetProperty returns.
    DataArray *path = new DataArray(2);
    path->Node(0) = DataNode(Symbol("CharacterTesting"));
    path->Node(1) = DataNode(Symbol(prop));
    c->SetProperty(path, value);
    path->Release();
}

int RunBench(BenchTestOptions &o, Character *ch, bool ps2) {
    CharDriver *drv = ch->Find<CharDriver>(o.driver, false);
    if (!drv) {
        fprintf(stderr, "chartool: no driver %s in %s\n", o.driver, o.scene);
        return 1;
    }
    CharClipSet *set = drv->Clips();
    CharClip *c1 = set ? set->Find<CharClip>(o.clip1, false) : nullptr;
    CharClip *c2 = set && o.clip2 ? set->Find<CharClip>(o.clip2, false) : nullptr;
    if (!c1 || (o.clip2 && !c2)) {
        fprintf(stderr, "chartool: no clip %s in the clips of %s\n", c1 ? o.clip2 : o.clip1, o.driver);
        return 1;
    }
    ObjDirItr<RndCam> firstCam(ch, true);
    Bench bench{ch, firstCam ? (RndCam *)firstCam : TheRnd->DefaultCam()};
    ch->Enter();
    SetTest(ch, "driver", DataNode((Orv::Object *)drv));
    SetTest(ch, "clip1", DataNode((Orv::Object *)c1));
    if (c2) SetTest(ch, "clip2", DataNode((Orv::Object *)c2));
    SetTest(ch, "cycle_transition", DataNode(o.cycle ? 1 : 0));
    // A negative transition or a bpm of 0 is not sent, which leaves the harness's own value.
    if (o.transition >= 0) SetTest(ch, "transition", DataNode(o.transition));
    if (o.bpm > 0) SetTest(ch, "bpm", DataNode(o.bpm));
    SetTest(ch, "metronome", DataNode(o.metronome ? 1 : 0));
    if (o.distMap) SetTest(ch, "dist_map", DataNode(Symbol(o.distMap)));
    FrameStepScope poll(kFrameGame, PollBench, &bench);
    FrameStepScope draw(kFrameDraw, DrawBench, &bench);
    for (int f = 0; f < o.frames; f++) {
        float seconds = (float)f / kFps;
        // Time comes from the frame number, not a running sum, so rounding does not build up:
        // frame 30 is 0.5 s and beat 1. The beat here is fixed at two a second; o.bpm goes to the
        // harness alone.
        TheTaskMgr.SetSecondsBeat(seconds, seconds * 2);
        // sClicks is a running total, so its value before the frame is kept: 3 before and 5 after
        // prints two click lines.
        int clicks = CharacterTest::sClicks;
        RunFrame();
        for (CharClipDriver *e = drv->First(); e; e = e->mOlder)
            printf("%d clip %s %.4f %.4f\n", f, e->mClip->Name(), e->mFrame, e->mLastWeight);
        for (int k = clicks; k < CharacterTest::sClicks; k++) printf("%d click\n", f);
        fflush(stdout);
    }
    if (ps2 && o.frames > 0) {
        // The console shows a frame two swaps after drawing it: the last one is drawn again,
        // at the same time, until the display shows it.
        FrameClearStep(kFrameGame, PollBench, &bench);
        for (int i = 0; i < kDisplayLatency; i++) RunFrame();
    }
    return 0;
}

} // namespace
#endif

int BenchTestTool(BenchTestOptions &o) {
#ifndef ORV_DEBUG
    (void)o;
    fprintf(stderr, "debug configuration only\n");
    return 1;
#else
    bool ps2 = o.video;
    if (ps2 && !o.headless) {
        std::string error;
        int n = (int)o.machineArgs.size();
        if (!ToolMachineStart(n, o.machineArgs.data(), error)) {
            fprintf(stderr, "chartool: %s\n", error.c_str());
            return ToolMachineFinish("chartool", 1);
        }
        TheRnd = &ThePsRnd;
    } else if (ps2) {
        // Headless, the machine was started by the caller, so it is neither started here nor
        // finished below.
        TheRnd = &ThePsRnd;
    } else {
        TheRnd = &TheNullRnd;
    }
    TheRnd->Init();
    // Started headless, the system has its load and task managers already.
    if (!o.headless) {
        TheLoadMgr.Init();
        TheTaskMgr.Init();
    }
    // The harness acts only for the editor.
    TheLoadMgr.SetEditMode(true);
    CharInit();
    // The metronome's cue is a sound: silent unless the sound module was registered for
    // -audio_out.
    SynthInit();
    int status = 0;
    ObjectDir *loaded = nullptr;
    std::string file = ToolAbsolute(o.scene), err;
    // A load can fail by a caught error or by leaving loaded null; the message is printed if there
    // is one.
    if (!DebugTry([&] { loaded = DirLoader::LoadObjects(FilePath(file.c_str()), nullptr, nullptr); }, &err) || !loaded) {
        if (!err.empty()) fprintf(stderr, "%s\n", err.c_str());
        status = 1;
    } else {
        // The scene's root may itself be the character; if not, the first one inside it is taken.
        Character *ch = dynamic_cast<Character *>(loaded);
        for (ObjDirItr<Character> c(loaded, true); !ch && c; ++c) ch = c;
        if (!ch) {
            fprintf(stderr, "chartool: %s holds no character\n", o.scene);
            status = 1;
        } else if (!DebugTry([&] { status = RunBench(o, ch, ps2); }, &err)) {
            fprintf(stderr, "chartool: %s\n", err.c_str());
            status = 1;
        }
    }
    // Waits for the drawing sent to the GS to finish before the outputs are completed.
    if (ps2) sceGsSyncPath(0, 0);
    // Headless, the run's end completes the outputs.
    if (ps2 && !o.headless) status = ToolMachineFinish("chartool", status);
    fflush(stdout);
    // The scene is deleted while the synth, task manager and renderer are still up.
    delete loaded;
    SynthTerminate();
    if (!o.headless) TheTaskMgr.Terminate();
    TheRnd->Terminate();
    return status;
#endif
}
