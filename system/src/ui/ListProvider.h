#pragma once
#include "utl/Symbol.h"

class DataArray;
class RndDir;
class RndMat;

// Where a list's rows come from. Indices: showing (the list's order), data (the provider's)
// and slot (the part of a row, in its element's declared order); every row is shown, so the
// first two are equal. A provider with no rows is still asked about row 0.
class ListProvider {
public:
    virtual ~ListProvider() {}
    virtual const char *Text(int showing, int data, int slot) const = 0;
    virtual RndMat *Mat(int showing, int data, int slot) const = 0;
    // The empty symbol: not served.
    virtual Symbol DataSymbol(int data) const { return Symbol(); }
    // -1: not served.
    virtual int DataIndex(Symbol sym) const { return -1; }
    virtual int NumData() const = 0;
    virtual bool IsActive(int data) const { return true; }
    // When set on a list, with the list's resource directory.
    virtual void InitData(RndDir *dir) {}
    // Room after the row, in the list's units.
    virtual float GapSize(int showing) const { return 0.0f; }
};

// A script array of symbols as rows, each shown as its symbol's text in the current language.
class DataProvider : public ListProvider {
public:
    explicit DataProvider(DataArray *data);
    virtual ~DataProvider();
    DataProvider(const DataProvider &) = delete;
    DataProvider &operator=(const DataProvider &) = delete;

    const char *Text(int showing, int data, int slot) const override;
    RndMat *Mat(int showing, int data, int slot) const override;
    Symbol DataSymbol(int data) const override;
    int DataIndex(Symbol sym) const override;
    int NumData() const override;

    DataArray *Data() const { return mData; }

private:
    DataArray *mData;
};
