// Looks into scene files without the game.
//   scenetool list FILE    the directory's class and record revision, then each object record's
//                          class, name and revision
//   scenetool check FILE   loads FILE and says whether it loaded cleanly, with the first error
// With --config FILE (or -c FILE), check takes the `objects` types (and the rest) of that
// configuration file.
#include "SceneList.h"
#include "common/ToolArgs.h"
#include "common/ToolConfig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "utl/FilePath.h"
#include "obj/LoadMgr.h"
#include "utl/Symbol.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string gFirstError;
int gReports = 0;

// Every failure and notice is counted; the first one is the answer of `check`.
void CheckModal(bool &fail, char *text) {
    if (gReports++ == 0) gFirstError = text;
    fprintf(stderr, fail ? "FAIL: %s\n" : "NOTIFY: %s\n", text);
}

const char kUsage[] = "scenetool list FILE\n"
                      "scenetool check FILE [--config FILE]\n";

bool SystemUp(const char *configFile) {
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gUsingTool = true;
    FileInit();
    DataInit();
    if (!ToolConfigInit(configFile)) return false;
    TheLoadMgr.Init();
    ObjectDir::Init();
    return true;
}

int Check(const char *file) {
    ObjectDir *dir = nullptr;
    std::string err;
    // The user's path is taken as given; the paths its records name stay beside it.
    bool ran = DebugTry([&] { dir = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr); }, &err);
    if (!ran && gFirstError.empty()) gFirstError = err;
    bool clean = ran && dir && gReports == 0;
    if (clean) {
        printf("%s: loaded cleanly\n", file);
    } else {
        printf("%s: failed: %s\n", file, gFirstError.empty() ? "no directory" : gFirstError.c_str());
    }
    if (ran) delete dir;
    return clean ? 0 : 1;
}

}

int main(int argc, char **argv) {
    std::vector<const char *> words;
    const char *config = nullptr;
    ToolArgs args("scenetool", kUsage);
    args.Words(words, "COMMAND FILE", 2, 2);
    args.Text("--config|-c", config);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    const char *command = words[0];
    const char *file = words[1];
    bool list = strcmp(command, "list") == 0;
    if (!list && strcmp(command, "check") != 0) return args.Refuse(std::string("no command ") + command);
    if (list && config) return args.Refuse("list takes no --config");
    gSystemArgs.assign(1, argv[0]);
    TheDebug.SetModalCallback(CheckModal);
    if (!SystemUp(config)) return 1;
    int code;
    if (list) {
        code = SceneList(file, stdout, stderr) ? 0 : 1;
    } else {
        code = Check(file);
    }
    fflush(stdout);
    DataTerminate();
    return code;
}
