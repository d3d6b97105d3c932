// Runs, prints and caches script files without the game.
//   dtatool run FILE [--define MACRO]...    executes FILE's top-level commands in order
//   dtatool print FILE [--define MACRO]...  prints the parsed array tree (FILE may be a .dtb)
//   dtatool dtb FILE OUT                    writes the cached binary form of FILE to OUT
// With --config FILE, run and print take the `objects` types (and the rest) of that
// configuration file. After its commands, run polls the task manager frame by frame on the
// virtual clock until no task is left, or until --seconds S of virtual time have passed.
// With --input TIMELINE (or -pad sdl|sdl_guitar for the host's game controllers), run also
// plays the input into the pads and the keyboard (the configuration needs the `joypad` section
// and `system` `multitap` and `keyboard`), polls them each frame for --seconds S (5 by
// default), and gives scripts {joypad_subscribe OBJECT} and {keyboard_subscribe OBJECT} so an
// object of theirs gets the input messages. A configuration with game modes also gives run
// the game's configuration "gamecfg" and options "options", as a song screen would find them.
// The older spellings -D, -c, -t and -input stay.
#include "common/ToolArgs.h"
#include "common/ToolConfig.h"
#include "common/ToolStart.h"
#include "game/flow/GameConfig.h"
#include "game/flow/Options.h"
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
#include "platform/host/HostSafeFile.h"
#include "platform/pad/PadDevice.h"
#include "obj/DataFunc.h"
#include "utl/Mem.h"
#include "utl/Symbol.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kUsage[] = "dtatool run FILE [--define MACRO]... [--config FILE] [--seconds S] [--input TIMELINE]\n"
                      "dtatool print FILE [--define MACRO]... [--config FILE]\n"
                      "dtatool dtb FILE OUT\n";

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
    if (!PadInputStart(timeline, err)) {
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
    std::vector<const char *> words;
    std::vector<const char *> macros;
    const char *config = nullptr;
    const char *input = nullptr;
    bool limitGiven = false;
    // A repeating task must not keep the tool running for ever.
    float limitSeconds = 3600;
    ToolArgs args("dtatool", kUsage);
    args.Words(words, "COMMAND FILE OUT", 2, 3);
    args.TextList("--define|-D", macros);
    args.Text("--config|-c", config);
    args.Text("--input|-input|-pad", input);
    args.Custom("--seconds|-t", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        limitSeconds = strtof(v[0], &end);
        if (!*v[0] || !end || *end || !(limitSeconds >= 0 && limitSeconds < 1e9f)) {
            why = "not a number of seconds from 0";
            return false;
        }
        limitGiven = true;
        return true;
    });
    if (int code = args.Run(argc, argv); code >= 0) return code;
    const char *command = words[0];
    const char *file = words[1];
    const char *out = words.size() > 2 ? words[2] : nullptr;
    bool run = strcmp(command, "run") == 0, print = strcmp(command, "print") == 0, dtb = strcmp(command, "dtb") == 0;
    if (!run && !print && !dtb) return args.Refuse(std::string("no command ") + command);
    if (dtb != (out != nullptr)) return args.Refuse(dtb ? "missing OUT" : std::string("unexpected argument ") + out);
    if (dtb && (config || !macros.empty() || input || limitGiven))
        return args.Refuse("dtb takes no options");
    if (!run && (input || limitGiven)) return args.Refuse(std::string(command) + " takes no --input or --seconds");
    std::string timeline;
    if (input) timeline = strcmp(input, "sdl") == 0 || strcmp(input, "sdl_guitar") == 0 ? input : ToolAbsolute(input);

    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gSystemArgs.assign(1, argv[0]);
    gUsingTool = true;
    TheDebug.SetModalCallback(ToolStderrModal);
    FileInit();
    DataInit();
    for (const char *m : macros) DataSetMacro(Symbol(m), nullptr);
    if (strcmp(command, "dtb") != 0 && !ObjectsInit(config)) return 1;
    if (strcmp(command, "run") == 0) TheTaskMgr.Init();
    if (input && !InputInit(timeline.c_str())) return 1;

    int code = 0;
    if (strcmp(command, "run") == 0) {
        // The user's path is taken as given; the paths the script names stay in the data root.
        DataArray *script = DataReadFile(file);
        if (!script) return 1;
        GameConfig *game = nullptr;
        if (SystemConfig()->FindArray(Symbol("modes"), false)) {
            DataArray *sound = SystemConfig()->FindArray(Symbol("sound"), false);
            if (sound && sound->FindArray(Symbol("options_screen"), false)) OptionsInit();
            game = new GameConfig;
        }
        script->RunCommands(0);
        if (input) RunInput(limitGiven ? limitSeconds : 5);
        else RunTasks(limitSeconds);
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        delete game;
        delete TheOptions;
        script->Release();
    } else if (strcmp(command, "print") == 0) {
        DataArray *tree = DataReadFile(file);
        if (!tree) return 1;
        TheDebug << tree;
        tree->Release();
    } else {
        std::string why;
        if (!HostMakeFolderOf(out, why)) {
            fprintf(stderr, "dtatool: can't write %s: %s\n", out, why.c_str());
            return 1;
        }
        errno = 0;
        code = DataWriteCacheFile(file, out) ? 0 : 1;
        if (code) fprintf(stderr, "dtatool: can't write %s%s%s\n", out, errno ? ": " : "", errno ? strerror(errno) : "");
    }
    // Text meant for a report or log that could not be written went to the console instead:
    // the run must not look whole.
    TheDebug.StopLog();
    if (TheDebug.LogLost()) code = 1;
    fflush(stdout);
    DataTerminate();
    return code;
}
