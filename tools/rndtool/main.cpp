// Runs the renderer without a display.
//   rndtool draw [--frames N] [--show OVERLAY]... [-c CONFIG]
// starts the renderer from CONFIG (default config/kt2.dta, else data/config/kt2.dta) on the null
// renderer, in virtual time, shows the named overlays, draws N frames (default 1) and prints
// the renderer's log of every call on standard output.
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "os/Timer.h"
#include "platform/ee/Clock.h"
#include "rnd/NullRnd.h"
#include "rnd/Overlay.h"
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
    fprintf(stderr, "usage: rndtool draw [--frames N] [--show OVERLAY]... [-c CONFIG]\n");
    return 2;
}

const char *DefaultConfig() {
    static const char *const kPlaces[] = {"config/kt2.dta", "data/config/kt2.dta"};
    for (const char *p : kPlaces) {
        if (access(p, R_OK) == 0) return p;
    }
    return kPlaces[0];
}

}

int main(int argc, char **argv) {
    if (argc < 2 || strcmp(argv[1], "draw") != 0) return Usage();
    int frames = 1;
    std::vector<const char *> shows;
    const char *config = nullptr;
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
        } else {
            return Usage();
        }
    }
    if (!config) config = DefaultConfig();

    ClockSetMode(kClockVirtual);
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gSystemArgs.assign(1, argv[0]);
    gUsingTool = true;
    TheDebug.SetModalCallback(ToolModal);
    TimerPreInit();
    FileInit();
    DataInit();
    // The configuration as the system reads it: the build's macros, the root file and its parts.
    InitSystem(config);
    if (!SystemConfig()) return 1;
    MemInit();
    ObjectDir::Init();
    TrigTableInit();
    TimerInit();

    // The null renderer, whatever renderer the program has.
    TheRnd = &TheNullRnd;
    StdoutStream log;
    TheNullRnd.SetLog(&log);
    TheRnd->Init();
    for (const char *name : shows) {
        RndOverlay *o = RndOverlay::Find(Symbol(name), true);
        if (o) o->SetShowing(true);
    }
    for (int i = 0; i < frames; i++) {
        TheRnd->BeginDrawing();
        TheRnd->EndDrawing();
    }
    fflush(stdout);
    TheNullRnd.SetLog(nullptr);
    TheRnd->Terminate();
    return 0;
}
