// The game.
//   stageplay [-data DIR] [-frames N] [-real] [-pad sdl|sdl_guitar|keys|TIMELINE] [-video_out DIR]
//             [-video sdl] [-audio_out F.wav] [-audio sdl] [-rnd null] [-ui_trace] [engine options...]
// DIR is the data folder the game reads its files from (default: the working folder when it
// holds config/kt2.dta, else the game's own data); files on the command line are named from
// where it starts, and a timeline plays from the start. Virtual time unless -real or an sdl
// device: then the machine follows the host's clock. -frames N ends after N frames of the loop
// through the program's own exit, status 0; without it the loop runs until the program is
// ended. -rnd null draws on the null renderer and prints its log; otherwise the console
// renderer draws on the graphics stand-ins. -ui_trace prints a line per UI message reaching
// the UI: "F ui screen_change NEW OLD BACK", "F ui transition_complete NEW OLD",
// "F ui component_focus NEW OLD DIR", "F ui component_select_start COMP BUTTON PAD" and
// "F ui component_select COMP", F the loop's frame (0 during start-up) and "-" for none.
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "game/flow/App.h"
#include "os/Debug.h"
#include "platform/ee/ClockControl.h"
#include "render/NullRnd.h"
#include "render_ps2/PsRnd.h"
#include "ui/UIManager.h"
#include "utl/TextStream.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] = "stageplay [-data DIR] [-frames N] [-real] [-pad sdl|sdl_guitar|keys|TIMELINE] [-video_out DIR]\n"
                      "   [-video sdl] [-audio_out F.wav] [-audio sdl] [-rnd null] [-ui_trace] [engine options...]\n";

class StdoutStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stdout); }
};

void Trace(DataArray *msg) {
    printf("%d %s\n", App::FrameNum(), UITraceText(msg));
    fflush(stdout);
}

bool HasSdlDevice(const std::vector<char *> &args) {
    for (size_t i = 1; i + 1 < args.size(); i++) {
        if ((!strcmp(args[i], "-video") || !strcmp(args[i], "-audio")) && !strcmp(args[i + 1], "sdl")) return true;
        if (!strcmp(args[i], "-pad") && !strncmp(args[i + 1], "sdl", 3)) return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const char *data = nullptr;
    const char *rnd = nullptr;
    int frames = -1;
    bool real = false, trace = false;
    std::vector<char *> engineArgs = {argv[0]};
    ToolArgs args("stageplay", kUsage);
    args.Text("-data|--data", data);
    args.Int("-frames|--frames", 0, 100000000, frames);
    args.Flag("-real|--real", real);
    args.Text("-rnd|--rnd", rnd);
    args.Flag("-ui_trace|--ui_trace", trace);
    args.PassOn(engineArgs, kToolAllOptions);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    if (rnd && strcmp(rnd, "null") != 0) return args.Refuse(std::string("-rnd: only null, not ") + rnd);
    std::string dataDir = ToolDataDir(data);
    if (!ToolConfigReadable("stageplay", dataDir + "/" + kToolConfigName)) return 1;

    Debug::SetExitThrows(true);
    int code = 1;
    StdoutStream log;
    try {
        int n = (int)engineArgs.size();
        std::string err;
        if (!ToolMachineStart(n, engineArgs.data(), err)) {
            fprintf(stderr, "stageplay: %s\n", err.c_str());
            return ToolMachineFinish("stageplay", 1);
        }
        engineArgs.resize(n);
        if (chdir(dataDir.c_str()) != 0) {
            fprintf(stderr, "stageplay: can't enter %s: %s\n", dataDir.c_str(), strerror(errno));
            return ToolMachineFinish("stageplay", 1);
        }
        ClockSetMode(real || HasSdlDevice(engineArgs) ? kClockReal : kClockVirtual);
        if (rnd) {
            TheNullRnd.SetLog(&log);
            TheRnd = &TheNullRnd;
        } else {
            TheRnd = &ThePsRnd;
        }
        if (trace) TheUI.SetTrace(Trace);
        AppSetSystemUpHook(ToolMachineStopAtExit);
        engineArgs.push_back(nullptr);
        App app((int)engineArgs.size() - 1, engineArgs.data());
        if (frames < 0) app.Run();
        app.Run(frames);
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    fflush(stdout);
    TheNullRnd.SetLog(nullptr);
    return ToolMachineFinish("stageplay", code);
}
