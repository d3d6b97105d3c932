// The .dta parser: a recursive descent over the scanner's tokens, with the preprocessor
// directives acting as they are met. Its state is global; a nested read (#include, #merge,
// a file read by an #autorun command) saves and restores all of it.
#include "obj/DataFile.h"
#include "obj/Data.h"
#include "obj/DataDtb.h"
#include "obj/DataFilePath.h"
#include "obj/DataFileScanner.h"
#include "obj/DataUtl.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/SystemArgs.h"
#include "utl/AsyncStream.h"
#include "utl/BufStream.h"
#include "utl/FileStream.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns script text into a tree of arrays. DataReadFile loads a file's bytes and DataReadStream
// picks the cached or the text form; for text, ParseText sets up the global state and ParseArray
// calls ParseNode until its array ends, with ParseNested going down for each inner one. Nodes land
// in gArray through PushBack. In caching mode the directives become nodes of the tree; otherwise
// they take effect at once, so their order in the text matters.
DataArray *gArray = nullptr;
// How many nodes of gArray are filled. The array itself is usually longer while it is being
// parsed, and ParseArray cuts it to this count at the end.
int gNode = 0;
BinStream *gStream = nullptr;
Symbol gFile;
int gDataLine = 1;
// The token that opened the array being parsed, or 0 at the top level of a file, where only the
// end of the text may finish it.
int gOpenArray = 0;
// One entry for each open conditional, outermost first. Text counts only while every entry is
// true.
std::vector<bool> gConditional;
bool gCachingFile = false;
bool gNoComment = true;
DataScanner *gScanner = nullptr;
// The depth of gConditional when the file being read started; it may not go below.
int gConditionalBase = 0;
// Not part of SavedParseState: it keeps counting through nested reads, so the limit covers the
// recursion of all the files together.
int gArrayDepth = 0;

// The parser state of the read in progress, put back however the nested read ends.
class SavedParseState {
public:
    // Takes copies only; ParseText sets the new values afterwards. The contents of gConditional
    // are not held here, and ParseText keeps its own copy for the failure paths.
    SavedParseState()
        : mArray(gArray), mNode(gNode), mStream(gStream), mFile(gFile), mLine(gDataLine),
          mOpenArray(gOpenArray), mNoComment(gNoComment), mScanner(gScanner),
          mConditionalBase(gConditionalBase) {}
    ~SavedParseState() {
        gArray = mArray;
        gNode = mNode;
        gStream = mStream;
        gFile = mFile;
        gDataLine = mLine;
        gOpenArray = mOpenArray;
        gNoComment = mNoComment;
        gScanner = mScanner;
        gConditionalBase = mConditionalBase;
    }

private:
    DataArray *mArray;
    int mNode;
    BinStream *mStream;
    Symbol mFile;
    int mLine;
    int mOpenArray;
    bool mNoComment;
    DataScanner *mScanner;
    int mConditionalBase;
};

// While on, macros, conditionals, includes and autoruns are recorded rather than acted on. The
// earlier mode comes back at the end of the scope, so uses may nest.
class CachingMode {
public:
    explicit CachingMode(bool on) : mWas(gCachingFile) { gCachingFile = on; }
    ~CachingMode() { gCachingFile = mWas; }

private:
    bool mWas;
};

// Releases an array unless it is handed on.
class ArrayHolder {
public:
    // Takes over the reference the caller has and adds none.
    explicit ArrayHolder(DataArray *a) : mArray(a) {}
    ~ArrayHolder() {
        if (mArray) mArray->Release();
    }
    DataArray *Get() const { return mArray; }
    // After this the holder releases nothing, and the reference belongs to whoever receives the
    // pointer.
    DataArray *Take() {
        DataArray *a = mArray;
        mArray = nullptr;
        return a;
    }

private:
    DataArray *mArray;
};

void DataFail(const char *msg) {
    DebugFail(MakeString("%s (file %s, line %d)", msg, gFile, gDataLine));
}

// True when no conditional is open. One false entry at any depth is enough to switch the text off,
// so an inner true one cannot switch it back on.
bool InForce() {
    for (bool b : gConditional) {
        if (!b) return false;
    }
    return true;
}

std::string TokenText() { return std::string(gScanner->Text(), gScanner->Length()); }

// The text between the quotes of a quoted token.
std::string QuotedText() { return std::string(gScanner->Text() + 1, gScanner->Length() - 2); }

// Grows by doubling: the 65th node finds gNode and the size both at 64 and makes the array 128
// long. At kMaxSize the node is dropped after the failure.
void PushBack(const DataNode &n) {
    if (gNode >= gArray->Size()) {
        if (gNode >= DataArray::kMaxSize) {
            DataFail(MakeString("DataReadFile: array holds more than %d nodes", DataArray::kMaxSize));
            return;
        }
        // An array cut to its nodes (after a #merge) may be empty: give it room again.
        int size = gArray->Size() ? gArray->Size() * 2 : 64;
        // The last doubling is cut to the limit, so the array can be filled right up to kMaxSize.
        gArray->Resize(size < DataArray::kMaxSize ? size : DataArray::kMaxSize);
    }
    gArray->Node(gNode++) = n;
}

// Splices the elements in one by one, without a nested array around them.
void PushNodes(const DataArray *a) {
    for (int i = 0; i < a->Size(); i++) PushBack(a->Node(i));
}

const char *OpenArrayMessage() {
    switch (gOpenArray) {
    case kTokOpenCommand:
        return "Command closed incorrectly";
    case kTokOpenProperty:
        return "Property closed incorrectly";
    default:
        return "Array closed incorrectly";
    }
}

// For 0, the top level, this gives kTokEnd, which no closing bracket equals, so a stray bracket
// there is caught in ParseNode.
int CloseOf(int open) {
    switch (open) {
    case kTokOpenArray:
        return kTokCloseArray;
    case kTokOpenCommand:
        return kTokCloseCommand;
    case kTokOpenProperty:
        return kTokCloseProperty;
    default:
        return kTokEnd;
    }
}

DataType KindOf(int open) {
    switch (open) {
    case kTokOpenCommand:
        return kDataCommand;
    case kTokOpenProperty:
        return kDataProperty;
    default:
        return kDataArray;
    }
}

DataArray *ParseArray();

// Parses the array that the token `open`, just read, begins.
DataArray *ParseNested(int open) {
    // The outer token must come back whatever happens inside, or the outer array would be checked
    // against the wrong closing bracket.
    int saved = gOpenArray;
    gOpenArray = open;
    DataArray *a = nullptr;
    try {
        a = ParseArray();
    } catch (...) {
        gOpenArray = saved;
        throw;
    }
    gOpenArray = saved;
    return a;
}

// Works in place, as the result is never longer than the input. Only \n and \q are escapes: a\qb
// becomes three characters with a quote in the middle, while any other backslash, a last one
// included, stays as it is.
std::string Unescape(std::string text) {
    size_t out = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'q')) {
            text[out++] = text[i + 1] == 'n' ? '\n' : '"';
            i++;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    return text;
}

// Each digit shifts the earlier ones up by four bits: 1F gives 1, then 16 | 15 = 31. The digits
// are not checked here, and beyond eight of them the leading ones are shifted out.
int HexValue(const char *digits, int n) {
    unsigned int v = 0;
    for (int i = 0; i < n; i++) {
        char c = digits[i];
        int d = c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
        v = (v << 4) | (unsigned int)d;
    }
    return (int)v;
}

// A macro is replaced by its elements, so one holding three nodes adds three and an empty one adds
// none. When caching, the name itself is kept.
void PushSymbol(const std::string &text) {
    Symbol s(text.c_str());
    if (!gCachingFile) {
        if (DataArray *macro = DataGetMacro(s)) {
            PushNodes(macro);
            return;
        }
    }
    PushBack(DataNode(s));
}

// The value is the address of the symbol's text, here under a directive's type instead of
// kDataSymbol.
DataNode SymbolNode(DataType kind, const std::string &text) {
    return DataNode(kind, (intptr_t)Symbol(text.c_str()).Str());
}

// The file a directive names, read relative to the file being read; null after a failure.
DataArray *ReadEmbeddedFile(const std::string &name) {
    String path;
    if (!DataResolvePath(FileGetPath(gFile.Str()), name.c_str(), path)) {
        // Named, then failed as a file that cannot be read.
        DataRefusePath(name.c_str());
        DebugFail(MakeString("Couldn't open embedded file: %s (file %s, line %d)", name.c_str(),
                                 gArray->File(), gArray->Line()));
        return nullptr;
    }
    // Checked before the file is opened, so a file that includes itself ends in this failure and
    // not in endless recursion.
    if (DataReadScope::Depth() >= kDataMaxFileDepth) {
        DataFail(MakeString("DataReadFile: files nested more than %d deep at %s", kDataMaxFileDepth,
                            path.c_str()));
        return nullptr;
    }
    DataArray *a = DataReadFile(path.c_str());
    if (!a) {
        DebugFail(MakeString("Couldn't open embedded file: %s (file %s, line %d)", path.c_str(),
                                 gArray->File(), gArray->Line()));
    }
    return a;
}

void ParseDefine() {
    int tok = gScanner->Next();
    if (tok != kTokSymbol) {
        DataFail("DataReadFile: not symbol");
        return;
    }
    std::string name = TokenText();
    if (gScanner->Next() != kTokOpenArray) {
        DataFail("DataReadFile: not array");
        return;
    }
    // The body is parsed like any array, so outside caching mode macros inside it are expanded
    // now: with A as (1 2), defining B as (A 3) stores (1 2 3), and a later change to A does not
    // reach B.
    ArrayHolder body(ParseNested(kTokOpenArray));
    if (gCachingFile) {
        PushBack(SymbolNode(kDataDefine, name));
        PushBack(DataNode(body.Get(), kDataArray));
    } else {
        DataSetMacro(Symbol(name.c_str()), body.Get());
    }
}

void ParseConditional(int directive) {
    int tok = gScanner->Next();
    if (tok != kTokSymbol && tok != kTokQuotedSymbol) {
        DataFail("DataReadFile: not macro symbol");
        return;
    }
    std::string name = tok == kTokSymbol ? TokenText() : QuotedText();
    if (gCachingFile) {
        PushBack(SymbolNode(directive == kTokIfdef ? kDataIfdef : kDataIfndef, name));
        return;
    }
    bool defined = DataGetMacro(Symbol(name.c_str())) != nullptr;
    // Also done inside a block that is switched off, so that its #endif has an entry to remove.
    // The value does not matter there, since InForce needs the outer entries as well.
    gConditional.push_back(directive == kTokIfdef ? defined : !defined);
}

void ParseElseEndif(int directive) {
    if (gCachingFile) {
        PushBack(DataNode(directive == kTokElse ? kDataElse : kDataEndif, 0));
        return;
    }
    // A file may only close what it opened itself.
    if ((int)gConditional.size() <= gConditionalBase) {
        DataFail(directive == kTokElse ? "DataReadFile: #else not in conditional"
                                       : "DataReadFile: #endif not in conditional");
        return;
    }
    if (directive == kTokElse) {
        // Flips the innermost entry only; the blocks around it keep their state.
        gConditional.back() = !gConditional.back();
    } else {
        gConditional.pop_back();
    }
}

void ParseAutorun() {
    if (gScanner->Next() != kTokOpenCommand) {
        DataFail("DataReadFile: not command");
        return;
    }
    ArrayHolder cmd(ParseNested(kTokOpenCommand));
    if (gCachingFile) {
        PushBack(DataNode(kDataAutorun, 0));
        PushBack(DataNode(cmd.Get(), kDataCommand));
    } else {
        // Runs before the rest of the file is parsed, so it sees the macros defined above it, and
        // what it defines holds for the text below. Its result is not used.
        cmd.Get()->Execute();
    }
}

void ParseEmbed(int directive) {
    if (gScanner->Next() != kTokSymbol) {
        DataFail(directive == kTokInclude ? "DataReadFile: including a non-symbol"
                                          : "DataReadFile: merging a non-symbol");
        return;
    }
    std::string name = TokenText();
    // The named file is not opened when caching; only its name goes into the tree.
    if (gCachingFile) {
        PushBack(SymbolNode(directive == kTokInclude ? kDataInclude : kDataMerge, name));
        return;
    }
    ArrayHolder file(ReadEmbeddedFile(name));
    if (!file.Get()) return;
    if (directive == kTokInclude) {
        PushNodes(file.Get());
    } else {
        // The merge appends at the end of the array, so the unfilled nodes must go first, or the
        // new entries would land behind them. With 3 nodes parsed and 2 merged in, size and gNode
        // are both 5, and the next PushBack grows the array to 10.
        gArray->Resize(gNode);
        DataMergeTags(gArray, file.Get());
        gNode = gArray->Size();
    }
}

// Reads one token and acts on it; false when the array being parsed ends.
bool ParseNode() {
    int tok = gScanner->Next();
    // In text that is switched off only the conditional directives, a bad directive and the end
    // still act. Brackets are passed over too, so they need not balance, and a #define there is
    // dropped token by token.
    if (!gCachingFile && !InForce()) {
        switch (tok) {
        case kTokEnd:
        case kTokIfdef:
        case kTokIfndef:
        case kTokElse:
        case kTokEndif:
        case kTokBadDirective:
            break;
        default:
            return true;
        }
    }
    switch (tok) {
    case kTokEnd:
        if (gOpenArray == 0) return false;
        DataFail(OpenArrayMessage());
        return false;
    case kTokCloseArray:
    case kTokCloseProperty:
    case kTokCloseCommand:
        // The closing token must be of the same kind as the opening one. A mismatch fails and also
        // ends the array.
        if (tok == CloseOf(gOpenArray)) return false;
        if (gOpenArray == 0) {
            DebugFail(MakeString("File %s ends with open array", gFile));
        } else {
            DataFail(OpenArrayMessage());
        }
        return false;
    case kTokOpenArray:
    case kTokOpenProperty:
    case kTokOpenCommand: {
        ArrayHolder a(ParseNested(tok));
        PushBack(DataNode(a.Get(), KindOf(tok)));
        return true;
    }
    case kTokInt:
        // Base 10 is given outright, so a leading zero does not mean octal: 010 is 10.
        PushBack(DataNode((int)strtol(TokenText().c_str(), nullptr, 10)));
        return true;
    case kTokHex:
        // The first two characters are the prefix, not digits.
        PushBack(DataNode(HexValue(gScanner->Text() + 2, gScanner->Length() - 2)));
        return true;
    case kTokFloat:
        PushBack(DataNode((float)atof(TokenText().c_str())));
        return true;
    case kTokString:
        PushBack(DataNode(Unescape(QuotedText()).c_str()));
        return true;
    case kTokSymbol:
        PushSymbol(TokenText());
        return true;
    case kTokQuotedSymbol:
        // Loses its quotes but is not unescaped, and it is still replaced when a macro has that
        // name.
        PushSymbol(QuotedText());
        return true;
    case kTokVar:
        // The node refers to the variable itself, found by the name after its one-character sign,
        // so the value is looked up when the node is used and not while parsing.
        PushBack(DataNode(kDataVar, (intptr_t)DataVariable(Symbol(TokenText().c_str() + 1))));
        return true;
    case kTokUnhandled:
        PushBack(DataNode(kDataUnhandled, 0));
        return true;
    case kTokDefine:
        ParseDefine();
        return true;
    case kTokIfdef:
    case kTokIfndef:
        ParseConditional(tok);
        return true;
    case kTokElse:
    case kTokEndif:
        ParseElseEndif(tok);
        return true;
    case kTokAutorun:
        ParseAutorun();
        return true;
    case kTokInclude:
    case kTokMerge:
        ParseEmbed(tok);
        return true;
    case kTokBadDirective:
        DataFail("bad # directive");
        return true;
    default:
        DebugFail(MakeString("DataReadFile: Unrecognized token %d (file %s, line %d)", tok, gFile,
                                 gDataLine));
        return true;
    }
}

class ArrayDepth {
public:
    // Tied to a scope so that the count is right again after an exception or an early return.
    ArrayDepth() { gArrayDepth++; }
    ~ArrayDepth() { gArrayDepth--; }
};

DataArray *ParseArray() {
    ArrayDepth depth;
    ArrayHolder a(new DataArray(64));
    a.Get()->SetFileLine(gFile, gDataLine);
    // Bounds the recursion through ParseNode and ParseNested. Past the limit an empty array is
    // returned and no token is read for it.
    if (gArrayDepth > kDataMaxArrayDepth) {
        DataFail(MakeString("DataReadFile: arrays nested more than %d deep", kDataMaxArrayDepth));
        a.Get()->Resize(0);
        return a.Take();
    }
    DataArray *savedArray = gArray;
    int savedNode = gNode;
    // From here PushBack fills the new array. The outer array and its count are put back on both
    // ways out, as ParseNode goes on to push the finished array into the outer one.
    gArray = a.Get();
    gNode = 0;
    try {
        while (ParseNode()) {
        }
    } catch (...) {
        gArray = savedArray;
        gNode = savedNode;
        throw;
    }
    // Drops the spare room, so that Size() is the number of nodes parsed.
    a.Get()->Resize(gNode);
    gArray = savedArray;
    gNode = savedNode;
    return a.Take();
}

DataArray *ParseText(BinStream *stream) {
    DataReadScope scope(stream->Name());
    SavedParseState saved;
    // Lets the failure paths below undo whatever conditionals this file opened and left open.
    std::vector<bool> conditional = gConditional;
    DataScanner scanner(stream, gDataLine, gNoComment);
    gStream = stream;
    gFile = Symbol(stream->Name());
    gDataLine = 1;
    gOpenArray = 0;
    // Each file starts outside a comment, so a file left inside one cannot empty the next.
    gNoComment = true;
    gScanner = &scanner;
    // If the including file has one block open, the base is 1, and an #endif here that would go
    // below it fails instead of closing the other file's block.
    gConditionalBase = (int)gConditional.size();
    DataArray *a = nullptr;
    try {
        a = ParseArray();
    } catch (...) {
        gConditional = conditional;
        throw;
    }
    ArrayHolder result(a);
    // Caching mode opens no conditionals, its directives being nodes, so there is nothing to
    // compare.
    if (!gCachingFile && (int)gConditional.size() != gConditionalBase) {
        // Put back before the failure is raised, so the outer read continues with its own blocks.
        // The parsed tree is released by its holder here and in the comment check below.
        gConditional = conditional;
        DebugFail(MakeString("DataReadFile: conditional block not closed (file %s)", gFile));
        return nullptr;
    }
    if (!gNoComment) {
        DebugFail(MakeString("DataReadFile: comment not closed (file %s, line %d)", gFile,
                                 scanner.CommentLine()));
        return nullptr;
    }
    return result.Take();
}

// A file's bytes in memory, under the file's name.
class NamedBufStream : public BufStream {
public:
    // The name matters twice: DataReadStream picks the form by its extension, and ParseText
    // reports failures and resolves embedded files by it.
    NamedBufStream(char *bytes, int size, const char *name) : BufStream(bytes, size, true), mName(name) {}
    virtual const char *Name() const { return mName.c_str(); }

private:
    String mName;
};

// With caching, a script goes to the .dtb file of the same base name in the gen directory beside
// it.
String CachedOrTextPath(const char *path) {
    if (UsingCD() || gDataReadCached) return DataCachePath(path);
    return path;
}

}

// The extension alone decides the form: dtb is read as cached, anything else is parsed as text.
DataArray *DataReadStream(BinStream *stream) {
    if (!stream) return nullptr;
    if (strcmp(FileGetExt(stream->Name()), "dtb") == 0) return ReadCacheStream(*stream);
    return ParseText(stream);
}

// A file that cannot be opened or read gives a notice and null, leaving it to the caller how
// serious that is; ReadEmbeddedFile makes it a failure.
DataArray *DataReadFile(const char *path) {
    if (!path) return nullptr;
    String name = CachedOrTextPath(path);
    FileStream file(name.c_str(), FileStream::kRead, true);
    if (file.Fail()) {
        DebugNotify(MakeString("DataReadFile: Can't open %s", name.c_str()));
        return nullptr;
    }
    // The scanner takes a byte at a time: serve those from memory, not from the file layer.
    int size = file.Length();
    // A length of zero or less gives an empty buffer. Empty text parses to an array with no nodes,
    // which is not the null of a failed read.
    std::vector<char> bytes(size > 0 ? size : 0);
    if (size > 0) file.Read(bytes.data(), size);
    if (file.Fail()) {
        DebugNotify(MakeString("DataReadFile: Can't read %s", name.c_str()));
        return nullptr;
    }
    NamedBufStream stream(bytes.data(), (int)bytes.size(), name.c_str());
    return DataReadStream(&stream);
}

// Null is read as empty text. The cast is there because BufStream takes a plain char pointer,
// while here the stream is only read from.
DataArray *DataReadString(const char *text) {
    if (!text) text = "";
    BufStream stream(const_cast<char *>(text), (int)strlen(text), true);
    return DataReadStream(&stream);
}

// The stream is newly allocated and belongs to the caller.
BinStream *DataAsyncStream(const char *path) {
    String name = CachedOrTextPath(path ? path : "");
    return new AsyncStream(name.c_str(), true);
}

// Both branches of each conditional stay in the result, and included files are only named, so the
// tree describes this one file.
DataArray *DataReadFileForCache(const char *path) {
    CachingMode caching(true);
    return DataReadFile(path);
}

DataArray *DataReadStringForCache(const char *text) {
    CachingMode caching(true);
    return DataReadString(text);
}

// What dest has wins, and src only fills the gaps: merging (a (x 2) (y 3)) into (a (x 1)) gives (a
// (x 1) (y 3)). Nodes of src that are not arrays are passed over, so a plain value under a tag
// dest already has is not brought across.
void DataMergeTags(DataArray *dest, DataArray *src) {
    ORV_ASSERT(dest);
    if (!dest || !src) return;
    for (int i = 0; i < src->Size(); i++) {
        const DataNode &n = src->Node(i);
        if (n.Type() != kDataArray) continue;
        DataArray *from = n.Array(src);
        // An empty array has no tag to merge by.
        if (!from || from->Size() == 0) continue;
        // Tags are compared by raw value without regard to their type; for symbols that is the
        // address of the text.
        intptr_t tag = from->Node(0).Value();
        DataArray *found = nullptr;
        // The first match is taken. The size is read afresh for each entry of src, so a second
        // entry with a new tag merges into the one just appended.
        for (int j = 0; j < dest->Size() && !found; j++) {
            const DataNode &d = dest->Node(j);
            if (d.Type() != kDataArray) continue;
            DataArray *to = d.Array(dest);
            if (to && to->Size() > 0 && to->Node(0).Value() == tag) found = to;
        }
        if (found) {
            // Both sides can hold the very same array, and then there is nothing to bring over.
            if (found != from) DataMergeTags(found, from);
        } else {
            int size = dest->Size();
            dest->Resize(size + 1);
            dest->Node(size) = n;
        }
    }
}
