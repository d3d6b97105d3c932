#pragma once
#include "platform/ee/Clock.h"
#include <cstdint>

// The display's video modes and their timing: the one definition the GS's vertical blanks and
// scan lines, the processor's horizontal-blank timer and alarms, and so every frame of the
// program, keep to. NTSC scans 4.5 MHz / 286 lines a second, 262.5 lines a field (59.94 fields
// a second); PAL 15625 lines a second, 312.5 a field (50); DTV 480p twice NTSC's line rate,
// 525 lines a frame. Periods are processor cycles as num / den, so that a count of them stays
// exact however long the display runs. For the stand-ins, tools and tests: a program waits for
// the display through the graphics library (sceGsSyncV) and asks for lines through alarms.

enum GsVideo { kGsVideoNtsc = 0, kGsVideoPal = 1, kGsVideoDtv480p = 2 };

struct GsVideoTiming {
    // A field (a frame in progressive mode), from one vertical blank to the next.
    uint64_t fieldNum, fieldDen;
    // A scan line, from one horizontal blank to the next.
    uint64_t lineNum, lineDen;
};

inline constexpr GsVideoTiming kGsVideoTimings[3] = {
    {525ull * 286 * kEeClockHz, 9000000, 286ull * kEeClockHz, 4500000},
    {625ull * kEeClockHz, 31250, kEeClockHz, 15625},
    {525ull * 286 * kEeClockHz, 9000000, 286ull * kEeClockHz, 9000000},
};

inline const GsVideoTiming &GsTiming(GsVideo video) { return kGsVideoTimings[video]; }

// The cycle `n` fields (or lines) after the display's start.
inline uint64_t GsFieldCycles(GsVideo video, uint64_t n) {
    return (uint64_t)((unsigned __int128)n * GsTiming(video).fieldNum / GsTiming(video).fieldDen);
}
inline uint64_t GsLineCycles(GsVideo video, uint64_t n) {
    return (uint64_t)((unsigned __int128)n * GsTiming(video).lineNum / GsTiming(video).lineDen);
}
