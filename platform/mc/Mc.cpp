/*
 * Serves the memory card library from host folders, one folder under gRoot for each card. A card
 * command does its host work at the call, then Start stores its result and the time it ends;
 * sceMcSync gives the result out once that time has come. Only one command can be pending, and
 * Ready turns others away until sceMcSync has collected it. Files opened for writing go to a
 * temporary that takes the old file's place in sceMcClose, and only if no write failed. Insertions
 * and removals change a slot's generation, by which open files notice that their card has gone.
 */
#include "platform/mc/Mc.h"
#include "platform/cdvd/DeviceWait.h"
#include "platform/ee/Clock.h"
#include "platform/host/HostSafeFile.h"
#include "platform/mc/McDevice.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kPorts = 2;
const int kSlots = 4;
const int kMaxFiles = 8;
const int kClusterBytes = 1024;
const int kDefaultClusters = 8000;
// The longest name of a card entry.
const size_t kMaxEntryName = 31;
// What a command costs: a fixed part and a part per kilobyte moved.
const uint64_t kCommandCycles = ClockMsToCycles(2);
const uint64_t kCyclesPerKb = ClockUsToCycles(500);
// Temporary files of writes start so; listings never show them.
const char kTempPrefix[] = ".~";

// The console's library numbers of the commands.
enum { kCmdGetInfo = 1, kCmdOpen = 2, kCmdClose = 3, kCmdRead = 5, kCmdWrite = 6, kCmdMkdir = 11,
       kCmdGetDir = 13, kCmdDelete = 15, kCmdFormat = 16 };

// One card slot; an empty `card` means nothing is inserted. Capacity and slowness belong to the
// slot and stay when cards are swapped.
struct Slot {
    std::string card;
    // Set by an insertion or removal while the library runs, cleared when sceMcGetInfo next finds
    // a card in the slot.
    bool changed = false;
    int capacity = kDefaultClusters;
    // Counts every insertion: a file of an earlier insertion is on a card that went.
    unsigned generation = 0;
    McFault fault = kMcFaultNone;
    // Bytes that writes may still move before `fault` strikes; without a fault it has no meaning.
    long long faultBytes = 0;
    int slowness = 1;
};

// The index of an entry in gFiles is the handle the program gets.
struct OpenFile {
    bool used = false;
    int port = 0;
    int slot = 0;
    unsigned generation = 0;
    // Reading: the card file's descriptor; writing: the temporary's, which `out` holds.
    int fd = -1;
    bool write = false;
    // Set when a write goes wrong; sceMcClose then drops the temporary and keeps the old file.
    bool failed = false;
    std::string path;
    // Writing: the temporary that replaces the file at the close.
    HostSafeFile out;
};

std::string gRoot = "memcards";
Slot gSlots[kPorts][kSlots];
OpenFile gFiles[kMaxFiles];
bool gInit = false;
bool gPending = false;
int gPendingCmd = 0;
int gPendingResult = 0;
uint64_t gDone = 0;

bool ValidSlot(int port, int slot) { return port >= 0 && port < kPorts && slot >= 0 && slot < kSlots; }

// Starts a command that ends after its time; 0 when accepted.
int Start(int cmd, int result, int port, int slot, long long bytes) {
    // Commands that fail before a file is known pass -1 for port and slot, and run at normal
    // speed.
    int slowness = ValidSlot(port, slot) ? gSlots[port][slot].slowness : 1;
    // Only whole kilobytes add time: 1500 bytes cost 2 ms plus one 500 us part, 2.5 ms in all, and
    // a slowness of 3 makes that 7.5 ms.
    uint64_t cost = (kCommandCycles + (uint64_t)(bytes / kClusterBytes) * kCyclesPerKb) * (uint64_t)slowness;
    gPending = true;
    gPendingCmd = cmd;
    gPendingResult = result;
    gDone = ClockCycles() + cost;
    return 0;
}

// Refuses a command while the library is stopped or busy.
bool Ready() { return gInit && !gPending; }

// The port and slot must be checked by the caller. An empty slot gives an empty string, not the
// root folder.
std::string CardDir(int port, int slot) {
    const Slot &s = gSlots[port][slot];
    return s.card.empty() ? std::string() : gRoot + "/" + s.card;
}

// The card state a command on the slot meets: 0, or the result that ends the command.
int CardState(int port, int slot) {
    if (!ValidSlot(port, slot) || gSlots[port][slot].card.empty()) return sceMcResNoCard;
    std::error_code ec;
    // A card without a folder counts as unformatted; sceMcFormat is what creates the folder.
    if (!fs::is_directory(CardDir(port, slot), ec)) return sceMcResNoFormat;
    return sceMcResSucceed;
}

// A card name as a relative host path inside the card: no "..", no empty or over-long parts,
// no temporary names. False for any other name.
bool CardPath(const char *name, std::string &out) {
    if (!name) return false;
    std::string rel;
    const char *p = name;
    // Extra slashes vanish: "/A//B/" becomes "A/B". A name that is empty or only slashes succeeds
    // with an empty path, so commands that need an entry also test for that.
    while (*p) {
        while (*p == '/') p++;
        if (!*p) break;
        const char *e = p;
        while (*e && *e != '/') e++;
        std::string part(p, e - p);
        // The 2 is the length of kTempPrefix, used again in sceMcGetDir; both must follow if the
        // prefix changes length.
        if (part == "." || part == ".." || part.size() > kMaxEntryName || part.compare(0, 2, kTempPrefix) == 0 ||
            part.find('\\') != std::string::npos)
            return false;
        if (!rel.empty()) rel += "/";
        rel += part;
        p = e;
    }
    out = rel;
    return true;
}

// Rounds up: 0 bytes take 0 clusters, 1 and 1024 take 1, 1025 take 2.
long long Clusters(long long bytes) { return (bytes + kClusterBytes - 1) / kClusterBytes; }

// Walks the whole card folder at each call. A directory counts as one cluster, and temporaries on
// the card count like other files, so space is taken before a write is closed.
long long UsedClusters(const std::string &dir) {
    long long used = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) used += 1;
        else used += Clusters((long long)it->file_size(ec));
    }
    return used;
}

// Null for a handle out of range or not open.
OpenFile *File(int fd) {
    if (fd < 0 || fd >= kMaxFiles || !gFiles[fd].used) return nullptr;
    return &gFiles[fd];
}

bool CardGone(const OpenFile &f) {
    const Slot &s = gSlots[f.port][f.slot];
    // The generation catches a card pulled and put back: the name is the same again, but handles
    // from before stay dead.
    return s.card.empty() || s.generation != f.generation;
}

// Closes the file; a write not yet in place leaves the old file as it was.
void Discard(OpenFile &f) {
    // The descriptor of a write belongs to `out`, so closing it here too would close it twice.
    if (!f.write && f.fd >= 0) close(f.fd);
    f = OpenFile();
}

// Fills a new temporary with the old file's content, so that a write without truncation can change
// part of a file. A source that does not exist counts as an empty one.
bool CopyInto(const std::string &from, int to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno == ENOENT;
    char buf[16384];
    ssize_t n;
    bool ok = true;
    while ((n = read(in, buf, sizeof(buf))) > 0) {
        // A short write is a failure, since a partial copy would later replace the whole file.
        if (write(to, buf, (size_t)n) != n) {
            ok = false;
            break;
        }
    }
    if (n < 0) ok = false;
    close(in);
    // Back to the start, so the program's first write lands at offset 0 and not after the copied
    // bytes.
    lseek(to, 0, SEEK_SET);
    return ok;
}

// The card's time of a host file: Japan's time, as the console's clock keeps it.
void CardTime(time_t utc, sceMcStDateTime &t) {
    // The shift comes first, so that gmtime_r carries it into the date: 20:00 UTC becomes 05:00 of
    // the next day.
    time_t japan = utc + 9 * 3600;
    struct tm tm;
    gmtime_r(&japan, &tm);
    t.Resv2 = 0;
    t.Sec = (unsigned char)tm.tm_sec;
    t.Min = (unsigned char)tm.tm_min;
    t.Hour = (unsigned char)tm.tm_hour;
    t.Day = (unsigned char)tm.tm_mday;
    t.Month = (unsigned char)(tm.tm_mon + 1);
    t.Year = (unsigned short)(tm.tm_year + 1900);
}

// Whole-name match, case-sensitive. A '*' is first tried as nothing, then takes one character and
// tries again: for "A*C" and "ABC", the empty try fails on B, and taking B lets C match.
bool Matches(const char *pat, const char *s) {
    if (!*pat) return !*s;
    if (*pat == '*') return Matches(pat + 1, s) || (*s && Matches(pat, s + 1));
    if (!*s) return false;
    if (*pat == '?' || *pat == *s) return Matches(pat + 1, s + 1);
    return false;
}

// Creation and change time both come from the host's modification time. If stat fails, times and
// size stay 0 and the entry is listed as a file.
void Record(const std::string &name, const std::string &host, sceMcTblGetDir &r) {
    memset(&r, 0, sizeof(r));
    struct stat st;
    bool dir = false;
    if (stat(host.c_str(), &st) == 0) {
        CardTime(st.st_mtime, r._Create);
        CardTime(st.st_mtime, r._Modify);
        dir = S_ISDIR(st.st_mode);
        r.FileSizeByte = dir ? 0 : (unsigned int)st.st_size;
    }
    r.AttrFile = sceMcFileAttrReadable | sceMcFileAttrWriteable | sceMcFileAttrExecutable | sceMcFileAttrExists |
                 (dir ? sceMcFileAttrSubdir : sceMcFileAttrFile | sceMcFileAttrClosed);
    // The last byte stays 0 from the memset, so a cut name is still terminated.
    strncpy((char *)r.EntryName, name.c_str(), sizeof(r.EntryName) - 1);
}

// The writes of a slot with a fault pending: how many of `bytes` may go through.
long long Allowed(Slot &s, long long bytes) {
    if (s.fault == kMcFaultNone) return bytes;
    return std::max(0LL, std::min(bytes, s.faultBytes));
}

} // namespace

// Cards already inserted count as known, so the first sceMcGetInfo does not report them as
// changed.
int sceMcInit() {
    gInit = true;
    gPending = false;
    for (auto &port : gSlots)
        for (Slot &s : port) s.changed = false;
    return 0;
}

// Files still open for writing are dropped, not put in place; the old files stay.
int sceMcEnd() {
    for (OpenFile &f : gFiles)
        if (f.used) Discard(f);
    gInit = false;
    gPending = false;
    return 0;
}

int sceMcGetInfo(int port, int slot, int *type, int *free, int *format) {
    if (!Ready()) return sceMcResBusy;
    int t = sceMcTypeNoCard, fr = 0, fm = 0, result;
    int state = CardState(port, slot);
    if (state == sceMcResNoCard) {
        result = sceMcResNoCard;
    } else {
        Slot &s = gSlots[port][slot];
        t = sceMcTypePS2;
        fm = state == sceMcResSucceed ? 1 : 0;
        // An unformatted card reports its full capacity as free. The max keeps the figure at 0
        // when the capacity was set below what the card holds.
        fr = fm ? (int)std::max(0LL, s.capacity - UsedClusters(CardDir(port, slot))) : s.capacity;
        // A change is reported once. After that an unformatted card answers sceMcResSucceed too,
        // and only `format` being 0 tells its state.
        result = s.changed ? (fm ? sceMcResChangedCard : sceMcResNoFormat) : sceMcResSucceed;
        s.changed = false;
    }
    // The outputs are filled at the call, before sceMcSync reports the end; each pointer may be
    // null.
    if (type) *type = t;
    if (free) *free = fr;
    if (format) *format = fm;
    return Start(kCmdGetInfo, result, port, slot, 0);
}

// Apart from sceMcResBusy, failures are not returned here: they go through Start and reach the
// program as the result in sceMcSync, where a success gives the handle.
int sceMcOpen(int port, int slot, const char *name, int mode) {
    if (!Ready()) return sceMcResBusy;
    int state = CardState(port, slot);
    if (state != sceMcResSucceed) return Start(kCmdOpen, state, port, slot, 0);
    std::string rel;
    if (!CardPath(name, rel) || rel.empty()) return Start(kCmdOpen, sceMcResNoEntry, port, slot, 0);
    int fd = 0;
    while (fd < kMaxFiles && gFiles[fd].used) fd++;
    if (fd == kMaxFiles) return Start(kCmdOpen, sceMcResUpLimitHandle, port, slot, 0);
    std::string dir = CardDir(port, slot);
    std::string path = dir + "/" + rel;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return Start(kCmdOpen, sceMcResDeniedPermit, port, slot, 0);
    bool write = (mode & SCE_MC_WRONLY) != 0;
    bool exists = fs::is_regular_file(path, ec);
    OpenFile f;
    f.port = port;
    f.slot = slot;
    f.generation = gSlots[port][slot].generation;
    f.write = write;
    f.path = path;
    if (!write) {
        if (!exists) return Start(kCmdOpen, sceMcResNoEntry, port, slot, 0);
        f.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        if (!exists && !(mode & SCE_MC_CREAT)) return Start(kCmdOpen, sceMcResNoEntry, port, slot, 0);
        fs::path p(path);
        // Opening creates a file but no directories, so the parent must already be there.
        if (!fs::is_directory(p.parent_path(), ec)) return Start(kCmdOpen, sceMcResNoEntry, port, slot, 0);
        // A new file needs a cluster of its own.
        if (!exists && UsedClusters(dir) + 1 > gSlots[port][slot].capacity)
            return Start(kCmdOpen, sceMcResFullDevice, port, slot, 0);
        if (!f.out.Open(path, kTempPrefix)) return Start(kCmdOpen, sceMcResDeniedPermit, port, slot, 0);
        f.fd = f.out.Fd();
        // With SCE_MC_TRUNC or a new file the temporary starts empty; otherwise it must hold the
        // old content first.
        if (exists && !(mode & SCE_MC_TRUNC) && !CopyInto(path, f.fd)) {
            Discard(f);
            return Start(kCmdOpen, sceMcResDeniedPermit, port, slot, 0);
        }
    }
    if (f.fd < 0) return Start(kCmdOpen, sceMcResDeniedPermit, port, slot, 0);
    // The entry is claimed only now, so the refusals above leave no handle in use.
    f.used = true;
    gFiles[fd] = std::move(f);
    return Start(kCmdOpen, fd, port, slot, 0);
}

int sceMcClose(int fd) {
    if (!Ready()) return sceMcResBusy;
    OpenFile *f = File(fd);
    if (!f) return Start(kCmdClose, sceMcResDeniedPermit, -1, -1, 0);
    // Copied first, because Discard resets the entry that holds them.
    int port = f->port, slot = f->slot;
    if (CardGone(*f)) {
        Discard(*f);
        return Start(kCmdClose, sceMcResNoCard, port, slot, 0);
    }
    if (f->failed) {
        Discard(*f);
        return Start(kCmdClose, sceMcResDeniedPermit, port, slot, 0);
    }
    int result = sceMcResSucceed;
    if (f->write) {
        // Only a whole file replaces the old one.
        if (!f->out.Close(true)) result = sceMcResDeniedPermit;
        else if (!f->out.Replace()) result = sceMcResFailReplace;
        f->fd = -1;
    }
    Discard(*f);
    return Start(kCmdClose, result, port, slot, 0);
}

int sceMcRead(int fd, void *buf, int size) {
    if (!Ready()) return sceMcResBusy;
    OpenFile *f = File(fd);
    if (!f || !buf || size < 0) return Start(kCmdRead, sceMcResDeniedPermit, -1, -1, 0);
    if (CardGone(*f)) return Start(kCmdRead, sceMcResNoCard, f->port, f->slot, 0);
    // The bytes are in `buf` as soon as the call returns. Near the end of the file fewer than
    // `size` come, and 0 at the end; the time charged follows what was read.
    ssize_t n = read(f->fd, buf, (size_t)size);
    if (n < 0) return Start(kCmdRead, sceMcResDeniedPermit, f->port, f->slot, 0);
    return Start(kCmdRead, (int)n, f->port, f->slot, n);
}

int sceMcWrite(int fd, const void *buf, int size) {
    if (!Ready()) return sceMcResBusy;
    OpenFile *f = File(fd);
    if (!f || !buf || size < 0 || !f->write) return Start(kCmdWrite, sceMcResDeniedPermit, -1, -1, 0);
    int port = f->port, slot = f->slot;
    if (CardGone(*f)) {
        f->failed = true;
        return Start(kCmdWrite, sceMcResNoCard, port, slot, 0);
    }
    Slot &s = gSlots[port][slot];
    // The write may not take the card past its capacity: the temporary file and the old file
    // are both on it until the close.
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    // The size is found by seeking to the end, and the position is then put back for the write
    // below.
    off_t end = lseek(f->fd, 0, SEEK_END);
    lseek(f->fd, pos, SEEK_SET);
    // Only clusters newly begun count: 100 bytes at the end of a 1000-byte file reach 1100, so 2 -
    // 1 = 1, while writing over existing bytes gives 0.
    long long grow = Clusters(std::max<long long>(end, pos + size)) - Clusters(end);
    // A write that does not fit moves nothing at all, and the file can no longer be put in place.
    if (UsedClusters(CardDir(port, slot)) + grow > s.capacity) {
        f->failed = true;
        return Start(kCmdWrite, sceMcResFullDevice, port, slot, 0);
    }
    long long allowed = Allowed(s, size);
    ssize_t n = allowed > 0 ? write(f->fd, buf, (size_t)allowed) : 0;
    if (n < 0) {
        f->failed = true;
        return Start(kCmdWrite, sceMcResDeniedPermit, port, slot, 0);
    }
    if (s.fault != kMcFaultNone) {
        // The allowance runs across writes: with 1500 bytes left, a write of 1024 passes and
        // leaves 476; the next 1024 moves 476 and then fails. A write that uses up the allowance
        // exactly still succeeds.
        s.faultBytes -= n;
        if (n < size) {
            McFault fault = s.fault;
            // A fault strikes once; later writes to the slot are not limited by it.
            s.fault = kMcFaultNone;
            f->failed = true;
            if (fault == kMcFaultPull) {
                // The new generation makes every handle on this card answer sceMcResNoCard from
                // now on.
                McRemoveCard(port, slot);
                return Start(kCmdWrite, sceMcResNoCard, port, slot, n);
            }
            return Start(kCmdWrite, sceMcResDeniedPermit, port, slot, n);
        }
    }
    return Start(kCmdWrite, (int)n, port, slot, n);
}

int sceMcDelete(int port, int slot, const char *name) {
    if (!Ready()) return sceMcResBusy;
    int state = CardState(port, slot);
    if (state != sceMcResSucceed) return Start(kCmdDelete, state, port, slot, 0);
    std::string rel;
    if (!CardPath(name, rel) || rel.empty()) return Start(kCmdDelete, sceMcResNoEntry, port, slot, 0);
    std::string path = CardDir(port, slot) + "/" + rel;
    // Refused for readers and writers alike; a writer's `path` is the final name, not the
    // temporary's.
    for (const OpenFile &f : gFiles)
        if (f.used && f.path == path) return Start(kCmdDelete, sceMcResDeniedPermit, port, slot, 0);
    std::error_code ec;
    if (!fs::exists(path, ec)) return Start(kCmdDelete, sceMcResNoEntry, port, slot, 0);
    // Directories go only when empty; nothing is removed recursively.
    if (fs::is_directory(path, ec) && !fs::is_empty(path, ec)) return Start(kCmdDelete, sceMcResNotEmpty, port, slot, 0);
    int result = fs::remove(path, ec) ? sceMcResSucceed : sceMcResDeniedPermit;
    return Start(kCmdDelete, result, port, slot, 0);
}

int sceMcMkdir(int port, int slot, const char *name) {
    if (!Ready()) return sceMcResBusy;
    int state = CardState(port, slot);
    if (state != sceMcResSucceed) return Start(kCmdMkdir, state, port, slot, 0);
    std::string rel;
    if (!CardPath(name, rel) || rel.empty()) return Start(kCmdMkdir, sceMcResDeniedPermit, port, slot, 0);
    std::string dir = CardDir(port, slot);
    fs::path path = fs::path(dir) / rel;
    std::error_code ec;
    // A name already taken answers sceMcResNoEntry here, while a missing parent answers
    // sceMcResDeniedPermit.
    if (fs::exists(path, ec)) return Start(kCmdMkdir, sceMcResNoEntry, port, slot, 0);
    if (!fs::is_directory(path.parent_path(), ec)) return Start(kCmdMkdir, sceMcResDeniedPermit, port, slot, 0);
    if (UsedClusters(dir) + 1 > gSlots[port][slot].capacity) return Start(kCmdMkdir, sceMcResFullDevice, port, slot, 0);
    int result = fs::create_directory(path, ec) ? sceMcResSucceed : sceMcResDeniedPermit;
    return Start(kCmdMkdir, result, port, slot, 0);
}

int sceMcFormat(int port, int slot) {
    if (!Ready()) return sceMcResBusy;
    // CardState is not used, because it would refuse the unformatted cards this command is for.
    if (!ValidSlot(port, slot) || gSlots[port][slot].card.empty()) return Start(kCmdFormat, sceMcResNoCard, port, slot, 0);
    // Handles on the card are closed before their files are removed; pending writes are lost.
    for (OpenFile &f : gFiles)
        if (f.used && f.port == port && f.slot == slot) Discard(f);
    std::string dir = CardDir(port, slot);
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return Start(kCmdFormat, ec ? sceMcResDeniedPermit : sceMcResSucceed, port, slot, 0);
}

int sceMcGetDir(int port, int slot, const char *name, unsigned int, int maxent, sceMcTblGetDir *table) {
    if (!Ready()) return sceMcResBusy;
    int state = CardState(port, slot);
    if (state != sceMcResSucceed) return Start(kCmdGetDir, state, port, slot, 0);
    std::string rel;
    if (!CardPath(name, rel)) return Start(kCmdGetDir, sceMcResNoEntry, port, slot, 0);
    std::string dirPart, pattern = rel;
    size_t slash = rel.rfind('/');
    if (slash != std::string::npos) {
        dirPart = rel.substr(0, slash);
        pattern = rel.substr(slash + 1);
    }
    std::string cardDir = CardDir(port, slot);
    std::string host = dirPart.empty() ? cardDir : cardDir + "/" + dirPart;
    std::error_code ec;
    if (!fs::is_directory(host, ec)) return Start(kCmdGetDir, sceMcResNoEntry, port, slot, 0);
    std::vector<std::string> names;
    bool wild = pattern.find_first_of("*?") != std::string::npos;
    // A directory's own entries come first in a listing of its contents.
    if (wild && !dirPart.empty()) {
        names.push_back(".");
        names.push_back("..");
    }
    std::vector<std::string> found;
    for (auto it = fs::directory_iterator(host, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (n.compare(0, 2, kTempPrefix) == 0) continue;
        if (pattern.empty() || Matches(pattern.c_str(), n.c_str())) found.push_back(n);
    }
    // Directory iteration has no fixed order; sorting makes listings repeatable.
    std::sort(found.begin(), found.end());
    names.insert(names.end(), found.begin(), found.end());
    if (names.empty()) return Start(kCmdGetDir, sceMcResNoEntry, port, slot, 0);
    // Without a table, or with a negative limit, the result is just the number of matches.
    if (maxent < 0 || !table) return Start(kCmdGetDir, (int)names.size(), port, slot, 0);
    // Each call lists from the beginning, so entries beyond maxent are cut off and a later call
    // does not continue with them.
    int count = std::min((int)names.size(), maxent);
    for (int i = 0; i < count; i++) {
        const std::string &n = names[i];
        // "." takes its record from the listed folder and ".." from the folder above it.
        std::string at = n == "." ? host : n == ".." ? (fs::path(host).parent_path()).string() : host + "/" + n;
        Record(n, at, table[i]);
    }
    return Start(kCmdGetDir, count, port, slot, 0);
}

int sceMcSync(int mode, int *cmd, int *result) {
    // Also the answer to a second call after a finish, since a result is given out only once.
    if (!gPending) return sceMcExecIdle;
    if (mode == sceMcSyncNoWait && ClockCycles() < gDone) return sceMcExecRun;
    // Reached in no-wait mode only when the time is already up; in the other mode this is where
    // the command's time passes.
    DeviceWaitUntil(gDone);
    gPending = false;
    if (cmd) *cmd = gPendingCmd;
    if (result) *result = gPendingResult;
    return sceMcExecFinish;
}

// ---- The stand-in's controls.

void McSetRoot(const char *dir) { gRoot = dir && *dir ? dir : "memcards"; }

const std::string &McRoot() { return gRoot; }

void McInsertCard(int port, int slot, const char *card) {
    // A card name is a single folder name, so the card stays directly inside the root.
    if (!ValidSlot(port, slot) || !card || !*card || strchr(card, '/') || strcmp(card, "..") == 0 || strcmp(card, ".") == 0) return;
    Slot &s = gSlots[port][slot];
    s.card = card;
    s.generation++;
    s.changed = gInit;
    std::error_code ec;
    // Only the root is created. A card whose folder does not exist yet starts unformatted.
    fs::create_directories(gRoot, ec);
}

void McRemoveCard(int port, int slot) {
    if (!ValidSlot(port, slot)) return;
    Slot &s = gSlots[port][slot];
    s.card.clear();
    s.generation++;
    s.changed = gInit;
    // A fault is meant for the card in the slot at the time, so it goes with that card.
    s.fault = kMcFaultNone;
}

void McSetCapacity(int port, int slot, int clusters) {
    if (ValidSlot(port, slot)) gSlots[port][slot].capacity = std::max(0, clusters);
}

std::string McCardFolder(int port, int slot) { return ValidSlot(port, slot) ? CardDir(port, slot) : std::string(); }

void McInjectWriteFault(int port, int slot, int afterBytes, McFault fault) {
    if (!ValidSlot(port, slot)) return;
    gSlots[port][slot].fault = fault;
    // Counted from this call over all writes to the slot, whichever file they go to; 0 makes the
    // next write of any bytes fail.
    gSlots[port][slot].faultBytes = std::max(0, afterBytes);
}

void McSetSlowness(int port, int slot, int factor) {
    if (ValidSlot(port, slot)) gSlots[port][slot].slowness = std::max(1, factor);
}

void McReset() {
    // Files must be closed before the slots are cleared: generations restart at 0, and an old
    // handle could otherwise match a later card. The root folder setting stays.
    sceMcEnd();
    for (auto &port : gSlots)
        for (Slot &s : port) s = Slot();
}

int McOpenFiles() {
    int n = 0;
    for (const OpenFile &f : gFiles) n += f.used;
    return n;
}
