#pragma once
#include "utl/Symbol.h"

class DataArray;

// The words of the current language for the tokens that scripts and data write: one sorted
// table merged from the language files the configuration's `locale` array lists.
class Locale {
public:
    Locale() : mTable(nullptr), mNumFiles(0) {}
    ~Locale();
    Locale(const Locale &) = delete;
    Locale &operator=(const Locale &) = delete;

    void Init();
    void Terminate();
    // The token's text; "" for the empty token; null for a missing token unless `fail`.
    const char *Localize(Symbol token, bool fail) const;

    DataArray *Table() const { return mTable; }
    int NumFiles() const { return mNumFiles; }

private:
    DataArray *mTable;
    int mNumFiles;
};

extern Locale TheLocale;
