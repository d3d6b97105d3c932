/*
 * Shares out the sound chip's memory between samples and copies sample data up to it a chunk at a
 * time. A sorted free list serves SPUAlloc, while gAllocs remembers each block's length, so
 * SPUFree needs only the address. The upload half is a queue with one slot: SPUStartSend fills it,
 * SPUSendPoll sends a chunk and sets gBusy, and SPUSetSendDone must clear gBusy before the next
 * chunk can go.
 */
#include "audio/SPUAlloc.h"
#include "os/Debug.h"
#include "audio/ControlLink.h"
#include "audio/Synth.h"
#include <string>
#include <algorithm>
#include <vector>

namespace {

struct Range {
    int mStart;
    int mEnd;
};

const int kAlign = 64;

bool gLaidOut = false;
int gSPUBottom = 0;
int gSPUTop = 0;
// Ascending by address; ranges used up stay, empty.
std::vector<Range> gFreeBlocks;
// In allocation order.
std::vector<Range> gAllocs;
int gSPUFreeMem = 0;
std::string gLastFailure;

// The upload queue.
const unsigned char *gSrc = nullptr;
int gBytes = 0;
int gDest = 0;
bool gBusy = false;

void LayOut() {
    // Rounds up to a 64-byte boundary: without stream buffers, 0x5010 (20496) becomes 20544.
    gSPUBottom = (kSPUStreamBase + TheSynthConfig.mSPUStreamBuffers * kSPUStreamBufferBytes + kAlign - 1) & ~(kAlign - 1);
    gSPUTop = kSPURamSize - Synth::GetFXOverhead();
    gFreeBlocks.clear();
    gSPUFreeMem = 0;
    if (gSPUTop > gSPUBottom) {
        gFreeBlocks.push_back({gSPUBottom, gSPUTop});
        gSPUFreeMem = gSPUTop - gSPUBottom;
    }
    gLaidOut = true;
}

} // namespace

int SPUAlloc(int bytes) {
    if (!gLaidOut) LayOut();
    if (bytes < 0) bytes = 0;
    // A request of 0 still takes one unit, so its block has an address of its own; 100 bytes take
    // 128.
    int size = bytes == 0 ? kAlign : (int)(((long long)bytes + kAlign - 1) & ~(long long)(kAlign - 1));
    for (Range &r : gFreeBlocks) {
        if (r.mEnd - r.mStart < size) continue;
        int start = r.mStart;
        gAllocs.push_back({start, start + size});
        r.mStart += size;
        gSPUFreeMem -= size;
        gLastFailure = "";
        return start;
    }
    const char *text = "SPU allocation failed";
    // A success clears gLastFailure, so a later run of failures is noted again.
    if (gLastFailure != text) {
        gLastFailure = text;
        TheDebug.Notify(text);
    }
    return 0;
}

void SPUFree(int addr) {
    if (addr == 0) return;
    auto a = std::find_if(gAllocs.begin(), gAllocs.end(), [addr](const Range &r) { return r.mStart == addr; });
    if (a == gAllocs.end()) {
        TheDebug.Fail("Bad address in SPUFree()");
        return;
    }
    int size = a->mEnd - a->mStart;
    gAllocs.erase(a);
    gSPUFreeMem += size;
    // The first free range ending at or after addr is either the left neighbour, when it ends
    // exactly there, or the one to insert before, which keeps the list ascending.
    auto r = std::find_if(gFreeBlocks.begin(), gFreeBlocks.end(), [addr](const Range &f) { return f.mEnd >= addr; });
    if (r != gFreeBlocks.end() && r->mEnd == addr) {
        r->mEnd += size;
    } else {
        r = gFreeBlocks.insert(r, Range{addr, addr + size});
    }
    auto next = r + 1;
    if (next != gFreeBlocks.end() && next->mStart == r->mEnd) {
        r->mEnd = next->mEnd;
        gFreeBlocks.erase(next);
    }
}

void SPUGetMemStats(int &freeBytes, int &fragments) {
    if (!gLaidOut) LayOut();
    freeBytes = gSPUFreeMem;
    fragments = (int)gFreeBlocks.size();
}

void SPUAllocReset() {
    if (!gAllocs.empty()) return;
    gLaidOut = false;
    gFreeBlocks.clear();
    gSPUFreeMem = 0;
    gLastFailure = "";
    gSrc = nullptr;
    gBytes = 0;
    gDest = 0;
    gBusy = false;
}

void SPUStartSend(void *data, int bytes, int spuAddr) {
    ORV_ASSERT(!SPUSendBusy());
    gSrc = (const unsigned char *)data;
    gBytes = bytes > 0 ? bytes : 0;
    gDest = spuAddr;
    if (gBytes == 0) gSrc = nullptr;
}

bool SPUSendBusy() { return gSrc || gBusy; }

void SPUCancelSend() {
    gSrc = nullptr;
    gBytes = 0;
}

void SPUSetSendDone() { gBusy = false; }

void SPUSendPoll() {
    if (!gSrc || gBusy) return;
    // An upload of 50000 bytes goes as 20480, 20480 and 9040. The room check counts the address
    // message too, so both fit together.
    int n = std::min(gBytes, kSPUSendChunk);
    // Sample data is never dropped: with the batch full it goes in the next one.
    if (!CtlClientRoomFor(CtlMessageBytes(4) + CtlMessageBytes(n))) return;
    gBusy = true;
    CtlClientCall(kOpIOP_BankAddr, (int32_t)gDest);
    CtlClientCall(kOpIOP_BankData, gSrc, n);
    gSrc += n;
    gDest += n;
    gBytes -= n;
    // gBusy keeps SPUSendBusy true until this last chunk is acknowledged.
    if (gBytes == 0) gSrc = nullptr;
}
