// Runs the renderer without a display.
//   rndtool draw [--frames N] [--show OVERLAY]... [-c CONFIG] [--ps2] [--png OUT]
//                [-video_out DIR] [-video sdl]
// starts the renderer from CONFIG (default config/kt2.dta, else data/config/kt2.dta) in virtual
// time, shows the named overlays and draws N frames (default 1). On the null renderer it prints
// the renderer's log of every call on standard output. With --ps2 it draws through the console
// back end on the graphics stand-ins instead: -video_out DIR writes each picture the display
// shows as a PNG, -video sdl shows them in a window, --png OUT (which implies --ps2) writes the
// display's read-out after the last frame.
//   rndtool build SCRIPT [-c CONFIG]
// runs SCRIPT's commands on the null renderer, with the content commands of BuildCommands.h,
// so that its save_objects write scene files of the renderer's classes; it fails (status 1)
// when the script cannot be read or anything it ran failed.
#include "BuildCommands.h"
#include "common/ToolMachine.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/Frame.h"
#include "os/MathInit.h"
#include "os/MemConfig.h"
#include "os/System.h"
#include "os/Timer.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/GsLib.h"
#include "platform/host/HostVideo.h"
#include "render/NullRnd.h"
#include "render_ps2/PsRnd.h"
#include "render/Overlay.h"
#include "utl/Mem.h"
#include "utl/Symbol.h"
#include "utl/TextStream.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The log goes to standard output; failures and notices to standard error.
class StdoutStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stdout); }
};

void ToolModal(bool &fail, char *text) {
    fprintf(stderr, fail ? "%s\n" : "NOTIFY: %s\n", text);
    fflush(stderr);
}

int Usage() {
    fprintf(stderr, "usage: rndtool draw [--frames N] [--show OVERLAY]... [-c CONFIG] [--ps2] [--png OUT] "
                    "[-video_out DIR] [-video sdl]\n"
                    "       rndtool build SCRIPT [-c CONFIG]\n");
    return 2;
}

const char *DefaultConfig() {
    static const char *const kPlaces[] = {"config/kt2.dta", "data/config/kt2.dta"};
    for (const char *p : kPlaces) {
        if (access(p, R_OK) == 0) return p;
    }
    return kPlaces[0];
}


// Starts what every command needs from the configuration; false when it cannot be read.
bool StartSystem(const char *argv0, const char *config) {
    ClockSetMode(kClockVirtual);
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gSystemArgs.assign(1, argv0);
    gUsingTool = true;
    TheDebug.SetModalCallback(ToolModal);
    TimerPreInit();
    FileInit();
    DataInit();
    // The configuration as the system reads it: the build's macros, the root file and its parts.
    InitSystem(config);
    if (!SystemConfig()) return false;
    MemInit();
    ObjectDir::Init();
    TrigTableInit();
    TimerInit();
    return true;
}

int Build(int argc, char **argv) {
    if (argc < 3) return Usage();
    const char *script = argv[2];
    const char *config = nullptr;
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "-c") == 0 && i + 1 < argc) config = argv[++i];
        else return Usage();
    }
    if (!StartSystem(argv[0], config ? config : DefaultConfig())) return 1;
    TheLoadMgr.Init();
    TheRnd = &TheNullRnd;
    TheRnd->Init();
    BuildCommandsInit();
    int status = 0;
    DataArray *commands = DataReadFile(script);
    if (!commands) {
        fprintf(stderr, "rndtool: cannot read %s\n", script);
        status = 1;
    } else {
        std::string err;
        if (!DebugTry([&] { commands->RunCommands(0); }, &err)) {
            fprintf(stderr, "rndtool: %s\n", err.c_str());
            status = 1;
        }
        commands->Release();
    }
    fflush(stdout);
    TheRnd->Terminate();
    return status;
}

}

int main(int argc, char **argv) {
    if (argc >= 2 && strcmp(argv[1], "build") == 0) return Build(argc, argv);
    if (argc < 2 || strcmp(argv[1], "draw") != 0) return Usage();
    int frames = 1;
    std::vector<const char *> shows;
    const char *config = nullptr;
    bool ps2 = false;
    const char *png = nullptr;
    // The stand-ins' own options, read the way the system reads its command line.
    std::vector<char *> deviceArgs;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char *end = nullptr;
            long n = strtol(argv[++i], &end, 10);
            if (!end || *end || n < 0 || n > 1000000) return Usage();
            frames = (int)n;
        } else if (strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
            shows.push_back(argv[++i]);
        } else if (strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else if (strcmp(argv[i], "--ps2") == 0) {
            ps2 = true;
        } else if (strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            png = argv[++i];
            ps2 = true;
        } else if ((strcmp(argv[i], "-video_out") == 0 || strcmp(argv[i], "-video") == 0 ||
                    strcmp(argv[i], "-dma_dump") == 0) &&
                   i + 1 < argc) {
            deviceArgs.push_back(argv[i]);
            deviceArgs.push_back(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (!config) config = DefaultConfig();
    if (!StartSystem(argv[0], config)) return 1;

    StdoutStream log;
    if (ps2) {
        // The devices' failures through the failure service, and their video outputs.
        std::vector<char *> machineArgs = {argv[0]};
        machineArgs.insert(machineArgs.end(), deviceArgs.begin(), deviceArgs.end());
        int n = (int)machineArgs.size();
        std::string error;
        ToolMachineStart(n, machineArgs.data(), error);
        TheRnd = &ThePsRnd;
    } else {
        // The null renderer, whatever renderer the program has.
        TheRnd = &TheNullRnd;
        TheNullRnd.SetLog(&log);
    }
    TheRnd->Init();
    for (const char *name : shows) {
        RndOverlay *o = RndOverlay::Find(Symbol(name), true);
        if (o) o->SetShowing(true);
    }
    for (int i = 0; i < frames; i++) RunFrame();
    int status = 0;
    if (ps2) {
        // The last frame's work done; the display shows what its swap put up.
        sceGsSyncPath(0, 0);
        if (png) {
            GsFrame frame;
            GsReadDisplay(frame);
            std::string error;
            if (!HostVideoWritePng(png, frame.rgba.data(), frame.width, frame.height, error)) {
                fprintf(stderr, "rndtool: %s: %s\n", png, error.c_str());
                status = 1;
            }
        }
        HostVideoClose();
    }
    fflush(stdout);
    TheNullRnd.SetLog(nullptr);
    TheRnd->Terminate();
    return status;
}
