// One texel of the DXT1, DXT3 and DXT5 block formats.
#include "render/Bitmap.h"

namespace {

// The shifts put each 5- or 6-bit field at the top of a byte and leave the low bits zero, so
// 0xFFFF gives 248, 252, 248 and not 255.
void Expand(uint16_t c, int &r, int &g, int &b) {
    r = (c >> 8) & 0xF8;
    g = (c >> 3) & 0xFC;
    b = (c << 3) & 0xFF;
}

}

void DecodeDxtColor(const uint8_t *block, int px, int py, bool dxt1, uint8_t &r, uint8_t &g, uint8_t &b,
                    uint8_t &a) {
    uint16_t c0 = (uint16_t)(block[0] | block[1] << 8), c1 = (uint16_t)(block[2] | block[3] << 8);
    // One byte holds a row of four texels, the leftmost in the lowest two bits; px and py must be
    // 0 to 3.
    int code = (block[4 + py] >> (2 * px)) & 3;
    int r0, g0, b0, r1, g1, b1;
    Expand(c0, r0, g0, b0);
    Expand(c1, r1, g1, b1);
    a = 255;
    if (code == 0) {
        r = (uint8_t)r0, g = (uint8_t)g0, b = (uint8_t)b0;
    } else if (code == 1) {
        r = (uint8_t)r1, g = (uint8_t)g1, b = (uint8_t)b1;
    } else if (dxt1 && c1 >= c0) {
        // Codes 2 and 3 share the midpoint here, and 3 is also the transparent one.
        r = (uint8_t)((r0 + r1) >> 1), g = (uint8_t)((g0 + g1) >> 1), b = (uint8_t)((b0 + b1) >> 1);
        if (code == 3) a = 0;
    } else {
        // Code 2 weighs the endpoints 2:1 and code 3 weighs them 1:2.
        r = (uint8_t)(((4 - code) * r0 + (code - 1) * r1) / 3);
        g = (uint8_t)(((4 - code) * g0 + (code - 1) * g1) / 3);
        b = (uint8_t)(((4 - code) * b0 + (code - 1) * b1) / 3);
    }
}

uint8_t DecodeDxt3Alpha(const uint8_t *block, int px, int py) {
    int word = block[2 * py] | block[2 * py + 1] << 8;
    // 17 spreads 0..15 over 0..255, since 15 * 17 is 255.
    return (uint8_t)(((word >> (4 * px)) & 15) * 17);
}

uint8_t DecodeDxt5Alpha(const uint8_t *block, int px, int py) {
    int a0 = block[0], a1 = block[1];
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= (uint64_t)block[2 + i] << (8 * i);
    // Texel (1, 2) is number 9, so its code starts at bit 27.
    int code = (int)(bits >> (3 * (px + 4 * py))) & 7;
    if (code == 0) return (uint8_t)a0;
    if (code == 1) return (uint8_t)a1;
    if (a0 > a1) return (uint8_t)(((8 - code) * a0 + (code - 1) * a1 + 3) / 7);
    if (code == 6) return 0;
    if (code == 7) return 255;
    return (uint8_t)(((6 - code) * a0 + (code - 1) * a1 + 2) / 5);
}
