/*
 * Holds the root of the configuration and finds arrays down a path of up to four keys. Each longer
 * lookup builds on the one a key shorter, and a null result is passed down instead of being
 * searched.
 */
#include "obj/SystemConfig.h"
#include "obj/Data.h"
#include "utl/Fail.h"

DataArray *gSystemConfig = nullptr;

DataArray *SystemConfig() {
    if (!gSystemConfig) DebugFail("No system configuration is loaded");
    return gSystemConfig;
}

DataArray *SystemConfig(Symbol key) {
    DataArray *root = SystemConfig();
    return root ? root->FindArray(key, true) : nullptr;
}

DataArray *SystemConfig(Symbol key1, Symbol key2) {
    DataArray *a = SystemConfig(key1);
    return a ? a->FindArray(key2, true) : nullptr;
}

DataArray *SystemConfig(Symbol key1, Symbol key2, Symbol key3) {
    DataArray *a = SystemConfig(key1, key2);
    return a ? a->FindArray(key3, true) : nullptr;
}

DataArray *SystemConfig(Symbol key1, Symbol key2, Symbol key3, Symbol key4) {
    DataArray *a = SystemConfig(key1, key2, key3);
    return a ? a->FindArray(key4, true) : nullptr;
}

void SetSystemConfig(DataArray *root) {
    // Take the new reference first: the new root may be the old one.
    if (root) root->AddRef();
    // Released last: reinstalling the same root with one reference goes to two and back to one,
    // never to zero.
    DataArray *old = gSystemConfig;
    gSystemConfig = root;
    if (old) old->Release();
}
