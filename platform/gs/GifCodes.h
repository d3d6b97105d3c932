#pragma once
#include <cstdint>

// The GIF's PACKED register descriptors as the console documents them, for the GIF and for a
// program's tools that read its packets (a DMA debugger).

// One PACKED quadword under register descriptor `desc`: the GS register it writes and the
// value, with `q` the GIF's Q (ST sets it, RGBAQ takes it).
// The reserved descriptor 0xb and NOP (0xf) write nothing: false. XYZF2 and XYZ2 with their ADC
// bit become the no-kick XYZF3 and XYZ3.
bool GifPackedRegister(int desc, const uint32_t *qw, uint32_t &q, int &reg, uint64_t &value);
