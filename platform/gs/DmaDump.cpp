/*
 * Converts a saved DMA transfer to and from its file bytes, and captures one chain of a running
 * program on request. DmaDumpRequest stores a path and a chain number; DmaDumpChainStarted counts
 * chains and hands out an empty dump for the wanted one; DmaDumpChainStopped writes and frees it;
 * DmaDumpOutcome tells afterwards whether that worked. The request's state is shared under gLock,
 * which is not held while the dump is written.
 */
#include "platform/gs/DmaDumpControl.h"
#include "platform/host/HostSafeFile.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const uint32_t kMaxVersion = 3;
// Four row words, four column words and the eight single registers.
const int kVifWords = 16;

void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (i * 8)));
}

// The top byte is widened to unsigned first, because shifting it as an int could reach the sign
// bit.
uint32_t Get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

std::mutex gLock;
std::string gPath;
std::string gOption;
// Zero means no request stands, and then chains are not counted either.
long gWanted = 0;
long gSeen = 0;
// Whether the chain asked for was saved, and why not when it could not be.
bool gSaved = false;
std::string gWriteError;

}

// With 16 bytes held at 0x1000, a read at 0x1010 extends that range; any other address starts a
// new one, which keeps the reading order. The sum is 64-bit so that a range ending at the top of
// the address space does not wrap and match address 0.
void DmaDump::Add(uint32_t address, const uint8_t *bytes, size_t n) {
    if (!n) return;
    if (!ranges.empty()) {
        DmaDumpRange &last = ranges.back();
        if ((uint64_t)last.address + last.bytes.size() == address) {
            last.bytes.insert(last.bytes.end(), bytes, bytes + n);
            return;
        }
    }
    ranges.push_back(DmaDumpRange{address, std::vector<uint8_t>(bytes, bytes + n)});
}

// The order of the words here must match the fixed offsets in DmaDumpParse.
void DmaDumpSerialize(const DmaDump &d, std::vector<uint8_t> &out) {
    out.clear();
    out.insert(out.end(), {'D', 'M', 'A', 'D'});
    for (uint32_t v : {d.version, d.channel, d.chcr, d.madr, d.qwc, d.tadr, d.sadr}) Put32(out, v);
    if (d.version >= 2) {
        Put32(out, d.rbor);
        Put32(out, d.rbsr);
    }
    if (d.version >= 3) {
        Put32(out, (d.ring ? 1u : 0u) | (d.hasVif ? 2u : 0u));
        const DmaDumpVif &v = d.vif;
        for (uint32_t w : {v.row[0], v.row[1], v.row[2], v.row[3], v.col[0], v.col[1], v.col[2], v.col[3], v.mask, v.mode,
                           v.cycle, v.mark, v.itops, v.base, v.ofst, v.tops})
            Put32(out, w);
    }
    for (const DmaDumpRange &r : d.ranges) {
        Put32(out, r.address);
        Put32(out, (uint32_t)r.bytes.size());
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
}

bool DmaDumpParse(const uint8_t *data, size_t size, DmaDump &out, std::string &error) {
    out = DmaDump();
    if (size < 8 || memcmp(data, "DMAD", 4) != 0) {
        error = "not a DMA dump (no DMAD header)";
        return false;
    }
    out.version = Get32(data + 4);
    if (out.version < 1 || out.version > kMaxVersion) {
        error = "unknown DMA dump version " + std::to_string(out.version);
        return false;
    }
    // Magic and seven words make 32 bytes; version 2 adds two words for 40; version 3 adds the
    // flags and 16 VIF words for 108.
    size_t header = out.version >= 3 ? 44 + 4 * kVifWords : out.version >= 2 ? 40 : 32;
    if (size < header) {
        error = "the DMA dump's header is cut short";
        return false;
    }
    out.channel = Get32(data + 8);
    if (out.channel > 9) {
        error = "the DMA dump names channel " + std::to_string(out.channel) + ", which does not exist";
        return false;
    }
    out.chcr = Get32(data + 12);
    out.madr = Get32(data + 16);
    out.qwc = Get32(data + 20);
    out.tadr = Get32(data + 24);
    out.sadr = Get32(data + 28);
    if (out.version >= 2) {
        out.rbor = Get32(data + 32);
        out.rbsr = Get32(data + 36);
    }
    if (out.version >= 3) {
        uint32_t flags = Get32(data + 40);
        out.ring = flags & 1;
        out.hasVif = (flags & 2) != 0;
        uint32_t w[kVifWords];
        for (int i = 0; i < kVifWords; i++) w[i] = Get32(data + 44 + 4 * i);
        DmaDumpVif &v = out.vif;
        for (int i = 0; i < 4; i++) {
            v.row[i] = w[i];
            v.col[i] = w[4 + i];
        }
        v.mask = w[8];
        v.mode = w[9];
        v.cycle = w[10];
        v.mark = w[11];
        v.itops = w[12];
        v.base = w[13];
        v.ofst = w[14];
        v.tops = w[15];
    }
    size_t at = header;
    while (at < size) {
        if (size - at < 8) {
            error = "the DMA dump ends inside a range header at byte " + std::to_string(at);
            return false;
        }
        uint32_t address = Get32(data + at), length = Get32(data + at + 4);
        at += 8;
        // Compared with what is left rather than added to the position, so a huge length cannot
        // overflow the test.
        if (length > size - at) {
            error = "the DMA dump's range at byte " + std::to_string(at - 8) + " runs past the end of the file";
            return false;
        }
        // Bit 31 is left out of the test but kept in the stored address. A range may end exactly
        // at the limit: 0x7FFFFFF0 with length 0x10 passes, with 0x11 it is refused.
        if ((uint64_t)(address & 0x7FFFFFFF) + length > 0x80000000ull) {
            error = "the DMA dump's range at byte " + std::to_string(at - 8) + " runs past the end of memory";
            return false;
        }
        out.ranges.push_back(DmaDumpRange{address, std::vector<uint8_t>(data + at, data + at + length)});
        at += length;
    }
    return true;
}

bool DmaDumpRead(const char *path, DmaDump &out, std::string &error) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
    // Asked before fclose, after which the stream can no longer be used.
    bool bad = ferror(f);
    fclose(f);
    if (bad) {
        error = std::string("cannot read ") + path;
        return false;
    }
    if (!DmaDumpParse(data.data(), data.size(), out, error)) {
        error = std::string(path) + ": " + error;
        return false;
    }
    return true;
}

bool DmaDumpWrite(const DmaDump &dump, const char *path, std::string &error) {
    std::vector<uint8_t> bytes;
    DmaDumpSerialize(dump, bytes);
    HostSafeFile out;
    if (!out.Open(path)) {
        error = "cannot create " + out.Temp() + ": " + strerror(errno);
        return false;
    }
    if (!out.Write(bytes.data(), bytes.size()) || !out.Commit(true)) {
        error = std::string("cannot write ") + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool DmaDumpRequest(const char *option, std::string &error) {
    std::lock_guard<std::mutex> lk(gLock);
    // Everything is reset first, so a null or empty option cancels an earlier request and a
    // refused one leaves nothing armed.
    gPath.clear();
    gOption.clear();
    gWanted = 0;
    gSeen = 0;
    gSaved = false;
    gWriteError.clear();
    if (!option || !*option) return true;
    std::string s = option;
    long n = 1;
    // The last @ splits the option, so a name may hold one itself if a number follows: "a@b@3"
    // saves the third chain to "a@b". Without any @ the first chain is taken.
    size_t at = s.rfind('@');
    if (at != std::string::npos) {
        const char *digits = s.c_str() + at + 1;
        char *end = nullptr;
        // strtol reports an overflow only through errno and does not clear it on success. The test
        // below also refuses "name@" and "name@3x".
        errno = 0;
        n = strtol(digits, &end, 10);
        if (!*digits || *end || errno || n < 1) {
            error = "-dma_dump " + s + ": the chain number after @ must be a whole number from 1";
            return false;
        }
        s.resize(at);
    }
    if (s.empty()) {
        error = "-dma_dump needs a file name";
        return false;
    }
    gPath = s;
    gOption = option;
    gWanted = n;
    // The file's folder is made now: a request that cannot be met is said at once.
    if (!HostMakeFolderOf(s, error)) {
        error = "-dma_dump " + gOption + ": " + error;
        gPath.clear();
        gWanted = 0;
        return false;
    }
    return true;
}

DmaDump *DmaDumpChainStarted() {
    std::lock_guard<std::mutex> lk(gLock);
    // The count moves on with each chain, so a request matches once: for chain 3 the calls give
    // null, null, a dump, then null again. The caller must pass the dump to DmaDumpChainStopped,
    // which deletes it.
    if (!gWanted || ++gSeen != gWanted) return nullptr;
    return new DmaDump;
}

void DmaDumpChainStopped(DmaDump *dump) {
    if (!dump) return;
    std::string path;
    {
        std::lock_guard<std::mutex> lk(gLock);
        // Copied so that the slow file write runs without the lock.
        path = gPath;
    }
    std::string error;
    bool ok = !path.empty() && DmaDumpWrite(*dump, path.c_str(), error);
    delete dump;
    std::lock_guard<std::mutex> lk(gLock);
    gSaved = ok;
    if (!ok && gWriteError.empty()) gWriteError = error;
}

bool DmaDumpOutcome(std::string &error) {
    std::lock_guard<std::mutex> lk(gLock);
    // No request counts as success. Otherwise a write error comes first, then too few chains (2
    // seen of 5 wanted); what remains is a chain that started but was not stopped.
    if (!gWanted || gSaved) return true;
    if (!gWriteError.empty()) {
        error = "-dma_dump " + gOption + ": " + gWriteError;
    } else if (gSeen < gWanted) {
        error = "-dma_dump " + gOption + ": the program sent " + std::to_string(gSeen) + " VIF1 chain" +
                (gSeen == 1 ? "" : "s") + ", not " + std::to_string(gWanted);
    } else {
        error = "-dma_dump " + gOption + ": chain " + std::to_string(gWanted) + " never ended";
    }
    return false;
}
