#pragma once
// The configuration a tool starts its objects from.
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/System.h"

// What the object classes need of a configuration, added where the given one has none.
inline const char kToolObjectConfig[] =
    "(system (main_dir 1000 30000)) (objects (Object (types)) (ObjectDir (types)))";

// Reads `configFile` (none: an empty one), fills in what the object classes need and makes it
// the system configuration. False when the file cannot be read.
inline bool ToolConfigInit(const char *configFile) {
    DataArray *config = configFile ? DataReadFile(configFile) : new DataArray(0);
    if (!config) return false;
    DataArray *defaults = DataReadString(kToolObjectConfig);
    DataMergeTags(config, defaults);
    defaults->Release();
    SetSystemConfig(config);
    config->Release();
    return true;
}
