#pragma once
#include "obj/Data.h"

// The table of native functions that scripts call by name.

// Maps the name to the function; a name registered with another function is a failure.
void DataRegisterFunc(Symbol name, DataFunc *func);
// The function registered under the name, or null.
DataFunc *DataFindFunc(Symbol name);
// Registers the built-ins; called by DataInit.
void DataInitFuncs();
// Lets the memory tracker register its script functions when it starts; done as this file's
// statics start, since a tracker may start before the script core.
void MemTrackFuncsInstall();
// Empties the table; called by DataTerminate.
void DataTermFuncs();

// The script functions over the command-line options.
DataNode DataOptionBool(DataArray *cmd);
DataNode DataOptionStr(DataArray *cmd);
DataNode DataOptionSym(DataArray *cmd);
