#pragma once
#include "math/Mtx.h"
#include "platform/vu1/Vu1Code.h"
#include "render_ps2/DmaPacket.h"
#include <cstdint>

// VIF codes the renderer writes into the frame packet between GIF data, and the constants'
// places in VU1 data memory (quadword addresses) that cameras, environments and materials fill;
// the programs they name are the microcode image's entries (Vu1Code.h).

inline uint32_t VifCode(int cmd, int num, int imm) {
    return (uint32_t)cmd << 24 | (uint32_t)(num & 0xFF) << 16 | (uint32_t)imm;
}
const uint32_t kVifNop = 0;
const uint32_t kVifFlushe = 0x10u << 24;
const uint32_t kVifStmask = 0x20u << 24;
// UNPACK formats (vn << 2 | vl).
enum { kUnpackS32 = 0x0, kUnpackV4_32 = 0xC };
inline uint32_t VifUnpack(int format, int num, int addr, bool masked) {
    return (0x60u | (masked ? 0x10u : 0) | (uint32_t)format) << 24 | (uint32_t)(num & 0xFF) << 16 | (uint32_t)(addr & 0x3FF);
}

enum {
    kVu1Bones = 0x294,
    kVu1Model = 0x2A4,
    kVu1StripTag = 0x2A8,
    kVu1Ambient = 0x2A9,
    kVu1LightColors = 0x2AA,
    kVu1LightVectors = 0x2AD,
    kVu1Material = 0x2B0,
    kVu1TexGenXfm = 0x2B3,
    kVu1Viewport = 0x2B8,
    kVu1Eye = 0x2BA,
    kVu1Extent = 0x2BB,
    kVu1WorldToClip = 0x2BC,
    kVu1FanTag = 0x3E2,
};

// Ends the GIF data of the frame packet (the open tag with EOP, an empty tag with EOP where a
// DIRECT is still open), so VIF codes can follow; then makes room for `qwords` more.
void PsEndGif(int qwords);
// The next quadword of the frame packet, as four words.
uint32_t *PsNextWords();
// A quadword of four floats, and of four words.
void PsPutFloats(float x, float y, float z, float w);
// `n` quadwords of four floats each (a matrix's rows, a block of constants).
void PsPutQuads(const float (*rows)[4], int n);
// A transform as four quadwords: its rows x, y, z (w 0), then its position (w 1).
void PsPutXfm(const Transform &t);
