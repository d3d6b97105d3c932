#pragma once
// The part of start-up the script and scene benchmarks need: symbols, the script core, a small
// configuration, the load manager and the main directory; on the real-time clock.
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/System.h"
#include "obj/LoadMgr.h"
#include "platform/ee/ClockControl.h"
#include "utl/Symbol.h"

inline void BenchQuietNotice(bool &, char *) {}

inline void BenchObjectSystem() {
    static bool sInit = [] {
        Symbol::PreInit(112000, 16000);
        Symbol::Init();
        TheDebug.SetModalCallback(BenchQuietNotice);
        DataInit();
        DataArray *config =
            DataReadString("(system (main_dir 100 4000)) (objects (Object (types)) (ObjectDir (types)))");
        SetSystemConfig(config);
        config->Release();
        TheLoadMgr.Init();
        ObjectDir::Init();
        ClockSetMode(kClockReal);
        return true;
    }();
    (void)sInit;
}
