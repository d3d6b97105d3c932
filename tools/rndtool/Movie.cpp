// rndtool movie: one full-screen movie through the player, on the console renderer and the
// sound module, headless in virtual time unless the outputs ask for a window or a sound device.
#include "Movie.h"
#include "audio/Synth.h"
#include "common/ToolArgs.h"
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kMovieUsage[] = "rndtool movie PATH [--config FILE] [--data DIR] [-video_out DIR] [-video sdl]\n"
                           "   [-audio_out FILE.wav] [-audio sdl] [-pad TIMELINE] [engine options...]\n";

bool Exists(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

} // namespace

int MovieMain(int argc, char **argv) {
    std::vector<const char *> words;
    const char *config = nullptr, *data = nullptr;
    // The engine's and the machine's options, files among them named from where the tool starts.
    std::vector<char *> args = {argv[0]};
    ToolArgs parse("rndtool", kMovieUsage);
    parse.Words(words, "movie PATH", 2, 2);
    parse.Text("--config|-c", config);
    parse.Text("--data|-data", data);
    parse.PassOn(args, kToolAllOptions);
    if (int code = parse.Run(argc, argv); code >= 0) return code;
    std::string movie = words[1];
    std::string absConfig = ToolConfigFile(config, ToolDataDir(data));
    if (!ToolConfigReadable("rndtool", absConfig)) return 1;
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
