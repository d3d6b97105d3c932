#pragma once
#include <cstdint>

// What the image processing unit's intra decoding and an encoder of its streams share: the
// code tables of intra macroblocks (address increments, macroblock types, DC sizes, the two DCT
// coefficient tables), the scans, the default intra matrix, the quantiser scales, the inverse
// quantisation, the inverse DCT and the colour conversion. Host-side: the device, the movie
// library and the movie tools use it; programs reach the unit through Ipu.h.

namespace ipu {

// One code of a table: its bits as text ("011"), and what it means.
struct Code {
    const char *bits;
    int a;
    int b;
};

// DCT coefficient codes: a = run, b = level (level 0: end of block; run -1: escape). The sign
// bit follows every run/level code.
const int kEob = 0;
const int kEscape = -1;
extern const Code kDctTable0[];
extern const Code kDctTable1[];
extern const int kDctTableSize;
// Intra codes with run 0 and level 1 in table 0 are "11" (the first-coefficient form "1" is
// for non-intra blocks only).
// Address increments: a = increment, b = 0; a = 0: escape (+33), a = -1: MPEG-1 stuffing.
extern const Code kAddrIncrement[];
extern const int kAddrIncrementSize;
// Intra macroblock types: a = 1 with a quantiser code.
extern const Code kIntraMbType[];
extern const int kIntraMbTypeSize;
// DC sizes: a = size.
extern const Code kDcSizeLuma[];
extern const Code kDcSizeChroma[];
extern const int kDcSizeSize;

// Scan order to raster position: [0] zigzag, [1] alternate.
extern const uint8_t kScan[2][64];
// The default intra matrix, in raster order.
extern const uint8_t kDefaultIntraMatrix[64];
extern const uint8_t kNonLinearScale[32];

// A table built for decoding: one look-up of the next 32 bits gives the code's length (0 for a
// code the table does not hold) and its a and b.
class Vlc {
public:
    struct Entry {
        int16_t a;
        int8_t b;
        uint8_t len;
    };
    void Build(const Code *codes, int n);
    Entry Lookup(uint32_t top) const {
        Entry e = mL1[top >> (32 - kL1Bits)];
        if (e.len != kSub) return e;
        return mL2[e.a + ((top << kL1Bits) >> (32 - kL2Bits))];
    }

private:
    static const int kL1Bits = 10;
    static const int kL2Bits = 8;
    static const uint8_t kSub = 0xFF;
    Entry mL1[1 << kL1Bits];
    Entry mL2[16 << kL2Bits];
    int mSubs = 0;
};

// The tables above, built once.
struct Tables {
    Vlc dct[2];
    Vlc addr;
    Vlc mbType;
    Vlc dcLuma;
    Vlc dcChroma;
};
const Tables &GetTables();

// The picture-level settings of intra decoding (IPU_CTRL's IDP, AS, IVF, QST, MP1).
struct Settings {
    int idp = 0;
    bool alternateScan = false;
    bool intraVlc1 = false;
    bool nonLinearScale = false;
    bool mpeg1 = false;
};

// The quantiser scale of a quantiser scale code.
inline int QuantiserScale(int code, const Settings &s) {
    return s.nonLinearScale ? kNonLinearScale[code & 31] : 2 * (code & 31);
}

// Inverse quantisation of one intra block in place (raster order): the DC from its intra DC
// multiplier, the AC by the matrix and scale, saturated, then MPEG-2's mismatch control or
// MPEG-1's oddification.
void Dequantise(int32_t block[64], const uint8_t matrix[64], int scale, const Settings &s);

// The inverse DCT of one block (raster order) in single precision, well within IEEE 1180's
// limits: rounded and clipped to -256..255, and for intra pixels to 0..255. The reference form
// in double precision, for encoders and tests.
void IdctSigned(const int32_t in[64], int16_t out[64]);
void Idct(const int32_t in[64], uint8_t out[64]);
void IdctReference(const int32_t in[64], double out[64]);
// The forward DCT in double precision.
void FdctReference(const double in[64], double out[64]);

// BT.601 studio-range colour, both ways.
inline uint8_t Clamp8(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }
inline void YuvToRgb(int y, int cb, int cr, uint8_t &r, uint8_t &g, uint8_t &b) {
    int c = 298 * (y - 16) + 128, d = cb - 128, e = cr - 128;
    r = Clamp8((c + 409 * e) >> 8);
    g = Clamp8((c - 100 * d - 208 * e) >> 8);
    b = Clamp8((c + 516 * d) >> 8);
}
inline void RgbToYuv(int r, int g, int b, uint8_t &y, uint8_t &cb, uint8_t &cr) {
    y = Clamp8(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    cb = Clamp8(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    cr = Clamp8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// A decoded macroblock: 16 x 16 luma and 8 x 8 of each chroma, raster order.
struct Macroblock {
    uint8_t y[256];
    uint8_t cb[64];
    uint8_t cr[64];
};

// Its pixels as the unit writes them: RGB32 (R, G, B, A bytes; A 0 where R, G and B are all
// below th0, 0x40 where all are below th1, else 0x80) or RGB16 (5 bits each, A bit 0 where all
// are below th0), raster order.
void MacroblockToRgb32(const Macroblock &mb, int th0, int th1, uint32_t out[256]);
void MacroblockToRgb16(const Macroblock &mb, int th0, uint16_t out[256]);

// Places a luma block (raster, 8 x 8) into the macroblock: frame or field DCT.
void PutLumaBlock(Macroblock &mb, int block, bool field, const uint8_t pixels[64]);
void GetLumaBlock(const uint8_t y[256], int block, bool field, double out[64]);

} // namespace ipu
