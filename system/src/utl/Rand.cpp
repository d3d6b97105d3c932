#include "utl/Rand.h"
#include "utl/Fail.h"
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The generator is a two-tap XOR lagged-Fibonacci sequence (the R250 pair of lags 250 and 103)
// over 31-bit words, seeded from a 32-bit linear congruential sequence. Every constant below
// is part of the cached script file format: those files are scrambled with these draws, so a
// change here makes every cached file unreadable.
namespace {
const unsigned int kMultiplier = 1664525u;   // LCG multiplier, modulo 2^32
const unsigned int kIncrement = 1013904223u; // LCG increment
const int kWrap = 250;                       // only table words 0..249 take part in drawing
const int kLag = 103;                        // second position, ahead of the first
const int kStaticSeed = 0x5EED;              // gRand's seed until start-up reseeds it
}

Rand gRand(kStaticSeed);

namespace {
#ifdef __SSE2__
// Four draws from the words at first and second, written back to first; their low bytes in
// the low 32 bits of the result.
inline __m128i Draw4(unsigned int *first, const unsigned int *second, __m128i &draws) {
    draws = _mm_xor_si128(_mm_loadu_si128((const __m128i *)first), _mm_loadu_si128((const __m128i *)second));
    _mm_storeu_si128((__m128i *)first, draws);
    return _mm_and_si128(draws, _mm_set1_epi32(0xFF));
}
#endif

// One run's draws written in place and XORed into bytes that lie apart from the table.
void XorRun(unsigned int *__restrict first, const unsigned int *__restrict second, unsigned char *__restrict data,
            int n) {
    int i = 0;
#ifdef __SSE2__
    // Sixteen draws a step, their low bytes packed together: each is below 256, so the
    // saturating packs keep it as it is.
    __m128i r;
    for (; i + 16 <= n; i += 16) {
        __m128i b0 = Draw4(first + i, second + i, r), b1 = Draw4(first + i + 4, second + i + 4, r);
        __m128i b2 = Draw4(first + i + 8, second + i + 8, r), b3 = Draw4(first + i + 12, second + i + 12, r);
        __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(b0, b1), _mm_packs_epi32(b2, b3));
        __m128i d = _mm_loadu_si128((const __m128i *)(data + i));
        _mm_storeu_si128((__m128i *)(data + i), _mm_xor_si128(d, bytes));
    }
    for (; i + 4 <= n; i += 4) {
        __m128i b = Draw4(first + i, second + i, r);
        __m128i zero = _mm_setzero_si128();
        unsigned int bytes = (unsigned int)_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(b, zero), zero));
        unsigned int d;
        memcpy(&d, data + i, sizeof(d));
        // Byte k of the word is byte k of the data on a little-endian machine, which SSE2 implies.
        d ^= bytes;
        memcpy(data + i, &d, sizeof(d));
    }
#endif
    for (; i < n; i++) {
        unsigned int r = first[i] ^ second[i];
        first[i] = r;
        data[i] ^= (unsigned char)r;
    }
}
}

Rand::Rand(int seed) { Seed(seed); }

void Rand::Seed(int seed) {
    unsigned int x = (unsigned int)seed;
    for (int i = 0; i < 256; i++) {
        // The high bits of an LCG step are its good ones: 16 from the first, 15 from the second.
        x = x * kMultiplier + kIncrement;
        unsigned int hi = x >> 16;
        x = x * kMultiplier + kIncrement;
        unsigned int lo = x >> 17;
        mTable[i] = (hi << 15) | lo;
    }
    mFirst = 0;
    mSecond = kLag;
}

int Rand::Int() {
    unsigned int r = mTable[mFirst] ^= mTable[mSecond];
    if (++mFirst >= kWrap) mFirst = 0;
    if (++mSecond >= kWrap) mSecond = 0;
    return (int)r;
}

void Rand::XorBytes(unsigned char *data, int bytes) {
    // The same draws as Int() one at a time, a run at a time: within a run no word written is
    // read again (the two positions stay kLag apart and neither wraps), so the run has no
    // chain from one draw to the next.
    while (bytes > 0) {
        int n = bytes;
        if (n > kLag) n = kLag;
        if (n > kWrap - mFirst) n = kWrap - mFirst;
        if (n > kWrap - mSecond) n = kWrap - mSecond;
        unsigned int *first = mTable + mFirst;
        const unsigned int *second = mTable + mSecond;
        // The bytes may be anywhere, even in this generator: then the draws are kept apart
        // and the bytes go last.
        uintptr_t at = (uintptr_t)data, table = (uintptr_t)mTable;
        if (at + n <= table || at >= table + sizeof(mTable)) {
            XorRun(first, second, data, n);
        } else {
            unsigned int drawn[kLag];
            for (int i = 0; i < n; i++) drawn[i] = first[i] ^ second[i];
            memcpy(first, drawn, n * sizeof(drawn[0]));
            for (int i = 0; i < n; i++) data[i] ^= (unsigned char)drawn[i];
        }
        mFirst += n;
        if (mFirst >= kWrap) mFirst = 0;
        mSecond += n;
        if (mSecond >= kWrap) mSecond = 0;
        data += n;
        bytes -= n;
    }
}

RandByteStream::RandByteStream(const Rand &r) : mNext(kHistory) {
    // Table word first + j holds the draw made 250 - j draws ago.
    for (int j = 0; j < kHistory; j++) mBytes[j] = (unsigned char)r.mTable[(r.mFirst + j) % kWrap];
}

void RandByteStream::XorBytes(unsigned char *data, int bytes) {
    static_assert(kHistory == kWrap && kHistory - kLag == 147, "the lags of the generator");
    const int kNear = kHistory - kLag;
    while (bytes > 0) {
        if (mNext == kHistory + kBlock) {
            memmove(mBytes, mBytes + kBlock, kHistory);
            mNext = kHistory;
        }
        int n = kHistory + kBlock - mNext;
        if (n > bytes) n = bytes;
        unsigned char *out = mBytes + mNext;
        int i = 0;
#ifdef __SSE2__
        // Sixteen bytes a step: each reads bytes made at least 147 - 15 before it.
        for (; i + 16 <= n; i += 16) {
            __m128i r = _mm_xor_si128(_mm_loadu_si128((const __m128i *)(out + i - kHistory)),
                                      _mm_loadu_si128((const __m128i *)(out + i - kNear)));
            _mm_storeu_si128((__m128i *)(out + i), r);
            __m128i d = _mm_loadu_si128((const __m128i *)(data + i));
            _mm_storeu_si128((__m128i *)(data + i), _mm_xor_si128(d, r));
        }
#endif
        for (; i < n; i++) {
            unsigned char r = out[i - kHistory] ^ out[i - kNear];
            out[i] = r;
            data[i] ^= r;
        }
        mNext += n;
        data += n;
        bytes -= n;
    }
}

int Rand::Int(int low, int high) {
    ORV_ASSERT(high > low);
    if (high <= low) return low;
    // The width in unsigned arithmetic, so ranges wider than INT_MAX cannot overflow.
    unsigned int width = (unsigned int)high - (unsigned int)low;
    return (int)((unsigned int)low + (unsigned int)Int() % width);
}

float Rand::Float() { return (float)(Int() & 0xFFFF) / 65536.0f; }

float Rand::Float(float low, float high) { return low + Float() * (high - low); }

void SeedRand(int seed) { gRand.Seed(seed); }
int RandomInt() { return gRand.Int(); }
int RandomInt(int low, int high) { return gRand.Int(low, high); }
float RandomFloat() { return gRand.Float(); }
float RandomFloat(float low, float high) { return gRand.Float(low, high); }
