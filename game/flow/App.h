#pragma once

// The program: its constructor is the start-up of every library and of the game, with the three
// splash scenes up while the libraries start; Run is the frame loop; the destructor exits
// through the debug service's exit path.
class App {
public:
    App(int argc, char **argv);
    // Exits through the debug service, so it can end with a throw where exits are caught;
    // not again when it goes because such an exit is unwinding.
    ~App() noexcept(false);
    // The frame loop; never returns.
    [[noreturn]] void Run();
    // That many frames of it (the program's -frames), then returns.
    void Run(int frames);

    // The frames the loop has run; 0 during start-up.
    static int FrameNum();
};

// The start-up after the symbol table is sized: what App's constructor runs once it has timed
// Symbol::PreInit (tests start here, in a process of their own).
void AppStartUp(int argc, char **argv);
// Run right after SystemInit, before anything else starts (a program's outputs that must end
// first at exit register there).
void AppSetSystemUpHook(void (*hook)());
// One pass of the frame loop.
void AppFrame();
// Until `ms` milliseconds have passed on the cycle counter since `since` (a ClockCycles value),
// a spin a pass, so it ends in virtual time too.
void AppWaitSince(unsigned long long since, float ms);

// Registers the game's classes created by name, those that exist so far.
void GameInit();
// Two buttons held on pad 0 at power-on go to "boot_pscan_warning_screen".
void ProgressiveScanCheck();
// The combination the check looks for on a pad's button word.
bool ProgressiveScanHeld(unsigned int buttons, bool guitar);
