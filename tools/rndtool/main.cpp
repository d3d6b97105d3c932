// Runs the renderer without a display.
//   rndtool draw [SCENE] [--frame F] [--cam NAME] [--frames N] [--show OVERLAY]... [--debug] [--config FILE]
//                [--data DIR] [--ps2] [--png OUT] [-video_out DIR] [-video sdl] [-dma_dump FILE[@N]]
// starts the renderer from FILE (default DIR/config/kt2.dta; DIR the working folder when it
// holds config/kt2.dta, else the game's own data) in virtual time, shows the named overlays and
// draws N frames (default 1). With SCENE it loads that scene file into a renderer directory,
// sets frame F on it (default 0) and one frame more for each frame drawn after the first, so its
// animations and effects play, selects camera NAME (default the directory's first camera, else
// the renderer's default one) and draws the directory each frame; in the debug build each
// frame is followed by a line "culled NAME" for every drawable that frame culled; --debug draws
// each showing drawable's sphere (yellow) and, for a transformable one, its axes over it. Once posed, it
// prints each camera's field of view ("fov NAME Y_FOV") and each light's colour ("light NAME R
// G B A"), which animations may have set. A scene that
// does not load ends it with status 1 after the loader's message. On the null renderer it
// prints the renderer's log of every call on standard output. With --ps2 it draws through the console back end on the graphics
// stand-ins instead: -video_out DIR writes each picture the display shows as a PNG, -video sdl
// shows them in a window, -dma_dump saves a VIF1 chain, --png OUT writes the display's
// read-out after the last frame; each of them implies --ps2. Missing folders of the outputs
// are made. Exit status 0 only when every output asked for was written.
//   rndtool build SCRIPT [--config FILE] [--data DIR]
// runs SCRIPT's commands on the null renderer, with the content commands of BuildCommands.h,
// so that its save_objects write scene files of the renderer's classes; it fails (status 1)
// when the script cannot be read or anything it ran failed. Each scene file is written in the
// order its own load gives, so that loading and saving it again gives the same bytes.
//   rndtool movie PATH [--config FILE] [--data DIR] [-video_out DIR] [-video sdl]
//                [-audio_out FILE.wav] [-audio sdl] [-pad TIMELINE] [engine options...]
// plays PATH (a program stream; one the build made is found in its data folder) through the
// full-screen player on the console renderer, with its sound through the sound module; player
// 0's pad (-pad) may skip it.
#include "Movie.h"
#include "SceneBuild.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataFilePath.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/Frame.h"
#include "os/MathInit.h"
#include "os/MemConfig.h"
#include "os/System.h"
#include "os/Timer.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/GsLib.h"
#include "platform/host/HostSafeFile.h"
#include "platform/host/HostVideo.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Lit.h"
#include "render/Utl.h"
#include "render/NullRnd.h"
#include "render_ps2/PsRnd.h"
#include "render/Overlay.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include "utl/TextStream.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The log goes to standard output; failures and notices to standard error.
class StdoutStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stdout); }
};

const char kUsage[] = "rndtool draw [SCENE] [--frame F] [--cam NAME] [--frames N] [--show OVERLAY]... [--debug] [--config FILE]\n"
                      "   [--data DIR] [--ps2] [--png OUT] [-video_out DIR] [-video sdl] [-dma_dump FILE[@N]]\n"
                      "rndtool build SCRIPT [--config FILE] [--data DIR]\n"
                      "rndtool movie PATH [--config FILE] [--data DIR] [-video_out DIR] [-video sdl]\n"
                      "   [-audio_out FILE.wav] [-audio sdl] [-pad TIMELINE] [engine options...]\n";

// The scene drawn each frame, through its camera.
struct Scene {
    const char *file = nullptr;
    float frame = 0;
    const char *camName = nullptr;
    RndDir *dir = nullptr;
    RndCam *cam = nullptr;
    // Each showing drawable's sphere and, for the transformable ones, its axes over the scene.
    bool debug = false;
    std::vector<RndDrawable *> drawables;
};

void DrawScene(void *arg) {
    Scene *scene = (Scene *)arg;
    scene->cam->Select();
    scene->dir->Draw(RndDrawable::kDrawNormal);
    if (!scene->debug) return;
    for (RndDrawable *d : scene->drawables) {
        Sphere s;
        if (!d->Showing()) continue;
        bool sphere = d->MakeWorldSphere(s, false) && s.radius > 0;
        if (sphere) UtilDrawSphere(s.center, s.radius, Orv::Color(1, 1, 0, 1), 4);
        if (RndTransformable *t = dynamic_cast<RndTransformable *>(d))
            UtilDrawAxes(t->WorldXfm(), sphere ? s.radius : 1, Orv::Color(1, 1, 1, 1));
    }
}

// Every drawable of the directory, and of the proxies in it, each once.
void Drawables(ObjectDir *dir, std::vector<RndDrawable *> &out, std::vector<ObjectDir *> &seen) {
    if (std::find(seen.begin(), seen.end(), dir) != seen.end()) return;
    seen.push_back(dir);
    for (ObjDirItr<Orv::Object> it(dir, true); it != nullptr; ++it) {
        Orv::Object *obj = it;
        if (RndDrawable *d = dynamic_cast<RndDrawable *>(obj)) out.push_back(d);
        ObjectDir *sub = dynamic_cast<ObjectDir *>(obj);
        if (sub && sub != dir) Drawables(sub, out, seen);
    }
}

// Loads the scene, posed at its frame, and finds its camera; false after saying why.
bool LoadScene(Scene &scene, ObjectDir *&loaded) {
    std::string file = ToolAbsolute(scene.file), err;
    if (!DebugTry([&] { loaded = DirLoader::LoadObjects(FilePath(file.c_str()), nullptr, nullptr); }, &err) || !loaded) {
        // A refusal the loader reported has been printed; a failure on the way is caught here.
        if (!err.empty()) fprintf(stderr, "%s\n", err.c_str());
        return false;
    }
    scene.dir = dynamic_cast<RndDir *>(loaded);
    if (!scene.dir) {
        fprintf(stderr, "rndtool: %s is no renderer directory\n", scene.file);
        return false;
    }
    if (scene.camName) {
        scene.cam = dynamic_cast<RndCam *>(scene.dir->FindObject(scene.camName, false));
        if (!scene.cam) {
            fprintf(stderr, "rndtool: no camera %s in %s\n", scene.camName, scene.file);
            return false;
        }
    } else {
        ObjDirItr<RndCam> first(scene.dir, true);
        scene.cam = first ? (RndCam *)first : TheRnd->DefaultCam();
    }
    scene.dir->SetFrame(scene.frame, 1);
    for (ObjDirItr<RndCam> cam(scene.dir, true); cam; ++cam) printf("fov \"%s\" %g\n", cam->Name(), cam->YFov());
    for (ObjDirItr<RndLight> l(scene.dir, true); l; ++l) {
        const Orv::Color &c = l->GetColor();
        printf("light \"%s\" %g %g %g %g\n", l->Name(), c.r, c.g, c.b, c.a);
    }
    fflush(stdout);
    return true;
}

int Draw(std::vector<char *> &machineArgs, bool ps2, int frames, const std::vector<const char *> &shows,
         const char *png, Scene &scene) {
    StdoutStream log;
    if (ps2) {
        // The devices' failures through the failure service, and their video outputs.
        int n = (int)machineArgs.size();
        std::string error;
        if (!ToolMachineStart(n, machineArgs.data(), error)) {
            fprintf(stderr, "rndtool: %s\n", error.c_str());
            return ToolMachineFinish("rndtool", 1);
        }
        TheRnd = &ThePsRnd;
    } else {
        // The null renderer, whatever renderer the program has.
        TheRnd = &TheNullRnd;
        TheNullRnd.SetLog(&log);
    }
    TheRnd->Init();
    for (const char *name : shows) {
        RndOverlay *o = RndOverlay::Find(Symbol(name), true);
        if (o) o->SetShowing(true);
    }
    ObjectDir *loaded = nullptr;
    if (scene.file) {
        TheLoadMgr.Init();
        if (!LoadScene(scene, loaded)) {
            delete loaded;
            TheNullRnd.SetLog(nullptr);
            TheRnd->Terminate();
            return ps2 ? ToolMachineFinish("rndtool", 1) : 1;
        }
    }
    {
        std::unique_ptr<FrameStepScope> draw;
        if (scene.dir) draw.reset(new FrameStepScope(kFrameDraw, DrawScene, &scene));
        std::vector<RndDrawable *> &drawables = scene.drawables;
        std::vector<ObjectDir *> seen;
        if (scene.dir) Drawables(scene.dir, drawables, seen);
        for (int i = 0; i < frames; i++) {
            // The scene plays on: each frame is posed one frame later.
            if (scene.dir && i > 0) scene.dir->SetFrame(scene.frame + i, 1);
#ifdef ORV_DEBUG
            for (RndDrawable *d : drawables) d->ClearCulled();
#endif
            RunFrame();
#ifdef ORV_DEBUG
            std::vector<std::string> culled;
            for (RndDrawable *d : drawables) {
                if (d->Culled()) culled.push_back(d->Name());
            }
            std::sort(culled.begin(), culled.end());
            for (const std::string &name : culled) printf("culled %s\n", name.c_str());
#endif
        }
    }
    int status = 0;
    if (ps2) {
        // The last frame's work done; the display shows what its swap put up.
        sceGsSyncPath(0, 0);
        if (png) {
            GsFrame frame;
            GsReadDisplay(frame);
            std::string error, file = ToolAbsolute(png);
            if (!HostMakeFolderOf(file, error) ||
                !HostVideoWritePng(file.c_str(), frame.rgba.data(), frame.width, frame.height, error)) {
                fprintf(stderr, "rndtool: --png %s: %s\n", png, error.c_str());
                status = 1;
            }
        }
        status = ToolMachineFinish("rndtool", status);
    }
    fflush(stdout);
    delete loaded;
    TheNullRnd.SetLog(nullptr);
    TheRnd->Terminate();
    return status;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && strcmp(argv[1], "movie") == 0) return MovieMain(argc, argv);
    int frames = 1;
    std::vector<const char *> shows;
    const char *config = nullptr;
    const char *data = nullptr;
    bool ps2 = false, framesGiven = false;
    const char *png = nullptr;
    Scene scene;
    bool sceneOptions = false;
    std::vector<const char *> words;
    // The stand-ins' own options, read the way the system reads its command line.
    std::vector<char *> machineArgs = {argv[0]};
    ToolArgs args("rndtool", kUsage);
    args.Words(words, "COMMAND SCRIPT|SCENE", 1, 2);
    args.Custom("--frames|-frames", 1, [&](char **v, std::string &why) {
        long n;
        if (!ToolWholeNumber(v[0], 0, 1000000, n)) {
            why = "not a whole number from 0 to 1000000";
            return false;
        }
        frames = (int)n;
        return framesGiven = true;
    });
    args.Custom("--frame", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        scene.frame = strtof(v[0], &end);
        if (!end || end == v[0] || *end) {
            why = "not a number";
            return false;
        }
        return sceneOptions = true;
    });
    args.Custom("--cam", 1, [&](char **v, std::string &why) {
        scene.camName = v[0];
        return sceneOptions = true;
    });
    args.TextList("--show", shows);
    args.Flag("--debug", scene.debug);
    args.Text("--config|-c", config);
    args.Text("--data|-data", data);
    args.Flag("--ps2", ps2);
    args.Text("--png", png);
    args.PassOn(machineArgs, kToolVideoOptions);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    std::string command = words[0];
    bool build = command == "build";
    if (!build && command != "draw") return args.Refuse("no command " + command);
    if (build && words.size() < 2) return args.Refuse("missing SCRIPT");
    if (!build && words.size() > 1) scene.file = words[1];
    if (build && (framesGiven || sceneOptions || scene.debug || !shows.empty() || ps2 || png || machineArgs.size() > 1))
        return args.Refuse("build takes no drawing options");
    if (sceneOptions && !scene.file) return args.Refuse("--frame and --cam need a SCENE");
    if (scene.debug && !scene.file) return args.Refuse("--debug needs a SCENE");
    if (png || machineArgs.size() > 1) ps2 = true;
    std::string configFile = ToolConfigFile(config, ToolDataDir(data));
    if (!ToolConfigReadable("rndtool", configFile)) return 1;
    RndToolStartSystem(argv[0], configFile.c_str());
    return build ? RndToolBuild("rndtool", words[1]) : Draw(machineArgs, ps2, frames, shows, png, scene);
}
