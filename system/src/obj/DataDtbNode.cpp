// Node and array records of the cached script form and of object type properties.
#include "obj/Data.h"
#include "obj/DataDtbReader.h"
#include "obj/DataFile.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <cstring>

// Shared by every read: each text is used before the next record is read, and keeping it off
// the stack keeps the frames of deeply nested arrays small.
char gDtbText[kDtbTextChars + 1];

namespace {

// What a node record's string may hold, as the reader's buffers allow.
const int kTextChars = kDtbTextChars;
const int kObjectNameChars = 127;
const int kNameChars = kDtbNameChars;

template <class In> const char *ReadText(In &in, int chars) {
    in.ReadString(gDtbText, chars + 1);
    // Cut short by the end of the data: past the bytes read the buffer holds what earlier reads
    // left there, scrambled, which is no name and differs from one read to the next.
    if (in.Fail()) gDtbText[0] = 0;
    return gDtbText;
}

// A symbol's interned text.
const char *ReadSymbol(BinStream &bs, int chars) { return Symbol(ReadText(bs, chars)).Str(); }
const char *ReadSymbol(DtbMemReader &in, int chars) { return in.ReadSymbol(gDtbText, chars + 1); }

void WriteText(BinStream &bs, const char *text, int chars) {
    int len = (int)strlen(text);
    if (len > chars) {
        // A file the reader would refuse must not be written.
        DebugFail(MakeString("Can't save a text of %d characters in a script record (at most %d)",
                                 len, chars));
        return;
    }
    bs << text;
}

bool ArrayKind(DataType t) {
    return t == kDataArray || t == kDataCommand || t == kDataProperty;
}

bool SymbolKind(DataType t) {
    switch (t) {
    case kDataSymbol:
    case kDataIfdef:
    case kDataDefine:
    case kDataInclude:
    case kDataMerge:
    case kDataIfndef:
        return true;
    default:
        return false;
    }
}

template <class In> DataNode LoadArrayNode(In &in, DataType t) {
    DataArray *a = new DataArray(0);
    DataNode n(a, t);
    a->Release();
    a->LoadFrom(in);
    return n;
}

}

void DataNode::Save(BinStream &bs) const {
    bs << (int)mType;
    switch (mType) {
    case kDataFloat:
        bs << mValue.real;
        break;
    case kDataVar: {
        const char *name = DataVarName(mValue.var);
        if (!name) DebugFail("Can't save a variable that is not a script variable");
        WriteText(bs, name ? name : "", kNameChars);
        break;
    }
    case kDataFunc: {
        const char *name = DataFuncName(mValue.func);
        if (!name) DebugFail("Can't save a function that is not registered");
        WriteText(bs, name ? name : "", kNameChars);
        break;
    }
    case kDataObject:
        WriteText(bs, mValue.object ? DataObjectName(mValue.object) : "", kObjectNameChars);
        break;
    case kDataString:
        WriteText(bs, mValue.array->Text(), kTextChars);
        break;
    default:
        if (SymbolKind(mType)) {
            WriteText(bs, mValue.symbol, kNameChars);
        } else if (ArrayKind(mType)) {
            mValue.array->Save(bs);
        } else {
            bs << mValue.integer;
        }
        break;
    }
}

template <class In> void DataNode::LoadFrom(In &bs) {
    int kind = 0;
    bs >> kind;
    if (bs.Fail()) {
        // Past the end: the caller reports the short stream.
        *this = DataNode();
        return;
    }
    // The kind is the first 16 bits of the word in a little-endian file.
    DataType t = (DataType)(kind & 0xFFFF);
    switch (t) {
    case kDataFloat: {
        float f = 0;
        bs >> f;
        *this = DataNode(f);
        return;
    }
    case kDataVar:
        *this = DataNode(kDataVar, (intptr_t)DataVariable(DataInternedSymbol(ReadSymbol(bs, kNameChars))));
        return;
    case kDataFunc: {
        const char *name = ReadText(bs, kNameChars);
        DataFunc *func = DataFindFunc(name);
        // Both configurations: a function node must never hold nothing callable.
        if (!func) {
            DebugFail(MakeString("Couldn't bind %s", name));
            *this = DataNode();
            return;
        }
        *this = DataNode(func);
        return;
    }
    case kDataObject: {
        const char *name = ReadText(bs, kObjectNameChars);
        Orv::Object *obj = *name ? DataFindObject(name) : nullptr;
        if (!obj && *name) {
            ObjectDir *dir = DataCurrentDir();
            DebugNotify(MakeString("Couldn't find %s from %s", name, dir ? dir->Name() : ""));
        }
        *this = DataNode(obj);
        return;
    }
    case kDataString:
        *this = DataNode(ReadText(bs, kTextChars));
        return;
    default:
        break;
    }
    if (SymbolKind(t)) {
        *this = DataNode(t, (intptr_t)ReadSymbol(bs, kNameChars));
    } else if (ArrayKind(t)) {
        *this = LoadArrayNode(bs, t);
    } else if (t & kDataArray) {
        // Any other kind with the array bit would be taken for a pointer to an array.
        DebugFail(MakeString("Bad node kind %d in %s", (int)t, bs.Name()));
        *this = DataNode();
    } else {
        int raw = 0;
        bs >> raw;
        *this = DataNode(t, raw);
    }
}

void DataNode::Load(BinStream &bs) { LoadFrom(bs); }
template void DataNode::LoadFrom<BinStream>(BinStream &);
template void DataNode::LoadFrom<DtbMemReader>(DtbMemReader &);

DataDepthScope::DataDepthScope(int &depth, const char *verb, const DataArray *a) : mDepth(depth), mOk(false) {
    if (depth >= kDataMaxArrayDepth) {
        DebugFail(MakeString("Can't %s arrays nested more than %d deep (file %s, line %d)", verb,
                                 kDataMaxArrayDepth, a->File(), a->Line()));
        return;
    }
    mDepth++;
    mOk = true;
}

void DataArray::Save(BinStream &bs) const {
    // Deeper than any reader accepts, or an array that holds itself.
    static int sDepth = 0;
    DataDepthScope depth(sDepth, "save", this);
    if (!depth.Ok()) return;
    bs << (short)mSize << (short)mLine << (short)mNumSorted;
    for (int i = 0; i < mSize; i++) mNodes[i].Save(bs);
}

BinStream &operator<<(BinStream &bs, const DataArray *a) {
    if (a) {
        bs << (unsigned char)1;
        a->Save(bs);
    } else {
        bs << (unsigned char)0;
    }
    return bs;
}

template <class In> void DataReadArrayRecord(In &bs, DataArray *&a) {
    a = nullptr;
    unsigned char present = 0;
    bs >> present;
    if (!present) return;
    DataArray *loaded = new DataArray(0);
    struct Holder {
        DataArray *a;
        ~Holder() {
            if (a) a->Release();
        }
    } holder = {loaded};
    loaded->LoadFrom(bs);
    holder.a = nullptr;
    a = loaded;
}
template void DataReadArrayRecord<DtbMemReader>(DtbMemReader &, DataArray *&);

BinStream &operator>>(BinStream &bs, DataArray *&a) {
    DataReadArrayRecord(bs, a);
    return bs;
}
