/*
 * Holds the constant data and the arithmetic that turn intra-coded bits into pixels. GetTables
 * builds the text code lists into two-level look-up tables on its first call, and later calls
 * share that one read-only set. A block then goes through Dequantise, in raster order, and Idct to
 * 8-bit pixels; PutLumaBlock sets luma blocks into a Macroblock, which MacroblockToRgb32 or
 * MacroblockToRgb16 converts through the common ConvertRows. GetLumaBlock and FdctReference go the
 * opposite way for an encoder, and IdctReference gives an unrounded result to compare with.
 */
#include "platform/ipu/IpuCodec.h"
#include <algorithm>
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

// The end of block is marked in the second value (level 0), but the escape in the first (run -1),
// so a decoder has to test both. The text leaves out the sign bit: "0100" is run 0, level 2, and
// the bit after it gives the sign. Codes reach 16 bits, more than one first-level look-up covers.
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

// Only the shorter codes differ from table zero: "10" is the end of block there but run 0, level 1
// here, where the end is "0110". A stream read with the wrong table therefore goes astray at once.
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

// One count serves both tables, as GetTables passes it to Build for each; the assertion below
// stops the build if one list grows without the other.
const int kDctTableSize = (int)(sizeof(kDctTable0) / sizeof(kDctTable0[0]));
static_assert(sizeof(kDctTable0) == sizeof(kDctTable1), "both coefficient tables hold the same pairs");

// An escape adds 33 and another code follows, so an increment of 34 is "00000001000" and then "1".
// The 11-bit codes, escape and stuffing among them, go through second-level tables.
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

// Sizes are listed in order, but not code lengths: size 0 takes three bits and size 1 only two.
// The longest luma code has 9 bits and the longest chroma code 10, so both tables fit in the first
// level alone.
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
// Written by hand and used for both the luma and the chroma list, so a change in the length of
// either must be made here too.
const int kDcSizeSize = 12;

// Indexed by the place in the stream, giving row * 8 + column: the third zigzag coefficient goes
// to 8, which is row 1, column 0. Dequantise and the transforms expect blocks already put in
// raster order this way.
const uint8_t kScan[2][64] = {
    {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
     41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
     30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63},
    {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
     4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
     52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63},
};

// Not symmetric: row 0 has 26 at column 4, while column 0 has 22 at row 4. Turning rows and
// columns round would thus change the result. Dequantise does not read entry 0, as the DC has its
// own multiplier.
const uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

// The steps widen from 1 to 2, 4 and 8, giving finer control at low scales and a wider range at
// the top: code 16 gives 24 where the linear rule gives 32, and code 31 gives 112 instead of 62.
const uint8_t kNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18,  20,  22,
                                     24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

// Fills the tables in two passes, so that each subtable exists before a code is written into it.
// The list must be prefix-free, as overlapping codes would overwrite each other's entries or a
// subtable's link. Slots no code claims stay zero, and their length 0 is how Lookup reports an
// unknown code.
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
        // Long codes with the same first 10 bits share one subtable, so only the first of them
        // claims it. Table zero's long codes fall in slots 0 to 7 and need eight.
        if (mL1[slot].len != kSub) {
            // mL2 has room for 16 subtables; a further one would be written past its end.
            if (mSubs >= 16) abort();
            // The link keeps the subtable's offset in mL2 rather than its number, so Lookup only
            // has to add the next 8 bits.
            mL1[slot] = Entry{(int16_t)(mSubs++ << kL2Bits), 0, kSub};
        }
    }
    for (int i = 0; i < n; i++) {
        int len = (int)strlen(codes[i].bits);
        uint32_t v = (uint32_t)strtoul(codes[i].bits, nullptr, 2);
        Entry e{(int16_t)codes[i].a, (int8_t)codes[i].b, (uint8_t)len};
        if (len <= kL1Bits) {
            // A short code fills every slot that starts with its bits, whatever follows: "011"
            // takes 128 slots from 384 to 511. One look-up then finds it without knowing its
            // length beforehand.
            uint32_t first = v << (kL1Bits - len), count = 1u << (kL1Bits - len);
            for (uint32_t k = 0; k < count; k++) mL1[first + k] = e;
        } else {
            if (len > kL1Bits + kL2Bits) abort();
            Entry &sub = mL1[v >> (len - kL1Bits)];
            int rest = len - kL1Bits;
            uint32_t low = v & ((1u << rest) - 1);
            // The bits past the first 10 choose the place in the subtable, again repeated over the
            // unused low bits. "000000011101" is 29 in 12 bits: slot 7, two bits left with value
            // 1, so entries 64 to 127 are filled. The stored length stays the full 12, which is
            // what a reader must skip.
            uint32_t first = low << (kL2Bits - rest), count = 1u << (kL2Bits - rest);
            for (uint32_t k = 0; k < count; k++) mL2[sub.a + first + k] = e;
        }
    }
}

const Tables &GetTables() {
    // Initialising a function's static runs once even when threads race to it. The tables are not
    // freed, so references to them stay valid until the program ends.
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
    // The intra DC multiplier is 8, 4, 2 or 1 for idp 0 to 3, so a DC of higher precision comes
    // out on the same scale as the others.
    block[0] *= 8 >> (s.idp & 3);
    if (block[0] > 2047) block[0] = 2047;
    if (block[0] < -2048) block[0] = -2048;
    sum += block[0];
    for (int i = 1; i < 64; i++) {
        int32_t q = block[i];
        // A zero stays zero and adds nothing to the sum, so skipping it changes no result.
        if (!q) continue;
        // The division truncates towards zero, alike for both signs: level 3 with matrix 19 and
        // scale 10 gives 1140 / 32 = 35, and level -3 gives -35. A shift would round the negative
        // one down to -36.
        int32_t f = (2 * q * matrix[i] * scale) / 32;
        // MPEG-1 moves an even value one step towards zero, 36 to 35 and -36 to -35. This comes
        // before the saturation, and a value that truncated to 0 is left at 0.
        if (s.mpeg1 && f && !(f & 1)) f -= f > 0 ? 1 : -1;
        if (f > 2047) f = 2047;
        if (f < -2048) f = -2048;
        block[i] = f;
        sum += f;
    }
    // MPEG-2 wants an odd sum of coefficients, so an even one is mended by flipping the lowest bit
    // of the last: 0 becomes 1, 5 becomes 4. The sum has to be taken from the saturated values, DC
    // included, to match what the encoder reckoned with.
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
                // With the square root of a half at u = 0 the rows are orthonormal, so the same
                // table serves the forward and the inverse transform.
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

namespace {

// Arai, Agui and Nakajima's factorisation: each coefficient scaled first by the product of
// its row's and column's factors (and by 1/8), then two passes of one-dimensional butterflies.
struct AanScale {
    float s[64];
    AanScale() {
        double f[8];
        f[0] = 1;
        for (int k = 1; k < 8; k++) f[k] = std::cos(k * M_PI / 16) * std::sqrt(2.0);
        for (int v = 0; v < 8; v++)
            for (int u = 0; u < 8; u++) s[v * 8 + u] = (float)(f[v] * f[u] / 8);
    }
};

// In order: the square root of 2, 2 cos(pi/8), and twice the difference and twice the sum of
// cos(pi/8) and cos(3 pi/8).
const float kR2 = 1.414213562f, kC2 = 1.847759065f, kC26m = 1.082392200f, kC26p = 2.613125930f;

// Four lanes at a time: four columns (or rows) transformed together.
typedef float V4 __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));
typedef int16_t V4s __attribute__((vector_size(8)));

// The eight values of a line, in place.
inline void Aan1d(V4 *r) {
    V4 t0 = r[0], t1 = r[2], t2 = r[4], t3 = r[6];
    // The even frequencies, giving four sums that the odd half is then added to and taken from.
    // The inputs must already carry AanScale's factors, as the butterflies leave those
    // multiplications out.
    V4 t10 = t0 + t2, t11 = t0 - t2, t13 = t1 + t3, t12 = (t1 - t3) * kR2 - t13;
    t0 = t10 + t13;
    t3 = t10 - t13;
    t1 = t11 + t12;
    t2 = t11 - t12;
    V4 t4 = r[1], t5 = r[3], t6 = r[5], t7 = r[7];
    V4 z13 = t6 + t5, z10 = t6 - t5, z11 = t4 + t7, z12 = t4 - t7;
    t7 = z11 + z13;
    V4 u11 = (z11 - z13) * kR2, z5 = (z10 + z12) * kC2;
    V4 u10 = kC26m * z12 - z5, u12 = -kC26p * z10 + z5;
    // Each odd term is built from the one before, so t7, t6, t5 and t4 must be formed in this
    // order.
    t6 = u12 - t7;
    t5 = u11 - t6;
    t4 = u10 + t5;
    r[0] = t0 + t7;
    r[7] = t0 - t7;
    r[1] = t1 + t6;
    r[6] = t1 - t6;
    r[2] = t2 + t5;
    r[5] = t2 - t5;
    // t4 comes out with the opposite sign to the other odd terms, so here the sum goes to the
    // later output and the difference to the earlier.
    r[4] = t3 + t4;
    r[3] = t3 - t4;
}

// A 4 x 4 block of lanes turned over.
inline void Transpose(const V4 *in, V4 *out) {
    // Lanes are paired first, then the pairs joined: with inputs a, b, c, d, t0 is a0 b0 a1 b1 and
    // t2 is c0 d0 c1 d1, so out[0] becomes a0 b0 c0 d0.
    V4 t0 = __builtin_shufflevector(in[0], in[1], 0, 4, 1, 5), t1 = __builtin_shufflevector(in[0], in[1], 2, 6, 3, 7);
    V4 t2 = __builtin_shufflevector(in[2], in[3], 0, 4, 1, 5), t3 = __builtin_shufflevector(in[2], in[3], 2, 6, 3, 7);
    out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

inline int16_t Round(float v) {
    // Clipping comes first because it keeps the sum below at 0.5 or more, where truncation rounds
    // down: -3.7 gives 252.8, then 252, then -4. Exact halves go upwards.
    v = v < -256.0f ? -256.0f : v;
    v = v > 255.0f ? 255.0f : v;
    // Rounded by truncating a positive value: no call to floor.
    return (int16_t)((int)(v + 256.5f) - 256);
}

} // namespace

void IdctSigned(const int32_t in[64], int16_t out[64]) {
    static const AanScale sScale;
    const float *sc = sScale.s;
    // With no AC the block is flat, and each pixel is an eighth of the DC: 80 gives 10. After
    // MPEG-2's mismatch control a block with only an even DC has 1 in its last coefficient and so
    // takes the full path.
    int32_t any = 0;
    for (int k = 1; k < 64; k++) any |= in[k];
    if (!any) {
        int16_t dc = Round((float)in[0] * sc[0] * 8.0f / 8.0f);
        for (int k = 0; k < 64; k++) out[k] = dc;
        return;
    }
    // The columns: lanes are four columns, the eight vectors the rows of frequencies.
    V4 col[2][8];
    for (int h = 0; h < 2; h++) {
        for (int v = 0; v < 8; v++) {
            const int32_t *p = in + v * 8 + h * 4;
            const float *q = sc + v * 8 + h * 4;
            V4i iv;
            V4 qv;
            // Copied rather than read through a vector pointer, since the arrays are only sure to
            // be aligned for their elements.
            memcpy(&iv, p, sizeof(iv));
            memcpy(&qv, q, sizeof(qv));
            col[h][v] = __builtin_convertvector(iv, V4) * qv;
        }
        Aan1d(col[h]);
    }
    // The rows: col[h][y] holds row y's columns 4h to 4h + 3; lanes become four rows.
    V4 row[2][8];
    // Afterwards row[g][x] holds column x for the rows 4g to 4g + 3, so the same butterflies can
    // run across the horizontal frequencies.
    for (int g = 0; g < 2; g++)
        for (int h = 0; h < 2; h++) Transpose(col[h] + 4 * g, row[g] + 4 * h);
    const V4 lo = {-256, -256, -256, -256}, hi = {255, 255, 255, 255}, half = {256.5f, 256.5f, 256.5f, 256.5f};
    for (int g = 0; g < 2; g++) Aan1d(row[g]);
    // Turned back: lines of four pixels of one row, clipped, rounded and stored.
    for (int g = 0; g < 2; g++) {
        for (int h = 0; h < 2; h++) {
            V4 line[4];
            Transpose(row[g] + 4 * h, line);
            for (int j = 0; j < 4; j++) {
                V4 v = line[j];
                v = v < lo ? lo : v;
                v = v > hi ? hi : v;
                // The same steps as Round, so the flat-block path and this one round alike. The
                // clipping above must stay before it.
                V4s q = __builtin_convertvector(__builtin_convertvector(v + half, V4i) - 256, V4s);
                // With g = 1, h = 1 and j = 2 this writes row 6, columns 4 to 7, from out[52].
                memcpy(out + (4 * g + j) * 8 + 4 * h, &q, sizeof(q));
            }
        }
    }
}

void Idct(const int32_t in[64], uint8_t out[64]) {
    int16_t s[64];
    IdctSigned(in, s);
    for (int i = 0; i < 64; i++) out[i] = Clamp8(s[i]);
}

// Sums all 64 coefficients for each pixel, neither rounding nor clipping. The input is read again
// for each output, so in and out must not overlap.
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

// The exact inverse of IdctReference apart from double rounding: a flat block of 10 gives a DC of
// 80 and no AC, and that gives 10 back. Here too the arrays must be separate.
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

namespace {

// One macroblock's colour, row by row: the chroma terms once per chroma sample, then each
// pixel's components clamped to 0..255.
template <class Put> inline void ConvertRows(const Macroblock &mb, Put put) {
    // The same 8-bit fixed-point factors as YuvToRgb, kept unshifted so that luma, chroma and the
    // rounding half are added before the one shift.
    int rv[64], guv[64], bu[64];
    for (int i = 0; i < 64; i++) {
        int d = mb.cb[i] - 128, e = mb.cr[i] - 128;
        rv[i] = 409 * e;
        guv[i] = -100 * d - 208 * e;
        bu[i] = 516 * d;
    }
    for (int y = 0; y < 16; y++) {
        // Each chroma sample covers 2 x 2 pixels without interpolation: rows 6 and 7 both read
        // chroma row 3.
        const int *crv = rv + (y >> 1) * 8, *cguv = guv + (y >> 1) * 8, *cbu = bu + (y >> 1) * 8;
        int r[16], g[16], b[16];
        for (int x = 0; x < 16; x++) {
            // Studio range is stretched to full range: luma 16 gives 0 and 235 gives 65390 >> 8 =
            // 255. Luma outside that range, or strong chroma, goes past either end, hence the
            // clamps.
            int c = 298 * (mb.y[y * 16 + x] - 16) + 128;
            int rr = (c + crv[x >> 1]) >> 8, gg = (c + cguv[x >> 1]) >> 8, bb = (c + cbu[x >> 1]) >> 8;
            r[x] = rr < 0 ? 0 : rr > 255 ? 255 : rr;
            g[x] = gg < 0 ? 0 : gg > 255 ? 255 : gg;
            b[x] = bb < 0 ? 0 : bb > 255 ? 255 : bb;
        }
        put(y, r, g, b);
    }
}

} // namespace

void MacroblockToRgb32(const Macroblock &mb, int th0, int th1, uint32_t out[256]) {
    ConvertRows(mb, [&](int y, const int *r, const int *g, const int *b) {
        uint32_t *o = out + y * 16;
        for (int x = 0; x < 16; x++) {
            // The largest component is below a threshold exactly when all three are, so one
            // comparison does for them. th0 is tested first; with 16 and 32, a largest value of 20
            // gives alpha 0x40.
            int m = std::max(r[x], std::max(g[x], b[x]));
            uint32_t a = m < th0 ? 0 : m < th1 ? 0x40 : 0x80;
            o[x] = (uint32_t)r[x] | (uint32_t)g[x] << 8 | (uint32_t)b[x] << 16 | a << 24;
        }
    });
}

void MacroblockToRgb16(const Macroblock &mb, int th0, uint16_t out[256]) {
    ConvertRows(mb, [&](int y, const int *r, const int *g, const int *b) {
        uint16_t *o = out + y * 16;
        for (int x = 0; x < 16; x++) {
            int m = std::max(r[x], std::max(g[x], b[x]));
            // Components are cut to 5 bits without rounding, so 7 becomes 0 and 255 becomes 31.
            // The threshold is compared with the full 8-bit values, and the single alpha bit
            // leaves no use for a second one.
            o[x] = (uint16_t)((r[x] >> 3) | (g[x] >> 3) << 5 | (b[x] >> 3) << 10 | (m < th0 ? 0 : 0x8000));
        }
    });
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
        // Must stay the same mapping as in PutLumaBlock, or a block taken out here would go back
        // to other rows.
        int row = field ? 2 * y + (block >> 1) : (block >> 1) * 8 + y;
        for (int x = 0; x < 8; x++) out[y * 8 + x] = yPlane[row * 16 + x0 + x];
    }
}

} // namespace ipu
