// Script values: construction, evaluation, typed reading, comparison and printing.
#include "obj/Data.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/Str.h"
#include "utl/TextStream.h"
#include <cstring>

// Null text becomes an empty string. There is no AddRef, unlike in the constructor from an
// existing array: the node takes over the reference the new array starts with.
DataNode::DataNode(const char *str) : mType(kDataString) {
    mValue.raw = 0;
    mValue.array = new DataArray(str ? str : "");
}

DataNode::DataNode(const String &str) : mType(kDataString) {
    mValue.raw = 0;
    mValue.array = new DataArray(str.c_str());
}

// Shares the caller's array by adding a reference, so the caller still has to release its own.
DataNode::DataNode(DataArray *array, DataType type) : mType(type) {
    ORV_ASSERT(array);
    ORV_ASSERT(type & kDataArray);
    mValue.raw = 0;
    mValue.array = array;
    if (HoldsArray()) array->AddRef();
}

// For a float, raw carries the bit pattern and not the number: 1.0 is passed as 0x3f800000. For
// kinds that hold an array, raw is the array's address and gains a reference here.
DataNode::DataNode(DataType type, intptr_t raw) : mType(type) {
    // Cleared first because equality compares the whole word; stale upper bits would make two
    // equal ints differ.
    mValue.raw = 0;
    if (type == kDataInt || type == kDataFloat) {
        // Four-byte kinds keep only their own bits, as their typed constructors do.
        mValue.integer = (int)raw;
    } else {
        mValue.raw = raw;
        if (HoldsArray()) mValue.array->AddRef();
    }
}

// Shared by the nodes that name the same element variable, with mRefs counting them. It keeps an
// index and not an element pointer, so it still finds the element after the array's storage moves.
struct DataNode::ElemVarRecord {
    int mRefs;
    DataArray *mArray;
    int mIndex;
};

DataNode DataNode::ElemVar(DataArray *array, int index) {
    ElemVarRecord *r = (ElemVarRecord *)MemOrPoolAlloc(sizeof(ElemVarRecord), "ElemVar");
    // Starts at 0 because the ElemAddRef below counts n, the first node to hold the record.
    r->mRefs = 0;
    r->mArray = array;
    r->mIndex = index;
    // The record owns this reference, which keeps the array alive until ElemRelease drops the last
    // node.
    array->AddRef();
    DataNode n;
    n.mType = kDataVar;
    // The tag shares the word with the record's address and marks this node off from a plain
    // variable, whose word is a bare DataNode pointer.
    n.mValue.raw = (intptr_t)r | kElemVarTag;
    ElemAddRef(r);
    return n;
}

void DataNode::ElemAddRef(ElemVarRecord *r) { r->mRefs++; }

void DataNode::ElemRelease(ElemVarRecord *r) {
    if (--r->mRefs > 0) return;
    // The array goes first, since its pointer is read out of the record that is freed next.
    r->mArray->Release();
    MemOrPoolFree(sizeof(ElemVarRecord), r);
}

// The element an element variable is now; null, after the array's failure, when the array no
// longer has it.
DataNode *DataNode::ElemNode() const {
    ElemVarRecord *r = ElemRecord();
    if (!r->mArray->NodeOk(r->mIndex)) return nullptr;
    return &r->mArray->Node(r->mIndex);
}

// Constant-initialised: no guard on the path of every command.
DataEvalHolder gDataEval;

// Returns a reference, not a copy. A command's result sits in the shared gDataEval and lasts until
// the next command finishes, so a caller that evaluates more must copy it first.
const DataNode &DataNode::EvaluateSlow() const {
    switch (mType) {
    case kDataCommand:
        gDataEval.mNode = mValue.array->Execute();
        return gDataEval.mNode;
    case kDataVar:
        if (IsElemVar()) {
            // Stands in for an element that no longer exists, so the caller still gets a readable
            // node. It is allocated once and not destroyed, which keeps the reference good even
            // during shutdown.
            static DataNode *sGone = new DataNode;
            DataNode *e = ElemNode();
            return e ? *e : *sGone;
        }
        ORV_ASSERT(mValue.var);
        return mValue.var ? *mValue.var : *this;
    case kDataProperty:
        return DataEvalProperty(mValue.array);
    default:
        return *this;
    }
}

void DataNode::KindFail(const char *kind, const DataArray *a) const {
    String text;
    // Printed with quotes, so the message tells the string "5" from the number 5.
    Print(text, true);
    if (a) {
        DebugFail(MakeString("Data %s is not %s (file %s, line %d)", text.c_str(), kind, a->File(),
                                 a->Line()));
    } else {
        DebugFail(MakeString("Data %s is not %s", text.c_str(), kind));
    }
}

// Accepts a symbol and nothing else; a string fails here, while ForceSym turns its text into a
// symbol.
Symbol DataNode::Sym(const DataArray *a) const {
    const DataNode &n = Evaluate();
    if (n.mType != kDataSymbol) {
        n.KindFail("Symbol", a);
        return Symbol();
    }
    return DataInternedSymbol(n.mValue.symbol);
}

Symbol DataNode::ForceSym(const DataArray *a) const {
    const DataNode &n = Evaluate();
    if (n.mType == kDataSymbol) return DataInternedSymbol(n.mValue.symbol);
    if (n.mType == kDataString) return Symbol(n.mValue.array->Text());
    n.KindFail("String", a);
    return Symbol();
}

// Evaluates first, where LiteralStr reads the node as it stands. The pointer is borrowed from the
// value: text from a command's result must be copied before another command runs.
const char *DataNode::Str(const DataArray *a) const { return Evaluate().LiteralStr(a); }

const char *DataNode::LiteralStr(const DataArray *a) const {
    if (mType == kDataSymbol) return mValue.symbol;
    if (mType == kDataString) return mValue.array->Text();
    KindFail("String", a);
    return "";
}

// An object is returned directly, and text is looked up as a name. An empty name gives null
// without a failure, which also means a value of the wrong kind is reported once, by LiteralStr,
// and not again as a missing object.
Orv::Object *DataNode::GetObj(const DataArray *a) const {
    const DataNode &n = Evaluate();
    if (n.mType == kDataObject) return n.mValue.object;
    const char *name = n.LiteralStr(a);
    if (!*name) return nullptr;
    Orv::Object *obj = DataFindObject(name);
    if (!obj) DebugFail(MakeString("Could not find %s", name));
    return obj;
}

// The array is returned without a new reference; a caller that runs script while using it has to
// hold it, as DataForEach does.
DataArray *DataNode::Array(const DataArray *a) const {
    const DataNode &n = Evaluate();
    if (n.mType != kDataArray) {
        n.KindFail("Array", a);
        return nullptr;
    }
    return n.mValue.array;
}

// The relation runs one way: an int will do for a float, but a float won't do for an int. Symbols
// and strings pass for objects because GetObj finds objects by name.
bool DataNode::CompatibleType(DataType t) const {
    if (mType == t) return true;
    switch (mType) {
    case kDataInt:
        return t == kDataFloat;
    case kDataSymbol:
        return t == kDataString || t == kDataObject;
    case kDataString:
        return t == kDataObject;
    default:
        return false;
    }
}

bool DataNode::operator==(const DataNode &n) const {
    if (mType == n.mType) {
        // Each string node built from text has its own array, so the text is compared and not the
        // pointer.
        if (mType == kDataString) return strcmp(mValue.array->Text(), n.mValue.array->Text()) == 0;
        // Arrays match by identity: two separate arrays with equal contents are not equal.
        return mValue.raw == n.mValue.raw;
    }
    // Differing kinds are tried in order: an object by its name against text, then a string
    // against text, then numbers as floats. Pairs left over, such as a symbol and an int, are
    // unequal without a failure.
    if (mType == kDataObject) return strcmp(DataObjectName(mValue.object), n.LiteralStr()) == 0;
    if (n.mType == kDataObject) return strcmp(LiteralStr(), DataObjectName(n.mValue.object)) == 0;
    if (mType == kDataString || n.mType == kDataString) return strcmp(LiteralStr(), n.LiteralStr()) == 0;
    if (mType == kDataFloat || n.mType == kDataFloat) return LiteralFloat() == n.LiteralFloat();
    return false;
}

namespace {

void PrintQuotedText(TextStream &ts, const char *text) {
    ts << '"';
    // Write the runs between quotes as they are; each quote goes out as \q.
    char run[256];
    int len = 0;
    for (const char *p = text; *p; p++) {
        // One slot is kept for the terminator, so 300 characters without a quote go out as 255 and
        // then 45.
        if (*p == '"' || len == (int)sizeof(run) - 1) {
            run[len] = 0;
            ts << run;
            len = 0;
        }
        if (*p == '"') {
            ts << "\\q";
        } else {
            run[len++] = *p;
        }
    }
    // Writes what is left since the last flush, which may be nothing, as when the text ends in a
    // quote.
    run[len] = 0;
    ts << run << '"';
}

void PrintDirective(TextStream &ts, const char *word, const char *name) {
    ts << "\n#" << word << " " << name << "\n";
}

}

// quote affects symbols and strings held directly by this node; it is not handed on to an array's
// Print, which gets the node's type and compact instead.
void DataNode::Print(TextStream &ts, bool quote, bool compact) const {
    switch (mType) {
    case kDataInt:
        ts << mValue.integer;
        break;
    case kDataFloat:
        ts << mValue.real;
        break;
    case kDataVar: {
        const char *name = DataVarName(mValue.var);
        ts << "$" << (name ? name : "<null>");
        break;
    }
    case kDataFunc: {
        const char *name = DataFuncName(mValue.func);
        ts << (name ? name : "<null>");
        break;
    }
    case kDataObject:
        ts << (mValue.object ? DataObjectName(mValue.object) : "<null>");
        break;
    case kDataSymbol:
        if (quote) {
            ts << "'" << mValue.symbol << "'";
        } else {
            ts << mValue.symbol;
        }
        break;
    case kDataUnhandled:
        ts << "invalid";
        break;
    case kDataIfdef:
        PrintDirective(ts, "ifdef", mValue.symbol);
        break;
    case kDataIfndef:
        PrintDirective(ts, "ifndef", mValue.symbol);
        break;
    case kDataDefine:
        PrintDirective(ts, "define", mValue.symbol);
        break;
    case kDataInclude:
        PrintDirective(ts, "include", mValue.symbol);
        break;
    case kDataMerge:
        PrintDirective(ts, "merge", mValue.symbol);
        break;
    case kDataElse:
        ts << "\n#else\n";
        break;
    case kDataEndif:
        ts << "\n#endif\n";
        break;
    case kDataAutorun:
        ts << "\n#autorun\n";
        break;
    case kDataArray:
    case kDataCommand:
    case kDataProperty:
        // The type is passed along because the three kinds share one array representation, and the
        // array alone can't tell which it is printed as.
        if (mValue.array) {
            mValue.array->Print(ts, mType, compact);
        } else {
            ts << "<null>";
        }
        break;
    case kDataString:
        if (!mValue.array) {
            ts << "<null>";
        } else if (quote) {
            PrintQuotedText(ts, mValue.array->Text());
        } else {
            ts << mValue.array->Text();
        }
        break;
    default:
        break;
    }
}

TextStream &operator<<(TextStream &ts, const DataNode &n) {
    n.Print(ts, false);
    return ts;
}
