// The venue's content tool.
//   worldtool build SCRIPT [-c CONFIG]
// is rndtool build with the world's classes registered, so that a script makes a venue (a
// WorldDir with its camera, shots, spotlights and crowds) and saves its scene file. Status 1
// when the script cannot be read or anything it ran failed.
//   worldtool shots FILE [-c CONFIG]
// loads the venue FILE and prints one line per camera shot in the directory's order:
// "CATEGORY NAME frames D units U weight W" ("-" for the empty category). Status 1 when the
// file does not load as a world directory.
//   worldtool play FILE [-song NAME] [-autoplay] [-frames N] [-rnd null] [-excitement T:L,...]
//                  [-c CONFIG] [--data DIR]
// loads the venue FILE as the world ($world, which the song's camera cues reach), plays the
// song NAME (default demo) headless as songtool does, the venue polled each frame on the song's
// clocks, and prints for each frame "F BEAT shot NAME CATEGORY light PRESET KEY W crowd NAME
// FULL BILL 3D" (BEAT to 2 decimals; "-" for what the venue does not hold yet), for N frames
// or to the song's end. -video_out DIR draws the venue through the console renderer each frame
// and writes the pictures the display shows as PNG files. The crowd fields and -excitement
// come with the venue's crowd: until then they print "-" and -excitement is taken
// but changes nothing. The light field is the preset on show, its target keyframe and how far it
// has faded in over the one before.
#include "rndtool/SceneBuild.h"
#include "songtool/SongSession.h"
#include "songtool/SongSetup.h"
#include "game/flow/GamePanel.h"
#include "game/flow/KTUtl.h"
#include "audio/Synth.h"
#include "common/ToolHeadless.h"
#include "obj/DataUtl.h"
#include "obj/TaskMgr.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "os/Debug.h"
#include "render/NullRnd.h"
#include "render_ps2/PsRnd.h"
#include "os/Frame.h"
#include "utl/FilePath.h"
#include "world/CamShot.h"
#include "world/Dir.h"
#include "world/WorldInit.h"
#include "utl/MakeString.h"
#include "world/LightPreset.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "worldtool build SCRIPT [-c CONFIG]\n"
                      "worldtool shots FILE [-c CONFIG]\n"
                      "worldtool play FILE [-song NAME] [-autoplay] [-frames N] [-rnd null] [-excitement T:L,...]\n"
                      "   [-c CONFIG] [--data DIR]\n";

int Shots(const char *file) {
    std::string err;
    bool ok = DebugTry(
        [&] {
            TheLoadMgr.Init();
            TheRnd = &TheNullRnd;
            TheRnd->Init();
            WorldInit();
            ObjectDir *dir = DirLoader::LoadObjects(FilePath(FilePath::sRoot.c_str(), file), nullptr, nullptr);
            WorldDir *world = dynamic_cast<WorldDir *>(dir);
            if (!world) {
                delete dir;
                ORV_FAIL("%s did not load as a world directory", file);
                return;
            }
            for (ObjDirItr<CamShot> it(world, true); it; ++it) {
                CamShot *s = it;
                printf("%s %s frames %g units %d weight %g\n", s->Category().Null() ? "-" : s->Category().Str(),
                       s->Name(), s->Duration(), (int)s->Units(), s->SelectionWeight());
            }
            delete world;
        },
        &err);
    fflush(stdout);
    if (!ok) {
        fprintf(stderr, "worldtool: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

WorldDir *LoadVenue(const char *file) {
    ObjectDir *dir = DirLoader::LoadObjects(FilePath(FilePath::sRoot.c_str(), file), nullptr, nullptr);
    WorldDir *world = dynamic_cast<WorldDir *>(dir);
    if (!world) {
        delete dir;
        ORV_FAIL("%s did not load as a world directory", file);
    }
    return world;
}

struct PlayAsk {
    const char *mFile = nullptr;
    const char *mSong = "demo";
    bool mAutoplay = false;
    long mFrames = -1;
    bool mPictures = false;
};

void DrawVenue(void *venue) { static_cast<WorldDir *>(venue)->DrawShowing(RndDrawable::kDrawNormal); }

int Play(const PlayAsk &ask, const std::string &dataDir) {
    WorldInit();
    // The venue's shots ask the game's checks whether they may be cut to.
    KTUtl::Init();
    SongChoice choice;
    std::string error;
    if (!ChooseSong(ask.mSong, {dataDir, ToolBuiltDataDir()}, choice, error)) {
        fprintf(stderr, "worldtool: %s\n", error.c_str());
        return 1;
    }
    PlayOptions options;
    options.mAutoplay = ask.mAutoplay;
    options.mPart = ChoosePart(choice, Symbol(), error);
    if (options.mPart.Null()) {
        fprintf(stderr, "worldtool: %s\n", error.c_str());
        return 1;
    }
    PreparePart(choice, options.mPart);
    // The console renderer draws only for pictures; the null one otherwise.
    TheRnd = ask.mPictures ? static_cast<Rnd *>(&ThePsRnd) : static_cast<Rnd *>(&TheNullRnd);
    TheRnd->Init();
    SynthInit();
    WorldDir *world = LoadVenue(ask.mFile);
    *DataVariable(Symbol("world")) = DataNode(static_cast<Orv::Object *>(world));
    world->Enter();
    int code = 0;
    {
        std::unique_ptr<FrameStepScope> draw;
        if (ask.mPictures) draw.reset(new FrameStepScope(kFrameDraw, DrawVenue, world));
        std::unique_ptr<SongSession> owner(new SongSession(choice, options));
        // The song's lighting cues, bars and excitement reach the venue through the game panel, as in the game.
        if (TheGame) {
            TheGame->AddSink(world, Symbol("lighting_change"));
            TheGame->AddSink(world, Symbol("downbeat"));
            TheGame->AddSink(world, Symbol("excitement"));
        }
        owner->SetFrameHook([&](long frame) {
            // The crowd's excitement, as the game panel's poll sets it each frame.
            if (TheGame) TheGame->SetExcitementLevel(TheGame->GetGameExcitement());
            world->Poll();
            CamShot *shot = world->GetCameraManager().CurrentShot();
            LightPreset *light = world->GetLightPresetManager().Current();
            std::string lightField = "- - -";
            float fade = world->GetLightPresetManager().FadeWeight();
            if (light && light->LastKey() >= 0)
                lightField = MakeString("%s %d %.2f", light->Name(), light->LastKey(), fade);
            else if (light)
                lightField = MakeString("%s - -", light->Name());
            printf("%ld %.2f shot %s %s light %s crowd - - - -\n", frame, TheTaskMgr.Beat(),
                   shot ? shot->Name() : "-", shot && !shot->Category().Null() ? shot->Category().Str() : "-",
                   lightField.c_str());
            return ask.mFrames < 0 || frame + 1 < ask.mFrames;
        });
        try {
            if (!owner->Play(false, error)) {
                fprintf(stderr, "worldtool: %s\n", error.c_str());
                code = 1;
            }
        } catch (...) {
            owner.release();
            throw;
        }
    }
    fflush(stdout);
    *DataVariable(Symbol("world")) = DataNode(0);
    delete world;
    TheRnd->Terminate();
    return code;
}

} // namespace

int main(int argc, char **argv) {
    const char *config = nullptr;
    const char *data = nullptr;
    const char *rnd = nullptr;
    const char *videoOut = nullptr;
    const char *excitement = nullptr;
    PlayAsk ask;
    int frames = -1;
    std::vector<const char *> words;
    ToolArgs args("worldtool", kUsage);
    args.Words(words, "COMMAND FILE", 2, 2);
    args.Text("--config|-c", config);
    args.Text("--data", data);
    args.Text("-song", ask.mSong);
    args.Flag("-autoplay", ask.mAutoplay);
    args.Int("-frames", 1, 10000000, frames);
    args.Text("-rnd", rnd);
    args.Text("-video_out", videoOut);
    args.Text("-excitement", excitement);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    std::string command = words[0];
    if (command != "build" && command != "shots" && command != "play") return args.Refuse("no command " + command);
    bool play = command == "play";
    if (!play && (rnd || videoOut || excitement || frames >= 0 || ask.mAutoplay || strcmp(ask.mSong, "demo") != 0))
        return args.Refuse("-song, -autoplay, -frames, -rnd, -video_out and -excitement are play's");
    if (rnd && strcmp(rnd, "null") != 0) return args.Refuse("-rnd takes null: the venue plays on the null renderer");
    ask.mFrames = frames;
    ask.mPictures = videoOut != nullptr;
    std::string dataDir = ToolDataDir(data);
    std::string configFile = ToolConfigFile(config, dataDir);
    if (!ToolConfigReadable("worldtool", configFile)) return 1;
    if (play) {
        ask.mFile = words[1];
        // The pictures are the machine's output, wired by its set-up.
        std::vector<char *> engineArgs = {argv[0]};
        std::string out = videoOut ? ToolAbsolute(videoOut) : std::string();
        if (videoOut) {
            engineArgs.push_back((char *)"-video_out");
            engineArgs.push_back((char *)out.c_str());
        }
        return ToolRunHeadless("worldtool", engineArgs, configFile, [&] { return Play(ask, dataDir); });
    }
    RndToolStartSystem(argv[0], configFile.c_str());
    if (command == "build") return RndToolBuild("worldtool", words[1], [] { WorldInit(); });
    return Shots(words[1]);
}
