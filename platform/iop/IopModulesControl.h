#pragma once
#include "platform/iop/IopModules.h"
#include <string>
#include <vector>

// The sound processor's module registry, for the machine set-up and tests: in-process modules
// and the record of every load with its argument block.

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

// Loads a module by its console file name: the module id (above 0) or a negative error.
int IopLoadModule(const char *path, int argLength, const char *args);
const std::vector<IopLoadRecord> &IopLoadRecords();
// A rebooted sound processor holds no modules.
void IopClearModules();
