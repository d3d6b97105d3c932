#pragma once
// The text hash's working, inline for the callers that hash a name per object they make.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace TextHash {

// Powers of 127 up to the eighth, which is below 2^56.
const uint64_t kPow127[9] = {
    1, 127, 16129, 2048383, 260144641, 33038369407ull, 4195872914689ull, 532875860165503ull,
    67675234241018881ull,
};

// Eight bytes, the first lowest, as one word.
inline uint64_t Word8(const unsigned char *p) {
    uint64_t w;
    memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

// A word's eight bytes, the first lowest, as digits base 127 (below 2^57), the first most
// significant: pairs of bytes, then pairs of pairs, worked in the lanes of the word at once.
// No lane carries into the next: a pair is below 2^15 and a pair of pairs below 2^30.
inline uint64_t Digits8(uint64_t w) {
    const uint64_t m16 = 0x00FF00FF00FF00FFull, m32 = 0x0000FFFF0000FFFFull;
    uint64_t pairs = (w & m16) * kPow127[1] + ((w >> 8) & m16);
    uint64_t quads = (pairs & m32) * kPow127[2] + ((pairs >> 16) & m32);
    return (quads & 0xFFFFFFFFull) * kPow127[4] + (quads >> 32);
}

// Whether a word holds a zero byte.
inline bool HasZeroByte(uint64_t w) { return ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) != 0; }

// Remainders by one divisor below 2^31 without a divide instruction, which takes tens of cycles
// on some hosts: the quotient from the high half of the product with (2^64 - 1) / n falls short
// by at most one for a dividend below 2^63, so one subtraction makes the remainder exact.
struct Modulus {
    uint64_t mN = 1;
    uint64_t mInverse = ~0ull;

    Modulus() = default;
    explicit Modulus(uint64_t n) : mN(n), mInverse(~0ull / n) {}
    uint64_t Of(uint64_t a) const {
        uint64_t q = (uint64_t)(((unsigned __int128)a * mInverse) >> 64);
        uint64_t r = a - q * mN;
        return r >= mN ? r - mN : r;
    }
};

// The hash of the len bytes at p; with kCheckZeros, -1 when one of them is zero.
// The same value as h = (h * 127 + byte) % n after every byte, worked eight bytes at a time:
// h * (127^k mod n) + digits stays below 2^63 while h < n < 2^31, and is congruent.
template <bool kCheckZeros> inline int HashBytes(const unsigned char *p, size_t len, const Modulus &n) {
    if (len < 8) {
        uint64_t v = 0;
        for (size_t i = 0; i < len; i++) {
            if (kCheckZeros && !p[i]) return -1;
            v = v * 127u + p[i];
        }
        return (int)n.Of(v);
    }
    uint64_t w = Word8(p);
    if (kCheckZeros && HasZeroByte(w)) return -1;
    uint64_t h = n.Of(Digits8(w));
    p += 8;
    len -= 8;
    if (len >= 8) {
        const uint64_t k8 = n.Of(kPow127[8]);
        for (; len >= 8; len -= 8, p += 8) {
            w = Word8(p);
            if (kCheckZeros && HasZeroByte(w)) return -1;
            h = n.Of(h * k8 + Digits8(w));
        }
    }
    if (len > 0) {
        // The eight bytes that end the text, those already worked cleared: cleared leading
        // digits are worth nothing.
        const uint64_t keep = ~0ull << (8 * (8 - len));
        w = Word8(p + len - 8);
        if (kCheckZeros && HasZeroByte(w | ~keep)) return -1;
        h = n.Of(h * n.Of(kPow127[len]) + Digits8(w & keep));
    }
    return (int)h;
}

}

// HashStringOfLength, inline.
inline int HashStringOfLengthInline(const char *str, size_t len, int numSlots) {
    if (numSlots <= 0) return 0;
    return TextHash::HashBytes<true>((const unsigned char *)str, len, TextHash::Modulus((uint64_t)numSlots));
}
// The same for a table that keeps its size's modulus.
inline int HashStringOfLengthInline(const char *str, size_t len, const TextHash::Modulus &slots) {
    return TextHash::HashBytes<true>((const unsigned char *)str, len, slots);
}
