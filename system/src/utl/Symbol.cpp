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

// Eight bytes as digits base 127, below 2^57; the products are independent of each other, so
// they do not wait on one another as a byte-by-byte chain would.
inline uint64_t Digits8(const unsigned char *p) {
    uint64_t a = p[0] * 127u + p[1], b = p[2] * 127u + p[3], c = p[4] * 127u + p[5], d = p[6] * 127u + p[7];
    return (a * kPow127[2] + b) * kPow127[4] + (c * kPow127[2] + d);
}

// Fewer than eight bytes as digits base 127.
inline uint64_t Digits(const unsigned char *p, size_t count) {
    uint64_t v = 0;
    for (size_t i = 0; i < count; i++) v = v * 127u + p[i];
    return v;
}

}

int HashString(const char *str, int numSlots) {
    if (numSlots <= 0) return 0;
    // The same value as h = (h * 127 + byte) % numSlots after every byte, worked eight bytes at
    // a time: h * (127^k mod n) + digits stays below 2^63 while h < n < 2^31, and is congruent.
    const uint64_t n = (uint64_t)numSlots;
    const unsigned char *p = (const unsigned char *)str;
    uint64_t h = 0;
    // 127^8 mod n, worked out once a text is long enough to need it.
    uint64_t k8 = 0;
    bool haveK8 = false;
    for (bool first = true;; first = false) {
        size_t count = 0;
        while (count < 8 && p[count]) count++;
        if (count < 8) {
            if (count > 0) h = (h * (kPow127[count] % n) + Digits(p, count)) % n;
            return (int)h;
        }
        if (first) {
            h = Digits8(p) % n;
        } else {
            if (!haveK8) {
                k8 = kPow127[8] % n;
                haveK8 = true;
            }
            h = (h * k8 + Digits8(p)) % n;
        }
        p += 8;
    }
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
