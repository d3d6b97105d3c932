#include "SceneBuild.h"
#include "BuildCommands.h"
#include "common/ToolStart.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataFilePath.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/MathInit.h"
#include "os/MemConfig.h"
#include "os/System.h"
#include "os/Timer.h"
#include "platform/ee/ClockControl.h"
#include "render/NullRnd.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string FileBytes(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A directory saves its objects in its name table's order, and a loaded directory lays its
// table out afresh in the order it read them, so the first save of a directory a script grew
// may not come back byte for byte. The file is loaded and saved again until two saves agree.
bool (*gPlainSave)(const char *path, ObjectDir *dir);
// The scene files the script asked for that were not written: the build fails on them.
std::vector<std::string> gUnsaved;

bool Settle(const char *path, ObjectDir *dir) {
    String resolved;
    if (!gPlainSave(path, dir) || !DataResolvePath(FileRoot(), path, resolved)) return false;
    std::string last = FileBytes(resolved.c_str());
    for (int round = 0; round < 4; round++) {
        ObjectDir *back = DirLoader::LoadObjects(FilePath(resolved.c_str()), nullptr, nullptr);
        if (!back) return false;
        bool ok = DirLoader::SaveObjects(resolved.c_str(), back);
        delete back;
        if (!ok) return false;
        std::string now = FileBytes(resolved.c_str());
        if (now == last) return true;
        last = now;
    }
    TheDebug.Notify(MakeString("%s: the order of its objects does not settle", path));
    return true;
}

bool SaveSettled(const char *path, ObjectDir *dir) {
    if (Settle(path, dir)) return true;
    gUnsaved.push_back(path);
    return false;
}

} // namespace

void RndToolStartSystem(const char *argv0, const char *config) {
    ClockSetMode(kClockVirtual);
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gSystemArgs.assign(1, argv0);
    gUsingTool = true;
    TheDebug.SetModalCallback(ToolStderrModal);
    TimerPreInit();
    FileInit();
    DataInit();
    // The configuration as the system reads it: the build's macros, the root file and its parts.
    InitSystem(config);
    MemInit();
    ObjectDir::Init();
    TrigTableInit();
    TimerInit();
}

int RndToolBuild(const char *tool, const char *script, void (*start)(), void (*finish)()) {
    TheLoadMgr.Init();
    TheRnd = &TheNullRnd;
    TheRnd->Init();
    BuildCommandsInit();
    gPlainSave = gDirLoaderHooks.saveObjects;
    gDirLoaderHooks.saveObjects = SaveSettled;
    int status = 0;
    std::string startErr;
    if (start && !DebugTry(start, &startErr)) {
        fprintf(stderr, "%s: %s\n", tool, startErr.c_str());
        TheRnd->Terminate();
        return 1;
    }
    DataArray *commands = DataReadFile(script);
    if (!commands) {
        fprintf(stderr, "%s: cannot read %s\n", tool, script);
        status = 1;
    } else {
        std::string err;
        if (!DebugTry([&] { commands->RunCommands(0); }, &err)) {
            fprintf(stderr, "%s: %s\n", tool, err.c_str());
            status = 1;
        }
        commands->Release();
    }
    for (const std::string &path : gUnsaved) {
        fprintf(stderr, "%s: %s was not written\n", tool, path.c_str());
        status = 1;
    }
    gUnsaved.clear();
    fflush(stdout);
    if (finish) finish();
    TheRnd->Terminate();
    return status;
}
