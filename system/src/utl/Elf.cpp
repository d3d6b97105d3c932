/*
 * Turns code addresses into readable function names by way of an ELF file's symbol table. The Elf
 * constructor opens the file, loads the section headers and finds the symbol table; GetFunction
 * then scans the symbols for the one that covers an address, fetches its name with GetString and
 * passes it to DemangleString. That function also works alone: it sends names that begin with _Z
 * to the host's demangler and others to Demangler. Demangler keeps its remembered types in
 * globals, so only one run may be active at a time.
 */
#include "utl/Elf.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/File.h"
#include "utl/SystemArgs.h"
#include "platform/ee/ProgramImage.h"
#include "utl/Mem.h"
#include "utl/Str.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

namespace {

const char kDiscPrefix[] = "cdrom0:\\";
const char kHostPrefix[] = "host0:";

unsigned long ReadLE(const unsigned char *p, int bytes) {
    unsigned long v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

// Keeps the trace's own allocations off the heaps, one of which may be what failed.
class TraceHeapScope {
public:
    TraceHeapScope() : mPushed(MemHeapStackSize() < 16) {
        if (mPushed) MemPushHeap(MemFindHeap("null"));
    }
    ~TraceHeapScope() {
        if (mPushed) MemPopHeap();
    }

private:
    bool mPushed;
};

}

Elf::Elf(const char *file)
    : mFile(nullptr), mSections(nullptr), mNumSections(0), mSymTab(-1), mNumSymbols(0),
      mBias(ProgramImageBias()) {
    memset(mHeader, 0, sizeof(mHeader));
    TraceHeapScope scope;
    String path(file ? file : "");
    bool disc = false;
    // Turns a console path into a plain one: cdrom0:\MAIN.ELF;1 becomes MAIN.ELF, and
    // host0:bin/main.elf becomes bin/main.elf.
    unsigned int at = path.find(kDiscPrefix);
    if (at != String::npos) {
        path.erase(at, sizeof(kDiscPrefix) - 1);
        disc = true;
    } else if ((at = path.find(kHostPrefix)) != String::npos) {
        path.erase(at, sizeof(kHostPrefix) - 1);
    }
    unsigned int version = path.find_last_of(';');
    if (version != String::npos) path.erase(version);

    bool wasCD = UsingCD();
    // The disc setting is global, so it is turned off only around this open and put back before
    // any return.
    if (!disc) SetUsingCD(false);
    mFile = NewFile(path.c_str(), FILE_OPEN_READ | FILE_OPEN_NOARK);
    if (!disc) SetUsingCD(wasCD);
    if (!mFile || mFile->Fail()) {
        DebugPrint(MakeString("Failed to open: %s\n", path.c_str()));
        Close();
        return;
    }

    // Accepts only the 64-bit, little-endian kind, whose header fields ReadLE then takes at fixed
    // offsets: section table position, entry size and count.
    bool elf64 = mFile->Read(mHeader, kHeaderSize) == kHeaderSize &&
                 memcmp(mHeader, "\177ELF", 4) == 0 && mHeader[4] == 2 && mHeader[5] == 1;
    unsigned long shoff = ReadLE(mHeader + 0x28, 8);
    int shentsize = (int)ReadLE(mHeader + 0x3A, 2);
    int shnum = (int)ReadLE(mHeader + 0x3C, 2);
    if (!elf64 || shentsize != kSectionHeaderSize) {
        DebugPrint("Section header size incorrect\n");
        Close();
        return;
    }
    mSections = (Section *)MemAlloc(shnum * (int)sizeof(Section), "Elf");
    mNumSections = 0;
    if (mSections && mFile->Seek((int)shoff, FILE_SEEK_SET) == (int)shoff) {
        unsigned char raw[kSectionHeaderSize];
        // mNumSections counts only headers read whole, so a short file or a failed allocation
        // leaves fewer or none, and the search below closes the file when no symbol table is among
        // them.
        for (; mNumSections < shnum; mNumSections++) {
            if (mFile->Read(raw, kSectionHeaderSize) != kSectionHeaderSize) break;
            Section &s = mSections[mNumSections];
            s.mName = (unsigned int)ReadLE(raw, 4);
            s.mType = (unsigned int)ReadLE(raw + 4, 4);
            s.mOffset = ReadLE(raw + 24, 8);
            s.mSize = ReadLE(raw + 32, 8);
            s.mLink = (unsigned int)ReadLE(raw + 40, 4);
            s.mEntrySize = ReadLE(raw + 56, 8);
        }
    }
    for (int i = 0; i < mNumSections; i++) {
        if (mSections[i].mType == kSymTabType) {
            mSymTab = i;
            break;
        }
    }
    if (mSymTab < 0) {
        DebugPrint("Couldn't find symbol section\n");
        Close();
        return;
    }
    unsigned long entry = mSections[mSymTab].mEntrySize;
    // An entry size of 0 falls back to kSymbolSize, which avoids dividing by zero; 2400 bytes of
    // 24-byte records give 100 symbols.
    mNumSymbols = (int)(mSections[mSymTab].mSize / (entry ? entry : (unsigned long)kSymbolSize));
}

Elf::~Elf() { Close(); }

// Runs from a failed constructor and again from the destructor, so the pointers are nulled. A null
// mFile is what tells the lookups there is nothing to read.
void Elf::Close() {
    MemFree(mSections);
    mSections = nullptr;
    mNumSections = 0;
    delete mFile;
    mFile = nullptr;
}

void Elf::GetFunction(char *buf, int size, unsigned long address) {
    if (!buf || size <= 0) return;
    buf[0] = 0;
    if (!mFile) return;
    const Section &symtab = mSections[mSymTab];
    int entry = symtab.mEntrySize >= (unsigned long)kSymbolSize ? (int)symtab.mEntrySize : kSymbolSize;
    if (entry > 256) return;
    // Symbol values do not include the bias: with a bias of 0x5000, address 0x5420 is looked up as
    // 0x420.
    unsigned long want = address - mBias;
    // Records are read a block at a time, then checked one by one.
    const int kBlock = 128;
    unsigned char block[kBlock * 256 / 8];
    // The block is 4096 bytes: 170 records of 24 bytes, or 16 of the largest size let through
    // above, so the step is never 0.
    int perBlock = (int)sizeof(block) / entry;
    for (int first = 0; first < mNumSymbols; first += perBlock) {
        int n = mNumSymbols - first < perBlock ? mNumSymbols - first : perBlock;
        long at = (long)symtab.mOffset + (long)first * entry;
        if (mFile->Seek((int)at, FILE_SEEK_SET) != (int)at) return;
        int got = mFile->Read(block, n * entry) / entry;
        for (int i = 0; i < got; i++) {
            const unsigned char *rec = block + i * entry;
            unsigned long value = ReadLE(rec + 8, 8);
            unsigned long bytes = ReadLE(rec + 16, 8);
            // Only function symbols count, and the range is half open: value 0x400 with size 0x20
            // covers 0x400 to 0x41F. A symbol of size 0 matches nothing.
            if ((rec[4] & 0xF) != kFuncType || want < value || want >= value + bytes) continue;
            // A symbol table's link field names the section with its strings; the record's first
            // four bytes are the offset in it.
            GetString(buf, size, symtab.mLink, (unsigned int)ReadLE(rec, 4));
            DemangleString(buf, size);
            return;
        }
        if (got < n) return;
    }
}

void Elf::GetString(char *buf, int size, unsigned int section, unsigned int offset) {
    if (!buf || size <= 0) return;
    memset(buf, 0, size);
    if (!mFile || section >= (unsigned int)mNumSections || offset >= mSections[section].mSize) {
        DebugPrint("Can't get string\n");
        return;
    }
    long at = (long)mSections[section].mOffset + offset;
    if (mFile->Seek((int)at, FILE_SEEK_SET) != (int)at) return;
    // Reads on past the string's own terminator, which ends it for the caller; a name longer than
    // the buffer is cut by the line below.
    mFile->Read(buf, size - 1);
    buf[size - 1] = 0;
}

// The demangler of the engine's older name scheme ("Read__9BinStreamPvi"), and a rewrite of
// this host's names into the same form.
namespace {

struct TypeSpan {
    int mStart;
    int mEnd;
};
TypeSpan gDemangleTypes[10];
int gDemangleTypeNum = 0;

// Reads the mangled name left to right, one method per construct, each appending to mOut. False
// from any step ends the run, and DemangleString then keeps the name as it was.
class Demangler {
public:
    explicit Demangler(const char *in) : mIn(in), mPos(0), mLen(0), mNameStart(0), mNameEnd(0) {
        mOut[0] = 0;
    }
    bool Run();
    const char *Out() const { return mOut; }

private:
    char Peek() const { return mIn[mPos]; }
    bool Put(const char *s, int n);
    bool Put(const char *s) { return Put(s, (int)strlen(s)); }
    bool Digit(int &k);
    bool ReadName();
    bool ReadType(bool remember);
    bool ReadTypeBody();
    bool ReadTypeList(int k);
    bool ReadTemplateFunction();

    const char *mIn;
    int mPos;
    char mOut[512];
    int mLen;
    int mNameStart; // the last plain name read: a constructor's class name
    int mNameEnd;
};

bool Demangler::Put(const char *s, int n) {
    if (mLen + n >= (int)sizeof(mOut)) return false;
    memmove(mOut + mLen, s, n);
    mLen += n;
    mOut[mLen] = 0;
    return true;
}

bool Demangler::Digit(int &k) {
    // Takes a single digit: in Q23Foo3Bar the count is 2, and the 3 begins the first name, giving
    // Foo::Bar.
    if (!isdigit((unsigned char)Peek())) return false;
    k = Peek() - '0';
    mPos++;
    return true;
}

bool Demangler::ReadName() {
    if (!isdigit((unsigned char)Peek())) return false;
    int n = 0;
    while (isdigit((unsigned char)Peek())) {
        n = n * 10 + (Peek() - '0');
        // Keeps n small enough not to overflow and to fit the name copy in Run.
        if (n > 255) return false;
        mPos++;
    }
    if ((int)strnlen(mIn + mPos, n) < n) return false;
    mNameStart = mLen;
    if (!Put(mIn + mPos, n)) return false;
    mNameEnd = mLen;
    mPos += n;
    return true;
}

bool Demangler::ReadTypeList(int k) {
    for (int i = 0; i < k; i++) {
        if (i && !Put(",")) return false;
        if (!ReadType(false)) return false;
    }
    return true;
}

bool Demangler::ReadTemplateFunction() {
    // Max__H1i_X01_i gives Max<int>->int: the template arguments are written, the parameters
    // between the underscores are skipped, and the return type follows the arrow.
    mPos++; // H
    int k;
    if (!Digit(k) || !Put("<") || !ReadTypeList(k) || !Put(">")) return false;
    if (Peek() == '_') mPos++;
    while (Peek() && Peek() != '_') mPos++;
    if (Peek() == '_') mPos++;
    if (!Put("->")) return false;
    return !Peek() || ReadType(false);
}

bool Demangler::ReadType(bool remember) {
    int start = mLen;
    if (!ReadTypeBody()) return false;
    if (remember) {
        int slot = gDemangleTypeNum < 10 ? gDemangleTypeNum++ : 9;
        gDemangleTypes[slot] = {start, mLen};
    }
    return true;
}

bool Demangler::ReadTypeBody() {
    static const char kCodes[] = "bcdefilrsvwx";
    static const char *const kNames[] = {"bool", "char", "double", "...", "float", "int",
                                         "long", "long double", "short", "void", "wchar_t",
                                         "long long"};
    char c = Peek();
    // Must precede the strchr, which would find the terminator of kCodes and index past kNames.
    if (!c) return false;
    if (isdigit((unsigned char)c)) return ReadName();
    if (const char *code = strchr(kCodes, c)) {
        mPos++;
        return Put(kNames[code - kCodes]);
    }
    mPos++;
    int k;
    switch (c) {
    case 'C': return Put("const ") && ReadType(false);
    case 'S': return Put(Peek() == 'c' ? "signed " : "static ") && ReadType(false);
    case 'U':
        if (!Peek() || !strchr("cisl", Peek())) return true;
        return Put("u") && ReadType(false);
    // The mark follows the type it applies to: PCc becomes const char*.
    case 'P': return ReadType(false) && Put("*");
    case 'R': return ReadType(false) && Put("&");
    case 'Q':
        if (!Digit(k)) return false;
        for (int i = 0; i < k; i++)
            if ((i && !Put("::")) || !ReadName()) return false;
        return true;
    case 't': {
        if (!ReadName()) return false;
        // The arguments may read names of their own; for t3Ptr1Z4File the span must still cover
        // Ptr, since a constructor takes its name from it.
        int nameStart = mNameStart, nameEnd = mNameEnd;
        if (!Digit(k) || !Put("<") || !ReadTypeList(k) || !Put(">")) return false;
        mNameStart = nameStart;
        mNameEnd = nameEnd;
        return true;
    }
    case 'H': mPos--; return ReadTemplateFunction();
    case 'Z': return ReadType(false);
    case 'X':
        while (isdigit((unsigned char)Peek())) mPos++;
        return true;
    case 'T': {
        // Repeats a remembered type by number: in Copy__4NodeRT0, T0 is the class, so the result
        // is Node::Copy (Node&).
        if (!Digit(k) || k >= gDemangleTypeNum) return false;
        char copy[512];
        int n = gDemangleTypes[k].mEnd - gDemangleTypes[k].mStart;
        memcpy(copy, mOut + gDemangleTypes[k].mStart, n);
        return Put(copy, n);
    }
    case 'F': return ReadType(false);
    default: return false;
    }
}

bool Demangler::Run() {
    gDemangleTypeNum = 0;
    const char *sep = strstr(mIn, "__");
    if (!sep) return false;
    int funcLen = int(sep - mIn);
    mPos = funcLen + 2;

    // The class: none for a free (F) or template (H) function.
    char c = Peek();
    if (c == 'F') {
        mPos++;
    } else if (c != 'H') {
        if (!(isdigit((unsigned char)c) || c == 'Q' || c == 't' || c == 'C')) return false;
        if (!ReadType(true)) return false;
    }
    if (mLen > 0 && !Put("::")) return false;
    if (funcLen > 0) {
        if (!Put(mIn, funcLen)) return false;
    } else {
        // Nothing before the separator means a constructor: __4File becomes File::File ().
        char name[256];
        int n = mNameEnd - mNameStart;
        memcpy(name, mOut + mNameStart, n);
        if (!Put(name, n)) return false;
    }
    if (Peek() == 'H') return ReadTemplateFunction();
    if (!Put(" (")) return false;
    // Class and parameters are remembered here, so they, and not the types nested in them, are
    // what T counts.
    for (bool first = true; Peek(); first = false)
        if ((!first && !Put(",")) || !ReadType(true)) return false;
    return Put(")");
}

// "BinStream::Read(void*, int)" becomes "BinStream::Read (void*,int)". Fixed buffers: a trace
// is built while a heap may be exhausted.
void RewriteHostName(const char *in, char *out, int size) {
    char text[512];
    int len = 0;
    for (const char *c = in; *c && len < (int)sizeof(text) - 1; c++) {
        text[len++] = *c;
        if (c[0] == ',' && c[1] == ' ') c++;
    }
    text[len] = 0;
    const char *close = strrchr(text, ')');
    const char *open = nullptr;
    int depth = 0;
    // Walks back from the last closing bracket to its partner, so nested brackets stay in the
    // parameters: Set(void (*)(int)) splits after Set, and operator()(int) after operator().
    for (const char *c = close; c && c >= text; c--) {
        if (*c == ')') depth++;
        if (*c == '(' && --depth == 0) {
            open = c;
            break;
        }
    }
    char result[520];
    if (open && open > text)
        snprintf(result, sizeof(result), "%.*s %s", int(open - text), text, open);
    else
        snprintf(result, sizeof(result), "%s", text);
    StrNCopy(out, result, size);
}

}

void DemangleString(char *name, int size) {
    if (!name || !*name || size <= 0) return;
    if (name[0] == '_' && name[1] == 'Z') {
        int status = -1;
        // Given no buffer, __cxa_demangle returns memory from malloc, so it goes back through
        // free, which also takes null.
        char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        if (status == 0 && plain) RewriteHostName(plain, name, size);
        free(plain);
        return;
    }
    Demangler d(name);
    if (d.Run()) StrNCopy(name, d.Out(), size);
}
