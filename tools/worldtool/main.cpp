// The venue's content tool.
//   worldtool build SCRIPT [-c CONFIG]
// is rndtool build with the world's classes registered, so that a script makes a venue (a
// WorldDir with its camera, shots, spotlights and crowds) and saves its scene file. Status 1
// when the script cannot be read or anything it ran failed.
//   worldtool shots FILE [-c CONFIG]
// loads the venue FILE and prints one line per camera shot in the directory's order:
// "CATEGORY NAME frames D units U weight W" ("-" for the empty category). Status 1 when the
// file does not load as a world directory.
#include "rndtool/SceneBuild.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "os/Debug.h"
#include "render/NullRnd.h"
#include "utl/FilePath.h"
#include "world/CamShot.h"
#include "world/Dir.h"
#include "world/WorldInit.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "worldtool build SCRIPT [-c CONFIG]\n"
                      "worldtool shots FILE [-c CONFIG]\n";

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

} // namespace

int main(int argc, char **argv) {
    const char *config = nullptr;
    std::vector<const char *> words;
    ToolArgs args("worldtool", kUsage);
    args.Words(words, "COMMAND FILE", 2, 2);
    args.Text("--config|-c", config);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    std::string command = words[0];
    if (command != "build" && command != "shots") return args.Refuse("no command " + command);
    std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
    if (!ToolConfigReadable("worldtool", configFile)) return 1;
    RndToolStartSystem(argv[0], configFile.c_str());
    if (command == "build") return RndToolBuild("worldtool", words[1], [] { WorldInit(); });
    return Shots(words[1]);
}
