#pragma once
#include <cstddef>
#include <cstdint>

class DataArray;
class DataNode;

// The shared empty text: every empty symbol holds exactly this pointer.
extern const char *gNullStr;

// An interned text: one pointer into the string table, so equality and copies cost a word.
class Symbol {
public:
    Symbol() : mStr(gNullStr) {}
    Symbol(const char *str);

    const char *Str() const { return mStr; }
    bool Null() const { return mStr == gNullStr; }

    bool operator==(const Symbol &s) const { return mStr == s.mStr; }
    bool operator!=(const Symbol &s) const { return mStr != s.mStr; }
    // Maps keyed by symbols order by address, never alphabetically.
    bool operator<(const Symbol &s) const { return (uintptr_t)mStr < (uintptr_t)s.mStr; }

    static void PreInit(int stringBytes, int hashEntries);
    static void Init();
    static void Terminate();

private:
    const char *mStr;
};

class StringTable;
extern StringTable *gStringTable;

int HashString(const char *str, int numSlots);
// HashString of a text read with its length: str[len] is its terminator, and the scan for it
// is left out. -1 when a zero byte comes sooner, so the text is shorter than len.
int HashStringOfLength(const char *str, size_t len, int numSlots);
int NextHashPrime(int n);

// Prints the table's sizes, and with `texts` every text in order (print_symbol_table).
void SymbolPrintTable(bool texts);
