#pragma once
#include <cstdint>

// VU1's microcode image, as the program links it: the ranges of micro memory each program's MPG
// fills (addresses and sizes in 64-bit instruction words), the instruction words themselves, and
// the entry addresses the renderer starts (MSCAL) or names in data memory (subroutines). The
// programs behind the entries are native functions of the stand-in; an entry runs only while the
// last uploads hold its program's words in micro memory. The image leaves 0x000-0x138 and 0x3c5
// unused.

struct Vu1CodeRange {
    const char *name;
    int addr;  // first instruction
    int count; // instructions (one MPG uploads at most 256)
};

// In upload order; POINTLIT is two ranges.
extern const Vu1CodeRange kVu1CodeRanges[];
extern const int kVu1CodeRangeCount;

// The instruction word at a micro-memory address, as the image holds it; 0 where it holds none.
uint64_t Vu1CodeWord(int addr);

// Programs (MSCAL immediates).
const int kVu1Strip = 0x19b;
const int kVu1Mmesh = 0x616;
const int kVu1Part = 0x5cc;
const int kVu1OutputSetup = 0x6e6;
// Subroutines (addresses in the patch header's w, 0x2b0.x and 0x2b1.x).
const int kVu1Skin1 = 0x369;
const int kVu1Skin2 = 0x373;
const int kVu1Skin3 = 0x394;
const int kVu1Skin4 = 0x3c6;
const int kVu1EmptySub = 0x614;
const int kVu1BasicLitSub = 0x7c5;
const int kVu1DirLitSub = 0x6ec;
const int kVu1PointLitSub = 0x436;
const int kVu1XfmTexSub = 0x17c;
const int kVu1SphereTexSub = 0x347;
const int kVu1ProjTexSub = 0x410;
const int kVu1EnvTexSub = 0x139;

// The output buffers the set-up points vf02 at, 145 quadwords each.
const int kVu1OutBufferA = 0x2c0;
const int kVu1OutBufferB = 0x351;
// The input batch's limit in quadwords (VIF1 OFFSET).
const int kVu1BatchQwords = 330;
