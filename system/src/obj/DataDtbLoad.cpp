// Loading the cached script form: array records, with the directives that the cache keeps as
// marker nodes carried out as the records are read.
#include "obj/Data.h"
#include "obj/DataDtb.h"
#include "obj/DataDtbReader.h"
#include "obj/DataFile.h"
#include "obj/DataFilePath.h"
#include "obj/DataUtl.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/BinStream.h"
#include "utl/BufStream.h"
#include "utl/MakeString.h"
#include "utl/PoolAlloc.h"
#include "utl/Str.h"
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// Turns a cached script stream into a tree of DataArrays. ReadCacheStream sets up the file name
// and conditional state, then reads through a DtbMemReader for a suitable memory stream or through
// the stream's own decryption otherwise. Both ways reach DataArray::LoadFrom, which calls itself
// for nested arrays and carries out macros, conditionals, includes and merges as their records
// arrive. The current file, the open conditionals and the nesting depth are globals shared by
// nested reads, so ReadCacheStream puts the file and conditional state back when it ends.
Symbol gLoadFile;

// The loader's own conditional sections, apart from the text parser's, with a count of those
// whose nodes are dropped, so that whether a node is kept is one test.
class Conditionals {
public:
    bool InForce() const { return mOff == 0; }
    int Size() const { return (int)mOn.size(); }
    void Push(bool on) {
        mOn.push_back(on);
        // Counts sections that are off, not just the innermost: Push(false) then Push(true) leaves
        // mOff at 1, so an #ifdef that holds inside a dropped section still keeps nothing.
        mOff += !on;
    }
    void Flip() {
        // Must look at the old state before it is toggled. The list must not be empty here or in
        // Pop; LoadFrom checks the size before calling either.
        mOff += mOn.back() ? 1 : -1;
        mOn.back() = !mOn.back();
    }
    void Pop() {
        mOff -= !mOn.back();
        mOn.pop_back();
    }
    const std::vector<bool> &Sections() const { return mOn; }
    void Restore(const std::vector<bool> &on) {
        mOn = on;
        mOff = 0;
        for (bool b : mOn) mOff += !b;
    }

private:
    std::vector<bool> mOn;
    int mOff = 0;
};
Conditionals gLoadConditional;
// The depth of gLoadConditional when the cached file being read started.
int gLoadConditionalBase = 0;
int gLoadDepth = 0;
// A name read for a symbol node; off the stack, as each is interned before the next is read.
char gName[kDtbNameChars + 1];

// Counts by scope, so the early returns of LoadFrom and an exception both leave the depth
// balanced.
class LoadDepth {
public:
    LoadDepth() { gLoadDepth++; }
    ~LoadDepth() { gLoadDepth--; }
};

bool LoadInForce() { return gLoadConditional.InForce(); }

bool ConditionalKind(DataType t) {
    return t == kDataIfdef || t == kDataIfndef || t == kDataElse || t == kDataEndif;
}

// Symbol-kind nodes of a record hold interned texts already.
Symbol NodeSymbol(const DataNode &n) { return DataInternedSymbol((const char *)n.Value()); }

String Quoted(const DataNode &n) {
    String s;
    n.Print(s, true);
    return s;
}

// Takes over a reference the caller already has, without adding one, and drops it at the end of
// the scope.
class Holder {
public:
    explicit Holder(DataArray *a) : mArray(a) {}
    ~Holder() {
        if (mArray) mArray->Release();
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

private:
    DataArray *mArray;
};

// The first sorted nodes must each be an array with at least one node. Strings are ruled out by
// name because their nodes also hold a DataArray, but one of text.
bool SortedNodesOk(const DataArray *a, int sorted) {
    if (sorted < 0 || sorted > a->Size()) return false;
    for (int i = 0; i < sorted; i++) {
        const DataNode &n = a->Node(i);
        if (!(n.Type() & kDataArray) || n.Type() == kDataString) return false;
        if (((DataArray *)n.Value())->Size() < 1) return false;
    }
    return true;
}

// The stream's name without its first "gen" folder: config/gen/x.dtb stands for config/x.dtb.
String SourceName(const char *name) {
    String s = name;
    for (unsigned int i = 0; i + 3 < s.length(); i++) {
        // Only a folder's whole name counts: in oxygen/x.dtb the "gen" at index 3 follows a y, so
        // it stays.
        bool start = i == 0 || s[i - 1] == '/' || s[i - 1] == '\\';
        if (start && strncmp(s.c_str() + i, "gen", 3) == 0 && (s[i + 3] == '/' || s[i + 3] == '\\')) {
            s.erase(i, 4);
            break;
        }
    }
    return s;
}

}

void DataArray::SetFile(Symbol file) { gLoadFile = file; }

// The block operator new would give, taken inline.
DataArray *DataArray::NewEmpty() { return ::new (MemOrPoolAllocInline(sizeof(DataArray), "DataArray")) DataArray(); }

DataArray *DataArray::NewText(const char *text) {
    return ::new (MemOrPoolAllocInline(sizeof(DataArray), "DataArray")) DataArray(text);
}

template <class In> void DataArray::LoadFrom(In &bs) {
    LoadDepth depth;
    if (gLoadDepth > kDataMaxArrayDepth) {
        DebugFail(MakeString("DataReadFile: arrays nested more than %d deep (file %s)",
                                 kDataMaxArrayDepth, gLoadFile));
        return;
    }
    short size = 0, line = 0, sorted = 0;
    bool header = false;
    if constexpr (std::is_same_v<In, DtbMemReader>) {
        // A bad size is read alone, as the stream reads it.
        if (const unsigned char *at = bs.PeekWhole(3 * (int)sizeof(short))) {
            memcpy(&size, at, sizeof(short));
            memcpy(&line, at + sizeof(short), sizeof(short));
            memcpy(&sorted, at + 2 * sizeof(short), sizeof(short));
            header = true;
            // A negative size takes 2 bytes and a good header all 6, so the position matches that
            // of the one-by-one read. With fewer than 6 bytes left, header stays false and the
            // values are read singly below.
            bs.Advance(size < 0 ? (int)sizeof(short) : 3 * (int)sizeof(short));
        }
    }
    if (!header) bs >> size;
    if (bs.Fail() || size < 0) {
        DebugFail(MakeString("DataReadFile: bad array record in %s", bs.Name()));
        return;
    }
    // From here n is the size the array is heading for and i the next slot to fill; directives
    // change n as they are met. Four saved nodes a, #define X, its body and b give n = 4, then 2
    // after the define, and b lands in slot 1.
    int n = size;
    // No text and no nodes: every node from the one being read on is a default node.
    bool fresh = mSize == 0 && !mNodes;
    if (fresh && n > 0 && n <= kMaxSize) {
        // Its block at the saved size, no old one to free.
        mNodes = (DataNode *)MemOrPoolAllocInline(n * (int)sizeof(DataNode), "Nodes");
        for (int k = 0; k < n; k++) new (&mNodes[k]) DataNode();
        mSize = n;
        mNumSorted = 0;
    } else {
        Resize(n);
    }
    if (!header) bs >> line >> sorted;
    SetFileLine(gLoadFile, line);
    int i = 0;
    while (i < n) {
        DataNode node;
        bool read = false;
        if constexpr (std::is_same_v<In, DtbMemReader>) {
            // The common records, while nodes are kept, read straight from the window and
            // written over the default nodes in their place: numbers, names and arrays, until
            // a record that needs more (a macro's name, a directive, a failed or dropped array,
            // a record past the window).
            if (fresh && LoadInForce()) {
                // Fetched anew on each pass of the outer loop, because splicing a macro or an
                // included file there resizes the array and may move its nodes.
                DataNode *nodes = mNodes;
                int kind, word;
                bool more = true;
                while (more && i < n && bs.Peek(kind, word)) {
                    DataType t = (DataType)(kind & 0xFFFF);
                    switch (t) {
                    case kDataInt:
                        bs.Advance(2 * (int)sizeof(int));
                        new (&nodes[i++]) DataNode(word);
                        break;
                    case kDataFloat:
                        bs.Advance(2 * (int)sizeof(int));
                        new (&nodes[i++]) DataNode(__builtin_bit_cast(float, word));
                        break;
                    case kDataSymbol: {
                        // Null means that the record is not whole in the window or its length is
                        // out of range. Nothing was taken, so the general read below starts again
                        // at the kind word.
                        const char *sym = bs.TakeSymbolRecord(word, gName, kDtbNameChars + 1);
                        if (!sym) {
                            more = false;
                            break;
                        }
                        Symbol s = DataInternedSymbol(sym);
                        if (DataGetMacro(s)) {
                            // The record is already taken, so the node is handed on with read set,
                            // and the switch below splices the macro in.
                            node = DataNode(s);
                            read = true;
                            more = false;
                            break;
                        }
                        new (&nodes[i++]) DataNode(s);
                        break;
                    }
                    case kDataVar: {
                        const char *sym = bs.TakeSymbolRecord(word, gDtbText, kDtbNameChars + 1);
                        if (!sym) {
                            more = false;
                            break;
                        }
                        new (&nodes[i++]) DataNode(kDataVar, (intptr_t)DataVariable(DataInternedSymbol(sym)));
                        break;
                    }
                    case kDataString: {
                        const char *text = bs.TakeTextRecord(word, kDtbTextChars + 1);
                        if (!text) {
                            more = false;
                            break;
                        }
                        // The text in the window has no terminator, as the next record follows it
                        // directly. TakeTextRecord has limited word to kDtbTextChars, which leaves
                        // room for the zero.
                        memcpy(gDtbText, text, word);
                        gDtbText[word] = 0;
                        new (&nodes[i++]) DataNode(DataNode::Adopt(NewText(gDtbText), kDataString));
                        break;
                    }
                    case kDataArray:
                    case kDataCommand:
                    case kDataProperty: {
                        // Takes the kind word only: the second word Peek saw is already the nested
                        // record's size and line.
                        bs.Advance((int)sizeof(int));
                        DataArray *a = NewEmpty();
                        // The node is in its slot before its array is filled, so the half-read
                        // array has an owner if the load throws.
                        new (&nodes[i]) DataNode(DataNode::Adopt(a, t));
                        a->LoadFrom(bs);
                        // A conditional inside the nested array may have switched nodes off by its
                        // end. The node is then moved out without advancing i, and the checks
                        // below drop it or report the failure.
                        if (bs.Fail() || !LoadInForce()) {
                            node = static_cast<DataNode &&>(nodes[i]);
                            read = true;
                            more = false;
                            break;
                        }
                        i++;
                        break;
                    }
                    default:
                        more = false;
                        break;
                    }
                }
                // When the last slot was filled above, another read would take a record that
                // belongs to the enclosing array.
                if (!read && i >= n) break;
            }
        }
        if (!read) node.LoadFrom(bs);
        if (bs.Fail()) {
            DebugFail(MakeString("DataReadFile: %s ends inside an array (file %s, line %d)", bs.Name(),
                                     mFile, mLine));
            // Keeps the nodes read so far and cuts off the unfilled slots.
            Resize(i);
            return;
        }
        DataType t = node.Type();
        // Dropped records are still read in full, to move past them, and each lowers n.
        // Conditional directives pass even here, so that nested ones pair up. With X undefined,
        // #ifdef X, a, #else, b, #endif takes n from 5 down to 1, and only b is stored.
        if (!ConditionalKind(t) && !LoadInForce()) {
            n--;
            continue;
        }
        switch (t) {
        case kDataSymbol:
            if (DataArray *macro = DataGetMacro(NodeSymbol(node))) {
                int m = macro->Size();
                // The macro's m nodes replace one: with n = 5 and m = 3, n becomes 7, and an empty
                // macro just removes the name. Moving i past the copies means they are not
                // expanded again.
                n += m - 1;
                Resize(n);
                for (int j = 0; j < m; j++) Node(i + j) = macro->Node(j);
                i += m;
                continue;
            }
            break;
        case kDataDefine: {
            DataNode body;
            body.LoadFrom(bs);
            // The name and the body were two saved nodes, and neither stays in the array, whether
            // or not the body is accepted.
            n -= 2;
            if (body.Type() != kDataArray) {
                DebugFail(MakeString("Data %s is not Array (file %s, line %d)", Quoted(body).c_str(),
                                         mFile, mLine));
                continue;
            }
            DataSetMacro(NodeSymbol(node), (DataArray *)body.Value());
            continue;
        }
        case kDataAutorun: {
            // The command runs at once, in the middle of the load, so macros defined by earlier
            // records are already set. It leaves no node behind.
            DataNode cmd;
            cmd.LoadFrom(bs);
            n -= 2;
            if (cmd.Type() != kDataCommand) {
                DebugFail(MakeString("Data %s is not Command (file %s, line %d)", Quoted(cmd).c_str(),
                                         mFile, mLine));
                continue;
            }
            ((DataArray *)cmd.Value())->Execute();
            continue;
        }
        case kDataIfdef:
        case kDataIfndef: {
            bool defined = DataGetMacro(NodeSymbol(node)) != nullptr;
            // Pushed even inside a dropped section, so that the matching #endif has a section to
            // pop.
            gLoadConditional.Push(t == kDataIfdef ? defined : !defined);
            n--;
            continue;
        }
        case kDataElse:
        case kDataEndif:
            n--;
            // A file may only close what it opened itself.
            if (gLoadConditional.Size() <= gLoadConditionalBase) {
                DebugFail(MakeString(t == kDataElse
                                             ? "DataReadFile: #else not in conditional (file %s, line %d)"
                                             : "DataReadFile: #endif not in conditional (file %s, line %d)",
                                         mFile, mLine));
            } else if (t == kDataElse) {
                gLoadConditional.Flip();
            } else {
                gLoadConditional.Pop();
            }
            continue;
        case kDataInclude:
        case kDataMerge: {
            n--;
            String path;
            const char *name = (const char *)node.Value();
            // The name is resolved against the folder of the file this array came from.
            if (!DataResolvePath(FileGetPath(mFile.Str()), name, path)) {
                // Named, then failed as a file that cannot be read.
                DataRefusePath(name);
                DebugFail(MakeString("Couldn't open embedded file: %s (file %s, line %d)", name, mFile, mLine));
                continue;
            }
            if (DataReadScope::Depth() >= kDataMaxFileDepth) {
                DebugFail(MakeString("DataReadFile: files nested more than %d deep at %s (file %s, line %d)",
                                         kDataMaxFileDepth, path.c_str(), mFile, mLine));
                continue;
            }
            DataArray *file = DataReadFile(path.c_str());
            // Arrays still to be read take their file name from gLoadFile, so it must name this
            // file again after the embedded read.
            gLoadFile = mFile;
            if (!file) {
                DebugFail(MakeString("Couldn't open embedded file: %s (file %s, line %d)", path.c_str(),
                                         mFile, mLine));
                continue;
            }
            Holder hold(file);
            if (t == kDataInclude) {
                int m = file->Size();
                // The directive itself was already taken off n. An include of 4 nodes as the
                // second of 3 takes n from 3 to 2 to 6, and i from 1 to 5, where the last node
                // goes.
                n += m;
                Resize(n);
                for (int j = 0; j < m; j++) Node(i + j) = file->Node(j);
                i += m;
            } else {
                // The array is cut to the nodes already read, so that the merge does not see empty
                // slots as content. With i = 2 and n = 5, rest is 3; if the merge grows the array
                // to 4 nodes, i becomes 4 and n 7.
                int rest = n - i;
                Resize(i);
                DataMergeTags(this, file);
                i = Size();
                n = i + rest;
                Resize(n);
            }
            continue;
        }
        default:
            break;
        }
        Node(i++) = static_cast<DataNode &&>(node);
    }
    bool whole = n == size;
    // Directives lower n without resizing, so the spare slots at the end go here.
    if (n != mSize) Resize(n);
    // A sorted count is only meaningful for the nodes as they were saved.
    if (whole && sorted != 0) {
        if (SortedNodesOk(this, sorted)) {
            mNumSorted = sorted;
        } else {
            DebugFail(MakeString("DataReadFile: bad sorted count %d in %s (file %s, line %d)", sorted,
                                     bs.Name(), mFile, mLine));
        }
    }
}

void DataArray::Load(BinStream &bs) { LoadFrom(bs); }
// The template's body is in this file, while the node records in DataDtbNode.cpp call it for both
// readers, so both are instantiated here.
template void DataArray::LoadFrom<BinStream>(BinStream &);
template void DataArray::LoadFrom<DtbMemReader>(DtbMemReader &);

namespace {

// A memory stream's record is read from memory: the rest of the stream read a window at a time
// and descrambled in bulk. The stream is left where the record ends, as a stream read would
// leave it, and failed when the record ran off its end.
void ReadCachedFromMemory(BinStream &bs, DataArray *&a) {
    // The seed itself is not scrambled; the draws start with the byte after it.
    int seed = 0;
    bs >> seed;
    int start = bs.Tell();
    int left = bs.Length() - start;
    Rand crypto(seed);
    DtbMemReader in(bs, left, bs.Name(), crypto);
    // However the read ends, a failure included.
    struct Place {
        BinStream &bs;
        DtbMemReader &in;
        int start;
        ~Place() {
            if (in.Fail()) {
                // A failed read has used up the stream, so reading one more byte makes the stream
                // itself fail too.
                unsigned char past;
                bs.Read(&past, 1);
            } else {
                // The window reads ahead of the record, so the stream is moved back. With the seed
                // at offset 0, start is 4, and a record of 100 bytes leaves the stream at 104.
                bs.Seek(start + in.Used(), BinStream::kSeekBegin);
            }
        }
    } place = {bs, in, start};
    DataReadArrayRecord(in, a);
}

}

// The caller owns the returned array's reference. Null comes back for a file whose presence byte
// is 0, a name that is too long, or a conditional left open.
DataArray *ReadCacheStream(BinStream &bs) {
    DataReadScope scope(bs.Name());
    String file = SourceName(bs.Name());
    if (file.length() >= 256) {
        DebugFail(MakeString("DataReadFile: name too long: %s", bs.Name()));
        return nullptr;
    }
    Symbol savedFile = gLoadFile;
    std::vector<bool> conditional = gLoadConditional.Sections();
    int savedBase = gLoadConditionalBase;
    struct Restore {
        Symbol file;
        int base;
        ~Restore() {
            gLoadFile = file;
            gLoadConditionalBase = base;
        }
    } restore = {savedFile, savedBase};

    // DtbMemReader copies values as raw bytes and does its own descrambling, so the stream must be
    // little-endian and not already decrypting.
    bool inMemory = dynamic_cast<BufStream *>(&bs) && bs.LittleEndian() && !bs.Crypting() && !bs.Fail();
    if (!inMemory) bs.EnableReadEncryption();
    DataArray::SetFile(file.c_str());
    // Sections open at this point belong to the files around this one, and the #else and #endif
    // cases leave them alone.
    gLoadConditionalBase = gLoadConditional.Size();
    DataArray *a = nullptr;
    try {
        if (inMemory) {
            ReadCachedFromMemory(bs, a);
        } else {
            bs >> a;
        }
    } catch (...) {
        // Encryption is on only if the stream path was taken, hence the test before turning it
        // off.
        if (bs.Crypting()) bs.DisableEncryption();
        gLoadConditional.Restore(conditional);
        throw;
    }
    if (!inMemory) bs.DisableEncryption();
    // Since a file cannot close sections below the base, a difference means that it left one open.
    // The outer sections are put back and the array is given up.
    if (gLoadConditional.Size() != gLoadConditionalBase) {
        gLoadConditional.Restore(conditional);
        if (a) a->Release();
        DebugFail(MakeString("DataReadFile: conditional block not closed (file %s)", file.c_str()));
        return nullptr;
    }
    return a;
}
