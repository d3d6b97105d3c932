#include "platform/cdvd/CdvdReadControl.h"
#include "platform/cdvd/DeviceWait.h"
#include "platform/ee/Clock.h"
#include "platform/host/HostIo.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where the first file goes: the sectors before hold the disc's own records.
const unsigned int kFirstFileSector = 32;
const unsigned int kMaxSectorsPerRead = 512;
const uint64_t kSeekCycles = ClockMsToCycles(2);
const uint64_t kSectorCycles = ClockUsToCycles(400);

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

void Settle() {
    if (!gBusy || ClockCycles() < gDone) return;
    gBusy = false;
    gError = gPendingError;
    if (gError == SCECdErNO && gDest) memcpy(gDest, gData.data(), gData.size());
    gDest = nullptr;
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
        unsigned int sectors = ((unsigned int)size + kCdSectorSize - 1) / kCdSectorSize;
        gLayout.push_back(DiscFile{key, qualified, gNextSector, sectors, (unsigned int)size});
        gNextSector += sectors ? sectors : 1;
        found = &gLayout.back();
    }
    memset(file, 0, sizeof(*file));
    file->lsn = found->lsn;
    file->size = found->size;
    const char *base = strrchr(name, '\\');
    strncpy(file->name, base ? base + 1 : name, sizeof(file->name) - 1);
    return 1;
}

int sceCdRead(unsigned int lsn, unsigned int sectors, void *buf, sceCdRMode *) {
    Settle();
    if (gBusy || !buf || sectors == 0 || sectors > kMaxSectorsPerRead) return 0;
    gReads++;
    gData.assign((size_t)sectors * kCdSectorSize, 0);
    for (unsigned int i = 0; i < sectors; i++) ReadSector(lsn + i, gData.data() + (size_t)i * kCdSectorSize);
    gPendingError = SCECdErNO;
    if (gFailCount != 0) {
        gPendingError = gFailCode;
        if (gFailCount > 0) gFailCount--;
    }
    gDest = buf;
    gBusy = true;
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
}
