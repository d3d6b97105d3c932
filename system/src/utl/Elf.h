#pragma once

class File;

// Reads the function symbols of the program's own file (64-bit ELF on this host) to name the
// addresses of a stack trace. Lives only while one trace is built.
class Elf {
public:
    // A 64-bit ELF section header.
    struct Section {
        unsigned int mName;
        unsigned int mType;
        unsigned long mOffset;
        unsigned long mSize;
        unsigned int mLink;
        unsigned long mEntrySize;
    };

    enum {
        kHeaderSize = 64,
        kSectionHeaderSize = 64,
        kSymbolSize = 24,
        kSymTabType = 2,
        kFuncType = 2,
    };

    explicit Elf(const char *file);
    ~Elf();
    Elf(const Elf &) = delete;
    Elf &operator=(const Elf &) = delete;

    bool HasFile() const { return mFile != nullptr; }
    // The readable name of the function holding the run-time address; "" when none does.
    void GetFunction(char *buf, int size, unsigned long address);
    // The terminated text at `offset` of a string section; "" when out of range.
    void GetString(char *buf, int size, unsigned int section, unsigned int offset);

private:
    void Close();

    File *mFile;
    unsigned char mHeader[kHeaderSize];
    Section *mSections;
    int mNumSections;
    int mSymTab;
    int mNumSymbols;
    unsigned long mBias;
};

// Rewrites a mangled function name in place as "Class::Function (args)"; a name it cannot read
// stays unchanged. The result is cut to size bytes with its terminator.
void DemangleString(char *name, int size = 256);
