#pragma once
#include <cstdint>

// The VIF's codes and UNPACK formats as the console documents them, for the VIF and for a
// program's tools that read its chains (a DMA debugger).

// Names of the codes, for messages ("UNPACK" for 0x60-0x7F, "" for codes that do not exist).
const char *VifCodeName(int cmd);

// UNPACK's data: the words a code takes with write cycle CL and WL (WL above 0), or -1 for a
// format that does not exist (V2, V3 or S in 5 bits).
int VifUnpackDataWords(uint32_t code, int cl, int wl);
// Data vectors an UNPACK of `num` writes takes: num, or fewer in a filling write (WL > CL).
int VifUnpackVectors(int num, int cl, int wl);
// Vector k of UNPACK data in format vn (0 S, 1 V2, 2 V3, 3 V4) and vl (0 32 bits, 1 16, 2 8,
// 3 the 16-bit RGBA 5551), as four words: S fills all four; V2 leaves Z and W, V3 leaves W at
// zero (the console writes undefined values there). Returns the fields the format supplies.
inline int VifUnpackVector(const uint32_t *data, int vn, int vl, int k, bool usn, uint32_t v[4]) {
    v[0] = v[1] = v[2] = v[3] = 0;
    if (vl == 3) {
        uint32_t h = (data[k >> 1] >> ((k & 1) * 16)) & 0xFFFF;
        v[0] = (h & 0x1F) << 3;
        v[1] = ((h >> 5) & 0x1F) << 3;
        v[2] = ((h >> 10) & 0x1F) << 3;
        v[3] = ((h >> 15) & 1) << 7;
        return 4;
    }
    int n = vn + 1;
    for (int f = 0; f < n; f++) {
        int idx = k * n + f;
        if (vl == 0) {
            v[f] = data[idx];
        } else if (vl == 1) {
            uint32_t h = (data[idx >> 1] >> ((idx & 1) * 16)) & 0xFFFF;
            v[f] = usn ? h : (uint32_t)(int32_t)(int16_t)h;
        } else {
            uint32_t b = (data[idx >> 2] >> ((idx & 3) * 8)) & 0xFF;
            v[f] = usn ? b : (uint32_t)(int32_t)(int8_t)b;
        }
    }
    if (vn == 0) {
        v[1] = v[2] = v[3] = v[0];
        return 4;
    }
    return n;
}

