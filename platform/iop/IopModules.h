#pragma once
#include <string>
#include <vector>

// The sound processor's module registry. A module is known by its file's base name without the
// extension, in any case ("host0:iop/padman.irx" and "cdrom0:\IOP\PADMAN.IRX;1" are both
// "padman"). The console's own driver modules are known from the start and do nothing here
// (the other stand-ins provide their services); modules of the program (the sound module) are
// registered with their start function, which runs on a thread of its own on the sound
// processor. Every load is recorded with its argument block.

// A module's start: argv[0] is the file name, then one entry per argument of the block.
// kIopResidentEnd or kIopRemovableResidentEnd keeps the module resident; anything else refuses
// the load.
typedef int IopModuleStart(int argc, char **argv);
enum { kIopResidentEnd = 0, kIopNoResidentEnd = 1, kIopRemovableResidentEnd = 2 };

// The start thread's priority on the sound processor.
const int kIopModuleStartPriority = 8;

// Adds or replaces an in-process module.
void IopRegisterModule(const char *name, IopModuleStart *start);
void IopUnregisterModule(const char *name);
// While set, loading the module fails (tests of the loader's error path).
void IopSetModuleFails(const char *name, bool fail);

struct IopLoadRecord {
    std::string path;
    std::string name;
    // The argument block exactly as given: each text followed by its NUL.
    std::string args;
    int result;
};

// Whether a load of this file would find its module (registered, or one of the console's
// drivers).
bool IopModuleAvailable(const char *path);
// Loads a module by its console file name: the module id (above 0) or a negative error.
int IopLoadModule(const char *path, int argLength, const char *args);
const std::vector<IopLoadRecord> &IopLoadRecords();
// A rebooted sound processor holds no modules.
void IopClearModules();

enum {
    kIopErrNoModule = -203,
    kIopErrArgs = -205,
    kIopErrStartFailed = -211,
    kIopErrInjected = -400,
};
