// Runs, prints and caches script files without the game.
//   dtatool run FILE [-D MACRO]...   executes FILE's top-level commands in order
//   dtatool print FILE [-D MACRO]... prints the parsed array tree (FILE may be a .dtb)
//   dtatool dtb FILE OUT             writes the cached binary form of FILE to OUT
// With -c CONFIG, run and print take the `objects` types (and the rest) of that configuration file.
// After its commands, run polls the task manager frame by frame on the virtual clock until no task
// is left, or until -t SECONDS of virtual time have passed.
// With -input TIMELINE, run also plays an input timeline into the pads and the keyboard (the
// configuration needs the `joypad` section and `system` `multitap` and `keyboard`), polls them
// each frame for -t SECONDS (5 by default), and gives scripts {joypad_subscribe OBJECT} and
// {keyboard_subscribe OBJECT} so an object of theirs gets the input messages.
#include "common/ToolConfig.h"
#include "obj/Data.h"
#include "obj/DataDtb.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/Frame.h"
#include "os/Joypad.h"
#include "os/Keyboard.h"
#include "os/MemConfig.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/GsVideo.h"
#include "platform/pad/PadDevice.h"
#include "obj/DataFunc.h"
#include "utl/Mem.h"
#include "utl/Symbol.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Script output goes to standard output; failures and notices to standard error.
void ToolModal(bool &fail, char *text) {
    fprintf(stderr, fail ? "%s\n" : "NOTIFY: %s\n", text);
    fflush(stderr);
}

int Usage() {
    fprintf(stderr, "usage: dtatool run FILE [-D MACRO]... [-c CONFIG] [-t SECONDS] [-input TIMELINE]\n"
                    "       dtatool print FILE [-D MACRO]... [-c CONFIG]\n"
                    "       dtatool dtb FILE OUT\n");
    return 2;
}

// Scripts get the main directory "main" and can create Object and ObjectDir objects.
bool ObjectsInit(const char *configFile) {
    if (!ToolConfigInit(configFile)) return false;
    // A tool may track memory; a configuration with a `mem` section gets its heaps.
    gUsingTool = true;
    if (SystemConfig()->FindArray(Symbol("mem"), false)) MemInit();
    ObjectDir::Init();
    return true;
}

// The frames run on the virtual clock with no display to wait for: between two, the clock is
// moved on a field by hand.
uint64_t FieldCycles() { return GsFieldCycles(kGsVideoNtsc, 1); }

DataNode OnJoypadSubscribe(DataArray *a) {
    if (Orv::Object *o = a->GetObj(1)) JoypadSubscribe(o);
    return DataNode(0);
}

DataNode OnKeyboardSubscribe(DataArray *a) {
    if (Orv::Object *o = a->GetObj(1)) KeyboardSubscribe(o);
    return DataNode(0);
}

bool InputInit(const char *timeline) {
    std::string err;
    if (!PadPlayTimeline(timeline, err)) {
        fprintf(stderr, "dtatool: %s\n", err.c_str());
        return false;
    }
    MtapInit();
    JoypadInit();
    KeyboardInit();
    DataRegisterFunc(Symbol("joypad_subscribe"), OnJoypadSubscribe);
    DataRegisterFunc(Symbol("keyboard_subscribe"), OnKeyboardSubscribe);
    return true;
}

// Plays the input for the whole time, the pads read and the tasks polled as the frames go.
void RunInput(float seconds) {
    uint64_t end = ClockCycles() + (uint64_t)((double)seconds * kEeClockHz);
    while (ClockCycles() < end) {
        RunFrame();
        ClockAdvance(FieldCycles());
    }
}

// Runs the scheduled tasks, a frame at a time.
void RunTasks(float limitSeconds) {
    uint64_t start = ClockCycles();
    uint64_t limit = (uint64_t)((double)limitSeconds * kEeClockHz);
    RunFrame();
    while (TheTaskMgr.NumTasks() > 0) {
        if (ClockCycles() - start >= limit) {
            fprintf(stderr, "dtatool: %d tasks left after %g seconds\n", TheTaskMgr.NumTasks(), limitSeconds);
            break;
        }
        ClockAdvance(FieldCycles());
        RunFrame();
    }
}

}

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    const char *command = argv[1];
    const char *file = argv[2];
    const char *out = nullptr;
    std::vector<const char *> macros;
    const char *config = nullptr;
    const char *input = nullptr;
    bool limitGiven = false;
    // A repeating task must not keep the tool running for ever.
    float limitSeconds = 3600;
    int i = 3;
    if (strcmp(command, "dtb") == 0) {
        if (argc < 4) return Usage();
        out = argv[i++];
    }
    for (; i < argc; i++) {
        if (strcmp(argv[i], "-D") == 0 && i + 1 < argc) {
            macros.push_back(argv[++i]);
        } else if (strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else if (strcmp(argv[i], "-input") == 0 && i + 1 < argc && strcmp(command, "run") == 0) {
            input = argv[++i];
        } else if (strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            limitGiven = true;
            char *end = nullptr;
            limitSeconds = strtof(argv[++i], &end);
            if (!end || *end || !(limitSeconds >= 0)) return Usage();
        } else {
            return Usage();
        }
    }

    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gSystemArgs.assign(1, argv[0]);
    gUsingTool = true;
    TheDebug.SetModalCallback(ToolModal);
    FileInit();
    DataInit();
    for (const char *m : macros) DataSetMacro(Symbol(m), nullptr);
    if (strcmp(command, "dtb") != 0 && !ObjectsInit(config)) return 1;
    if (strcmp(command, "run") == 0) TheTaskMgr.Init();
    if (input && !InputInit(input)) return 1;

    int code = 0;
    if (strcmp(command, "run") == 0) {
        // The user's path is taken as given; the paths the script names stay in the data root.
        DataArray *script = DataReadFile(file);
        if (!script) return 1;
        script->RunCommands(0);
        if (input) RunInput(limitGiven ? limitSeconds : 5);
        else RunTasks(limitSeconds);
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        script->Release();
    } else if (strcmp(command, "print") == 0) {
        DataArray *tree = DataReadFile(file);
        if (!tree) return 1;
        TheDebug << tree;
        tree->Release();
    } else if (strcmp(command, "dtb") == 0) {
        code = DataWriteCacheFile(file, out) ? 0 : 1;
    } else {
        return Usage();
    }
    // Text meant for a report or log that could not be written went to the console instead:
    // the run must not look whole.
    TheDebug.StopLog();
    if (TheDebug.LogLost()) code = 1;
    fflush(stdout);
    DataTerminate();
    return code;
}
