// The game.
//   stageplay [-data DIR] [-frames N] [-real] [-pad sdl|sdl_guitar|keys|TIMELINE] [-video_out DIR]
//             [-video sdl] [-audio_out F.wav] [-audio sdl] [-rnd null] [-ui_trace] [-log_screens]
//             [-band_trace] [-autoplay] [-song NAME [-players N] [-budget [-budget_log FILE]]]
//             [-screen NAME]
//             [-memcard DIR [-memcard_fault write|pull@BYTES] [-memcard_slow N]] [engine options...]
// DIR is the data folder the game reads its files from (default: the working folder when it holds
// config/kt2.dta, else the game's own data); files on the command line are named from where it
// starts, and a timeline plays from the start (on the song screen from the song's start, as
// songtool's do, its first lines at once so the song sees its pads). Virtual time unless -real or
// an sdl device: then the machine follows the host's clock. -frames N ends after N frames of the
// loop through the program's own exit, status 0; without it the loop runs until the program is
// ended. A timeline's "quit" line ends the run the same way, after the frame it comes in. -rnd null draws on the null renderer and prints its log; otherwise the console renderer
// draws on the graphics stand-ins. -ui_trace prints a line per UI message reaching the UI: "F ui
// screen_change NEW OLD BACK", "F ui transition_complete NEW OLD", "F ui component_focus NEW OLD
// DIR", "F ui component_select_start COMP BUTTON PAD" and "F ui component_select COMP", and the
// widgets' "F ui component_scroll COMP", "F ui component_bad_selection", "F ui screen_back",
// "F ui slider_start_msg SLIDER STEP", "F ui slider_select_cancel SLIDER" and "F ui text_entry
// TEXT", F the
// loop's frame (0 during start-up) and "-" for none. -log_screens prints "screen NAME frame F"
// once a screen has entered. -band_trace prints a line each time what a HUD meter shows
// changes: "F band star NAME fill 0|1 ready 0|1 engage 0|1 shown S", "F band streak NAME mult M
// lit L star 0|1 on K", "F band blown NAME I on|off", "F band score NAME S", "F band lead NAME
// diff D colour C" and "F band crowd NAME state warning|red|yellow|green".
// -autoplay plays every gem of the songs played, the front end's as well. -song NAME goes
// straight to the song screen with the song of the song list, one player on expert, and
// prints the players' results at its end as songtool does; -players 2 makes it a co-op band of
// two on expert, the second player playing every gem; -budget measures the highways over the
// song instead and writes the report to
// -budget_log FILE (default track_log.csv, named from where stageplay starts), then exits.
// -screen NAME (a development option) goes straight to that screen of the UI.
// -memcard DIR puts a memory card in port 1: the folder DIR (made, an empty formatted card,
// when it does not exist); without it the slot is empty. -memcard_fault makes the card's
// writes fail (write) or the card come out (pull) once BYTES more bytes have been written to
// it; -memcard_slow N makes each of the card's commands take N times as long.
#include "band/BandTypes.h"
#include "common/ToolArgs.h"
#include "common/ToolAudio.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "game/flow/App.h"
#include "game/flow/GamePanel.h"
#include "game/flow/TrackBudgetScreen.h"
#include "game/meta/MetaPanel.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "platform/ee/Clock.h"
#include "platform/ee/ClockControl.h"
#include "platform/mc/McDevice.h"
#include "platform/pad/PadDevice.h"
#include "render/NullRnd.h"
#include "render_ps2/MoviePlayer.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "utl/TextStream.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] = "stageplay [-data DIR] [-frames N] [-real] [-pad sdl|sdl_guitar|keys|TIMELINE] [-video_out DIR]\n"
                      "   [-video sdl] [-audio_out F.wav] [-audio sdl] [-rnd null] [-ui_trace] [-log_screens]\n"
                      "   [-band_trace] [-autoplay] [-song NAME [-players N] [-budget [-budget_log FILE]]]\n"
                      "   [-screen NAME]\n"
                      "   [-memcard DIR [-memcard_fault write|pull@BYTES] [-memcard_slow N]] [engine options...]\n";

class StdoutStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stdout); }
};

bool gTraceUI = false, gLogScreens = false;

void Trace(DataArray *msg) {
    if (gTraceUI) printf("%d %s\n", App::FrameNum(), UITraceText(msg));
    if (gLogScreens && msg->Sym(1) == UITransitionCompleteMsg::Type()) {
        Orv::Object *screen = msg->GetObj(2);
        printf("screen %s frame %d\n", screen && screen->Name() && *screen->Name() ? screen->Name() : "-",
               App::FrameNum());
    }
    fflush(stdout);
}

void BandTraceLine(const char *line) {
    printf("%d %s\n", App::FrameNum(), line);
    fflush(stdout);
}

bool HasSdlDevice(const std::vector<char *> &args) {
    for (size_t i = 1; i + 1 < args.size(); i++) {
        if ((!strcmp(args[i], "-video") || !strcmp(args[i], "-audio")) && !strcmp(args[i + 1], "sdl")) return true;
        if (!strcmp(args[i], "-pad") && !strncmp(args[i + 1], "sdl", 3)) return true;
    }
    return false;
}

// A song's timeline is timed from the song's start: until the game has started, only its
// lines at the start play (a guitar is plugged before the song chooses its controller).
int64_t SongTimelineClock() {
    if (!TheGame || !TheGame->GameStarted()) return 0;
    return (int64_t)((double)TheTaskMgr.Seconds() * (double)kEeClockHz);
}

// Takes a timeline file out of the options the machine would play from its start.
std::string TakeSongTimeline(std::vector<char *> &args) {
    for (size_t i = 1; i + 1 < args.size(); i++) {
        if (strcmp(args[i], "-pad") != 0 && strcmp(args[i], "--pad") != 0) continue;
        const char *v = args[i + 1];
        if (!strcmp(v, "sdl") || !strcmp(v, "sdl_guitar") || !strcmp(v, "keys")) return "";
        std::string path = ToolAbsolute(v);
        args.erase(args.begin() + i, args.begin() + i + 2);
        return path;
    }
    return "";
}

struct CardOptions {
    std::string dir;
    McFault fault = kMcFaultNone;
    int faultBytes = 0;
    int slowness = 1;
};

// The card in port 1, slot 1: its folder under the card stand-in's root.
bool InsertCard(const CardOptions &card, std::string &err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::absolute(card.dir, ec);
    if (!ec && !fs::exists(dir, ec)) fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec) || dir.filename().empty()) {
        err = "-memcard: can't use " + card.dir + " as a card";
        return false;
    }
    McSetRoot(dir.parent_path().c_str());
    McInsertCard(0, 0, dir.filename().c_str());
    if (card.fault != kMcFaultNone) McInjectWriteFault(0, 0, card.faultBytes, card.fault);
    McSetSlowness(0, 0, card.slowness);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const char *data = nullptr;
    const char *rnd = nullptr;
    int frames = -1;
    bool real = false, trace = false, bandTrace = false;
    std::vector<char *> engineArgs = {argv[0]};
    ToolArgs args("stageplay", kUsage);
    args.Text("-data|--data", data);
    args.Int("-frames|--frames", 0, 100000000, frames);
    args.Flag("-real|--real", real);
    args.Text("-rnd|--rnd", rnd);
    args.Flag("-ui_trace|--ui_trace", trace);
    bool logScreens = false;
    args.Flag("-log_screens|--log_screens", logScreens);
    args.Flag("-band_trace|--band_trace", bandTrace);
    const char *song = nullptr, *budgetLog = nullptr;
    bool autoplay = false, budget = false;
    args.Text("-song|--song", song);
    const char *screen = nullptr;
    args.Text("-screen|--screen", screen);
    args.Flag("-autoplay|--autoplay", autoplay);
    int players = 1;
    args.Int("-players|--players", 1, 2, players);
    args.Flag("-budget|--budget", budget);
    args.Text("-budget_log|--budget_log", budgetLog);
    CardOptions card;
    const char *cardDir = nullptr;
    bool cardFault = false, cardSlow = false;
    args.Text("-memcard|--memcard", cardDir);
    args.Custom("-memcard_fault|--memcard_fault", 1, [&](char **v, std::string &why) {
        const char *at = strchr(v[0], '@');
        std::string kind = at ? std::string(v[0], at - v[0]) : std::string(v[0]);
        char *end = nullptr;
        long bytes = at ? strtol(at + 1, &end, 10) : -1;
        if ((kind != "write" && kind != "pull") || !at || end == at + 1 || *end || bytes < 0 || bytes > 100000000) {
            why = "not write@BYTES or pull@BYTES";
            return false;
        }
        card.fault = kind == "write" ? kMcFaultWrite : kMcFaultPull;
        card.faultBytes = (int)bytes;
        cardFault = true;
        return true;
    });
    args.Custom("-memcard_slow|--memcard_slow", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        long n = strtol(v[0], &end, 10);
        if (end == v[0] || *end || n < 1 || n > 1000) {
            why = "not a factor from 1 to 1000";
            return false;
        }
        card.slowness = (int)n;
        cardSlow = true;
        return true;
    });
    args.PassOn(engineArgs, kToolAllOptions);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    if (rnd && strcmp(rnd, "null") != 0) return args.Refuse(std::string("-rnd: only null, not ") + rnd);
    if ((budget || players != 1) && !song) return args.Refuse("-players and -budget play a song: give -song NAME");
    if (song && screen) return args.Refuse("-song and -screen each choose the first screen: give one");
    if (budgetLog && !budget) return args.Refuse("-budget_log is the -budget report's");
    if ((cardFault || cardSlow) && !cardDir) return args.Refuse("-memcard_fault and -memcard_slow are the card's: give -memcard DIR");
    if (cardDir) card.dir = ToolAbsolute(cardDir);
    // The song screen's options reach the start-up scripts as engine options.
    std::string budgetFile = ToolAbsolute(budgetLog ? budgetLog : "track_log.csv");
    static char kScreen[] = "-screen";
    if (screen) {
        engineArgs.push_back(kScreen);
        engineArgs.push_back(const_cast<char *>(screen));
    }
    static char kSong[] = "-song", kAutoplay[] = "-autoplay", kBudget[] = "-budget", kBudgetLog[] = "-budget_log",
                kCoop[] = "-coop";
    if (song) {
        engineArgs.push_back(kSong);
        engineArgs.push_back(const_cast<char *>(song));
    }
    if (autoplay) engineArgs.push_back(kAutoplay);
    if (players == 2) engineArgs.push_back(kCoop);
    if (budget) engineArgs.push_back(kBudget);
    if (budget) {
        engineArgs.push_back(kBudgetLog);
        engineArgs.push_back(const_cast<char *>(budgetFile.c_str()));
    }
    std::string songTimeline = song && !budget ? TakeSongTimeline(engineArgs) : "";
    std::string dataDir = ToolDataDir(data);
    if (!ToolConfigReadable("stageplay", dataDir + "/" + kToolConfigName)) return 1;

    Debug::SetExitThrows(true);
    // The song is heard through the console synth and its sound module.
    ToolAudioInit();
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
        if (!card.dir.empty() && !InsertCard(card, err)) {
            fprintf(stderr, "stageplay: %s\n", err.c_str());
            return ToolMachineFinish("stageplay", 1);
        }
        if (!songTimeline.empty() && !PadPlayTimelineOnClock(songTimeline.c_str(), SongTimelineClock, err)) {
            fprintf(stderr, "stageplay: %s\n", err.c_str());
            return ToolMachineFinish("stageplay", 1);
        }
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
            TrackBudgetScreen::sVramBlocks = PsTex::NumUsedBlocks;
        }
        gTraceUI = trace;
        gLogScreens = logScreens;
        if (trace || logScreens) TheUI.SetTrace(Trace);
        MetaPanel::sPlayMovie = PlayMovie;
        if (bandTrace) BandSetTrace(BandTraceLine);
        AppSetSystemUpHook(ToolMachineStopAtExit);
        engineArgs.push_back(nullptr);
        App app((int)engineArgs.size() - 1, engineArgs.data());
        for (long long i = 0; (frames < 0 || i < frames) && !PadTimelineQuit(); i++) AppFrame();
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    fflush(stdout);
    TheNullRnd.SetLog(nullptr);
    return ToolMachineFinish("stageplay", code);
}
