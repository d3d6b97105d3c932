#pragma once
#include "utl/Symbol.h"
#include <cstddef>
#include <cstdint>

class DataArray;
class DataNode;
class String;
class TextStream;
class BinStream;
class Vector2;
class Vector3;
class Plane;
namespace Orv {
class Object;
class Color;
}

// The kind of a script value. Bit 0x10 marks kinds whose value is a reference-counted DataArray.
// A full int underneath: kinds read from files may hold any value.
enum DataType : int {
    kDataInt = 0,
    kDataFloat = 1,
    kDataVar = 2,
    kDataFunc = 3,
    kDataObject = 4,
    kDataSymbol = 5,
    kDataUnhandled = 6,
    kDataIfdef = 7,
    kDataElse = 8,
    kDataEndif = 9,
    kDataArray = 0x10,
    kDataCommand = 0x11,
    kDataString = 0x12,
    kDataProperty = 0x13,
    kDataDefine = 0x20,
    kDataInclude = 0x21,
    kDataMerge = 0x22,
    kDataIfndef = 0x23,
    kDataAutorun = 0x24,
};

typedef DataNode DataFunc(DataArray *);

// A typed script value: one pointer-sized word and a kind. Every constructor zeroes the whole
// word first, so comparing raw values compares the same bits the value was built from.
class DataNode {
public:
    constexpr DataNode() : mValue{0}, mType(kDataInt) {}
    DataNode(int i) : mType(kDataInt) { mValue.raw = Word32((uint32_t)i); }
    DataNode(float f) : mType(kDataFloat) { mValue.raw = Word32(__builtin_bit_cast(uint32_t, f)); }
    DataNode(Symbol s) : mType(kDataSymbol) { mValue.raw = 0; mValue.symbol = s.Str(); }
    DataNode(Orv::Object *o) : mType(kDataObject) { mValue.raw = 0; mValue.object = o; }
    DataNode(DataFunc *f) : mType(kDataFunc) { mValue.raw = 0; mValue.func = f; }
    DataNode(const char *str);
    DataNode(const String &str);
    // An array-kind node; adds a reference to the array.
    DataNode(DataArray *array, DataType type);
    // A node of a plain kind with a raw value (variables, directives, the unhandled kind).
    // An array kind given here takes a reference like the array constructor.
    DataNode(DataType type, intptr_t raw);
    // An array-kind node that takes over the caller's reference to array.
    static DataNode Adopt(DataArray *array, DataType type) {
        DataNode n;
        n.mType = type;
        n.mValue.array = array;
        return n;
    }
    DataNode(const DataNode &n);
    DataNode(DataNode &&n) noexcept;
    ~DataNode();
    DataNode &operator=(const DataNode &n);
    DataNode &operator=(DataNode &&n) noexcept;

    DataType Type() const { return mType; }
    intptr_t Value() const { return mValue.raw; }
    // Becomes integer i, as assigning DataNode(i) would, inline where a short path writes one.
    [[gnu::always_inline]] void SetInt(int i) {
        if (Counted()) ReleaseValue();
        mType = kDataInt;
        mValue.raw = Word32((uint32_t)i);
    }

    // What elem_var makes: a variable that is element `index` of the array, wherever the array
    // keeps its nodes. It holds the array and looks the element up on every use, so a resize
    // or a release never leaves it pointing at freed nodes.
    static DataNode ElemVar(DataArray *array, int index);
    bool IsElemVar() const { return mType == kDataVar && (mValue.raw & kElemVarTag); }

    // The current value: a command runs (its result lives in one shared node until the next
    // command evaluated anywhere), a variable gives its node, a property its value.
    const DataNode &Evaluate() const;

    int Int(const DataArray *a = nullptr) const;
    int LiteralInt(const DataArray *a = nullptr) const;
    float Float(const DataArray *a = nullptr) const;
    float LiteralFloat(const DataArray *a = nullptr) const;
    Symbol Sym(const DataArray *a = nullptr) const;
    Symbol ForceSym(const DataArray *a = nullptr) const;
    const char *Str(const DataArray *a = nullptr) const;
    const char *LiteralStr(const DataArray *a = nullptr) const;
    DataFunc *Func(const DataArray *a = nullptr) const;
    Orv::Object *GetObj(const DataArray *a = nullptr) const;
    DataArray *Array(const DataArray *a = nullptr) const;
    DataArray *Command(const DataArray *a = nullptr) const;
    DataNode *Var(const DataArray *a = nullptr) const;
    // The function of a function node, without the kind check; null for any other kind.
    DataFunc *FuncOrNull() const { return mType == kDataFunc ? mValue.func : nullptr; }

    bool CompatibleType(DataType t) const;
    bool operator==(const DataNode &n) const;
    bool operator!=(const DataNode &n) const { return !(*this == n); }
    void Print(TextStream &ts, bool quote, bool compact = false) const;

    void Save(BinStream &bs) const;
    void Load(BinStream &bs);
    // The same from any reader with BinStream's reading operations (a stream or memory).
    template <class In> void LoadFrom(In &in);

private:
    // The whole word for a 32-bit value, the other bits zero: one store, so a caller that reads
    // the word back (a returned node) never waits on two partial stores.
    static constexpr intptr_t Word32(uint32_t bits) {
        if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || sizeof(intptr_t) == 4) {
            return (intptr_t)(uintptr_t)bits;
        } else {
            return (intptr_t)((uintptr_t)bits << (8 * (sizeof(intptr_t) - 4)));
        }
    }
    // Variable nodes point at nodes, which are aligned: the low bit marks an element variable.
    static constexpr intptr_t kElemVarTag = 1;
    struct ElemVarRecord;

    bool HoldsArray() const { return (mType & kDataArray) && mValue.array; }
    // The node holds a reference: to its array, or to an element variable's record.
    // Integers, floats, objects and symbols fail the first test alone.
    bool Counted() const {
        if (!(mType & (kDataArray | kDataVar))) return false;
        return HoldsArray() || IsElemVar();
    }
    void AddValueRef() const;
    void ReleaseValue() const;
    ElemVarRecord *ElemRecord() const { return (ElemVarRecord *)(mValue.raw & ~kElemVarTag); }
    static void ElemAddRef(ElemVarRecord *r);
    static void ElemRelease(ElemVarRecord *r);
    DataNode *ElemNode() const;
    // Commands, element variables, properties and null variables.
    const DataNode &EvaluateSlow() const;
    [[gnu::cold, gnu::noinline]] void KindFail(const char *kind, const DataArray *a) const;

    union {
        intptr_t raw;
        int integer;
        float real;
        DataNode *var;
        DataFunc *func;
        Orv::Object *object;
        const char *symbol;
        DataArray *array;
    } mValue;
    DataType mType;
};

// A reference-counted array of script values that remembers where it was written.
class DataArray {
public:
    static constexpr int kMaxSize = 32767;
    static constexpr int kMaxLine = 32767;

    // size nodes of integer 0, one reference owned by the creator.
    DataArray(int size);
    // A text holder: no nodes, the node pointer holds a copy of the text.
    DataArray(const char *str);
    DataArray(const DataArray &) = delete;
    DataArray &operator=(const DataArray &) = delete;

    static void *operator new(size_t bytes);
    static void operator delete(void *mem);

    void AddRef() { mRefs++; }
    void Release() {
        if (--mRefs == 0) Destroy();
    }
    int RefCount() const { return mRefs; }

    int Size() const { return mSize; }
    // An index outside the array fails in every configuration.
    DataNode &Node(int i) {
        if ((unsigned)i >= (unsigned)mSize) return BadNode(i);
        return mNodes[i];
    }
    const DataNode &Node(int i) const {
        if ((unsigned)i >= (unsigned)mSize) return BadNode(i);
        return mNodes[i];
    }
    DataType Type(int i) const { return Node(i).Type(); }
    // False, after Node's failure, when i names no node (with `end`, nor the place after the last).
    bool NodeOk(int i, bool end = false) const;
    Symbol File() const { return mFile; }
    int Line() const { return mLine; }
    // Lines past kMaxLine are recorded as kMaxLine.
    void SetFileLine(Symbol file, int line) {
        mFile = file;
        mLine = line < 0 ? 0 : (line > kMaxLine ? kMaxLine : line);
    }
    int NumSorted() const { return mNumSorted; }
    // The text of a text holder (the value of a kDataString node).
    const char *Text() const { return (const char *)mNodes; }

    // Typed readers of node i, reporting this array's file and line.
    int Int(int i) const { return Node(i).Int(this); }
    float Float(int i) const { return Node(i).Float(this); }
    Symbol Sym(int i) const { return Node(i).Sym(this); }
    Symbol ForceSym(int i) const { return Node(i).ForceSym(this); }
    const char *Str(int i) const { return Node(i).Str(this); }
    DataArray *Array(int i) const { return Node(i).Array(this); }
    DataArray *Command(int i) const { return Node(i).Command(this); }
    Orv::Object *GetObj(int i) const { return Node(i).GetObj(this); }
    const DataNode &Evaluate(int i) const { return Node(i).Evaluate(); }

    void Resize(int n);
    void Insert(int i, const DataNode &node);
    void InsertNodes(int i, const DataArray *other);
    void Remove(int i);
    void Remove(const DataNode &node);

    DataArray *FindArray(int key, bool fail = true) const;
    DataArray *FindArray(Symbol key, bool fail = true) const;
    DataArray *FindArray(const char *key, bool fail = true) const { return FindArray(Symbol(key), fail); }
    DataArray *FindArray(Symbol key1, Symbol key2) const;
    DataArray *FindArray(Symbol key1, Symbol key2, Symbol key3) const;
    DataArray *FindArray(Symbol key1, const char *key2) const;

    bool FindData(Symbol key, const char *&out, bool fail = true) const;
    bool FindData(Symbol key, Symbol &out, bool fail = true) const;
    bool FindData(Symbol key, String &out, bool fail = true) const;
    bool FindData(Symbol key, int &out, bool fail = true) const;
    bool FindData(Symbol key, float &out, bool fail = true) const;
    bool FindData(Symbol key, bool &out, bool fail = true) const;
    bool FindData(Symbol key, Vector2 &out, bool fail = true) const;
    bool FindData(Symbol key, Vector3 &out, bool fail = true) const;
    bool FindData(Symbol key, Plane &out, bool fail = true) const;
    bool FindData(Symbol key, Orv::Color &out, bool fail = true) const;

    DataArray *Clone(bool deep) const;
    // Moves the array-kind nodes ahead and sorts them by their node 0 for binary search.
    void Sort();
    void Print(TextStream &ts, DataType type, bool compact) const;

    // Script execution.
    DataNode Execute();
    DataNode ExecuteScript(int firstCmd, Orv::Object *thisObj, const DataArray *args, int firstArg);
    DataNode RunCommands(int start);
    // Every head but a function node, and the failure of an empty command: the rest of Execute.
    [[gnu::noinline]] DataNode ExecuteHead();
    // Tried for a command that names nothing callable.
    static DataFunc *sDefaultHandler;

    void Save(BinStream &bs) const;
    void Load(BinStream &bs);
    template <class In> void LoadFrom(In &in);
    // The file symbol Load gives to every array it reads.
    static void SetFile(Symbol file);

    static void *NodesAlloc(int bytes);
    // bytes 0 with a block frees a text copy of its strlen + 1 bytes.
    static void NodesFree(int bytes, DataNode *nodes);

private:
    // An empty array, one reference owned by the creator, as the cached-script reader makes them.
    DataArray() : mNodes(nullptr), mSize(0), mRefs(1), mLine(0), mNumSorted(0) {}
    static DataArray *NewEmpty();
    // A text holder of a copy of text.
    static DataArray *NewText(const char *text);
    ~DataArray();
    void Destroy();
    DataNode ExecuteNamed(bool objectLooked);
    void SetNodes(DataNode *nodes, int size);
    bool SizeOk(int n) const;
    DataNode &BadNode(int i) const;
    DataArray *FindArrayRaw(intptr_t key) const;
    DataArray *ScanArray(intptr_t key) const;

    DataNode *mNodes;
    Symbol mFile;
    int mSize;
    // Not 16-bit: a count that wraps would free an array still in use.
    int mRefs;
    int mLine;
    int mNumSorted;
};

inline void DataNode::AddValueRef() const {
    if (HoldsArray()) {
        mValue.array->AddRef();
    } else if (IsElemVar()) {
        ElemAddRef(ElemRecord());
    }
}

inline void DataNode::ReleaseValue() const {
    if (HoldsArray()) {
        mValue.array->Release();
    } else if (IsElemVar()) {
        ElemRelease(ElemRecord());
    }
}

// Holds the result of the last command evaluated anywhere; never destroyed, so a value it
// holds at exit is not released after the allocators are gone.
union DataEvalHolder {
    DataNode mNode;
    constexpr DataEvalHolder() : mNode() {}
    ~DataEvalHolder() {}
};
extern DataEvalHolder gDataEval;

inline const DataNode &DataNode::Evaluate() const {
    if (mType == kDataVar) {
        if (mValue.var && !(mValue.raw & kElemVarTag)) return *mValue.var;
        return EvaluateSlow();
    }
    if (mType == kDataCommand) {
        gDataEval.mNode = mValue.array->Execute();
        return gDataEval.mNode;
    }
    if (mType == kDataProperty) return EvaluateSlow();
    return *this;
}

inline int DataNode::LiteralInt(const DataArray *a) const {
    if (mType != kDataInt) {
        KindFail("Int", a);
        return 0;
    }
    return mValue.integer;
}

inline int DataNode::Int(const DataArray *a) const { return Evaluate().LiteralInt(a); }

inline float DataNode::LiteralFloat(const DataArray *a) const {
    if (mType == kDataFloat) return mValue.real;
    if (mType == kDataInt) return (float)mValue.integer;
    KindFail("Float", a);
    return 0.0f;
}

inline float DataNode::Float(const DataArray *a) const { return Evaluate().LiteralFloat(a); }

inline DataFunc *DataNode::Func(const DataArray *a) const {
    if (mType != kDataFunc) {
        KindFail("Func", a);
        return nullptr;
    }
    return mValue.func;
}

inline DataArray *DataNode::Command(const DataArray *a) const {
    if (mType != kDataCommand) {
        KindFail("Command", a);
        return nullptr;
    }
    return mValue.array;
}

inline DataNode *DataNode::Var(const DataArray *a) const {
    if (mType != kDataVar) {
        KindFail("Var", a);
        return nullptr;
    }
    // Good until the array changes: callers write through it at once.
    if (IsElemVar()) return ElemNode();
    return mValue.var;
}

inline DataNode::DataNode(const DataNode &n) : mValue(n.mValue), mType(n.mType) {
    if (Counted()) AddValueRef();
}

inline DataNode::DataNode(DataNode &&n) noexcept : mValue(n.mValue), mType(n.mType) {
    n.mType = kDataInt;
    n.mValue.raw = 0;
}

inline DataNode::~DataNode() {
    if (Counted()) ReleaseValue();
}

inline DataNode &DataNode::operator=(const DataNode &n) {
    // Take the value first: releasing the old value may free the array that holds n.
    DataType type = n.mType;
    auto value = n.mValue;
    // Neither counted (both fail the first test of Counted): one test for the two.
    if (!((type | mType) & (kDataArray | kDataVar))) {
        mType = type;
        mValue = value;
        return *this;
    }
    if (n.Counted()) n.AddValueRef();
    if (Counted()) ReleaseValue();
    mType = type;
    mValue = value;
    return *this;
}

inline DataNode &DataNode::operator=(DataNode &&n) noexcept {
    // Safe on itself: the node is integer 0 when its old value is looked at.
    DataType type = n.mType;
    auto value = n.mValue;
    n.mType = kDataInt;
    n.mValue.raw = 0;
    if (Counted()) ReleaseValue();
    mType = type;
    mValue = value;
    return *this;
}

// The symbol of a text already in the string table (a symbol node's value): no hashing again.
inline Symbol DataInternedSymbol(const char *interned) {
    static_assert(sizeof(Symbol) == sizeof(const char *), "a symbol is one text pointer");
    Symbol s;
    __builtin_memcpy(static_cast<void *>(&s), &interned, sizeof interned);
    return s;
}

TextStream &operator<<(TextStream &ts, const DataArray *a);
// The node as text, unquoted.
TextStream &operator<<(TextStream &ts, const DataNode &n);

BinStream &operator<<(BinStream &bs, const DataArray *a);
BinStream &operator>>(BinStream &bs, DataArray *&a);

// Holds an array built in code, filled in order from the nodes given.
class DataArrayPtr {
public:
    // An empty array.
    DataArrayPtr();
    // Shares a (adds a reference; a may be null); the creator of a new array still releases its own.
    explicit DataArrayPtr(DataArray *a);
    DataArrayPtr(const DataNode &n1);
    DataArrayPtr(const DataNode &n1, const DataNode &n2);
    DataArrayPtr(const DataNode &n1, const DataNode &n2, const DataNode &n3);
    DataArrayPtr(const DataNode &n1, const DataNode &n2, const DataNode &n3, const DataNode &n4);
    DataArrayPtr(const DataNode &n1, const DataNode &n2, const DataNode &n3, const DataNode &n4,
                 const DataNode &n5);
    DataArrayPtr(const DataArrayPtr &p);
    DataArrayPtr &operator=(const DataArrayPtr &p);
    virtual ~DataArrayPtr();
    DataArray *operator->() const { return mData; }
    DataArray *Ptr() const { return mData; }
    DataNode &Node(int i) { return mData->Node(i); }

private:
    void Fill(int size, const DataNode *const *nodes);

    DataArray *mData;
};

extern DataArray *gEmptyArray;

// What script values need of the interpreter, the function table and the object model.
// Each lives with its own layer; until that layer exists obj/DataStubs.cpp answers.
const DataNode &DataEvalProperty(DataArray *prop);   // a property path of $this
Orv::Object *DataFindObject(const char *name);        // by name from the data directory
// The same for a symbol's interned text, remembered until an object is named, renamed or goes.
Orv::Object *DataFindObjectBySymbol(const char *interned);
const char *DataObjectName(Orv::Object *obj);         // "" for null
const char *DataVarName(const DataNode *var);         // null when not in the variable table
const char *DataFuncName(DataFunc *func);             // null when not registered
// Script function print_symbol_table: the symbol table's sizes; with an argument, its texts.
DataNode PrintSymbolTable(DataArray *args);
void DataAppendStackTrace(char *msg, int size);       // the script call stack
