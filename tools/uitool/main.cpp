// The UI's content tool.
//   uitool build SCRIPT [-c CONFIG]
// is rndtool build with the UI started (without its `init` script) on the null renderer, so that
// a script makes screens, panels, panel directories and components by name, the components
// with their types and shared resources, and saves panel scene files; it adds text_size
// (UIBuildCommands.h). Status 1 when the script
// cannot be read or anything it ran failed.
//   uitool screens [-c CONFIG]
// starts the UI from the configuration (default: the data folder's config/kt2.dta) on the null
// renderer, runs the `ui` init, loads every screen's panels and prints each screen as its print
// message does, then each of its panels' components as "   PANEL: NAME CLASS STATE"; status 1
// when any of it fails, a panel whose file does not load among them.
#include "band/BandInit.h"
#include "char/CharInit.h"
#include "rndtool/SceneBuild.h"
#include "UIBuildCommands.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "obj/DirLoaderPath.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "os/Keyboard.h"
#include "platform/ee/Clock.h"
#include "render/NullRnd.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIManager.h"
#include <unistd.h>
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "utl/TextStream.h"
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "uitool build SCRIPT [-c CONFIG]\n"
                      "uitool screens [-c CONFIG]\n";

class StdoutStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stdout); }
};

std::unique_ptr<SceneRootScope> gBuildRoot;
std::string gDataDir;

// The data folder a configuration file lies in: the folder above the file's own.
std::string DataDirOf(const std::string &config) {
    std::string dir = config.substr(0, config.find_last_of('/') == std::string::npos ? 0 : config.find_last_of('/'));
    size_t up = dir.find_last_of('/');
    return up == std::string::npos ? std::string(".") : dir.substr(0, up);
}

// Loads go on in the load manager's poll; a load that never ends stops the tool.
const int kMaxPolls = 100000;

int Screens() {
    int status = 0;
    std::string err;
    bool ok = DebugTry(
        [&] {
            TheLoadMgr.Init();
            TheRnd = &TheNullRnd;
            TheRnd->Init();
            // The configuration names its resource files from its own absolute path.
            SceneRootScope root((gDataDir + "/").c_str());
            // Screens of the band's widgets need its classes; its start-up reads the buttons'
            // poses from the data folder.
            char cwd[4096];
            if (!getcwd(cwd, sizeof(cwd)) || chdir(gDataDir.c_str()) != 0) ORV_FAIL("can't enter %s", gDataDir.c_str());
            BandInit();
            if (chdir(cwd) != 0) ORV_FAIL("can't go back to %s", cwd);
            TheUI.Init();
            std::vector<UIScreen *> screens;
            for (ObjDirItr<UIScreen> it(ObjectDir::sMainDir, true); it; ++it) screens.push_back(it);
            StdoutStream out;
            for (UIScreen *s : screens) {
                s->LoadPanels();
                int polls = 0;
                while (!s->ArePanelsLoaded()) {
                    if (++polls > kMaxPolls) ORV_FAIL("%s: its panels do not finish loading", s->Name());
                    TheLoadMgr.Poll();
                    ClockSpin();
                }
                // A panel whose type names a file and that has no directory did not load (in
                // the final configuration that is only a notice).
                for (UIPanel *p : s->Panels()) {
                    const char *file = nullptr;
                    if (p->TypeDef() && p->TypeDef()->FindData(Symbol("file"), file, false) && *file && !p->LoadedDir())
                        ORV_FAIL("%s: %s did not load as a panel directory", p->Name(), file);
                }
                s->Print(out);
                for (UIPanel *p : s->Panels()) {
                    if (!p->LoadedDir()) continue;
                    for (UIComponent *c : p->LoadedDir()->Components())
                        printf("   %s: %s %s %s\n", p->Name(), c->Name(), c->ClassName().Str(), c->StateSym().Str());
                }
                s->UnloadPanels();
            }
        },
        &err);
    // Its resources go before the manager's own destructor, also after a failure.
    DebugTry([] { TheUI.Terminate(); });
    if (!ok) {
        fprintf(stderr, "uitool: %s\n", err.c_str());
        status = 1;
    }
    fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    const char *config = nullptr;
    std::vector<const char *> words;
    ToolArgs args("uitool", kUsage);
    args.Words(words, "COMMAND [SCRIPT]", 1, 2);
    args.Text("--config|-c", config);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    std::string command = words[0];
    if (command != "build" && command != "screens") return args.Refuse("no command " + command);
    if (command == "build" && words.size() < 2) return args.Refuse("missing SCRIPT");
    if (command == "screens" && words.size() > 1) return args.Refuse(std::string("unexpected argument ") + words[1]);
    std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
    if (!ToolConfigReadable("uitool", configFile)) return 1;
    gDataDir = DataDirOf(configFile);
    RndToolStartSystem(argv[0], configFile.c_str());
    if (command == "build") {
        return RndToolBuild(
            "uitool", words[1],
            [] {
                UIBuildCommandsInit();
                // The HUD's scene and the meters' own hold the band's classes; the band's
                // characters the characters' ones.
                CharInit();
                BandInit();
                // The configuration names its resource files from its own absolute path.
                gBuildRoot.reset(new SceneRootScope((gDataDir + "/").c_str()));
                TheUI.Init(false);
            },
            [] {
                TheUI.Terminate();
                gBuildRoot.reset();
            });
    }
    return Screens();
}
