#pragma once
#include "utl/Symbol.h"

// The platforms the engine names, for the paths of cached content.
enum Platform { kPlatformNone = 0, kPlatformPS2 = 1, kPlatformXBox = 2, kPlatformPC = 3 };

// The empty symbol, "ps2", "xbox" or "pc". Taken as an int: a value outside the enumeration is
// a failure, and an enumeration cannot hold one.
Symbol PlatformSymbol(int platform);

// Routes the kernel's reports (every thread waiting for ever) to the failure service.
void PlatformInit();
// The graphics and sound stand-ins: their failures to the failure service, and the options
// -video_out DIR, -video sdl, -dma_dump FILE[@N], -audio_out FILE.wav and -audio sdl.
void PlatformDevicesInit();
// Ends the sound output: the WAV file of -audio_out is completed and put in place.
void PlatformDevicesTerminate();
