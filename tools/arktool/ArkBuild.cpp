/*
 * Packs the files below a folder into an archive of numbered .ark parts and one .hdr header that
 * indexes them. ArkBuild walks the tree and collects inputs, sorts them, builds a hash table of
 * names, fills the parts in memory, serialises the header and only then touches the output. The
 * header depends on all earlier steps: entries refer to table slots and to offsets counted across
 * the parts. Failures return false with a message in the caller's error string.
 */
#include "ArkBuild.h"
#include "os/Archive.h"
#include "os/File.h"
#include "platform/host/HostSafeFile.h"
#include "utl/MemStream.h"
#include "utl/Symbol.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One file to pack: host is where it is read from, path is its name in the archive, and dir and
// name are the two halves of path that go into the name table separately.
struct Input {
    std::string host;
    std::string path;
    std::string dir;
    std::string name;
    unsigned long long size;
};

bool IsPrime(int n) {
    if (n < 2) return false;
    // The product is taken in 64 bits, so d * d can't overflow when n is near the top of the int
    // range.
    for (int d = 2; (long long)d * d <= n; d++)
        if (n % d == 0) return false;
    return true;
}

} // namespace

// Writes one whole file, making its folder first. The steps are chained so that the first one to
// fail skips the rest, and bytes may be empty.
bool ArkWriteFile(const std::string &path, const std::vector<char> &bytes, std::string &error) {
    if (!HostMakeFolderOf(path, error)) {
        error = "can't write " + path + ": " + error;
        return false;
    }
    HostSafeFile out;
    if (!out.Open(path) || !out.Write(bytes.data(), bytes.size()) || !out.Commit(false)) {
        error = "can't write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

namespace {

bool ReadAll(const std::string &path, std::vector<char> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

namespace {

// `path` below `root` as written, with forward slashes: a link keeps its own name.
std::string Below(const fs::path &root, const fs::path &path) {
    std::string r = root.generic_string(), p = path.generic_string();
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    // The slash test keeps a sibling out: with root "in", the path "in/a/b" gives "a/b", but
    // "input/x" is not below it and comes back unchanged.
    if (p.compare(0, r.size(), r) == 0 && p.size() > r.size() && p[r.size()] == '/') return p.substr(r.size() + 1);
    return p;
}

// Compares text, so both paths must already be canonical. The added slash stops "/data/in" from
// accepting "/data/in2/x", and it also means that the root does not count as within itself.
bool Within(const fs::path &root, const fs::path &path) {
    std::string r = root.generic_string(), p = path.generic_string();
    if (r != "/") r += "/";
    return p.compare(0, r.size(), r) == 0;
}

} // namespace

// out is the base name that the part and header names are built from and must not be null. A
// partSize of 0 picks the default, and skipped may be null when the caller doesn't want the list
// of hidden files.
bool ArkBuild(const char *folder, const char *out, unsigned int partSize, std::string &error,
              std::vector<std::string> *skipped) {
    std::error_code ec;
    if (!folder || !fs::is_directory(folder, ec)) {
        error = std::string("no folder ") + (folder ? folder : "");
        return false;
    }
    if (partSize == 0) partSize = kArkDefaultPartSize;
    // Link targets are resolved to canonical paths below, so the top must be canonical too for the
    // comparison to hold.
    fs::path top = fs::canonical(folder, ec);
    if (ec) {
        error = std::string("can't read ") + folder + ": " + ec.message();
        return false;
    }
    std::vector<Input> inputs;
    std::map<std::string, std::string> seen;
    // The error-code forms don't throw: a listing that fails ends the loop and is reported after
    // it.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = Below(folder, it->path());
        bool hidden = false;
        // Each component is tested, not just the last, so "a/.cache/b.txt" is hidden because of
        // its folder.
        for (const auto &part : fs::path(rel))
            if (!part.empty() && part.string()[0] == '.') hidden = true;
        if (hidden) {
            if (skipped && it->is_regular_file(ec)) skipped->push_back(rel);
            ec.clear();
            continue;
        }
        if (it->is_symlink(ec)) {
            // A link is taken under its own name, for what it leads to, only inside the tree.
            fs::path target = fs::canonical(it->path(), ec);
            if (ec) {
                error = rel + " is a link that leads nowhere";
                return false;
            }
            if (!Within(top, target)) {
                error = rel + " is a link that leads out of " + folder + " (to " + target.string() + ")";
                return false;
            }
            // The walk doesn't descend into linked folders, so without this error their contents
            // would be left out without a word.
            if (fs::is_directory(target, ec)) {
                error = rel + " is a link to a folder: archive the folder under its own name";
                return false;
            }
        }
        // For a link this looks at the target, as does the size below, while the archive name
        // still comes from the link. Folders themselves get no entry.
        if (!it->is_regular_file(ec)) continue;
        Input in;
        in.host = it->path().string();
        in.path = FileMakePath(".", rel.c_str());
        in.dir = FileGetPath(in.path.c_str());
        in.name = FileGetName(in.path.c_str());
        in.size = (unsigned long long)it->file_size(ec);
        // The size is stored as a signed 32-bit int in the file entry.
        if (in.size > 0x7FFFFFFFull) {
            error = rel + " is larger than an archive file may be";
            return false;
        }
        // Duplicates are looked for under the finished archive name, since different paths on disk
        // can end up as the same one; the message then shows both originals.
        auto dup = seen.find(in.path);
        if (dup != seen.end()) {
            error = "two files make the same archive name " + in.path + ": " + dup->second + " and " + rel;
            return false;
        }
        seen[in.path] = rel;
        inputs.push_back(in);
    }
    if (ec) {
        error = std::string("can't list ") + folder + ": " + ec.message();
        return false;
    }
    // Directory listings come in no fixed order, so sorting makes the layout depend on the names
    // and not on the file system.
    std::sort(inputs.begin(), inputs.end(), [](const Input &a, const Input &b) { return a.path < b.path; });

    // The names, each once, in a table with room to spare: every lookup ends at an empty slot.
    std::vector<std::string> names;
    for (const Input &in : inputs) {
        names.push_back(in.dir);
        names.push_back(in.name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // At least twice the number of names plus one, then up to the next prime: 4 names give 9,
    // which becomes 11. The table stays less than half full.
    int tableSize = 2 * (int)names.size() + 1;
    while (!IsPrime(tableSize)) tableSize++;
    // The leading zero byte means that no name starts at offset 0, which leaves 0 free to mark an
    // empty slot. Names "a" and "bc" would start at 1 and 3.
    std::vector<char> blob(1, 0);
    std::vector<int> table(tableSize, 0);
    std::map<std::string, int> slots;
    for (const std::string &n : names) {
        // A collision moves on to the next slot, wrapping at the end, so anything that looks names
        // up must probe in the same way.
        int slot = HashString(n.c_str(), tableSize);
        while (table[slot]) slot = (slot + 1) % tableSize;
        table[slot] = (int)blob.size();
        blob.insert(blob.end(), n.begin(), n.end());
        blob.push_back(0);
        // Entries store the slot, not the offset in the blob, so a name is reached through the
        // table.
        slots[n] = slot;
    }

    // The parts, filled in order.
    std::vector<std::vector<char>> parts(1);
    std::vector<FileEntry> entries;
    unsigned long long before = 0;
    for (const Input &in : inputs) {
        // A file is never split. With a part size of 100, files of 60, 50 and 120 go into three
        // parts at offsets 0, 60 and 110; the last is over the limit but gets a part of its own.
        // The check for an empty part avoids leaving one behind.
        if (!parts.back().empty() && parts.back().size() + in.size > partSize) {
            before += parts.back().size();
            parts.emplace_back();
        }
        std::vector<char> bytes;
        // The size was taken during the walk, so a file that has changed length since then is
        // refused instead of shifting the offsets.
        if (!ReadAll(in.host, bytes) || bytes.size() != in.size) {
            error = "can't read " + in.host;
            return false;
        }
        unsigned long long offset = before + parts.back().size();
        // Offsets run across all parts as if laid end to end and are stored in 32 bits, so the
        // limit applies to the whole archive.
        if (offset + in.size > 0xFFFFFFFFull) {
            error = "the archive would pass 4 GB";
            return false;
        }
        entries.push_back(FileEntry{(unsigned int)offset, slots[in.name], slots[in.dir], (int)in.size, 0});
        parts.back().insert(parts.back().end(), bytes.begin(), bytes.end());
    }
    // Entries leave path order here for the order that FileEntry defines; those that compare equal
    // keep their path order.
    std::stable_sort(entries.begin(), entries.end());

    MemStream hdr(true);
    hdr << kArchiveVersion << (int)parts.size() << (int)parts.size();
    // The sizes let an offset be turned back into a part: with parts of 60 and 50, offset 70 lies
    // 10 bytes into the second.
    for (const std::vector<char> &p : parts) hdr << (unsigned int)p.size();
    hdr << (int)blob.size();
    hdr.Write(blob.data(), (int)blob.size());
    hdr << tableSize;
    for (int t : table) hdr << t;
    hdr << (int)entries.size();
    for (const FileEntry &e : entries) hdr << e.mOffset << e.mFileNameIdx << e.mDirIdx << e.mSize << e.mUCSize;

    std::string base = out;
    if (!HostMakeFolderOf(base, error)) {
        error = "can't write " + base + ".hdr: " + error;
        return false;
    }
    std::vector<std::string> targets;
    std::vector<const std::vector<char> *> contents;
    for (size_t i = 0; i < parts.size(); i++) {
        targets.push_back(base + "_" + std::to_string(i) + ".ark");
        // Pointers into parts, so that vector must not grow or shrink from here on.
        contents.push_back(&parts[i]);
    }
    std::vector<char> header(hdr.Buffer(), hdr.Buffer() + hdr.BufferSize());
    // Added after the parts, because the loop that puts files in place follows this order.
    targets.push_back(base + ".hdr");
    contents.push_back(&header);
    // Every file whole beside its target first, then all put in place: a write that fails (a
    // full disk) leaves the old archive as it was, never a new part under an old header.
    std::vector<HostSafeFile> files(targets.size());
    for (size_t i = 0; i < targets.size(); i++) {
        const std::vector<char> &bytes = *contents[i];
        if (!files[i].Open(targets[i]) || !files[i].Write(bytes.data(), bytes.size()) || !files[i].Close(true)) {
            error = "can't write " + targets[i] + ": " + strerror(errno);
            return false;
        }
    }
    // The header last: until it is in place, the old one names only what it had.
    for (size_t i = 0; i < targets.size(); i++) {
        if (!files[i].Replace()) {
            error = "can't write " + targets[i] + ": " + strerror(errno);
            return false;
        }
    }
    // The parts of an older, larger archive of the name go.
    for (size_t i = parts.size();; i++) {
        // Numbers continue after the last new part: going from five parts to three removes _3 and
        // _4 and stops at _5, which isn't there. The first failed removal ends the loop and is not
        // an error.
        std::string stale = base + "_" + std::to_string(i) + ".ark";
        if (unlink(stale.c_str()) != 0) break;
    }
    return true;
}
