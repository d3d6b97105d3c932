// Builds, lists and unpacks the disc archive.
//   arktool build FOLDER OUT [--part-size BYTES]  writes OUT.hdr and OUT_0.ark ... from FOLDER
//   arktool list ARK                             every file: path, size, offset in the archive
//   arktool extract ARK FILE OUT                 FILE's bytes, read through the block cache
// ARK is the archive's base name (OUT above) or its header, OUT.hdr. Files are named by their
// paths under FOLDER as written; a link inside it is taken under its own name when it leads to
// a file inside FOLDER, and refused otherwise. The archive is written whole or not at all: a
// build that fails leaves the old one as it was; the parts of an older, larger one go. The
// folders of OUT are made when missing. Exit status 0 when all was done, 1 with the reason
// when it could not be, 2 for a bad command line.
#include "ArkBuild.h"
#include "common/ToolArgs.h"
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

const char kUsage[] = "arktool build FOLDER OUT [--part-size BYTES]\n"
                      "arktool list ARK\n"
                      "arktool extract ARK FILE OUT\n";

// The longest name an archive can hold (the engine's paths).
const size_t kMaxArchiveName = 255;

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
    std::unique_ptr<File> f;
    if (strlen(file) <= kMaxArchiveName) f.reset(NewFile(file, FILE_OPEN_READ));
    if (!f) {
        fprintf(stderr, "arktool: %s is not in the archive\n", file);
        return 1;
    }
    std::vector<char> bytes(f->Size());
    int got = 0;
    std::string err;
    if (!DebugTry([&] { got = bytes.empty() ? 0 : f->Read(bytes.data(), (int)bytes.size()); }, &err) ||
        got != (int)bytes.size() || f->Fail()) {
        fprintf(stderr, "arktool: reading %s failed%s%s\n", file, err.empty() ? "" : ": ", err.c_str());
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
    std::vector<const char *> words;
    long partSize = kArkDefaultPartSize;
    bool partSizeGiven = false;
    ToolArgs args("arktool", kUsage);
    args.Words(words, "COMMAND ARK FILE OUT", 2, 4);
    args.Custom("--part-size|-part_size", 1, [&](char **v, std::string &why) {
        if (ToolWholeNumber(v[0], 1, 0xFFFFFFFFl, partSize)) return partSizeGiven = true;
        why = "not a number of bytes from 1 to 4294967295";
        return false;
    });
    if (int code = args.Run(argc, argv); code >= 0) return code;
    std::string cmd = words[0];
    size_t want = cmd == "build" ? 3 : cmd == "list" ? 2 : cmd == "extract" ? 4 : 0;
    if (!want) return args.Refuse("no command " + cmd);
    if (words.size() != want)
        return args.Refuse(words.size() < want ? std::string("missing ") + (cmd == "build" ? "OUT" : words.size() == 2 ? "FILE" : "OUT")
                                               : std::string("unexpected argument ") + words[want]);
    if (partSizeGiven && cmd != "build") return args.Refuse("--part-size is for build");
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gSystemArgs.assign(1, argv[0]);
    gUsingTool = true;
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolModal);
    TheDebug.SetReflect(&gErrors);
    FileInit();
    DataInit();
    try {
        if (cmd == "build") {
            std::string err;
            std::vector<std::string> skipped;
            bool ok = false;
            std::string fail;
            if (!DebugTry([&] { ok = ArkBuild(words[1], words[2], (unsigned int)partSize, err, &skipped); }, &fail)) err = fail;
            for (const std::string &s : skipped) fprintf(stderr, "arktool: left out %s (a name the engine drops)\n", s.c_str());
            if (!ok) {
                fprintf(stderr, "arktool: %s\n", err.c_str());
                return 1;
            }
            return 0;
        }
        if (cmd == "list") return List(words[1]);
        return Extract(words[1], words[2], words[3]);
    } catch (const DebugExit &e) {
        return e.Code() ? e.Code() : 1;
    }
}
