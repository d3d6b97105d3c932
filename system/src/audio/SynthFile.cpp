#include "audio/SynthFile.h"
#include "os/File.h"
#include "platform/host/HostIo.h"
#include "utl/Str.h"
#include <cstring>

namespace {

String HostName(const char *path) {
    String name;
    FileHostQualifiedFilename(name, path);
    return name;
}

// Every folder on the way to `path`'s own, outermost first.
void MakeFolders(const char *path) {
    String dir = FileGetPath(path);
    for (size_t i = 1; i <= dir.length(); i++) {
        if (i == dir.length() || dir[i] == '/') FileMkDir(dir.substr(0, i).c_str());
    }
}

} // namespace

bool SynthReadFile(const char *path, std::vector<char> &out) {
    out.clear();
    File *f = NewFile(path, FILE_OPEN_READ);
    if (!f) return false;
    int size = f->Size();
    bool ok = size >= 0;
    if (ok) {
        out.resize(size);
        ok = size == 0 || f->Read(out.data(), size) == size;
    }
    delete f;
    if (!ok) out.clear();
    return ok;
}

bool SynthWriteFile(const char *path, const void *data, int bytes) {
    if (!path || !*path || bytes < 0) return false;
    MakeFolders(path);
    String temp = String(path) + ".tmp";
    File *f = NewFile(temp.c_str(), kFileOpenWrite);
    if (!f) return false;
    bool ok = bytes == 0 || f->Write(data, bytes) == bytes;
    f->Flush();
    ok = ok && !f->Fail();
    delete f;
    if (ok && sceRename(HostName(temp.c_str()).c_str(), HostName(path).c_str()) == 0) return true;
    sceRemove(HostName(temp.c_str()).c_str());
    return false;
}
