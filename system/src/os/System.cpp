/*
 * Starts the engine's subsystems in dependency order, polls them each frame and shuts them down.
 * The command line is stored first, because options are looked up in it during start-up.
 * InitSystem then loads the configuration tree, which the heaps, language, sound modules and
 * multitap read after it. The tree is held both by gSystemConfig and by the script variable
 * syscfg, and shutdown lets go of both before the script core ends.
 */
#include "os/System.h"
#include "math/BSP.h"
#include "utl/Rand.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Archive.h"
#include "os/CritSec.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/HostToolChild.h"
#include "os/HostToolExec.h"
#include "os/IopModule.h"
#include "os/Joypad.h"
#include "os/JoypadClient.h"
#include "os/Keyboard.h"
#include "os/MathInit.h"
#include "os/MemCard.h"
#include "os/MemConfig.h"
#include "os/Platform.h"
#include "os/PlatformDateTime.h"
#include "os/PlatformLanguage.h"
#include "os/ThreadCall.h"
#include "os/Timer.h"
#include "os/Cheats.h"
#include "obj/LoadMgr.h"
#include "obj/Locale.h"
#include "utl/Mem.h"
#include "utl/Option.h"
#include "utl/TextStream.h"

bool gHostConfig = false;
int gUsingProview = 0;

namespace {

bool gInitialized = false;
OptionProcessor gOptionProcessor;

// The section is optional. Its element 0 is the tag, so the script runs from element 1.
void RunConfigInit() {
    DataArray *init = SystemConfig(Symbol("system"))->FindArray(Symbol("init"), false);
    if (init) init->ExecuteScript(1, nullptr, nullptr, 0);
}

} // namespace

OptionProcessor &SystemOptions() { return gOptionProcessor; }

bool SystemInitialized() { return gInitialized; }

void SystemInit(int argc, char **argv, const char *config) {
    gSystemArgs.clear();
    gSystemArgs.reserve(argc > 0 ? argc : 0);
    for (int i = 0; i < argc; i++) gSystemArgs.push_back(argv[i]);
    SystemInit(config);
}

void SystemInit(const char *config) {
    Symbol::Init();
    // The options are read straight from gSystemArgs; their script functions come with DataInit.
    TimerPreInit();
    IOPandCDInit();
    FileInit();
    AppChild::Init();
    DateTimeInit();
    {
        DateTime now = {};
        GetDateAndTime(now);
        // The seed is the number of seconds since midnight: 01:02:03 gives 3 + 120 + 3600 = 3723.
        // The same time on another day gives the same seed.
        SeedRand(now.mSec + 60 * now.mMin + 3600 * now.mHour);
    }
    DataInit();
    ArchiveInit();
    TheDebug.Init();
    // The steps below that call SystemConfig depend on this one, MemInit first among them.
    InitSystem(config);
    MemInit();
    TheLoadMgr.Init();
    ObjectDir::Init();
    TrigTableInit();
    TheTaskMgr.Init();
    ThreadCallInit();
    GeoInit();
    TimerInit();
    SpewInit();
    LanguageInit();
    LoadIOPModules(SystemConfig(Symbol("system"), Symbol("iop_modules")));
    MtapInit();
    JoypadInit();
    KeyboardInit();
    CheatsSetInput(JoypadCheatsSubscribe, KeyboardCheatsSubscribe, JoypadHeldButtons);
    CheatsInit();
    MCInit();
    CritSecInit();
    // Lets an exit through the debug service shut the system down too; SystemTerminate takes
    // itself off the list first, so it is not called a second time from there.
    TheDebug.AddExitCallback(SystemTerminate);
    // Set before the init script runs, so a script that asks finds the system initialized.
    gInitialized = true;
    RunConfigInit();
    gOptionProcessor.Process();
}

void InitSystem(const char *config) {
    if (OptionBool("cd", false)) {
        SetUsingCD(true);
        ArchiveReInit("gen/main");
    }
    {
        DiscSetting disc;
        if (OptionBool("host_config", false)) {
            gHostConfig = true;
            SetUsingCD(false);
        }
#ifdef ORV_FINAL
        DataSetMacro(Symbol("QV_EE"), nullptr);
        DataSetMacro(Symbol("_SHIP"), nullptr);
#else
        DataSetMacro(Symbol("2DBUG"), nullptr);
#endif
        const char *define = OptionStr("define", nullptr);
        // The macros are set before the file is read, so they are already in place while it is
        // parsed.
        if (define && *define) DataSetMacro(Symbol(define), nullptr);
        // The config option overrides the caller's file name. With neither, there is no tree and
        // the assertion below fails.
        const char *file = OptionStr("config", config);
        DataArray *tree = file ? DataReadFile(file) : nullptr;
        // The old tree is released only once the new one has been read.
        if (gSystemConfig) gSystemConfig->Release();
        gSystemConfig = tree;
        ORV_ASSERT(gSystemConfig);
        if (gSystemConfig) {
            *DataVariable(Symbol("syscfg")) = DataNode(gSystemConfig, kDataArray);
        }
    }
    SystemExecInit();
    DataRegisterFunc(Symbol("system_language"), DataSystemLanguage);
    // At first start no language is chosen yet, so the file layer gets the mode with an unset
    // language; SetSystemLanguage later passes both.
    SetGfxMode(kGfxModeNormal);
}

void SystemPoll() {
    // Goes first so that a change of multitap has reassigned the pads before they are read in the
    // same frame.
    MtapPoll();
    // Off in the configuration, the pads are not read at all.
    if (JoypadInitialized()) JoypadPoll();
    JoypadClientPoll();
    KeyboardPoll();
    ThreadCallPoll();
    TheLoadMgr.Poll();
    if (TheAppChild) TheAppChild->Poll();
    DateTimePoll();
}

void SystemTerminate() {
    TheDebug.RemoveExitCallback(SystemTerminate);
    gInitialized = false;
    CritSecTerminate();
    TheLocale.Terminate();
    MCTerminate();
    CheatsTerminate();
    KeyboardTerminate();
    JoypadTerminate();
    MtapTerminate();
    SpewTerminate();
    ThreadCallTerminate();
    TimerTerminate();
    TheTaskMgr.Terminate();
    ObjectDir::Terminate();
    TrigTableTerminate();
    LanguageTerminate();
    FileTerminate();
    if (gSystemConfig) {
        *DataVariable(Symbol("syscfg")) = DataNode(0);
        // Released while the script core and the symbol table are still up, since the tree's nodes
        // belong to them; both end just below, and the heaps after them.
        gSystemConfig->Release();
        gSystemConfig = nullptr;
    }
    DataTerminate();
    Symbol::Terminate();
    MemTerminate();
    AppChild::Terminate();
    gSystemArgs.clear();
}



