// The venue's content tool.
//   worldtool build SCRIPT [-c CONFIG]
// is rndtool build with the characters' and the world's classes and chartool build's commands
// registered, so that a script makes a venue (a WorldDir with its camera, shots, spotlights,
// crowds and their figures) and saves its scene file. Status 1
// when the script cannot be read or anything it ran failed.
//   worldtool shots FILE [-c CONFIG]
// loads the venue FILE and prints one line per camera shot in the directory's order:
// "CATEGORY NAME frames D units U weight W" ("-" for the empty category). Status 1 when the
// file does not load as a world directory.
//   worldtool play FILE [-song NAME] [-autoplay] [-frames N] [-rnd null] [-video_out DIR]
//                  [-excitement T:L,...] [-c CONFIG] [--data DIR]
// loads the venue FILE as the world ($world, which the song's camera cues reach), plays the
// song NAME (default demo) headless as songtool does, the venue polled each frame on the song's
// clocks, and prints for each frame "F BEAT shot NAME CATEGORY light PRESET KEY W crowd NAME
// FULL BILL 3D" (BEAT to 2 decimals; "-" for what the venue does not hold yet), for N frames
// or to the song's end. -video_out DIR draws the venue through the console renderer each frame
// and writes the pictures the display shows as PNG files. The light field is the preset on
// show, its target keyframe and how far it has faded in over the one before.
// The crowd field is the showing crowd's (else the venue's first crowd's) name, its fullness
// (1 decimal), the billboards it draws and the members it drew whole (both 0 while the shot
// hides it; "- - - -" without a crowd). -excitement T:L,... gives the
// venue, from T seconds of the song on, excitement level L (0 to 4) in place of the game's:
// set_excitement L, then the event excitement_L.
#include "band/BandCharacter.h"
#include "rndtool/SceneBuild.h"
#include "chartool/CharBuildCommands.h"
#include "char/CharInit.h"
#include "songtool/SongSession.h"
#include "songtool/SongSetup.h"
#include "game/flow/GamePanel.h"
#include "game/flow/KTUtl.h"
#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "audio/SynthSample.h"
#include "audio/WavCache.h"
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
#include "obj/Msg.h"
#include "utl/MakeString.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/Dir.h"
#include "world/WorldInit.h"
#include "world/LightPreset.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "worldtool build SCRIPT [-c CONFIG]\n"
                      "worldtool shots FILE [-c CONFIG]\n"
                      "worldtool play FILE [-song NAME] [-autoplay] [-frames N] [-rnd null] [-video_out DIR]\n"
                      "   [-excitement T:L,...] [-c CONFIG] [--data DIR]\n";

int Shots(const char *file) {
    std::string err;
    bool ok = DebugTry(
        [&] {
            TheLoadMgr.Init();
            TheRnd = &TheNullRnd;
            TheRnd->Init();
            CharInit();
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
    // (seconds, level), in the order given.
    std::vector<std::pair<float, int>> mExcitement;
};

// "T:L,T:L,...": false when a pair is not a time of 0 or more and a level of 0 to 4.
bool ParseExcitement(const char *text, std::vector<std::pair<float, int>> &out) {
    std::string all(text);
    size_t at = 0;
    while (at <= all.size()) {
        size_t comma = all.find(',', at);
        std::string pair = all.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        float t;
        int level;
        char end;
        if (sscanf(pair.c_str(), "%f:%d%c", &t, &level, &end) != 2 || !(t >= 0) || level < 0 || level > 4)
            return false;
        out.emplace_back(t, level);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return !out.empty();
}

// "NAME FULL BILL 3D" of the showing crowd, else of the hidden one (drawing nothing).
std::string CrowdField(WorldDir *world) {
    WorldCrowd *shown = nullptr, *first = nullptr;
    for (WorldCrowd *c : world->Crowds()) {
        if (!c) continue;
        if (!first) first = c;
        if (!shown && c->Showing()) shown = c;
    }
    // A shot that hides the crowd draws none of it; its fullness still says what the scripts set.
    WorldCrowd *c = shown ? shown : first;
    if (!c) return "- - - -";
    int bill = 0;
    if (shown && !c->Property(Symbol("show_3d_only"))->Int()) {
        for (const WorldCrowd::CharData &d : c->Characters()) {
            if (d.mMMesh) bill += (int)d.mMMesh->Instances().size();
        }
    }
    return MakeString("%s %.1f %d %d", c->Name(), c->mFullness, bill, shown ? c->mNum3DDrawn : 0);
}

void DrawVenue(void *venue) { static_cast<WorldDir *>(venue)->DrawShowing(RndDrawable::kDrawNormal); }

int Play(const PlayAsk &ask, const std::string &dataDir) {
    // The audience's figures are characters.
    CharInit();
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
        size_t excitementSent = 0;
        int forced = -1;
        owner->SetFrameHook([&](long frame) {
            bool changed = false;
            while (excitementSent < ask.mExcitement.size() &&
                   TheTaskMgr.Seconds() >= ask.mExcitement[excitementSent].first) {
                forced = ask.mExcitement[excitementSent++].second;
                changed = true;
            }
            // The crowd's excitement, as the game panel's poll sets it each frame (the song
            // session never polls the panel), unless -excitement gives it.
            if (TheGame) {
                TheGame->SetExcitementLevel(forced >= 0 ? static_cast<ExcitementLevel>(forced)
                                                        : TheGame->GetGameExcitement());
            } else if (changed) {
                Message set(Symbol("set_excitement"), DataNode(forced));
                world->Handle(set, false);
                Message event(Symbol(MakeString("excitement_%d", forced)));
                world->Handle(event, false);
            }
            world->Poll();
            // The crowd's whole members are counted as it draws; the pictures draw it later.
            if (!ask.mPictures) DrawVenue(world);
            CamShot *shot = world->GetCameraManager().CurrentShot();
            LightPreset *light = world->GetLightPresetManager().Current();
            std::string lightField = "- - -";
            float fade = world->GetLightPresetManager().FadeWeight();
            if (light && light->LastKey() >= 0)
                lightField = MakeString("%s %d %.2f", light->Name(), light->LastKey(), fade);
            else if (light)
                lightField = MakeString("%s - -", light->Name());
            printf("%ld %.2f shot %s %s light %s crowd %s\n", frame, TheTaskMgr.Beat(), shot ? shot->Name() : "-",
                   shot && !shot->Category().Null() ? shot->Category().Str() : "-", lightField.c_str(),
                   CrowdField(world).c_str());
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
    if (excitement && !ParseExcitement(excitement, ask.mExcitement))
        return args.Refuse(std::string("-excitement takes T:L,... (seconds, level 0 to 4), not ") + excitement);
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
    if (command == "build") {
        return RndToolBuild("worldtool", words[1], [] {
            CharInit();
            CharBuildCommandsInit();
            WorldInit();
            // The venue's own sounds: the cheer its triggers play, read from its WAV file.
            SynthSample::Init();
            Sfx::Init();
            TheLoadMgr.RegisterFactory("wav", WavFactory);
            // The venue's band members.
            Orv::Object::RegisterFactory(BandCharacter::StaticClassName(), BandCharacter::NewObject);
        });
    }
    return Shots(words[1]);
}
