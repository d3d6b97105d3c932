/*
 * Brings the program up and then runs it a frame at a time. App's constructor sizes the symbol
 * table and hands over to AppStartUp, which starts the system, then the renderer, then the
 * libraries behind three timed splashes. The UI's poll and draw become frame steps as the last act
 * of start-up, so AppFrame has them to run once the loop begins. Waits and timings are all read
 * from the cycle counter through MsSince.
 */
#include "game/flow/App.h"
#include "audio/Synth.h"
#include "band/BandInit.h"
#include "char/CharInit.h"
#include "game/flow/KTUtl.h"
#include "game/flow/Options.h"
#include "game/meta/MetaInit.h"
#include "game/meta/Tips.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/Joypad.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "render/Rnd.h"
#include "ui/Splash.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "utl/FilePath.h"
#include "utl/Symbol.h"
#include "world/WorldInit.h"
#include <cstdio>
#include <exception>

namespace {

// Each splash stays at least this long, counted from when it was drawn.
const float kSplashMs = 3000.0f;
// The pads' detection must settle within this for the boot check to run.
const float kPadSettleMs = 1000.0f;

int gFrameNum = 0;
void (*gSystemUpHook)() = nullptr;

// The subtraction is done on whole cycles before the conversion to double, so no precision is lost
// on a large counter value. A difference of kEeClockHz / 2 cycles gives 500 ms.
double MsSince(uint64_t start) { return (double)(ClockCycles() - start) * 1000.0 / (double)kEeClockHz; }

void UIPollStep(void *) { TheUI.Poll(); }
void UIDrawStep(void *) { TheUI.Draw(); }

FilePath SplashFile(const char *name) { return FilePath(FilePath::sRoot.c_str(), name); }

} // namespace

App::App(int argc, char **argv) {
    uint64_t timer = ClockCycles();
    Symbol::PreInit(112000, 16000);
    printf("preinit took %g ms\n", MsSince(timer));
    AppStartUp(argc, argv);
}

App::~App() noexcept(false) {
    // Going in the unwinding of an exit that throws: that exit has already run, and a second
    // throw would end the process.
    if (std::uncaught_exceptions() == 0) TheDebug.Exit(0);
}

int App::FrameNum() { return gFrameNum; }

void AppFrame() {
    // Counted before the frame runs, so code inside the first frame already reads 1 from FrameNum.
    gFrameNum++;
    RunFrame();
}

void App::Run() {
    for (;;) AppFrame();
}

void App::Run(int frames) {
    for (int i = 0; i < frames; i++) AppFrame();
}

void AppSetSystemUpHook(void (*hook)()) { gSystemUpHook = hook; }

void AppWaitSince(unsigned long long since, float ms) {
    while (MsSince(since) < ms) ClockSpin();
}

void AppStartUp(int argc, char **argv) {
    gFrameNum = 0;
    uint64_t timer = ClockCycles();
    SystemInit(argc, argv, "config/kt2.dta");
    if (gSystemUpHook) gSystemUpHook();
    printf("SystemInit took %g ms\n", MsSince(timer));

    timer = ClockCycles();
    TheRnd->Init();
    TheRnd->SetClearColor(Orv::Color(0, 0, 0, 1));
    printf("TheRndInit took %g ms\n", MsSince(timer));

    // Declared outside the block because the third splash's wait ends after the Splash object is
    // gone.
    uint64_t t3;
    {
        Splash splash;
        splash.Show(SplashFile("ui/pub_splash.pexa"));
        uint64_t t1 = ClockCycles();
        SynthInit();
        CharInit();
        WorldInit();
        BandInit();
        GameInit();
        MetaInit();
        // The time the inits took counts towards the splash: if they took 1200 ms this spins for
        // the remaining 1800, and if they took over 3000 it returns at once.
        AppWaitSince(t1, kSplashMs);

        splash.Show(SplashFile("ui/norwick_splash.pexa"));
        uint64_t t2 = ClockCycles();
        OptionsInit();
        TheUI.Init();
        Tips::Init();
        KTUtl::Init();
        AppWaitSince(t2, kSplashMs);

        splash.Show(SplashFile("ui/veltrane_splash.pexa"));
        t3 = ClockCycles();
    }
    // Every message the UI gets passes the options first: they remap the guitars' buttons.
    TheUI.SetFirstHandler(OptionsHandler());
    // Run before the wait, so the time spent on the pads, up to about 1000 ms, falls within the
    // third splash's 3000.
    ProgressiveScanCheck();
    AppWaitSince(t3, kSplashMs);

    FrameSetStep(kFrameGame, UIPollStep);
    FrameSetStep(kFrameDraw, UIDrawStep);
}

bool ProgressiveScanHeld(unsigned int buttons, bool guitar) {
    unsigned int combo = guitar ? (1u << kJoypadSelect | 1u << kJoypadStart) : (1u << kJoypadTriangle | 1u << kJoypadCross);
    // Both buttons must be down, and others held with them make no difference. Triangle alone
    // leaves one bit of the combo clear and fails.
    return (buttons & combo) == combo;
}

void ProgressiveScanCheck() {
    uint64_t start = ClockCycles();
    for (;;) {
        JoypadPoll();
        if (JoypadDetectionIsStable(0)) break;
        // Pads that have not settled in time end the check as if nothing were held, so start-up
        // cannot hang here.
        if (MsSince(start) >= kPadSettleMs) return;
        ClockSpin();
    }
    JoypadData *pad = JoypadGetData(0);
    if (!pad || !ProgressiveScanHeld(pad->mButtons, JoypadIsGuitar(0))) return;
    static const char kScreen[] = "boot_pscan_warning_screen";
    UIScreen *screen = ObjectDir::sMainDir->Find<UIScreen>(kScreen, false);
    if (!screen) ORV_FAIL("Could not find %s", kScreen);
    TheUI.GotoScreen(screen, false, false);
}
