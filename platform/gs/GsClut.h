#pragma once
#include "platform/gs/GsMem.h"
#include <cstdint>

// The GS's CLUT buffer: 1 KB (512 halfwords) beside the texture cache, where the palette of an
// indexed texture is copied from local memory when TEX0 or TEX2 is written, as its CLD field
// says (0 never, 1 always, 2 and 3 always and CBP0 or CBP1 = CBP, 4 and 5 only when CBP differs
// from CBP0 or CBP1, which then takes it; 6 and 7 never), and only for an indexed format.
// Drawing reads the buffer, not memory: a palette changed in memory is seen after its next load.
//
// Storage (CSM1): 8-bit textures take 256 entries from a 16 x 16 rectangle at CBP whose raster
// position holds the entry with bits 3 and 4 of its index exchanged; 4-bit textures take 16 from
// an 8 x 2 rectangle, in raster order, at entry CSA x 16. CSM2 reads the entries in a row of the
// buffer TEXCLUT names (CBW, COU x 16, CMOV). A 32-bit entry keeps its low half at halfword i and
// its high half at i + 256; a 16-bit entry is halfword i.
class GsClut {
public:
    GsClut() { Reset(); }
    void Reset();
    // A TEX0 value of a context as written (TEX2 already merged into it) with TEXCLUT.
    void Load(uint64_t tex0, uint64_t texclut, const GsMemory &mem);
    // Moves on at every load, so decoded textures know their palette went stale.
    uint64_t Generation() const { return mGen; }

    // Entry `i` of a 32-bit palette (0-255) and of a 16-bit one (0-511).
    uint32_t Entry32(int i) const {
        i &= 255;
        return mBuf[i] | (uint32_t)mBuf[i + 256] << 16;
    }
    uint16_t Entry16(int i) const { return mBuf[i & 511]; }
    uint32_t Cbp0() const { return mCbp0; }
    uint32_t Cbp1() const { return mCbp1; }

private:
    uint16_t mBuf[512];
    uint32_t mCbp0 = 0, mCbp1 = 0;
    uint64_t mGen = 0;
};

// Formats of indexed textures: 8 or 4 bits an index; 0 for the others.
inline int GsIndexBits(int psm) {
    switch (psm) {
    case PSMT8:
    case PSMT8H: return 8;
    case PSMT4:
    case PSMT4HL:
    case PSMT4HH: return 4;
    default: return 0;
    }
}
