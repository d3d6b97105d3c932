// Draws one player's gems and now bar without a screen, in virtual time.
//   tracktool draw SONG [--difficulty D] [--at MS] [--ps2 [--png OUT]] [-c CONFIG] [--data DIR]
// loads the track scene (track/track.kr of the build's data folder) as the track directory,
// makes player 0's track configuration (guitar, else the song's first part) with its gem
// template, pool and now bar, places the representations of the song's gems at difficulty D
// (0 to 3 or easy ... expert, default expert) that lie between song time MS (default 0) and
// the horizon, and draws one frame through a camera behind the now bar. On the null renderer
// it prints the renderer's log on standard output; with --ps2 it draws through the console
// back end on the graphics stand-ins, and --png OUT (which implies --ps2) writes the display's
// read-out. Exit status 0 only when every output asked for was written, 1 on an error (its
// message on standard error), 2 for a bad command line.
#include "songtool/SongSetup.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/MidiParserMgr.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/SongDB.h"
#include "game/track/Gem.h"
#include "game/track/GemRepPool.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/NowBar.h"
#include "game/track/TrackConfig.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/GsLib.h"
#include "platform/host/HostSafeFile.h"
#include "platform/host/HostVideo.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/NullRnd.h"
#include "render_ps2/PsRnd.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] = "tracktool draw SONG [--difficulty D] [--at MS] [--ps2 [--png OUT]] [-c CONFIG] [--data DIR]\n";

class StdoutStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stdout); }
};

// What one frame draws: the gems' moving group and the now bar's, through the camera.
struct Highway {
    RndCam *cam = nullptr;
    RndGroup *gems = nullptr;
    RndGroup *nowBar = nullptr;
};

void DrawHighway(void *arg) {
    Highway *h = (Highway *)arg;
    h->cam->Select();
    h->gems->Draw(RndDrawable::kDrawNormal);
    h->nowBar->Draw(RndDrawable::kDrawNormal);
}

// Behind and above the now bar, looking up the track toward the horizon.
RndCam *MakeCamera() {
    RndCam *cam = Orv::Object::New<RndCam>();
    cam->SetFrustum(1, 1000, 0.55f);
    float pitch = std::atan2(35.0f, 110.0f);
    Transform &x = cam->LocalXfm();
    x.m = Orv::Matrix3(1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch));
    x.v.Set(0, -60, 35);
    cam->SetDirty();
    cam->UpdateLocal();
    return cam;
}

struct Options {
    const char *song = nullptr;
    int difficulty = 3;
    float at = 0;
    bool ps2 = false;
    const char *png = nullptr;
};

int DrawSong(const Options &o, std::string &error) {
    SongChoice choice;
    if (!ChooseSong(o.song, {ToolDataDir(nullptr), ToolBuiltDataDir()}, choice, error)) return 1;
    MapBareParts(choice);
    Symbol part = choice.mInstruments.empty() ? Symbol("guitar") : choice.mInstruments[0];
    for (Symbol s : choice.mInstruments) {
        if (s == Symbol("guitar")) part = s;
    }
    PreparePart(choice, part);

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
    TheLoadMgr.Init();
    std::string scene = std::string(ToolBuiltDataDir()) + "/track/track.kr";
    ObjectDir *loaded = DirLoader::LoadObjects(FilePath(scene.c_str()), nullptr, nullptr);
    TheTrackDir = dynamic_cast<RndDir *>(loaded);
    if (!TheTrackDir) {
        error = MakeString("%s is no track scene", scene.c_str());
        return 1;
    }

    TheMidiParserMgr = new MidiParserMgr;
    GameConfig *gameConfig = new GameConfig;
    gameConfig->SetMode(Symbol("quickplay"));
    gameConfig->SetSongData(choice.mName, choice.mData);
    PlayerConfig *player = gameConfig->GetPlayerConfig(0);
    player->SetDifficulty((Difficulty)o.difficulty);
    player->SetTrackType(part);
    gameConfig->AssignTracks();
    SongDB *db = new SongDB(1);
    db->Load(gameConfig->GetSongAudioData(), 4, gameConfig->GetTrackConfigList());
    TheSongDB = db;

    TrackConfig config(0, part, nullptr);
    config.SetTrackNum(gameConfig->GetTrackNum(0));
    float spacing = config.GemSpacing();
    float horizon = SystemConfig(Symbol("track_graphics"), Symbol("horizon_y"))->Float(1);
    float remove = SystemConfig(Symbol("track_graphics"), Symbol("remove_y"))->Float(1);

    Highway h;
    h.cam = MakeCamera();
    h.gems = Orv::Object::New<RndGroup>();
    h.nowBar = Orv::Object::New<RndGroup>();
    // The gems scroll: song time `at` sits on the now bar.
    h.gems->LocalXfm().v.Set(0, -o.at * spacing, 0);
    h.gems->SetDirty();
    int shown = 0;
    {
        GemRepPool pool(h.gems, config);
        pool.Template().AddGemGroups(h.gems);
        NowBar bar(h.nowBar, config);
        std::list<Gem> gems;
        const std::vector<GameGem> &song = db->GetGems(config.TrackNum());
        float now = o.at * spacing, visibleEnd = now + horizon;
        for (int i = 0; i < (int)song.size(); i++) {
            const GameGem &g = song[i];
            float start = g.GetMs() * spacing;
            if (start < now || start > visibleEnd) continue;
            float end = g.IgnoreDuration() ? start : (g.GetMs() + g.DurationMs()) * spacing;
            gems.emplace_back((unsigned char)g.GetSlots(), start, end, g.NoStrum());
            bool star = db->IsInStarPhrase(config.TrackNum(), i);
            gems.back().AddRep(pool, h.gems, star ? GemRep::kTypeStar : GemRep::kTypeNormal, config);
            shown++;
        }
        for (Gem &g : gems) g.Poll(o.at, visibleEnd, now + remove, 0, 0);
        bar.Poll(o.at, false);
        {
            FrameStepScope draw(kFrameDraw, DrawHighway, &h);
            RunFrame();
            // The display shows a frame once the next one is swapped in.
            if (o.ps2) RunFrame();
        }
        for (Gem &g : gems) g.RemoveRep(pool);
    }
    fflush(stdout);
    fprintf(stderr, "tracktool: %d gems from %g ms to the horizon\n", shown, o.at);
    int status = 0;
    if (o.ps2) {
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
    }
    delete h.cam;
    delete h.gems;
    delete h.nowBar;
    TheSongDB = nullptr;
    delete db;
    delete gameConfig;
    delete TheMidiParserMgr;
    TheMidiParserMgr = nullptr;
    TheTrackDir = nullptr;
    delete loaded;
    TheNullRnd.SetLog(nullptr);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    Options o;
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
    args.Flag("--ps2", o.ps2);
    args.Text("--png", o.png);
    args.Text("--config|-c", config);
    args.Text("--data|-data", data);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    if (std::string(words[0]) != "draw") return args.Refuse(std::string("no command ") + words[0]);
    o.song = words[1];
    if (o.png) o.ps2 = true;
    std::string dataDir = ToolDataDir(data);
    std::string configFile = ToolConfigFile(config, dataDir);
    if (!ToolConfigReadable("tracktool", configFile)) return 1;

    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolStderrModal);
    static ToolStderrStream sErr;
    TheDebug.SetReflect(&sErr);
    ClockSetMode(kClockVirtual);
    std::vector<char *> machineArgs = {argv[0]};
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
        if (!DebugTry([&] { code = DrawSong(o, error); }, &error)) {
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
