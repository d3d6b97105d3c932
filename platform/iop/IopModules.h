#pragma once

// The sound processor's modules as a program sees them. A module is known by its file's base
// name without the extension, in any case ("host0:iop/padman.irx" and "cdrom0:\IOP\PADMAN.IRX;1"
// are both "padman"). The console's own driver modules are known from the start and do nothing
// here (the other stand-ins provide their services); modules of the program (the sound module)
// are put in the registry by the machine set-up (IopModulesControl.h) with their start
// function, which runs on a thread of its own on the sound processor when the program loads the
// module (sceSifLoadModule, IopBoot.h).

// A module's start: argv[0] is the file name, then one entry per argument of the block.
// kIopResidentEnd or kIopRemovableResidentEnd keeps the module resident; anything else refuses
// the load.
typedef int IopModuleStart(int argc, char **argv);
enum { kIopResidentEnd = 0, kIopNoResidentEnd = 1, kIopRemovableResidentEnd = 2 };

// The start thread's priority on the sound processor.
const int kIopModuleStartPriority = 8;

// Whether a load of this file would find its module (registered, or one of the console's
// drivers), as a look for the module's file on the disc would tell.
bool IopModuleAvailable(const char *path);

enum {
    kIopErrNoModule = -203,
    kIopErrArgs = -205,
    kIopErrStartFailed = -211,
    kIopErrInjected = -400,
};
