// Starts the system, the null renderer and the audio engine as the game does, runs a few frames
// and shuts down.
//   boottest [--data DIR] [--config FILE] [--frames N] [--real] [engine options...]
// DIR is the data folder the engine reads its files from (default: the working folder when it
// holds config/kt2.dta, else the game's own data); FILE the root configuration (default
// DIR/config/kt2.dta). The engine options include -pad SOURCE: an input timeline file for the
// pads and keyboard, or "sdl" / "sdl_guitar" for the host's game controllers as pads or guitars
// (headless, by default, nothing is plugged in). Files on the command line are named from where
// the tool starts. Virtual time unless --real: the frames take no real time and every run is
// the same. It prints "boottest: N frames, MS ms of machine time".
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "render/Rnd.h"
#include "audio/Synth.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] = "boottest [--data DIR] [--config FILE] [--frames N] [--real] [engine options...]\n";

}

int main(int argc, char **argv) {
    const char *data = nullptr;
    const char *config = nullptr;
    int frames = 10;
    bool real = false;
    std::vector<char *> engineArgs = {argv[0]};
    ToolArgs args("boottest", kUsage);
    args.Text("--data|-data", data);
    args.Text("--config|-c", config);
    args.Int("--frames|-frames", 0, 100000000, frames);
    args.Flag("--real|-real", real);
    args.PassOn(engineArgs, kToolAllOptions);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    std::string dataDir = ToolDataDir(data);
    std::string configFile = ToolConfigFile(config, dataDir);
    if (!ToolConfigReadable("boottest", configFile)) return 1;

    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolStderrModal);
    int code = 1;
    try {
        // The timeline plays from the first frame.
        std::string err;
        int n = (int)engineArgs.size();
        if (!ToolMachineStart(n, engineArgs.data(), err)) {
            fprintf(stderr, "boottest: %s\n", err.c_str());
            return 1;
        }
        engineArgs.resize(n);
        // The engine's files are the data folder's.
        if (chdir(dataDir.c_str()) != 0) {
            fprintf(stderr, "boottest: can't enter %s: %s\n", dataDir.c_str(), strerror(errno));
            return ToolMachineFinish("boottest", 1);
        }
        ClockSetMode(real ? kClockReal : kClockVirtual);
        uint64_t start = ClockCycles();
        SystemInit((int)engineArgs.size(), engineArgs.data(), configFile.c_str());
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
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    fflush(stdout);
    return ToolMachineFinish("boottest", code);
}
