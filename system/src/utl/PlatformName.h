#pragma once
#include "utl/Symbol.h"

// The platforms the engine names, for the paths of cached content.
enum Platform { kPlatformNone = 0, kPlatformPS2 = 1, kPlatformXBox = 2, kPlatformPC = 3 };

// The empty symbol, "ps2", "xbox" or "pc". Taken as an int: a value outside the enumeration is
// a failure, and an enumeration cannot hold one.
Symbol PlatformSymbol(int platform);
