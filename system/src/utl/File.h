#pragma once
#include <cstdint>

class String;

// The abstract file, and what every library does with files and their names. The names are
// worked out here; opening a file and what else only the platform layer can do go through the
// hooks it installs at start-up (before that no file opens).
class File {
public:
    virtual ~File() {}
    // Blocking; the bytes read.
    virtual int Read(void *buf, int bytes) = 0;
    // Starts a read at the position; false when it cannot start. Poll ReadDone for the end.
    virtual bool ReadAsync(void *buf, int bytes) = 0;
    virtual int Write(const void *buf, int bytes) = 0;
    // The new position.
    virtual int Seek(int offset, int type) = 0;
    virtual int Tell() = 0;
    virtual void Flush() = 0;
    virtual bool Eof() = 0;
    virtual bool Fail() = 0;
    virtual int Size() = 0;
    // The stored uncompressed size of a compressed file, else 0.
    virtual int UncompressedSize() = 0;
    bool ReadDone() { int bytes; return ReadDone(bytes); }
    // True once the started read has finished; `bytes` gets the count delivered so far.
    virtual bool ReadDone(int &bytes) = 0;
};

enum {
    FILE_SEEK_SET = 0,
    FILE_SEEK_CUR = 1,
    FILE_SEEK_END = 2,
};

// Where a seek of `type` by `offset` lands in a file of `size` bytes at position `tell`, kept
// within the file as the files keep their positions; false for an unknown type.
bool FileSeekTarget(int offset, int type, int tell, int size, int &target);

enum {
    // These five are the console file system's own flags and pass through to it.
    FILE_OPEN_READ = 0x1,
    FILE_OPEN_WRITE = 0x2,
    FILE_OPEN_CREATE = 0x200,
    FILE_OPEN_TRUNCATE = 0x400,
    // With FILE_OPEN_CREATE: fails when anything has the name already, a link included.
    FILE_OPEN_EXCLUSIVE = 0x800,
    FILE_OPEN_NOARK = 0x10000,
    FILE_OPEN_NOCACHE = 0x20000,
    // Bits 18 to 20: the 64 KB blocks the archive reads ahead of an archive file.
    FILE_OPEN_READAHEAD = 0x1C0000,
    FILE_OPEN_READAHEAD_SHIFT = 18,
    // The engine's own bits, removed before a non-archive file is opened.
    FILE_OPEN_ENGINE_BITS = 0x1F0000,
};

// The flags of a file written from scratch.
const int kFileOpenWrite = FILE_OPEN_WRITE | FILE_OPEN_CREATE | FILE_OPEN_TRUNCATE;

// The factory of every file: null for an empty name or a file that fails to open. The caller
// owns and deletes the file.
File *NewFile(const char *name, int flags);

// A file written over an old one, which it replaces only once it is whole: the bytes go to a
// temporary file beside the target, created under a name of its own (never through a link,
// never over a file already there), and Commit renames it over the target once every byte is
// out. Deleted without a Commit that succeeded, it removes the temporary: a write that fails,
// or stops part way, leaves the old file whole.
class SafeFile : public File {
public:
    // Writes out, closes and renames; false when a byte, the close or the rename failed (the
    // temporary is then removed). Nothing more is written after it.
    virtual bool Commit() = 0;
};

// The safe file that writes `name`, or null when its temporary cannot be made (no folder, a
// disc). The caller owns and deletes it; streams take it as their file.
SafeFile *NewSafeFile(const char *name);
// All of `data` to `name` through a safe file; true once it has replaced the old file.
bool FileWriteSafely(const char *name, const void *data, int bytes);

const char *FileRoot();
// The working folder as an absolute path, or null when it cannot be told.
const char *FileWorkingFolder();
// True while the option file_order names a file that records every file opened for reading.
bool FileCapturingOpens();

// Path functions: each result lives in a 256-byte static buffer of its own until the next call
// of the same function; callers copy what they keep. A result that would not fit is a failure.
const char *FileMakePath(const char *root, const char *file);
// Of a root and a path only one of which is absolute, the relative one is first taken from the
// working folder, so that a path relative to it can be written relative to a root given whole.
const char *FileRelativePath(const char *root, const char *filepath);
const char *FileGetPath(const char *path);
// A pointer into `path`.
const char *FileGetExt(const char *path);
const char *FileGetBase(const char *path);
const char *FileGetName(const char *path);
void FileNormalizePath(char *path);

// The name localised for the language and the graphics mode: the name itself when nothing
// applies, else a copy in `buffer` (256 bytes; a static buffer of its own when null).
const char *FileLocalize(const char *name, char *buffer);
// The same for a given language text ("" for none) and graphics mode.
const char *FileLocalize(const char *name, char *buffer, const char *language, int gfxMode);
// What FileLocalize(name, buffer) applies. The system's language and graphics-mode setters
// forward here.
void FileSetLocalization(const char *language, int gfxMode);

// The console's name of a file: "host0:name" from the host, "cdrom0:\NAME;1" from disc.
void FileQualifiedFilename(char *out, int size, const char *name);
void FileQualifiedFilename(String &out, const char *name);
// The host's name of a file, also while running from disc: files are only ever written there.
void FileHostQualifiedFilename(String &out, const char *name);

// The caller's status record. Each time is the console's 8-byte date: byte 0 a fraction of
// the second in 1/256, then second, minute, hour, day, month and a little-endian 16-bit year,
// so the bytes read as one little-endian 64-bit number order in time.
struct FileStat {
    uint32_t mMode;
    uint32_t mSize;
    unsigned char mCtime[8];
    unsigned char mAtime[8];
    unsigned char mMtime[8];

    uint64_t ModTime() const;
};

// True when `path` lies in `root` or below it once every symbolic link on the way is followed,
// on each device it could be opened from (the host, and the disc while running from it).
bool FileResolvedWithin(const char *root, const char *path);

// The console's result: 0 and the record filled, negative when the file cannot be read.
int FileGetStat(const char *name, FileStat *out);
// The console's result; -1 when running from disc.
int FileMkDir(const char *path);
// Written files are always on the host: renames one over another (replacing it), and removes
// one. True on success.
bool FileRename(const char *from, const char *to);
bool FileRemove(const char *path);

// The platform layer's side of the calls above.
struct FileSystemHooks {
    File *(*newFile)(const char *name, int flags);
    const char *(*root)();
    bool (*capturingOpens)();
    int (*getStat)(const char *name, FileStat *out);
    int (*mkDir)(const char *path);
    bool (*rename)(const char *from, const char *to);
    bool (*remove)(const char *path);
    bool (*resolvedWithin)(const char *root, const char *path);
    SafeFile *(*newSafeFile)(const char *name);
    // The working folder as an absolute path; null when it cannot be told.
    const char *(*workingFolder)();
};
void SetFileSystemHooks(const FileSystemHooks *hooks);
