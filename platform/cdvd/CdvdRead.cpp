/*
 * Plays a disc drive on top of host files: searched names get sector numbers, and reads turn
 * sector numbers back into file bytes. A command read fetches its bytes at once into a holding
 * buffer, then hands them over when the clock has passed its end. That hand-over happens only
 * inside a later call to sceCdRead, sceCdSync or sceCdGetError, since no timer event is scheduled
 * here. Streaming keeps separate state, needs sceCdStInit before sceCdStStart, and counts arrived
 * sectors without storing them. Both paths share the layout, the injected failures and the
 * slowness factor.
 */
#include "platform/cdvd/CdvdReadControl.h"
#include "platform/cdvd/DeviceWait.h"
#include "platform/ee/Clock.h"
#include "platform/host/HostIo.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where the first file goes: the sectors before hold the disc's own records.
const unsigned int kFirstFileSector = 32;
const unsigned int kMaxSectorsPerRead = 512;
const uint64_t kSeekCycles = ClockMsToCycles(2);
const uint64_t kSectorCycles = ClockUsToCycles(400);

// `sectors` is `size` rounded up to whole sectors, so an empty file has none and no sector lookup
// ever matches it.
struct DiscFile {
    // The name as searched, upper case, and the console name it opens by.
    std::string key;
    std::string name;
    unsigned int lsn;
    unsigned int sectors;
    unsigned int size;
};

std::vector<DiscFile> gLayout;
unsigned int gNextSector = kFirstFileSector;

bool gBusy = false;
uint64_t gDone = 0;
void *gDest = nullptr;
std::vector<unsigned char> gData;
int gPendingError = SCECdErNO;
int gError = SCECdErNO;

// Streaming: the next sector to hand over, the sectors that have arrived up to, and when the
// next arrives.
bool gStreaming = false;
// The ring holds the sectors from gStreamNext up to but not including gStreamArrived; equal values
// mean it is empty.
unsigned int gStreamRing = 0;
unsigned int gStreamNext = 0;
unsigned int gStreamArrived = 0;
uint64_t gStreamDue = 0;

// Above zero counts down with each read that fails, negative fails every read, zero fails none.
int gFailCount = 0;
int gFailCode = SCECdErREAD;
int gSlowness = 1;
int gReads = 0;

std::string DiscName(const char *name) {
    std::string n = "cdrom0:";
    if (name[0] != '\\' && name[0] != '/') n += "\\";
    return n + name;
}

// The size of a disc file, or -1.
int FileSize(const std::string &qualified) {
    int fd = sceOpen(qualified.c_str(), SCE_RDONLY);
    if (fd < 0) return -1;
    int size = sceLseek(fd, 0, SCE_SEEK_END);
    sceClose(fd);
    return size;
}

// Copies what the disc holds at the sector into the buffer: file bytes, zeros elsewhere.
void ReadSector(unsigned int sector, unsigned char *out) {
    // Zeroing first makes the tail of a file's last sector, a gap between files and a file that no
    // longer opens all read as zeros.
    memset(out, 0, kCdSectorSize);
    for (const DiscFile &f : gLayout) {
        if (sector < f.lsn || sector >= f.lsn + f.sectors) continue;
        int fd = sceOpen(f.name.c_str(), SCE_RDONLY);
        if (fd < 0) return;
        if (sceLseek(fd, (int)((sector - f.lsn) * kCdSectorSize), SCE_SEEK_SET) >= 0) sceRead(fd, out, kCdSectorSize);
        sceClose(fd);
        return;
    }
}

// Ends the command in flight once its time has passed. After an error the caller's buffer is left
// untouched, and gError changes only here, so it keeps the previous result while a command runs.
void Settle() {
    if (!gBusy || ClockCycles() < gDone) return;
    gBusy = false;
    gError = gPendingError;
    if (gError == SCECdErNO && gDest) memcpy(gDest, gData.data(), gData.size());
    gDest = nullptr;
}

uint64_t SectorCycles() { return kSectorCycles * (uint64_t)gSlowness; }

// The sectors that have come by `now`, the ring never overfilled.
void StreamArrive(uint64_t now) {
    // Catches up on all sectors due since the last call. With a ring of 4, two sectors held and
    // two or more sector times gone by, two arrive and the loop stops at the full ring.
    while (gStreamArrived - gStreamNext < gStreamRing && gStreamDue <= now) {
        gStreamArrived++;
        gStreamDue += SectorCycles();
    }
    // A full ring stops the drive; it goes on once a read makes room.
    if (gStreamArrived - gStreamNext >= gStreamRing) gStreamDue = std::max(gStreamDue, now + SectorCycles());
}

} // namespace

int sceCdSearchFile(sceCdlFILE *file, const char *name) {
    if (!file || !name || !*name) return 0;
    std::string qualified = DiscName(name);
    // The disc's names match without regard to case.
    std::string key;
    for (char c : std::string(name)) key += (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c == '/' ? '\\' : c);
    const DiscFile *found = nullptr;
    for (const DiscFile &f : gLayout)
        if (f.key == key) found = &f;
    if (!found) {
        int size = FileSize(qualified);
        if (size < 0) return 0;
        // Rounds up: 5000 bytes give (5000 + 2047) / 2048 = 3 sectors.
        unsigned int sectors = ((unsigned int)size + kCdSectorSize - 1) / kCdSectorSize;
        gLayout.push_back(DiscFile{key, qualified, gNextSector, sectors, (unsigned int)size});
        // An empty file still uses up one sector number, so the next file gets a different lsn.
        gNextSector += sectors ? sectors : 1;
        // The pointer is taken after push_back, which may move the entries.
        found = &gLayout.back();
    }
    memset(file, 0, sizeof(*file));
    file->lsn = found->lsn;
    file->size = found->size;
    const char *base = strrchr(name, '\\');
    // The record was zeroed above, so copying at most 15 characters always leaves a terminator;
    // longer names are cut.
    strncpy(file->name, base ? base + 1 : name, sizeof(file->name) - 1);
    return 1;
}

int sceCdRead(unsigned int lsn, unsigned int sectors, void *buf, sceCdRMode *) {
    // A command whose time is up must be settled first, or the drive would still count as busy and
    // refuse this one.
    Settle();
    if (gBusy || !buf || sectors == 0 || sectors > kMaxSectorsPerRead) return 0;
    gReads++;
    gData.assign((size_t)sectors * kCdSectorSize, 0);
    for (unsigned int i = 0; i < sectors; i++) ReadSector(lsn + i, gData.data() + (size_t)i * kCdSectorSize);
    gPendingError = SCECdErNO;
    // An injected failure still occupies the drive for the full time and shows up only when the
    // command settles.
    if (gFailCount != 0) {
        gPendingError = gFailCode;
        if (gFailCount > 0) gFailCount--;
    }
    gDest = buf;
    gBusy = true;
    // At normal speed 3 sectors take 589824 + 3 * 117964 = 943716 cycles, about 3.2 ms.
    gDone = ClockCycles() + (kSeekCycles + sectors * kSectorCycles) * (uint64_t)gSlowness;
    return 1;
}

int sceCdSync(int mode) {
    if (mode == 0 && gBusy) DeviceWaitUntil(gDone);
    Settle();
    return gBusy ? 1 : 0;
}

int sceCdGetError() {
    Settle();
    return gError;
}

int sceCdStInit(unsigned int bufmax, unsigned int, void *) {
    if (bufmax == 0) return 0;
    gStreamRing = bufmax;
    gStreaming = false;
    return 1;
}

int sceCdStStart(unsigned int lsn, sceCdRMode *) {
    if (!gStreamRing) return 0;
    gStreaming = true;
    gStreamNext = gStreamArrived = lsn;
    gStreamDue = ClockCycles() + kSeekCycles * (uint64_t)gSlowness + SectorCycles();
    return 1;
}

int sceCdStRead(unsigned int sectors, unsigned int *buf, unsigned int mode, unsigned int *error) {
    if (error) *error = SCECdErNO;
    if (!gStreaming || !buf) return 0;
    // A failing stream read returns at once in either mode and leaves the position alone, so a
    // retry gets the same sectors.
    if (gFailCount != 0) {
        if (gFailCount > 0) gFailCount--;
        if (error) *error = (unsigned int)gFailCode;
        return 0;
    }
    StreamArrive(ClockCycles());
    if (mode == 1) {
        // The wait is capped at the ring size because arrivals stop at a full ring; asking for 40
        // sectors with a ring of 16 would otherwise never end.
        while (gStreamArrived - gStreamNext < std::min(sectors, gStreamRing)) {
            DeviceWaitUntil(gStreamDue);
            StreamArrive(ClockCycles());
        }
    }
    // Noted before the take below makes room, as it decides whether the drive has to start again.
    bool wasFull = gStreamArrived - gStreamNext >= gStreamRing;
    unsigned int n = std::min(sectors, gStreamArrived - gStreamNext);
    unsigned char *out = (unsigned char *)buf;
    for (unsigned int i = 0; i < n; i++) ReadSector(gStreamNext + i, out + (size_t)i * kCdSectorSize);
    gStreamNext += n;
    gReads += n > 0;
    // A stopped drive needs a full sector time from now before its next sector arrives.
    if (wasFull && n) gStreamDue = ClockCycles() + SectorCycles();
    return (int)n;
}

int sceCdStStop() {
    gStreaming = false;
    return 1;
}

void CdvdInjectReadErrors(int count, int code) {
    gFailCount = count;
    gFailCode = code;
}

void CdvdSetSlowness(int factor) { gSlowness = factor < 1 ? 1 : factor; }

int CdvdReadCount() { return gReads; }

void CdvdResetDrive() {
    gLayout.clear();
    gNextSector = kFirstFileSector;
    gBusy = false;
    gDest = nullptr;
    gError = gPendingError = SCECdErNO;
    gFailCount = 0;
    gSlowness = 1;
    gReads = 0;
    gStreaming = false;
    gStreamRing = gStreamNext = gStreamArrived = 0;
    gStreamDue = 0;
}
