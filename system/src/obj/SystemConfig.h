#pragma once
#include "utl/Symbol.h"

class DataArray;

// The configuration tree and lookups down it; every key is required, so a missing one fails
// "Couldn't find '%s' in array (file %s, line %d)".
DataArray *SystemConfig();
DataArray *SystemConfig(Symbol key);
DataArray *SystemConfig(Symbol key1, Symbol key2);
DataArray *SystemConfig(Symbol key1, Symbol key2, Symbol key3);
DataArray *SystemConfig(Symbol key1, Symbol key2, Symbol key3, Symbol key4);
// Installs the root of the configuration tree (start-up, tools and tests); adds a reference.
void SetSystemConfig(DataArray *root);
// The root itself; the platform layer's start-up reads it from the configuration file.
extern DataArray *gSystemConfig;
