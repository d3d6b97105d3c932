// Starts the system, the null renderer and the audio engine as the game does, runs a few frames
// and shuts down.
//   boottest [-data DIR] [-frames N] [-real] [-pad SOURCE] [engine options...]
// DIR is the data folder (default: the working folder); the engine reads config/kt2.dta from it.
// SOURCE is an input timeline file for the pads and keyboard, or "sdl" / "sdl_guitar" for the
// host's game controllers as pads or guitars (headless, by default, nothing is plugged in).
// Virtual time unless -real: the frames take no real time and every run is the same.
#include "common/ToolMachine.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "render/Rnd.h"
#include "audio/Synth.h"
#include <string>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

int Usage() {
    fprintf(stderr, "usage: boottest [-data DIR] [-frames N] [-real] [-pad SOURCE] [engine options...]\n");
    return 2;
}

}

int main(int argc, char **argv) {
    const char *data = nullptr;
    int frames = 10;
    bool real = false;
    std::vector<char *> args = {argv[0]};
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-data") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else if (strcmp(argv[i], "-frames") == 0 && i + 1 < argc) {
            frames = atoi(argv[++i]);
        } else if (strcmp(argv[i], "-real") == 0) {
            real = true;
        } else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            return Usage();
        } else {
            args.push_back(argv[i]);
        }
    }
    // The timeline of -pad is named from where the tool starts, the outputs from the data folder.
    std::string timeline;
    for (size_t i = 1; i + 1 < args.size(); i++) {
        if (strcmp(args[i], "-pad") != 0) continue;
        const char *source = args[i + 1];
        char cwd[PATH_MAX];
        if (source[0] != '/' && strcmp(source, "sdl") != 0 && strcmp(source, "sdl_guitar") != 0 && getcwd(cwd, sizeof(cwd))) {
            timeline = std::string(cwd) + "/" + source;
            args[i + 1] = &timeline[0];
        }
    }
    if (data && chdir(data) != 0) {
        fprintf(stderr, "boottest: can't enter %s\n", data);
        return 1;
    }
    // The timeline plays from the first frame.
    std::string err;
    int n = (int)args.size();
    if (!ToolMachineStart(n, args.data(), err)) {
        fprintf(stderr, "boottest: %s\n", err.c_str());
        return 1;
    }
    args.resize(n);
    ClockSetMode(real ? kClockReal : kClockVirtual);
    uint64_t start = ClockCycles();
    SystemInit((int)args.size(), args.data(), "config/kt2.dta");
    ToolMachineStopAtExit();
    // The null renderer (the console's is not linked): each frame waits in it for the
    // vertical blank.
    TheRnd->Init();
    SynthInit();
    for (int i = 0; i < frames; i++) RunFrame();
    double ms = (double)(ClockCycles() - start) * 1000.0 / (double)kEeClockHz;
    TheDebug << MakeString("boottest: %d frames, %.3f ms of machine time\n", frames, ms);
    // The exit runs the shutdown through the exit callbacks.
    TheDebug.Exit(0);
}
