/*
 * Interns texts: the constructor looks a text up in the hash table and, if it is new, stores it in
 * gStringTable and enters the stored pointer in the hash, so equal texts share one address.
 * PreInit sets up both, ahead of time or on the first nonempty symbol. The hash points into the
 * string table, so the two must end together, and Terminate invalidates the nonempty symbols made
 * before it.
 */
#include "utl/Symbol.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/KeylessHash.h"
#include "utl/StringTable.h"
#include "utl/SymbolHashBytes.h"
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
    // Null and empty texts never enter the table, which lets Null() be a pointer comparison.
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
    // The hash gets the stored copy, since the caller's str may not outlive this call.
    mStr = gStringTable->Add(str);
    hash.Insert(mStr);
}

void Symbol::PreInit(int stringBytes, int hashEntries) {
    SymbolHash &hash = SymbolHashTable();
    if (gStringTable) {
        // Already started (a symbol was made first): grow to the asked sizes, keep every text.
        gStringTable->Reserve(stringBytes);
        int slots = NextHashPrime(hashEntries);
        // Only grows, and only if over half the slots would stay free. Asking for 9973 gives 11587
        // slots; with 6000 entries that is refused, as 11587 is not above 12000.
        if (slots > hash.Size() && slots > hash.NumEntries() * 2) hash.Resize(slots, nullptr);
        return;
    }
    gStringTable = new StringTable(stringBytes);
    hash.Resize(hashEntries, nullptr);
}

void Symbol::Init() {
    if (!gStringTable) PreInit(kDefaultStringBytes, kDefaultHashEntries);
}

void Symbol::Terminate() {
    delete gStringTable;
    // Null makes the next nonempty symbol run PreInit again.
    gStringTable = nullptr;
    SymbolHashTable().Clear();
}

// Each byte is a digit in base 127, reduced by the slot count: "ab" with 29 slots is 97 * 127 + 98
// = 12417, which leaves 5.
int HashString(const char *str, int numSlots) {
    if (numSlots <= 0) return 0;
    // The length is found first, in one scan, so no step tests its bytes for the end.
    return TextHash::HashBytes<false>((const unsigned char *)str, strlen(str), TextHash::Modulus((uint64_t)numSlots));
}

int HashStringOfLength(const char *str, size_t len, int numSlots) { return HashStringOfLengthInline(str, len, numSlots); }

namespace {
// Must stay ascending, because NextHashPrime takes the first entry that is large enough.
const int kHashPrimes[] = {
    29,     37,     41,     47,     53,     67,     79,     97,     107,    131,    157,
    181,    223,    257,    307,    367,    431,    521,    613,    727,    863,    1031,
    1217,   1451,   1723,   2053,   2437,   2897,   3449,   4099,   4871,   5801,   6899,
    8209,   9743,   11587,  13781,  16411,  19483,  23173,  27581,  32771,  38971,  46349,
    55109,  65537,  77951,  92681,  110221, 131101, 155887, 185363, 220447, 262147, 311743,
    370759, 440893, 524309, 623521, 741457, 881743,
};
}

// 100 gives 107; above the last entry n comes back unchanged, prime or not.
int NextHashPrime(int n) {
    for (int p : kHashPrimes)
        if (p >= n) return p;
    return n;
}

void SymbolPrintTable(bool texts) {
    SymbolHash &hash = SymbolHashTable();
    int used = 0;
    for (int i = 0; i < hash.Size(); i++)
        if (!hash.IsEmpty(hash.Entries()[i])) used++;
    DebugPrint("Symbol table:\n");
    DebugPrint(MakeString("%d / %d hashes\n", used, hash.Size()));
    int strUsed = gStringTable ? gStringTable->UsedSize() : 0;
    int strSize = gStringTable ? gStringTable->Size() : 0;
    DebugPrint(MakeString("%d / %d strings\n", strUsed, strSize));
    if (texts) {
        // Hides the bool parameter of the same name within this block.
        std::vector<const char *> texts;
        texts.reserve(hash.NumEntries());
        for (const char **s = hash.FirstFrom(hash.Entries()); s; s = hash.FirstFrom(s + 1))
            texts.push_back(*s);
        std::sort(texts.begin(), texts.end(),
                  [](const char *a, const char *b) { return strcmp(a, b) < 0; });
        for (const char *t : texts) DebugPrint(MakeString("%s\n", t));
    }
}
