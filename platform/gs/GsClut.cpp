/*
 * Copies palettes from local memory into the CLUT buffer. Load lets CLD decide whether to copy at
 * all, then finds each entry's pixel by the storage mode and stores it as one halfword or two.
 * Reset and each completed load move the generation on.
 */
#include "platform/gs/GsClut.h"
#include "platform/gs/GsRegs.h"
#include <cstring>

void GsClut::Reset() {
    memset(mBuf, 0, sizeof(mBuf));
    mCbp0 = mCbp1 = 0;
    mGen++;
}

void GsClut::Load(uint64_t tex0, uint64_t texclut, const GsMemory &mem) {
    int psm = (int)GsField(tex0, 20, 6);
    int bits = GsIndexBits(psm);
    // Returns before CLD is looked at, so other formats leave CBP0 and CBP1 alone too.
    if (!bits) return;
    uint32_t cbp = (uint32_t)GsField(tex0, 37, 14);
    int cpsm = (int)GsField(tex0, 51, 4);
    bool csm2 = GsField(tex0, 55, 1);
    int csa = (int)GsField(tex0, 56, 5);
    int cld = (int)GsField(tex0, 61, 3);
    switch (cld) {
    case 1: break;
    case 2: mCbp0 = cbp; break;
    case 3: mCbp1 = cbp; break;
    case 4:
        if (cbp == mCbp0) return;
        mCbp0 = cbp;
        break;
    case 5:
        if (cbp == mCbp1) return;
        mCbp1 = cbp;
        break;
    default: return;
    }
    // Only the three colour formats of a palette exist; the rest read as 32-bit entries.
    bool wide = !(cpsm == PSMCT16 || cpsm == PSMCT16S);
    int count = bits == 8 ? 256 : 16;
    // A 16-entry palette lands at CSA x 16 (a 32-bit one within the lower 256 halfwords).
    int first = bits == 8 ? 0 : csa * 16;
    for (int i = 0; i < count; i++) {
        int x, y, bw;
        uint32_t bp;
        if (csm2) {
            bp = cbp;
            bw = (int)GsField(texclut, 0, 6);
            x = (int)GsField(texclut, 6, 6) * 16 + i;
            y = (int)GsField(texclut, 12, 10);
        } else {
            bp = cbp;
            bw = 1;
            // Swaps bits 3 and 4: entry 8 is read from position 16 (x 0, y 1) and entry 16 from
            // position 8 (x 8, y 0).
            int k = bits == 8 ? (i & ~0x18) | (i & 0x08) << 1 | (i & 0x10) >> 1 : i;
            x = bits == 8 ? k & 15 : k & 7;
            y = bits == 8 ? k >> 4 : k >> 3;
        }
        uint32_t v = mem.ReadPixel(wide ? PSMCT32 : cpsm, bp, bw, x, y);
        if (wide) {
            // Wraps within the lower half: CSA 17 starts at 272, which lands on 16.
            int e = (first + i) & 255;
            mBuf[e] = (uint16_t)v;
            mBuf[e + 256] = (uint16_t)(v >> 16);
        } else {
            mBuf[(first + i) & 511] = (uint16_t)v;
        }
    }
    mGen++;
}
