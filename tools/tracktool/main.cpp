// Draws the note highways of a song being played, in virtual time.
//   tracktool draw SONG [--difficulty D] [--players N] [--autoplay | --input TIMELINE] [--at MS]
//                       [--frames N] [--ps2 [-video_out DIR] [--png OUT]] [-c CONFIG] [--data DIR]
// loads the track scene (track/track.kr of the build's data folder) as the track panel's
// directory and one surface image per player (track/surfaces/<outfit>_keep.bmp), plays the song
// on the gameplay hub for N players (1 or 2; 2 face off) at difficulty D (0 to 3 or easy ...
// expert, default expert) with autoplay or the pad timeline TIMELINE (whose times are song
// times), creates one track per player as the song screen does, and draws N frames (default 1)
// at 60 a second from song time MS (default 0). On the null renderer it prints the renderer's
// log on standard output; with --ps2 it draws through the console back end on the graphics
// stand-ins, -video_out DIR writes each new picture as a PNG file and --png OUT the last one.
// Exit status 0 only when every output asked for was written, 1 on an error (its message on
// standard error), 2 for a bad command line.
#include "songtool/SongSetup.h"
#include "audio/Synth.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/Options.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/BeatMatch.h"
#include "game/play/SongDBInterface.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/Track.h"
#include "game/track/TrackPanel.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/GsLib.h"
#include "platform/host/HostSafeFile.h"
#include "platform/host/HostVideo.h"
#include "platform/pad/PadDevice.h"
#include "render/Bitmap.h"
#include "render/Dir.h"
#include "render/NullRnd.h"
#include "render_ps2/PsRnd.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] = "tracktool draw SONG [--difficulty D] [--players N] [--autoplay | --input TIMELINE] [--at MS] "
                      "[--frames N] [--ps2 [-video_out DIR] [--png OUT]] [-c CONFIG] [--data DIR]\n";

class StdoutStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stdout); }
};

struct DrawOptions {
    const char *song = nullptr;
    int difficulty = 3;
    int players = 1;
    bool autoplay = false;
    const char *input = nullptr;
    float at = 0;
    int frames = 1;
    bool ps2 = false;
    const char *png = nullptr;
};

// One frame of the song: the hub judges and moves the song on, the clocks follow it, the
// track panel polls its tracks; the drawing step draws them once the song reaches MS.
struct Session {
    BeatMatch *hub = nullptr;
    TrackPanel *panel = nullptr;
    float ms = 0;
    bool drawing = false;
};

void PollSong(void *arg) {
    Session *s = (Session *)arg;
    s->ms = s->hub->Poll();
    float seconds = s->ms / 1000.0f;
    TheTaskMgr.SetSecondsBeat(std::max(seconds, TheTaskMgr.Seconds()), TheSongDB->TimeToTick(s->ms) / 480.0f);
    s->panel->Poll();
}

void DrawSong(void *arg) {
    Session *s = (Session *)arg;
    if (s->drawing) s->panel->Draw();
}

int DrawHighways(const DrawOptions &o, std::string &error) {
    SongChoice choice;
    if (!ChooseSong(o.song, {ToolDataDir(nullptr), ToolBuiltDataDir()}, choice, error)) return 1;
    MapBareParts(choice);
    Symbol part = choice.mInstruments.empty() ? Symbol("guitar") : choice.mInstruments[0];
    for (Symbol s : choice.mInstruments) {
        if (s == Symbol("guitar")) part = s;
    }
    PreparePart(choice, part);
    if (choice.mBareMidi) SystemConfig(Symbol("synth"))->FindArray("use_null_synth")->Node(1) = DataNode(1);

    StdoutStream log;
    if (o.ps2) {
        // The back end's mesh packets live in a heap of their own, which the configuration
        // does not make yet.
        if (MemFindHeap("rnd") < 0) AddHeap("rnd", 4 << 20, true, Heap::kFirstFit, 0);
        TheRnd = &ThePsRnd;
    } else {
        TheRnd = &TheNullRnd;
        TheNullRnd.SetLog(&log);
    }
    TheRnd->Init();
    SynthInit();
    TheLoadMgr.Init();
    std::string scene = std::string(ToolBuiltDataDir()) + "/track/track.kr";
    ObjectDir *loaded = DirLoader::LoadObjects(FilePath(scene.c_str()), nullptr, nullptr);
    RndDir *trackDir = dynamic_cast<RndDir *>(loaded);
    if (!trackDir) {
        error = MakeString("%s is no track scene", scene.c_str());
        delete loaded;
        return 1;
    }

    GamePanel *game = new GamePanel;
    GameConfig *config = new GameConfig;
    Options *options = new Options;
    config->SetMode(Symbol(o.players >= 2 ? "multi_faceoff" : "quickplay"));
    config->SetNumPlayers(o.players);
    config->SetSongData(choice.mName, choice.mData);
    for (int p = 0; p < o.players; p++) {
        PlayerConfig *pc = config->GetPlayerConfig(p);
        pc->SetDifficulty((Difficulty)o.difficulty);
        pc->SetTrackType(part);
        pc->SetController(Symbol("guitar"));
        pc->SetAutoplay(o.autoplay);
    }
    int status = 0;
    Session s;
    s.panel = new TrackPanel;
    {
        // The surface images as the panel reads them, from the built data.
        s.panel->LoadSurfaceBitmaps(ToolBuiltDataDir());
        while (!s.panel->SurfacesLoaded()) TheLoadMgr.Poll();
        s.panel->FinishSurfaces();
        s.panel->UseTrackDir(trackDir);
        s.hub = new BeatMatch;
        s.panel->CreateTracks();
        s.hub->Start();
        if (o.input && !PadInputStart(o.input, error)) status = 1;
    }
    int drawn = 0;
    if (status == 0) {
        FrameStepScope play(kFrameGame, PollSong, &s);
        FrameStepScope draw(kFrameDraw, DrawSong, &s);
        float duration = TheSongDB->GetSongDurationMs();
        // Song time runs from the start: frames before MS are played but not drawn.
        long maxFrames = (long)((std::max(duration, o.at) + 60000.0f) / 1000.0f * 60.0f);
        for (long frame = 0; drawn < o.frames; frame++) {
            s.drawing = s.ms >= o.at;
            RunFrame();
            if (s.drawing) drawn++;
            if (frame > maxFrames) {
                error = MakeString("song time did not reach %g ms", o.at);
                status = 1;
                break;
            }
        }
        // The display shows a frame once the next one is swapped in.
        if (o.ps2 && status == 0) {
            s.drawing = true;
            RunFrame();
        }
    }
    fflush(stdout);
    if (status == 0) fprintf(stderr, "tracktool: %d frames of %d tracks from %g ms\n", drawn, s.panel->NumTracks(), o.at);
    if (o.ps2 && status == 0) {
        sceGsSyncPath(0, 0);
        if (o.png) {
            GsFrame frame;
            GsReadDisplay(frame);
            std::string file = ToolAbsolute(o.png), why;
            if (!HostMakeFolderOf(file, why) ||
                !HostVideoWritePng(file.c_str(), frame.rgba.data(), frame.width, frame.height, why)) {
                error = MakeString("--png %s: %s", o.png, why.c_str());
                status = 1;
            }
        }
        std::string why;
        if (status == 0 && !HostVideoOutputComplete(why)) {
            error = MakeString("-video_out: %s", why.c_str());
            status = 1;
        }
    }
    s.panel->Unload();
    delete s.panel;
    delete s.hub;
    delete options;
    delete config;
    delete game;
    TheTrackDir = nullptr;
    delete loaded;
    TheNullRnd.SetLog(nullptr);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    DrawOptions o;
    const char *config = nullptr;
    const char *data = nullptr;
    std::vector<const char *> words;
    ToolArgs args("tracktool", kUsage);
    args.Words(words, "COMMAND SONG", 2, 2);
    args.Custom("--difficulty", 1, [&](char **v, std::string &why) {
        if (ToolDifficulty(v[0], o.difficulty)) return true;
        why = "not 0 to 3 or easy, medium, hard, expert";
        return false;
    });
    args.Custom("--at", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        o.at = strtof(v[0], &end);
        if (!end || end == v[0] || *end || !std::isfinite(o.at)) {
            why = "not a number";
            return false;
        }
        return true;
    });
    args.Custom("--players", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        long n = strtol(v[0], &end, 10);
        if (!end || end == v[0] || *end || n < 1 || n > 2) {
            why = "not 1 or 2";
            return false;
        }
        o.players = (int)n;
        return true;
    });
    args.Custom("--frames", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        long n = strtol(v[0], &end, 10);
        if (!end || end == v[0] || *end || n < 1 || n > 100000) {
            why = "not a count from 1 to 100000";
            return false;
        }
        o.frames = (int)n;
        return true;
    });
    args.Flag("--autoplay", o.autoplay);
    args.Text("--input", o.input);
    args.Flag("--ps2", o.ps2);
    args.Text("--png", o.png);
    std::vector<char *> machineArgs = {argv[0]};
    args.PassOn(machineArgs, kToolVideoOptions);
    args.Text("--config|-c", config);
    args.Text("--data|-data", data);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    if (std::string(words[0]) != "draw") return args.Refuse(std::string("no command ") + words[0]);
    o.song = words[1];
    if (o.autoplay && o.input) return args.Refuse("--autoplay and --input both ask how to play");
    if (o.png || machineArgs.size() > 1) o.ps2 = true;
    std::string dataDir = ToolDataDir(data);
    std::string configFile = ToolConfigFile(config, dataDir);
    if (!ToolConfigReadable("tracktool", configFile)) return 1;

    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolStderrModal);
    static ToolStderrStream sErr;
    TheDebug.SetReflect(&sErr);
    ClockSetMode(kClockVirtual);
    int code = 1;
    try {
        int n = (int)machineArgs.size();
        std::string unusable;
        if (!ToolMachineStart(n, machineArgs.data(), unusable)) {
            fprintf(stderr, "tracktool: %s\n", unusable.c_str());
            return 1;
        }
        SystemInit(n, machineArgs.data(), configFile.c_str());
        ToolMachineStopAtExit();
        std::string error;
        if (!DebugTry([&] { code = DrawHighways(o, error); }, &error)) {
            fprintf(stderr, "tracktool: %s\n", error.c_str());
            fflush(stderr);
            _exit(ToolMachineFinish("tracktool", 1));
        }
        if (code != 0) fprintf(stderr, "tracktool: %s\n", error.c_str());
        TheDebug.Exit(code);
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    fflush(stdout);
    return ToolMachineFinish("tracktool", code);
}
