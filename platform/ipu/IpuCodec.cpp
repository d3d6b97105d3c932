#include "platform/ipu/IpuCodec.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ipu {

// The codes of table zero; those of 14 bits and more are the same in table one.
#define DCT_LONG_CODES                                                                                                 \
    {"00000000011111", 0, 16}, {"00000000011110", 0, 17}, {"00000000011101", 0, 18}, {"00000000011100", 0, 19},       \
        {"00000000011011", 0, 20}, {"00000000011010", 0, 21}, {"00000000011001", 0, 22}, {"00000000011000", 0, 23},   \
        {"00000000010111", 0, 24}, {"00000000010110", 0, 25}, {"00000000010101", 0, 26}, {"00000000010100", 0, 27},   \
        {"00000000010011", 0, 28}, {"00000000010010", 0, 29}, {"00000000010001", 0, 30}, {"00000000010000", 0, 31},   \
        {"000000000011000", 0, 32}, {"000000000010111", 0, 33}, {"000000000010110", 0, 34},                           \
        {"000000000010101", 0, 35}, {"000000000010100", 0, 36}, {"000000000010011", 0, 37},                           \
        {"000000000010010", 0, 38}, {"000000000010001", 0, 39}, {"000000000010000", 0, 40},                           \
        {"000000000011111", 1, 8}, {"000000000011110", 1, 9}, {"000000000011101", 1, 10},                             \
        {"000000000011100", 1, 11}, {"000000000011011", 1, 12}, {"000000000011010", 1, 13},                           \
        {"000000000011001", 1, 14}, {"0000000000010011", 1, 15}, {"0000000000010010", 1, 16},                         \
        {"0000000000010001", 1, 17}, {"0000000000010000", 1, 18}, {"0000000000010100", 6, 3},                         \
        {"0000000000011010", 11, 2}, {"0000000000011001", 12, 2}, {"0000000000011000", 13, 2},                        \
        {"0000000000010111", 14, 2}, {"0000000000010110", 15, 2}, {"0000000000010101", 16, 2},                        \
        {"0000000000011111", 27, 1}, {"0000000000011110", 28, 1}, {"0000000000011101", 29, 1},                        \
        {"0000000000011100", 30, 1}, {                                                                                 \
        "0000000000011011", 31, 1                                                                                      \
    }

const Code kDctTable0[] = {
    {"10", 0, kEob},          {"11", 0, 1},             {"011", 1, 1},            {"0100", 0, 2},
    {"0101", 2, 1},           {"00101", 0, 3},          {"00111", 3, 1},          {"00110", 4, 1},
    {"000110", 1, 2},         {"000111", 5, 1},         {"000101", 6, 1},         {"000100", 7, 1},
    {"0000110", 0, 4},        {"0000100", 2, 2},        {"0000111", 8, 1},        {"0000101", 9, 1},
    {"000001", kEscape, 0},   {"00100110", 0, 5},       {"00100001", 0, 6},       {"00100101", 1, 3},
    {"00100100", 3, 2},       {"00100111", 10, 1},      {"00100011", 11, 1},      {"00100010", 12, 1},
    {"00100000", 13, 1},      {"0000001010", 0, 7},     {"0000001100", 1, 4},     {"0000001011", 2, 3},
    {"0000001111", 4, 2},     {"0000001001", 5, 2},     {"0000001110", 14, 1},    {"0000001101", 15, 1},
    {"0000001000", 16, 1},    {"000000011101", 0, 8},   {"000000011000", 0, 9},   {"000000010011", 0, 10},
    {"000000010000", 0, 11},  {"000000011011", 1, 5},   {"000000010100", 2, 4},   {"000000011100", 3, 3},
    {"000000010010", 4, 3},   {"000000011110", 6, 2},   {"000000010101", 7, 2},   {"000000010001", 8, 2},
    {"000000011111", 17, 1},  {"000000011010", 18, 1},  {"000000011001", 19, 1},  {"000000010111", 20, 1},
    {"000000010110", 21, 1},  {"0000000011010", 0, 12}, {"0000000011001", 0, 13}, {"0000000011000", 0, 14},
    {"0000000010111", 0, 15}, {"0000000010110", 1, 6},  {"0000000010101", 1, 7},  {"0000000010100", 2, 5},
    {"0000000010011", 3, 4},  {"0000000010010", 5, 3},  {"0000000010001", 9, 2},  {"0000000010000", 10, 2},
    {"0000000011111", 22, 1}, {"0000000011110", 23, 1}, {"0000000011101", 24, 1}, {"0000000011100", 25, 1},
    {"0000000011011", 26, 1}, DCT_LONG_CODES,
};

const Code kDctTable1[] = {
    {"0110", 0, kEob},        {"10", 0, 1},             {"010", 1, 1},            {"110", 0, 2},
    {"00101", 2, 1},          {"0111", 0, 3},           {"00111", 3, 1},          {"000110", 4, 1},
    {"00110", 1, 2},          {"000111", 5, 1},         {"0000110", 6, 1},        {"0000100", 7, 1},
    {"11100", 0, 4},          {"0000111", 2, 2},        {"0000101", 8, 1},        {"1111000", 9, 1},
    {"000001", kEscape, 0},   {"11101", 0, 5},          {"000101", 0, 6},         {"1111001", 1, 3},
    {"00100110", 3, 2},       {"1111010", 10, 1},       {"00100001", 11, 1},      {"00100101", 12, 1},
    {"00100100", 13, 1},      {"000100", 0, 7},         {"00100111", 1, 4},       {"11111100", 2, 3},
    {"11111101", 4, 2},       {"000000100", 5, 2},      {"000000101", 14, 1},     {"000000111", 15, 1},
    {"0000001101", 16, 1},    {"1111011", 0, 8},        {"1111100", 0, 9},        {"00100011", 0, 10},
    {"00100010", 0, 11},      {"00100000", 1, 5},       {"0000001100", 2, 4},     {"000000011100", 3, 3},
    {"000000010010", 4, 3},   {"000000011110", 6, 2},   {"000000010101", 7, 2},   {"000000010001", 8, 2},
    {"000000011111", 17, 1},  {"000000011010", 18, 1},  {"000000011001", 19, 1},  {"000000010111", 20, 1},
    {"000000010110", 21, 1},  {"11111010", 0, 12},      {"11111011", 0, 13},      {"11111110", 0, 14},
    {"11111111", 0, 15},      {"0000000010110", 1, 6},  {"0000000010101", 1, 7},  {"0000000010100", 2, 5},
    {"0000000010011", 3, 4},  {"0000000010010", 5, 3},  {"0000000010001", 9, 2},  {"0000000010000", 10, 2},
    {"0000000011111", 22, 1}, {"0000000011110", 23, 1}, {"0000000011101", 24, 1}, {"0000000011100", 25, 1},
    {"0000000011011", 26, 1}, DCT_LONG_CODES,
};
#undef DCT_LONG_CODES

const int kDctTableSize = (int)(sizeof(kDctTable0) / sizeof(kDctTable0[0]));
static_assert(sizeof(kDctTable0) == sizeof(kDctTable1), "both coefficient tables hold the same pairs");

const Code kAddrIncrement[] = {
    {"1", 1, 0},            {"011", 2, 0},          {"010", 3, 0},          {"0011", 4, 0},
    {"0010", 5, 0},         {"00011", 6, 0},        {"00010", 7, 0},        {"0000111", 8, 0},
    {"0000110", 9, 0},      {"00001011", 10, 0},    {"00001010", 11, 0},    {"00001001", 12, 0},
    {"00001000", 13, 0},    {"00000111", 14, 0},    {"00000110", 15, 0},    {"0000010111", 16, 0},
    {"0000010110", 17, 0},  {"0000010101", 18, 0},  {"0000010100", 19, 0},  {"0000010011", 20, 0},
    {"0000010010", 21, 0},  {"00000100011", 22, 0}, {"00000100010", 23, 0}, {"00000100001", 24, 0},
    {"00000100000", 25, 0}, {"00000011111", 26, 0}, {"00000011110", 27, 0}, {"00000011101", 28, 0},
    {"00000011100", 29, 0}, {"00000011011", 30, 0}, {"00000011010", 31, 0}, {"00000011001", 32, 0},
    {"00000011000", 33, 0}, {"00000001000", 0, 0},  {"00000001111", -1, 0},
};
const int kAddrIncrementSize = (int)(sizeof(kAddrIncrement) / sizeof(kAddrIncrement[0]));

const Code kIntraMbType[] = {{"1", 0, 0}, {"01", 1, 0}};
const int kIntraMbTypeSize = 2;

const Code kDcSizeLuma[] = {
    {"100", 0, 0},        {"00", 1, 0},        {"01", 2, 0},         {"101", 3, 0},
    {"110", 4, 0},        {"1110", 5, 0},      {"11110", 6, 0},      {"111110", 7, 0},
    {"1111110", 8, 0},    {"11111110", 9, 0},  {"111111110", 10, 0}, {"111111111", 11, 0},
};
const Code kDcSizeChroma[] = {
    {"00", 0, 0},         {"01", 1, 0},          {"10", 2, 0},          {"110", 3, 0},
    {"1110", 4, 0},       {"11110", 5, 0},       {"111110", 6, 0},      {"1111110", 7, 0},
    {"11111110", 8, 0},   {"111111110", 9, 0},   {"1111111110", 10, 0}, {"1111111111", 11, 0},
};
const int kDcSizeSize = 12;

const uint8_t kScan[2][64] = {
    {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
     41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
     30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63},
    {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
     4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
     52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63},
};

const uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

const uint8_t kNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18,  20,  22,
                                     24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

void Vlc::Build(const Code *codes, int n) {
    memset(mL1, 0, sizeof(mL1));
    memset(mL2, 0, sizeof(mL2));
    mSubs = 0;
    // Long codes first claim their first-level slot as a subtable.
    for (int i = 0; i < n; i++) {
        int len = (int)strlen(codes[i].bits);
        uint32_t v = (uint32_t)strtoul(codes[i].bits, nullptr, 2);
        if (len <= kL1Bits) continue;
        uint32_t slot = v >> (len - kL1Bits);
        if (mL1[slot].len != kSub) {
            if (mSubs >= 16) abort();
            mL1[slot] = Entry{(int16_t)(mSubs++ << kL2Bits), 0, kSub};
        }
    }
    for (int i = 0; i < n; i++) {
        int len = (int)strlen(codes[i].bits);
        uint32_t v = (uint32_t)strtoul(codes[i].bits, nullptr, 2);
        Entry e{(int16_t)codes[i].a, (int8_t)codes[i].b, (uint8_t)len};
        if (len <= kL1Bits) {
            uint32_t first = v << (kL1Bits - len), count = 1u << (kL1Bits - len);
            for (uint32_t k = 0; k < count; k++) mL1[first + k] = e;
        } else {
            if (len > kL1Bits + kL2Bits) abort();
            Entry &sub = mL1[v >> (len - kL1Bits)];
            int rest = len - kL1Bits;
            uint32_t low = v & ((1u << rest) - 1);
            uint32_t first = low << (kL2Bits - rest), count = 1u << (kL2Bits - rest);
            for (uint32_t k = 0; k < count; k++) mL2[sub.a + first + k] = e;
        }
    }
}

const Tables &GetTables() {
    static const Tables *sTables = [] {
        Tables *t = new Tables;
        t->dct[0].Build(kDctTable0, kDctTableSize);
        t->dct[1].Build(kDctTable1, kDctTableSize);
        t->addr.Build(kAddrIncrement, kAddrIncrementSize);
        t->mbType.Build(kIntraMbType, kIntraMbTypeSize);
        t->dcLuma.Build(kDcSizeLuma, kDcSizeSize);
        t->dcChroma.Build(kDcSizeChroma, kDcSizeSize);
        return t;
    }();
    return *sTables;
}

void Dequantise(int32_t block[64], const uint8_t matrix[64], int scale, const Settings &s) {
    int sum = 0;
    block[0] *= 8 >> (s.idp & 3);
    if (block[0] > 2047) block[0] = 2047;
    if (block[0] < -2048) block[0] = -2048;
    sum += block[0];
    for (int i = 1; i < 64; i++) {
        int32_t q = block[i];
        if (!q) continue;
        int32_t f = (2 * q * matrix[i] * scale) / 32;
        if (s.mpeg1 && f && !(f & 1)) f -= f > 0 ? 1 : -1;
        if (f > 2047) f = 2047;
        if (f < -2048) f = -2048;
        block[i] = f;
        sum += f;
    }
    if (!s.mpeg1 && !(sum & 1)) block[63] ^= 1;
}

namespace {

struct Basis {
    float f[8][8];
    double d[8][8];
    Basis() {
        for (int u = 0; u < 8; u++) {
            double c = u == 0 ? std::sqrt(0.5) : 1.0;
            for (int x = 0; x < 8; x++) {
                d[u][x] = 0.5 * c * std::cos((2 * x + 1) * u * M_PI / 16);
                f[u][x] = (float)d[u][x];
            }
        }
    }
};

const Basis &B() {
    static const Basis sBasis;
    return sBasis;
}

} // namespace

void IdctSigned(const int32_t in[64], int16_t out[64]) {
    const Basis &b = B();
    // Rows of coefficients first; an empty row costs nothing, a DC-only row a fill.
    float t[8][8];
    for (int v = 0; v < 8; v++) {
        const int32_t *row = in + v * 8;
        bool ac = false;
        for (int u = 1; u < 8; u++) ac = ac || row[u];
        if (!ac) {
            float dc = (float)row[0] * b.f[0][0];
            for (int x = 0; x < 8; x++) t[v][x] = dc;
            continue;
        }
        for (int x = 0; x < 8; x++) {
            float s = 0;
            for (int u = 0; u < 8; u++) s += b.f[u][x] * (float)row[u];
            t[v][x] = s;
        }
    }
    for (int y = 0; y < 8; y++) {
        float s[8] = {};
        for (int v = 0; v < 8; v++) {
            float c = b.f[v][y];
            for (int x = 0; x < 8; x++) s[x] += c * t[v][x];
        }
        for (int x = 0; x < 8; x++) {
            int p = (int)std::floor(s[x] + 0.5f);
            out[y * 8 + x] = (int16_t)(p < -256 ? -256 : p > 255 ? 255 : p);
        }
    }
}

void Idct(const int32_t in[64], uint8_t out[64]) {
    int16_t s[64];
    IdctSigned(in, s);
    for (int i = 0; i < 64; i++) out[i] = Clamp8(s[i]);
}

void IdctReference(const int32_t in[64], double out[64]) {
    const Basis &b = B();
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            double s = 0;
            for (int v = 0; v < 8; v++)
                for (int u = 0; u < 8; u++) s += b.d[v][y] * b.d[u][x] * in[v * 8 + u];
            out[y * 8 + x] = s;
        }
    }
}

void FdctReference(const double in[64], double out[64]) {
    const Basis &b = B();
    for (int v = 0; v < 8; v++) {
        for (int u = 0; u < 8; u++) {
            double s = 0;
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) s += b.d[v][y] * b.d[u][x] * in[y * 8 + x];
            out[v * 8 + u] = s;
        }
    }
}

void MacroblockToRgb32(const Macroblock &mb, int th0, int th1, uint32_t out[256]) {
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            int c = (y >> 1) * 8 + (x >> 1);
            uint8_t r, g, b;
            YuvToRgb(mb.y[y * 16 + x], mb.cb[c], mb.cr[c], r, g, b);
            uint32_t a = (r < th0 && g < th0 && b < th0) ? 0 : (r < th1 && g < th1 && b < th1) ? 0x40 : 0x80;
            out[y * 16 + x] = r | (uint32_t)g << 8 | (uint32_t)b << 16 | a << 24;
        }
    }
}

void MacroblockToRgb16(const Macroblock &mb, int th0, uint16_t out[256]) {
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            int c = (y >> 1) * 8 + (x >> 1);
            uint8_t r, g, b;
            YuvToRgb(mb.y[y * 16 + x], mb.cb[c], mb.cr[c], r, g, b);
            uint16_t a = (r < th0 && g < th0 && b < th0) ? 0 : 0x8000;
            out[y * 16 + x] = (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | a);
        }
    }
}

void PutLumaBlock(Macroblock &mb, int block, bool field, const uint8_t pixels[64]) {
    int x0 = (block & 1) * 8;
    for (int y = 0; y < 8; y++) {
        int row = field ? 2 * y + (block >> 1) : (block >> 1) * 8 + y;
        memcpy(mb.y + row * 16 + x0, pixels + y * 8, 8);
    }
}

void GetLumaBlock(const uint8_t yPlane[256], int block, bool field, double out[64]) {
    int x0 = (block & 1) * 8;
    for (int y = 0; y < 8; y++) {
        int row = field ? 2 * y + (block >> 1) : (block >> 1) * 8 + y;
        for (int x = 0; x < 8; x++) out[y * 8 + x] = yPlane[row * 16 + x0 + x];
    }
}

} // namespace ipu
