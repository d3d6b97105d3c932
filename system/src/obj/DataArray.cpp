// Script arrays: storage, reference counting, editing, lookup, cloning, sorting and printing.
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/PoolAlloc.h"
#include "utl/Str.h"
#include "utl/TextStream.h"
#include <algorithm>
#include <cstring>
#include <new>

DataArray *gEmptyArray = nullptr;

namespace {

// Indentation of the long print form, shared by nested arrays.
int gIndent = 0;

DataNode *NewBlock(int size) {
    return (DataNode *)DataArray::NodesAlloc(size * (int)sizeof(DataNode));
}

}

void *DataArray::operator new(size_t bytes) {
    ORV_ASSERT(bytes == sizeof(DataArray));
    return MemOrPoolAllocInline((int)bytes, "DataArray");
}

void DataArray::operator delete(void *mem) {
    if (mem) MemOrPoolFreeInline(sizeof(DataArray), mem);
}

void *DataArray::NodesAlloc(int bytes) {
    if (bytes <= 0) return nullptr;
    return MemOrPoolAllocInline(bytes, "Nodes");
}

void DataArray::NodesFree(int bytes, DataNode *nodes) {
    if (!nodes) return;
    if (bytes == 0) bytes = (int)strlen((const char *)nodes) + 1;
    MemOrPoolFreeInline(bytes, nodes);
}

bool DataArray::SizeOk(int n) const {
    if (n >= 0 && n <= kMaxSize) return true;
    DebugFail(MakeString("Array can't hold %d nodes (file %s, line %d)", n, mFile, mLine));
    return false;
}

DataArray::DataArray(int size) : mNodes(nullptr), mSize(0), mRefs(1), mLine(0), mNumSorted(0) {
    if (!SizeOk(size)) return;
    mNodes = NewBlock(size);
    for (int i = 0; i < size; i++) new (&mNodes[i]) DataNode();
    mSize = size;
}

DataArray::DataArray(const char *str) : mNodes(nullptr), mSize(0), mRefs(1), mLine(0), mNumSorted(0) {
    if (!str) str = "";
    int bytes = (int)strlen(str) + 1;
    char *text = (char *)NodesAlloc(bytes);
    memcpy(text, str, bytes);
    mNodes = (DataNode *)text;
}

namespace {

const DataArray *HeldArray(const DataNode &n) {
    return (n.Type() & kDataArray) ? (const DataArray *)n.Value() : nullptr;
}

void PrefetchArray(const DataNode &n) {
    if (const DataArray *a = HeldArray(n)) __builtin_prefetch(a, 1);
}

// Its array must have arrived: the address of its nodes is read from it.
void PrefetchNodes(const DataNode &n) {
    if (const DataArray *a = HeldArray(n)) {
        // As a number: an empty array has no nodes, and a prefetch of any address is harmless.
        uintptr_t nodes = (uintptr_t)a->Text();
        __builtin_prefetch((const void *)nodes);
        __builtin_prefetch((const void *)(nodes + 64));
    }
}

}

DataArray::~DataArray() {
    if (mSize == 0) {
        // A text holder owns its text copy; an empty array has no block.
        NodesFree(0, mNodes);
        return;
    }
    DataNode *nodes = mNodes;
    int size = mSize;
    // Most arrays hold only numbers and names, which own nothing: one pass, with no branch a
    // node, finds that none needs its destructor run.
    int kinds = 0;
    for (int i = 0; i < size; i++) kinds |= nodes[i].Type();
    if (!(kinds & (kDataArray | kDataVar))) {
        NodesFree(size * (int)sizeof(DataNode), nodes);
        return;
    }
    // A tree being released lies scattered through the pools: each inner array is fetched a
    // few nodes ahead and its nodes a few after that, so that their misses overlap instead of
    // each release waiting on two of them in turn.
    const int kAhead = 4;
    for (int i = 0; i < size && i < 2 * kAhead; i++) PrefetchArray(nodes[i]);
    for (int i = 0; i < size; i++) {
        if (i + 2 * kAhead < size) PrefetchArray(nodes[i + 2 * kAhead]);
        if (i + kAhead < size) PrefetchNodes(nodes[i + kAhead]);
        nodes[i].~DataNode();
    }
    NodesFree(size * (int)sizeof(DataNode), nodes);
}

void DataArray::Destroy() { delete this; }

DataNode &DataArray::BadNode(int i) const {
    DebugFail(MakeString("Array doesn't have node %d (file %s, line %d)", i, mFile, mLine));
    // Only reached when the failure was turned into a notification: hand out a scratch node.
    static DataNode *sScratch = new DataNode;
    *sScratch = DataNode();
    return *sScratch;
}

bool DataArray::NodeOk(int i, bool end) const {
    if (i >= 0 && (i < mSize || (end && i == mSize))) return true;
    BadNode(i);
    return false;
}

void DataArray::SetNodes(DataNode *nodes, int size) {
    DataNode *old = mNodes;
    int oldSize = mSize;
    // Install first: releasing old nodes may run code that looks at this array.
    mNodes = nodes;
    mSize = size;
    for (int i = 0; i < oldSize; i++) old[i].~DataNode();
    NodesFree(oldSize * (int)sizeof(DataNode), old);
}

void DataArray::Resize(int n) {
    if (n == mSize) return;
    if (!SizeOk(n)) return;
    DataNode *nodes = NewBlock(n);
    int keep = std::min(n, mSize);
    for (int i = 0; i < keep; i++) new (&nodes[i]) DataNode(mNodes[i]);
    for (int i = keep; i < n; i++) new (&nodes[i]) DataNode();
    SetNodes(nodes, n);
    mNumSorted = 0;
}

void DataArray::Insert(int i, const DataNode &node) {
    if (i < 0 || i > mSize) {
        BadNode(i);
        return;
    }
    if (!SizeOk(mSize + 1)) return;
    // Read before the old block goes: the node may be one of this array's own.
    bool array = (node.Type() & kDataArray) != 0;
    DataNode *nodes = NewBlock(mSize + 1);
    for (int j = 0; j < i; j++) new (&nodes[j]) DataNode(mNodes[j]);
    new (&nodes[i]) DataNode(node);
    for (int j = i; j < mSize; j++) new (&nodes[j + 1]) DataNode(mNodes[j]);
    SetNodes(nodes, mSize + 1);
    // Inserting inside the sorted run would break the binary search, and an array added
    // after it would never be searched.
    if (i < mNumSorted || array) mNumSorted = 0;
}

void DataArray::InsertNodes(int i, const DataArray *other) {
    if (!other || other->mSize == 0) return;
    if (i < 0 || i > mSize) {
        BadNode(i);
        return;
    }
    int count = other->mSize;
    if (!SizeOk(mSize + count)) return;
    const DataNode *src = other->mNodes;
    DataNode *nodes = NewBlock(mSize + count);
    for (int j = 0; j < i; j++) new (&nodes[j]) DataNode(mNodes[j]);
    for (int j = 0; j < count; j++) new (&nodes[i + j]) DataNode(src[j]);
    for (int j = i; j < mSize; j++) new (&nodes[j + count]) DataNode(mNodes[j]);
    bool arrays = false;
    for (int j = 0; j < count; j++) arrays = arrays || (nodes[i + j].Type() & kDataArray);
    SetNodes(nodes, mSize + count);
    if (i < mNumSorted || arrays) mNumSorted = 0;
}

void DataArray::Remove(int i) {
    if ((unsigned)i >= (unsigned)mSize) {
        ORV_ASSERT_MSG(false, "index < mSize");
        BadNode(i);
        return;
    }
    int size = mSize - 1;
    DataNode *nodes = NewBlock(size);
    for (int j = 0; j < i; j++) new (&nodes[j]) DataNode(mNodes[j]);
    for (int j = i; j < size; j++) new (&nodes[j]) DataNode(mNodes[j + 1]);
    SetNodes(nodes, size);
    if (i < mNumSorted) mNumSorted = 0;
}

void DataArray::Remove(const DataNode &node) {
    intptr_t value = node.Value();
    for (int i = mSize - 1; i >= 0; i--) {
        if (mNodes[i].Value() == value) {
            Remove(i);
            return;
        }
    }
}

namespace {

// The key of an array-kind node: the raw value of its array's node 0.
bool KeyOf(const DataNode &n, intptr_t &key) {
    if (!(n.Type() & kDataArray) || n.Type() == kDataString) return false;
    const DataArray *a = (const DataArray *)n.Value();
    if (!a || a->Size() == 0) return false;
    key = a->Node(0).Value();
    return true;
}

}

DataArray *DataArray::ScanArray(intptr_t key) const {
    for (int i = 0; i < mSize; i++) {
        const DataNode &n = mNodes[i];
        if (n.Type() != kDataArray) continue;
        DataArray *a = (DataArray *)n.Value();
        if (a && a->mSize > 0 && a->mNodes[0].Value() == key) return a;
    }
    return nullptr;
}

DataArray *DataArray::FindArrayRaw(intptr_t key) const {
    int sorted = std::min(mNumSorted, mSize);
    if (sorted == 0) return ScanArray(key);
    int low = 0, high = sorted - 1;
    intptr_t lowKey, highKey;
    // A sorted run edited through Node() no longer holds keys everywhere: scan instead.
    if (!KeyOf(mNodes[low], lowKey) || !KeyOf(mNodes[high], highKey)) return ScanArray(key);
    while (high - low >= 2) {
        int mid = (low + high) / 2;
        intptr_t midKey;
        if (!KeyOf(mNodes[mid], midKey)) return ScanArray(key);
        if (key >= midKey) {
            low = mid;
            lowKey = midKey;
        } else {
            high = mid;
            highKey = midKey;
        }
    }
    if (lowKey == key) return (DataArray *)mNodes[low].Value();
    if (highKey == key) return (DataArray *)mNodes[high].Value();
    return nullptr;
}

DataArray *DataArray::FindArray(int key, bool fail) const {
    DataArray *a = FindArrayRaw(DataNode(key).Value());
    if (!a && fail) {
        DebugFail(MakeString("Couldn't find %d in array (file %s, line %d)", key, mFile, mLine));
    }
    return a;
}

DataArray *DataArray::FindArray(Symbol key, bool fail) const {
    DataArray *a = FindArrayRaw(DataNode(key).Value());
    if (!a && fail) {
        DebugFail(MakeString("Couldn't find '%s' in array (file %s, line %d)", key, mFile, mLine));
    }
    return a;
}

DataArray *DataArray::FindArray(Symbol key1, Symbol key2) const {
    DataArray *a = FindArray(key1, true);
    return a ? a->FindArray(key2, true) : nullptr;
}

DataArray *DataArray::FindArray(Symbol key1, Symbol key2, Symbol key3) const {
    DataArray *a = FindArray(key1, key2);
    return a ? a->FindArray(key3, true) : nullptr;
}

DataArray *DataArray::FindArray(Symbol key1, const char *key2) const {
    return FindArray(key1, Symbol(key2));
}

bool DataArray::FindData(Symbol key, const char *&out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    out = a->Str(1);
    return true;
}

bool DataArray::FindData(Symbol key, Symbol &out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    out = a->Sym(1);
    return true;
}

bool DataArray::FindData(Symbol key, String &out, bool fail) const {
    const char *str;
    if (!FindData(key, str, fail)) return false;
    out = str;
    return true;
}

bool DataArray::FindData(Symbol key, int &out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    out = a->Int(1);
    return true;
}

bool DataArray::FindData(Symbol key, float &out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    out = a->Float(1);
    return true;
}

bool DataArray::FindData(Symbol key, bool &out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    out = a->Int(1) > 0;
    return true;
}

DataArray *DataArray::Clone(bool deep) const {
    if (mSize == 0 && mNodes) return new DataArray(Text());
    DataArray *clone = new DataArray(mSize);
    for (int i = 0; i < mSize; i++) {
        const DataNode &n = mNodes[i];
        if (deep && n.Type() == kDataArray && n.Value()) {
            DataArray *inner = ((const DataArray *)n.Value())->Clone(true);
            clone->mNodes[i] = DataNode(inner, kDataArray);
            inner->Release();
        } else {
            clone->mNodes[i] = n;
        }
    }
    return clone;
}

void DataArray::Sort() {
    // Check every key before moving anything, so a refused sort leaves the array as it was.
    for (int i = 0; i < mSize; i++) {
        intptr_t key;
        if ((mNodes[i].Type() & kDataArray) && !KeyOf(mNodes[i], key)) {
            DebugFail(MakeString("Can't sort node %d: not an array with a key (file %s, line %d)", i,
                                     mFile, mLine));
            return;
        }
    }
    DataNode *end = std::stable_partition(
        mNodes, mNodes + mSize, [](const DataNode &n) { return (n.Type() & kDataArray) != 0; });
    std::sort(mNodes, end, [](const DataNode &a, const DataNode &b) {
        intptr_t ka = 0, kb = 0;
        KeyOf(a, ka);
        KeyOf(b, kb);
        return ka < kb;
    });
    mNumSorted = (int)(end - mNodes);
}

namespace {

struct IndentScope {
    IndentScope() { gIndent += 3; }
    ~IndentScope() { gIndent -= 3; }
};

}

void DataArray::Print(TextStream &ts, DataType type, bool compact) const {
    ORV_ASSERT(type & kDataArray);
    // An array that holds itself would print for ever.
    static int sDepth = 0;
    DataDepthScope depth(sDepth, "print", this);
    if (!depth.Ok()) return;
    const char *open = "(";
    const char *close = ")";
    if (type == kDataCommand) {
        open = "{";
        close = "}";
    } else if (type == kDataProperty) {
        open = "[";
        close = "]";
    }
    bool nested = false;
    if (!compact) {
        for (int i = 0; i < mSize && !nested; i++) nested = (mNodes[i].Type() & kDataArray) != 0;
    }
    if (nested) {
        ts << open << "\n";
        {
            IndentScope scope;
            for (int i = 0; i < mSize; i++) {
                ts.Space(gIndent);
                mNodes[i].Print(ts, true, false);
                ts << "\n";
            }
        }
        ts.Space(gIndent);
        ts << close << "\n";
    } else {
        ts << open << " ";
        for (int i = 0; i < mSize; i++) {
            mNodes[i].Print(ts, true, false);
            ts << " ";
        }
        ts << close;
    }
}

TextStream &operator<<(TextStream &ts, const DataArray *a) {
    if (!a) {
        ts << "<null>";
    } else {
        a->Print(ts, kDataArray, false);
    }
    return ts;
}
