#pragma once
#include "obj/SystemConfig.h"
#include "utl/Symbol.h"
#include "utl/SystemArgs.h"
#include <vector>

class DataArray;
class OptionProcessor;

// Start-up, the per-frame poll and the shutdown of the platform layer, and the system
// configuration tree every library reads its settings from.

// Copies the arguments (the pointers) into gSystemArgs and starts the system.
void SystemInit(int argc, char **argv, const char *config);
void SystemInit(const char *config);
// Reads the configuration tree: the root file (or the option `config`) with its macros.
void InitSystem(const char *config);
// First in every frame (os/Frame.h): the multitap, the pads and their clients, the keyboard,
// worker-thread completions, asynchronous loads, the host tool and the clock. The task manager
// is the frame's, polled after the game has set its clocks.
void SystemPoll();
// The shutdown, run by the debug service's exit.
void SystemTerminate();
// True between SystemInit and SystemTerminate.
bool SystemInitialized();
// The options libraries register; processed last in SystemInit.
OptionProcessor &SystemOptions();


// The option `host_config`: the configuration and the modules come from the host.
extern bool gHostConfig;
// A development debugger started the program: the sound processor is not reset and host
// files open differently.
extern int gUsingProview;

// The language of the console and of the localised files.
Symbol SystemLanguage();
// Reloads the localised strings for a supported language; notifies "Unsupported language: %s"
// for any other and keeps the current one.
void SetSystemLanguage(Symbol language);
// Chooses the language from the console and the `system` `language` section.
void LanguageInit();
// Asks the console for the language and returns the one it reports.
Symbol TrySetLanguage(Symbol language);

// The renderer's graphics mode; mode 1 changes the files localised.
enum GfxMode { kGfxModeNormal = 0, kGfxModeAlt = 1 };
void SetGfxMode(GfxMode mode);
GfxMode GetGfxMode();

// Runs a host command without a shell. Only the debug configuration started with the option
// `allow_exec` runs anything; otherwise it fails and returns -1. The command's exit status,
// negative when it could not run.
int SystemExec(const char *cmd);

// The disc drive and the sound processor at start-up.
void IOPandCDInit();
// Falls back to host files when the disc has no archive header.
void ValidateDisc();
