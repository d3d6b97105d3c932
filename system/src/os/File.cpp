/*
 * Supplies the functions behind utl's file calls, gathered in the table kHooks. An open for
 * reading is localized first and goes to the archive when the disc is in use, unless its flags opt
 * out; other opens go through AsyncFile. Renames and removals work on host names. FileInit sets
 * the root paths and may start a capture file that records the reads, and FileTerminate closes
 * that file and blanks the roots.
 */
#include "os/File.h"
#include "os/Archive.h"
#include "os/AsyncFile.h"
#include "os/Debug.h"
#include "os/HostFile.h"
#include "os/SafeFile.h"
#include "os/System.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "platform/host/HostIo.h"
#include "utl/FilePath.h"
#include "utl/Option.h"
#include <cstring>
#include <string>

namespace {
const int kPathSize = 256;

// The hooks can be in use before FileInit runs, so the root needs a usable value from the start.
char gRoot[kPathSize] = ".";
char gExecRoot[kPathSize] = ".";
char gSystemRoot[kPathSize];
// Records each file opened for reading, in order, to lay out the disc.
File *gOpenCaptureFile = nullptr;

void SetRoot(char *root, const char *value) {
    strncpy(root, value, kPathSize - 1);
    // strncpy writes no terminator when the value fills the space, so a path over 255 characters
    // is cut here and still ends.
    root[kPathSize - 1] = 0;
}

// An entry of the disc archive. Before the archive is read (early start-up), the disc's loose
// files serve.
File *NewArchiveFile(const char *name, int flags) {
    if (TheArchive) return new ArkFile(name, flags);
    // HostFile passes its mode to sceOpen as it is, so the engine's own bits come off first.
    return new HostFile(name, flags & ~FILE_OPEN_ENGINE_BITS);
}

DataNode OnFileExecRoot(DataArray *) { return DataNode(gExecRoot); }

void CaptureOpen(const char *name) {
    const char *line = MakeString("'%s'\n", FileMakePath(".", name));
    gOpenCaptureFile->Write(line, (int)strlen(line));
    gOpenCaptureFile->Flush();
}
}

namespace {

extern const FileSystemHooks kHooks;

File *OpenFile(const char *name, int flags) {
    if (!name || !*name) return nullptr;
    char localized[kPathSize];
    if (flags & FILE_OPEN_READ) name = FileLocalize(name, localized);
    File *file;
    if (UsingCD() && (flags & FILE_OPEN_READ) && !(flags & FILE_OPEN_NOARK)) {
        file = NewArchiveFile(name, flags);
    } else {
        file = AsyncFile::New(name, flags & ~FILE_OPEN_ENGINE_BITS);
    }
    if (file->Fail()) {
        delete file;
        return nullptr;
    }
    // Reached only by opens that succeeded, and with the localized name, so the list holds the
    // files really read.
    if (gOpenCaptureFile && (flags & FILE_OPEN_READ)) CaptureOpen(name);
    return file;
}

const char *Root() { return gRoot; }
bool CapturingOpens() { return gOpenCaptureFile != nullptr; }

} // namespace

void FileInit() {
    SetFileSystemHooks(&kHooks);
    SetRoot(gRoot, ".");
    SetRoot(gExecRoot, ".");
    // Built from gExecRoot, so it has to follow the line that sets it.
    SetRoot(gSystemRoot, FileMakePath(gExecRoot, "../../system"));
    FilePath::sRoot = FileRoot();
    DataRegisterFunc(Symbol("file_exec_root"), OnFileExecRoot);
    const char *order = OptionStr("file_order", nullptr);
    if (order && *order && !gOpenCaptureFile) {
        gOpenCaptureFile = NewFile(order, kFileOpenWrite);
        ORV_ASSERT(gOpenCaptureFile);
    }
}

void FileTerminate() {
    delete gOpenCaptureFile;
    gOpenCaptureFile = nullptr;
    // The language's text is a symbol, which goes with the symbol table after this.
    FileSetLocalization(nullptr, 0);
    gRoot[0] = 0;
    gExecRoot[0] = 0;
    gSystemRoot[0] = 0;
}

const char *FileExecRoot() { return gExecRoot; }
const char *FileSystemRoot() { return gSystemRoot; }

namespace {

int GetStat(const char *name, FileStat *out) {
    ORV_ASSERT(out);
    char qualified[kPathSize];
    FileQualifiedFilename(qualified, sizeof(qualified), name);
    struct sce_stat st;
    memset(&st, 0, sizeof(st));
    int result = sceGetstat(qualified, &st);
    // Filled even when the call failed; the memset above keeps fields it left alone at zero.
    if (out) {
        out->mMode = st.st_mode;
        out->mSize = st.st_size;
        memcpy(out->mCtime, st.st_ctm, sizeof(out->mCtime));
        memcpy(out->mAtime, st.st_atm, sizeof(out->mAtime));
        memcpy(out->mMtime, st.st_mtm, sizeof(out->mMtime));
    }
    return result;
}

namespace {
bool ResolvedWithin(const String &root, const String &path) {
    std::string r, p;
    if (!HostIoResolve(root.c_str(), r) || !HostIoResolve(path.c_str(), p)) return false;
    if (p == r) return true;
    // The slash makes the prefix end at a folder boundary: root "/data" becomes "/data/", which
    // matches "/data/a" but not "/database/a". The root "/" already ends in one.
    if (r != "/") r += "/";
    return p.compare(0, r.size(), r) == 0;
}
}

bool ResolvedWithinRoot(const char *root, const char *path) {
    String r, p;
    FileHostQualifiedFilename(r, root);
    FileHostQualifiedFilename(p, path);
    if (!ResolvedWithin(r, p)) return false;
    // With the disc in use, reads and writes can resolve to different places, so the path must lie
    // within the root under both namings.
    if (!UsingCD()) return true;
    FileQualifiedFilename(r, root);
    FileQualifiedFilename(p, path);
    return ResolvedWithin(r, p);
}

bool Rename(const char *from, const char *to) {
    String a, b;
    FileHostQualifiedFilename(a, from);
    FileHostQualifiedFilename(b, to);
    return sceRename(a.c_str(), b.c_str()) == 0;
}

bool Remove(const char *path) {
    String name;
    FileHostQualifiedFilename(name, path);
    return sceRemove(name.c_str()) == 0;
}

int MkDir(const char *path) {
    if (UsingCD()) return -1;
    char qualified[kPathSize];
    FileQualifiedFilename(qualified, sizeof(qualified), path);
    return sceMkdir(qualified, 0777);
}

// Asked each time: a tool or test may move it.
const char *WorkingFolder() {
    // Static because the caller gets a pointer into it, good until the next call changes it.
    static std::string sFolder;
    String here;
    FileHostQualifiedFilename(here, ".");
    if (!HostIoResolve(here.c_str(), sFolder)) return nullptr;
    return sFolder.c_str();
}

// The entries are matched to the hooks by position, so their order must follow FileSystemHooks.
const FileSystemHooks kHooks = {OpenFile, Root, CapturingOpens, GetStat, MkDir, Rename, Remove,
                                ResolvedWithinRoot, OpenSafeFile, WorkingFolder};

} // namespace

void FileInstallHooks() { SetFileSystemHooks(&kHooks); }
