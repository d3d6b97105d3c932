#pragma once
#include "obj/Data.h"

// Loading the sound processor's modules from a configuration list. Each entry is an array:
// the module's file name (a '%' stands for the build's letter), then its arguments; an entry
// of a name and the integer 0 is switched off. An argument is a text, (concat arg...) joining
// its arguments' texts, or (file name) giving that file's console name.

// Each argument text holds at most 127 characters; one module's arguments at most 256 bytes
// with their terminators.
const int kIrxArgSize = 128;
const int kIrxArgsSize = 256;

// True when every module that was tried loaded; a failure does not stop the list.
bool LoadIOPModules(const DataArray *list);
// The loader's result: the module id, negative on failure.
int LoadOneIrx(const DataArray *entry);
void ParseIrxArg(char *out, int size, const DataNode &arg);
void ParseIrxArray(char *out, int size, const DataArray *arg);
// The letter that names this build's modules.
char GetConfigExt();
// {iop_module_available FILE}: 1 when a load of the module file (a '%' stands for the build's
// letter) would find its module, else 0.
DataNode DataIopModuleAvailable(DataArray *cmd);
