#include "utl/Symbol.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "utl/KeylessHash.h"
#include "utl/StringTable.h"
#include <algorithm>
#include <cstring>
#include <vector>

const char *gNullStr = "";
StringTable *gStringTable = nullptr;

namespace {
const int kDefaultStringBytes = 79784;
const int kDefaultHashEntries = 9973;
}

// Built on first use, so symbols made before start-up (or from other files' statics) find it.
SymbolHash &SymbolHashTable() {
    static SymbolHash sTable(0, nullptr, (const char *)~uintptr_t(0));
    return sTable;
}

Symbol::Symbol(const char *str) {
    if (!str || !*str) {
        mStr = gNullStr;
        return;
    }
    if (!gStringTable) PreInit(kDefaultStringBytes, kDefaultHashEntries);
    SymbolHash &hash = SymbolHashTable();
    const char **found = hash.Find(str);
    if (found) {
        mStr = *found;
        return;
    }
    mStr = gStringTable->Add(str);
    hash.Insert(mStr);
}

void Symbol::PreInit(int stringBytes, int hashEntries) {
    SymbolHash &hash = SymbolHashTable();
    if (gStringTable) {
        // Already started (a symbol was made first): grow to the asked sizes, keep every text.
        gStringTable->Reserve(stringBytes);
        int slots = NextHashPrime(hashEntries);
        if (slots > hash.Size() && slots > hash.NumEntries() * 2) hash.Resize(slots, nullptr);
        return;
    }
    gStringTable = new StringTable(stringBytes);
    hash.Resize(hashEntries, nullptr);
}

void Symbol::Init() {
    if (!gStringTable) PreInit(kDefaultStringBytes, kDefaultHashEntries);
    DataRegisterFunc("print_symbol_table", PrintSymbolTable);
}

void Symbol::Terminate() {
    delete gStringTable;
    gStringTable = nullptr;
    SymbolHashTable().Clear();
}

namespace {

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

// The hash of the len bytes at p; with kCheckZeros, -1 when one of them is zero.
// The same value as h = (h * 127 + byte) % n after every byte, worked eight bytes at a time:
// h * (127^k mod n) + digits stays below 2^63 while h < n < 2^31, and is congruent.
template <bool kCheckZeros> int HashBytes(const unsigned char *p, size_t len, uint64_t n) {
    if (len < 8) {
        uint64_t v = 0;
        for (size_t i = 0; i < len; i++) {
            if (kCheckZeros && !p[i]) return -1;
            v = v * 127u + p[i];
        }
        return (int)(v % n);
    }
    uint64_t w = Word8(p);
    if (kCheckZeros && HasZeroByte(w)) return -1;
    uint64_t h = Digits8(w) % n;
    p += 8;
    len -= 8;
    if (len >= 8) {
        const uint64_t k8 = kPow127[8] % n;
        for (; len >= 8; len -= 8, p += 8) {
            w = Word8(p);
            if (kCheckZeros && HasZeroByte(w)) return -1;
            h = (h * k8 + Digits8(w)) % n;
        }
    }
    if (len > 0) {
        // The eight bytes that end the text, those already worked cleared: cleared leading
        // digits are worth nothing.
        const uint64_t keep = ~0ull << (8 * (8 - len));
        w = Word8(p + len - 8);
        if (kCheckZeros && HasZeroByte(w | ~keep)) return -1;
        h = (h * (kPow127[len] % n) + Digits8(w & keep)) % n;
    }
    return (int)h;
}

}

int HashString(const char *str, int numSlots) {
    if (numSlots <= 0) return 0;
    // The length is found first, in one scan, so no step tests its bytes for the end.
    return HashBytes<false>((const unsigned char *)str, strlen(str), (uint64_t)numSlots);
}

int HashStringOfLength(const char *str, size_t len, int numSlots) {
    if (numSlots <= 0) return 0;
    return HashBytes<true>((const unsigned char *)str, len, (uint64_t)numSlots);
}

namespace {
const int kHashPrimes[] = {
    29,     37,     41,     47,     53,     67,     79,     97,     107,    131,    157,
    181,    223,    257,    307,    367,    431,    521,    613,    727,    863,    1031,
    1217,   1451,   1723,   2053,   2437,   2897,   3449,   4099,   4871,   5801,   6899,
    8209,   9743,   11587,  13781,  16411,  19483,  23173,  27581,  32771,  38971,  46349,
    55109,  65537,  77951,  92681,  110221, 131101, 155887, 185363, 220447, 262147, 311743,
    370759, 440893, 524309, 623521, 741457, 881743,
};
}

int NextHashPrime(int n) {
    for (int p : kHashPrimes)
        if (p >= n) return p;
    return n;
}

DataNode PrintSymbolTable(DataArray *args) {
    SymbolHash &hash = SymbolHashTable();
    int used = 0;
    for (int i = 0; i < hash.Size(); i++)
        if (!hash.IsEmpty(hash.Entries()[i])) used++;
    TheDebug << "Symbol table:\n";
    TheDebug << MakeString("%d / %d hashes\n", used, hash.Size());
    int strUsed = gStringTable ? gStringTable->UsedSize() : 0;
    int strSize = gStringTable ? gStringTable->Size() : 0;
    TheDebug << MakeString("%d / %d strings\n", strUsed, strSize);
    if (args && args->Size() >= 2) {
        std::vector<const char *> texts;
        texts.reserve(hash.NumEntries());
        for (const char **s = hash.FirstFrom(hash.Entries()); s; s = hash.FirstFrom(s + 1))
            texts.push_back(*s);
        std::sort(texts.begin(), texts.end(),
                  [](const char *a, const char *b) { return strcmp(a, b) < 0; });
        for (const char *t : texts) TheDebug << MakeString("%s\n", t);
    }
    return DataNode(0);
}
