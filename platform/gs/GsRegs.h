#pragma once
#include <cstdint>

// The GS's registers by the console's names: the general registers by number (as GIF packets
// address them) and the privileged ones by their processor address. Field positions follow the
// GS's documented layouts.

enum : int {
    GS_PRIM = 0x00,
    GS_RGBAQ = 0x01,
    GS_ST = 0x02,
    GS_UV = 0x03,
    GS_XYZF2 = 0x04,
    GS_XYZ2 = 0x05,
    GS_TEX0_1 = 0x06,
    GS_TEX0_2 = 0x07,
    GS_CLAMP_1 = 0x08,
    GS_CLAMP_2 = 0x09,
    GS_FOG = 0x0A,
    GS_XYZF3 = 0x0C,
    GS_XYZ3 = 0x0D,
    GS_TEX1_1 = 0x14,
    GS_TEX1_2 = 0x15,
    GS_TEX2_1 = 0x16,
    GS_TEX2_2 = 0x17,
    GS_XYOFFSET_1 = 0x18,
    GS_XYOFFSET_2 = 0x19,
    GS_PRMODECONT = 0x1A,
    GS_PRMODE = 0x1B,
    GS_TEXCLUT = 0x1C,
    GS_SCANMSK = 0x22,
    GS_MIPTBP1_1 = 0x34,
    GS_MIPTBP1_2 = 0x35,
    GS_MIPTBP2_1 = 0x36,
    GS_MIPTBP2_2 = 0x37,
    GS_TEXA = 0x3B,
    GS_FOGCOL = 0x3D,
    GS_TEXFLUSH = 0x3F,
    GS_SCISSOR_1 = 0x40,
    GS_SCISSOR_2 = 0x41,
    GS_ALPHA_1 = 0x42,
    GS_ALPHA_2 = 0x43,
    GS_DIMX = 0x44,
    GS_DTHE = 0x45,
    GS_COLCLAMP = 0x46,
    GS_TEST_1 = 0x47,
    GS_TEST_2 = 0x48,
    GS_PABE = 0x49,
    GS_FBA_1 = 0x4A,
    GS_FBA_2 = 0x4B,
    GS_FRAME_1 = 0x4C,
    GS_FRAME_2 = 0x4D,
    GS_ZBUF_1 = 0x4E,
    GS_ZBUF_2 = 0x4F,
    GS_BITBLTBUF = 0x50,
    GS_TRXPOS = 0x51,
    GS_TRXREG = 0x52,
    GS_TRXDIR = 0x53,
    GS_HWREG = 0x54,
    GS_SIGNAL = 0x60,
    GS_FINISH = 0x61,
    GS_LABEL = 0x62,
    GS_NOP = 0x7F,
};

// The privileged registers (64-bit, at the processor's GS addresses).
enum : uint32_t {
    GS_PMODE = 0x12000000,
    GS_SMODE1 = 0x12000010,
    GS_SMODE2 = 0x12000020,
    GS_SRFSH = 0x12000030,
    GS_SYNCH1 = 0x12000040,
    GS_SYNCH2 = 0x12000050,
    GS_SYNCV = 0x12000060,
    GS_DISPFB1 = 0x12000070,
    GS_DISPLAY1 = 0x12000080,
    GS_DISPFB2 = 0x12000090,
    GS_DISPLAY2 = 0x120000A0,
    GS_EXTBUF = 0x120000B0,
    GS_EXTDATA = 0x120000C0,
    GS_EXTWRITE = 0x120000D0,
    GS_BGCOLOR = 0x120000E0,
    GS_CSR = 0x12001000,
    GS_IMR = 0x12001010,
    GS_BUSDIR = 0x12001040,
    GS_SIGLBLID = 0x12001080,
};

// CSR bits.
enum : uint64_t {
    GS_CSR_SIGNAL = 1 << 0,
    GS_CSR_FINISH = 1 << 1,
    GS_CSR_HSINT = 1 << 2,
    GS_CSR_VSINT = 1 << 3,
    GS_CSR_EDWINT = 1 << 4,
    GS_CSR_FLUSH = 1 << 8,
    GS_CSR_RESET = 1 << 9,
    GS_CSR_NFIELD = 1 << 12,
    GS_CSR_FIELD = 1 << 13,
};

// A field of a register value.
inline uint64_t GsField(uint64_t value, int shift, int width) {
    return width >= 64 ? value : (value >> shift) & ((1ull << width) - 1);
}
