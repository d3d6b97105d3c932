/*
 * Passes overlay lookups to the renderer's function once it is set.
 */
#include "beatmatch/DebugOverlay.h"
#include "utl/Symbol.h"

FindDebugOverlayFunc *gFindDebugOverlay = nullptr;

DebugOverlay *FindDebugOverlay(Symbol name) { return gFindDebugOverlay ? gFindDebugOverlay(name) : nullptr; }
