// Looks into scene files without the game.
//   scenetool list FILE    the directory's class and record revision, then each object record's
//                          class, name and revision
//   scenetool check FILE   loads FILE and says whether it loaded cleanly, with the first error
// With -c CONFIG, check takes the `objects` types (and the rest) of that configuration file.
#include "SceneList.h"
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

namespace {

std::string gFirstError;
int gReports = 0;

// Every failure and notice is counted; the first one is the answer of `check`.
void CheckModal(bool &fail, char *text) {
    if (gReports++ == 0) gFirstError = text;
    fprintf(stderr, fail ? "FAIL: %s\n" : "NOTIFY: %s\n", text);
}

int Usage() {
    fprintf(stderr, "usage: scenetool list FILE\n"
                    "       scenetool check FILE [-c CONFIG]\n");
    return 2;
}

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
    if (argc < 3) return Usage();
    const char *command = argv[1];
    const char *file = argv[2];
    const char *config = nullptr;
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else {
            return Usage();
        }
    }
    gSystemArgs.assign(1, argv[0]);
    TheDebug.SetModalCallback(CheckModal);
    if (!SystemUp(config)) return 1;
    int code;
    if (strcmp(command, "list") == 0) {
        code = SceneList(file, stdout, stderr) ? 0 : 1;
    } else if (strcmp(command, "check") == 0) {
        code = Check(file);
    } else {
        return Usage();
    }
    fflush(stdout);
    DataTerminate();
    return code;
}
