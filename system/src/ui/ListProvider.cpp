/*
 * Serves the symbols of a script array as list rows. Row lookups go through the bounds-checked
 * DataSymbol, so with a null array or an index out of range the symbol and the text both come back
 * empty.
 */
#include "ui/ListProvider.h"
#include "obj/Data.h"
#include "ui/UIResource.h"
#include "utl/Fail.h"

DataProvider::DataProvider(DataArray *data) : mData(data) {
    if (mData) mData->AddRef();
}

DataProvider::~DataProvider() {
    if (mData) mData->Release();
}

int DataProvider::NumData() const { return mData ? mData->Size() : 0; }

Symbol DataProvider::DataSymbol(int data) const {
    // No rows: row 0 is the empty row, never a node that is not there.
    if (data < 0 || data >= NumData()) return Symbol();
    return mData->Sym(data);
}

const char *DataProvider::Text(int showing, int data, int slot) const {
    ORV_ASSERT(slot == 0);
    Symbol s = DataSymbol(data);
    return s.Null() ? "" : LocalizeToken(s);
}

RndMat *DataProvider::Mat(int, int, int) const {
    ORV_ASSERT(false);
    return nullptr;
}

int DataProvider::DataIndex(Symbol sym) const {
    // The first match wins: of duplicate symbols, the lowest row is returned.
    for (int i = 0; i < NumData(); i++) {
        if (DataSymbol(i) == sym) return i;
    }
    return -1;
}
