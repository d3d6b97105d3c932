// rndtool movie: one full-screen movie through the player, on the console renderer and the
// sound module, headless in virtual time unless the outputs ask for a window or a sound device.
#include "Movie.h"
#include "audio/Synth.h"
#include "common/ToolAudio.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/GsLib.h"
#include "platform/host/HostVideo.h"
#include "render_ps2/MoviePlayer.h"
#include "render_ps2/PsRnd.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int MovieUsage() {
    fprintf(stderr, "usage: rndtool movie PATH [-c CONFIG] [-video_out DIR] [-video sdl] [-audio_out FILE.wav] "
                    "[-audio sdl] [-pad TIMELINE] [engine options...]\n");
    return 2;
}

bool Exists(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

} // namespace

int MovieMain(int argc, char **argv) {
    if (argc < 3) return MovieUsage();
    std::string movie = argv[2];
    std::string defaultConfig = std::string(ToolProjectDataDir()) + "/" + kToolConfigName;
    const char *config = defaultConfig.c_str();
    std::vector<char *> args = {argv[0]};
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else if (strncmp(argv[i], "--", 2) == 0) {
            return MovieUsage();
        } else {
            args.push_back(argv[i]);
        }
    }
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolStderrModal);
    static ToolStderrStream sErr;
    TheDebug.SetReflect(&sErr);
    ClockSetMode(kClockVirtual);
    ToolAudioInit();
    int code = 1;
    try {
        // The outputs and the pad timeline are named from where the tool starts.
        int n = (int)args.size();
        std::string unusable;
        if (!ToolMachineStart(n, args.data(), unusable)) {
            fprintf(stderr, "rndtool: %s\n", unusable.c_str());
            return 1;
        }
        args.resize(n);
        std::string absConfig = config;
        char cwd[PATH_MAX];
        if (config[0] != '/' && getcwd(cwd, sizeof(cwd))) absConfig = std::string(cwd) + "/" + config;
        // A movie the build made is found in its data folder.
        if (!Exists(movie) && Exists(std::string(ToolBuiltDataDir()) + "/" + movie) && chdir(ToolBuiltDataDir()) != 0) {
            fprintf(stderr, "rndtool: can't enter %s\n", ToolBuiltDataDir());
            return 1;
        }
        SystemInit((int)args.size(), args.data(), absConfig.c_str());
        ToolMachineStopAtExit();
        ToolAudioStartClock();
        std::string error;
        if (!DebugTry(
                [&] {
                    TheRnd = &ThePsRnd;
                    TheRnd->Init();
                    SynthInit();
                    // The system's first frame, as the game's front end would have run.
                    RunFrame();
                    if (!PlayMovie(movie.c_str(), 0, nullptr, nullptr)) {
                        fprintf(stderr, "rndtool: can't open %s\n", movie.c_str());
                        code = 1;
                        return;
                    }
                    sceGsSyncPath(0, 0);
                    code = 0;
                },
                &error)) {
            fprintf(stderr, "rndtool: %s\n", error.c_str());
            fflush(stderr);
            _exit(1);
        }
        HostVideoClose();
        TheDebug.Exit(code);
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    return code;
}
