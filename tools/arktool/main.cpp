// Builds, lists and unpacks the disc archive.
//   arktool build FOLDER OUT [-part_size BYTES]   writes OUT.hdr and OUT_0.ark ... from FOLDER
//   arktool list ARK                             every file: path, size, offset in the archive
//   arktool extract ARK FILE OUT                 FILE's bytes, read through the block cache
// ARK is the archive's base name (OUT above) or its header, OUT.hdr.
#include "ArkBuild.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "os/Archive.h"
#include "os/BlockMgr.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "platform/host/HostIoControl.h"
#include "utl/Symbol.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The engine's own reports go to standard error, so that a listing stays clean.
class ErrorStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stderr); }
};
ErrorStream gErrors;

void ToolModal(bool &fail, char *text) {
    fprintf(stderr, fail ? "arktool: %s\n" : "arktool: NOTIFY: %s\n", text);
    fflush(stderr);
}

int Usage() {
    fprintf(stderr, "usage: arktool build FOLDER OUT [-part_size BYTES]\n"
                    "       arktool list ARK\n"
                    "       arktool extract ARK FILE OUT\n");
    return 2;
}

std::string BaseOf(const char *ark) {
    std::string b = ark;
    if (b.size() > 4 && b.compare(b.size() - 4, 4, ".hdr") == 0) b.resize(b.size() - 4);
    return b;
}

// The archive as the program reads it from a disc: the folder holding it is the disc.
bool OpenArchive(const char *ark) {
    std::string base = BaseOf(ark);
    fs::path p(base);
    std::string disc = p.parent_path().empty() ? "." : p.parent_path().string();
    if (!fs::exists(base + ".hdr")) {
        fprintf(stderr, "arktool: no archive header %s.hdr\n", base.c_str());
        return false;
    }
    HostIoSetDiscRoot(disc.c_str());
    SetUsingCD(true);
    std::string err;
    bool ok = DebugTry([&] { ArchiveReInit(p.filename().string().c_str()); }, &err);
    if (!ok || !TheArchive) {
        fprintf(stderr, "arktool: %s\n", err.c_str());
        return false;
    }
    return true;
}

int List(const char *ark) {
    if (!OpenArchive(ark)) return 1;
    const ArkHeader &h = TheArchive->Header();
    struct Row {
        std::string path;
        int size;
        unsigned int offset;
    };
    std::vector<Row> rows;
    for (const FileEntry &e : h.mEntries) {
        std::string dir = h.mHash.Name(e.mDirIdx), name = h.mHash.Name(e.mFileNameIdx);
        rows.push_back(Row{dir == "." ? name : dir + "/" + name, e.mSize, e.mOffset});
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.path < b.path; });
    for (const Row &r : rows) printf("%s %d %u\n", r.path.c_str(), r.size, r.offset);
    return 0;
}

int Extract(const char *ark, const char *file, const char *out) {
    if (!OpenArchive(ark)) return 1;
    std::unique_ptr<File> f(NewFile(file, FILE_OPEN_READ));
    if (!f) {
        fprintf(stderr, "arktool: %s is not in the archive\n", file);
        return 1;
    }
    std::vector<char> bytes(f->Size());
    int got = 0;
    std::string err;
    if (!DebugTry([&] { got = bytes.empty() ? 0 : f->Read(bytes.data(), (int)bytes.size()); }, &err) ||
        got != (int)bytes.size()) {
        fprintf(stderr, "arktool: reading %s failed %s\n", file, err.c_str());
        return 1;
    }
    f.reset();
    if (!ArkWriteFile(out, bytes, err)) {
        fprintf(stderr, "arktool: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gSystemArgs.assign(1, argv[0]);
    gUsingTool = true;
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolModal);
    TheDebug.SetReflect(&gErrors);
    FileInit();
    DataInit();
    std::string cmd = argv[1];
    try {
        if (cmd == "build" && (argc == 4 || argc == 6)) {
            unsigned long partSize = kArkDefaultPartSize;
            if (argc == 6) {
                char *end = nullptr;
                if (strcmp(argv[4], "-part_size") != 0) return Usage();
                partSize = strtoul(argv[5], &end, 0);
                if (!end || *end || partSize == 0 || partSize > 0xFFFFFFFFul) return Usage();
            }
            std::string err;
            std::vector<std::string> skipped;
            bool ok = false;
            std::string fail;
            if (!DebugTry([&] { ok = ArkBuild(argv[2], argv[3], (unsigned int)partSize, err, &skipped); }, &fail)) err = fail;
            for (const std::string &s : skipped) fprintf(stderr, "arktool: left out %s (a name the engine drops)\n", s.c_str());
            if (!ok) {
                fprintf(stderr, "arktool: %s\n", err.c_str());
                return 1;
            }
            return 0;
        }
        if (cmd == "list" && argc == 3) return List(argv[2]);
        if (cmd == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
    } catch (const DebugExit &e) {
        return e.Code() ? e.Code() : 1;
    }
    return Usage();
}
