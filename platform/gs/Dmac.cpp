/*
 * Runs the DMA channels behind their registers. A CHCR write with STR set starts a channel through
 * Kick; DmacRun then calls Process on the running channels, oldest start first, until none moves
 * on or a fault is pending. Process reads tags and hands data to the devices through Sink, while
 * fromSPR and fromIPU have copy loops of their own. Finish schedules Complete on the clock to drop
 * STR and report the channel done; Stop ends a transfer without that report. One shared Controller
 * holds the channels, the ring registers and the attached devices.
 */
#include "platform/gs/DmacControl.h"
#include "platform/gs/Gs.h"
#include "platform/ee/Arena.h"
#include "platform/ee/ClockControl.h"
#include "platform/ee/DmacInterrupt.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaDumpControl.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Regs.h"
#include "platform/gs/Vif.h"
#include <algorithm>
#include <cstring>

namespace {

const uint32_t kChannelBase[kDmaChannels] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                             0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
const char *const kChannelNames[kDmaChannels] = {"VIF0", "VIF1", "GIF",  "fromIPU", "toIPU",
                                                 "SIF0", "SIF1", "SIF2", "fromSPR", "toSPR"};
const char *const kTagNames[8] = {"REFE", "CNT", "NEXT", "REF", "REFS", "CALL", "RET", "END"};

enum : uint32_t {
    kChcrDir = D_CHCR_DIR,
    kChcrTte = D_CHCR_TTE,
    kChcrTie = D_CHCR_TIE,
    kChcrStr = D_CHCR_STR,
    kCtrlDmae = D_CTRL_DMAE,
    kEnableHold = 1 << 16,
};

// Two processor cycles (one bus cycle) a quadword.
const uint64_t kCyclesPerQword = 2;

// A chain goes from kTag through kTte, when the tag's upper half is sent, to kData, and back to
// kTag once QWC is used up. Normal mode stays in kData.
enum Phase { kData, kTag, kTte };

// One channel's registers and its progress. While running is set there may be data left to move;
// while completing is set the data has moved but the end time has not come. STR stays set through
// both, and all progress is kept here so that a stalled transfer resumes exactly where it stopped.
struct Channel {
    int id = 0;
    uint32_t chcr = 0, madr = 0, qwc = 0, tadr = 0, asr0 = 0, asr1 = 0, sadr = 0;
    bool running = false;
    bool completing = false;
    // The clock event that will call Complete, or 0 when none is scheduled.
    int event = 0;
    Phase phase = kData;
    bool chain = false;
    // The transfer ends when the present QWC runs out, instead of reading another tag.
    bool endAfter = false;
    // The next tag follows the data, so TADR is taken from MADR once the data has moved.
    bool tadrAfterData = false;
    // Words of the quadword at MADR that the device has already taken, 0 to 3.
    int wordOff = 0;
    uint32_t tag[4] = {};
    int tteTaken = 0;
    // The transfer's own device time in processor cycles, which can run ahead of the clock.
    uint64_t cursor = 0;
    uint64_t moved = 0;
    uint64_t seq = 0;
    std::string waiting;
    DmaDump *dump = nullptr;
};

struct Controller {
    Channel ch[kDmaChannels];
    uint32_t ctrl = kCtrlDmae;
    uint32_t pcr = 0, sqwc = 0, rbsr = 0, rbor = 0, stadr = 0, enable = 0x1201;
    DmacDrain drain = kDmacDrainEager;
    uint64_t chainLimit = kDmacDefaultChainLimit;
    uint64_t seq = 0;
    bool running = false;
    DmaSink *sinks[kDmaChannels] = {};
    DmaSource *sources[kDmaChannels] = {};
    Controller() {
        for (int i = 0; i < kDmaChannels; i++) ch[i].id = i;
    }
};

// Created on first use and never destroyed, so it stays usable while other static objects are torn
// down at exit.
Controller &C() {
    static Controller *sC = new Controller;
    return *sC;
}

const char *Name(const Channel &c) { return kChannelNames[c.id]; }

// The channel that drains the memory FIFO, or -1.
int DrainChannel() {
    // Bits 2 and 3 of D_CTRL pick the channel; the values 0 and 1 leave the FIFO off.
    switch ((C().ctrl >> 2) & 3) {
    case 2: return kDmaVif1;
    case 3: return kDmaGif;
    default: return -1;
    }
}

// D_RBSR is a mask with its low four bits clear, so a value of 0xFF0 means a ring of 0x1000 bytes.
uint32_t RingSize() { return C().rbsr + 16; }
bool InRing(uint32_t addr) { return addr >= C().rbor && (uint64_t)addr < (uint64_t)C().rbor + RingSize(); }
// With the ring at 0x100000 and D_RBSR 0xFF0, address 0x101000 gives an offset of 0x1000, which
// masks to 0 and lands back on 0x100000. The mask also drops the low four bits, so the result
// moves in whole quadwords.
uint32_t RingWrap(uint32_t addr) { return C().rbor + ((addr - C().rbor) & C().rbsr); }
bool UsesRing(const Channel &c, uint32_t addr) { return c.id == DrainChannel() && InRing(addr); }
// Where the channel goes next after `addr`, counting `qwords` on.
uint32_t Step(const Channel &c, uint32_t addr, uint32_t qwords) {
    uint32_t next = addr + qwords * 16;
    // Wrapping depends on where the step begins: a drain channel sent by a tag to data outside the
    // ring walks on in a straight line there.
    return UsesRing(c, addr) ? RingWrap(next) : next;
}

// Quadwords the drain channel may read at `pos` before it meets fromSPR's write position or
// the ring's end.
uint32_t RingAvailable(uint32_t pos) {
    uint32_t write = C().ch[kDmaFromSpr].madr;
    // Equal positions mean an empty ring; FromSpr refuses a copy that would fill the ring
    // completely, which would look the same.
    if (pos == write) return 0;
    uint32_t end = C().rbor + RingSize();
    // When the writer has wrapped behind the reader, only the part up to the ring's end is
    // offered. Reading at 0x100FE0 in a ring ending at 0x101000 gives 2 quadwords, and the rest
    // comes on the next step, after the wrap.
    uint32_t limit = write > pos ? write : end;
    return (limit - pos) / 16;
}

void Record(Channel &c, uint32_t addr, const void *p, size_t bytes) {
    if (c.dump) c.dump->Add(addr, (const uint8_t *)p, bytes);
}

void EndDump(Channel &c) {
    DmaDump *d = c.dump;
    // Cleared before the recorder is handed over, so a later Stop on the same channel cannot hand
    // it over twice.
    c.dump = nullptr;
    DmaDumpChainStopped(d);
}

// Clock callback for the end of a transfer, with the channel number packed into the pointer
// argument. It drops STR under the device lock and reports the channel done only after that lock
// scope has closed.
void Complete(void *arg) {
    int id = (int)(intptr_t)arg;
    {
        DeviceLock lk;
        Channel &c = C().ch[id];
        // The transfer may have been stopped before this ran; then there is nothing to complete or
        // report.
        if (!c.completing) return;
        c.completing = false;
        c.event = 0;
        c.chcr &= ~kChcrStr;
    }
    DmacChannelDone(id);
}

// The data has all moved: STR drops when the clock reaches the transfer's end.
void Finish(Channel &c) {
    c.running = false;
    c.completing = true;
    c.waiting.clear();
    EndDump(c);
    // The cursor may lie behind the clock, so the later of the two is used and the event is not
    // set in the past. Its number is kept for Stop to cancel.
    c.event = ClockSchedule(std::max(c.cursor, ClockCycles()), Complete, (void *)(intptr_t)c.id);
}

// Stops at once, without the interrupt (an abort or a fault).
void Stop(Channel &c) {
    // Cancelling matters for a channel that is only waiting for its end time: otherwise Complete
    // could still be called for a transfer that was aborted. MADR, QWC and TADR are left as they
    // stand.
    if (c.event) ClockCancel(c.event);
    c.event = 0;
    c.running = c.completing = false;
    c.chcr &= ~kChcrStr;
    c.waiting.clear();
    EndDump(c);
}

void Fault(Channel &c, bool busError, const std::string &text) {
    DeviceFault("DMA %s: %s", Name(c), text.c_str());
    if (busError) DmacStatusRaise(D_STAT_BEIS);
    Stop(c);
}

// Offers n words to the channel's device, the first being word pos of its quadword, and returns
// how many were taken. Fewer than n means the device must wait, and the reason goes into
// c.waiting. A return of 0 can also mean a fault, so callers test DeviceFaultPending afterwards.
size_t Sink(Channel &c, const uint32_t *words, size_t n, int pos) {
    switch (c.id) {
    case kDmaVif0:
    case kDmaVif1: {
        VifUnit &vif = TheVif(c.id);
        size_t took = vif.Feed(words, n, pos, c.cursor);
        if (took < n) c.waiting = vif.Waiting();
        return took;
    }
    case kDmaGif: {
        // The GIF counts in quadwords, so the word count is divided by 4 going in and multiplied
        // by 4 coming out.
        size_t took = TheGif().Feed(3, words, n / 4) * 4;
        if (took < n) c.waiting = TheGif().Waiting(3);
        return took;
    }
    case kDmaToSpr: {
        uint8_t *spr = (uint8_t *)DmaMemoryPtr(kDmaSprBit, kScratchpadSize);
        for (size_t q = 0; q < n / 4; q++) {
            // SADR wraps within 16 KB: after a quadword at 0x3FF0 the next one goes to offset 0.
            memcpy(spr + (c.sadr & 0x3FF0), words + q * 4, 16);
            c.sadr = (c.sadr + 16) & 0x3FF0;
        }
        return n;
    }
    default:
        if (DmaSink *sink = C().sinks[c.id]) {
            size_t took = sink->Take(words, n, pos, c.cursor);
            if (took < n) c.waiting = sink->Waiting();
            return took;
        }
        Fault(c, false, "no device stands in for this channel yet");
        return 0;
    }
}

bool CheckTagChannel(Channel &c, int id, uint32_t tagAddr) {
    if (id == 4 && c.id != kDmaVif1 && c.id != kDmaGif && c.id != kDmaSif1) {
        Fault(c, false, DeviceFormat("REFS tag at 0x%08x: REFS is only for VIF1, GIF and SIF1", tagAddr));
        return false;
    }
    if ((id == 5 || id == 6) && c.id != kDmaVif0 && c.id != kDmaVif1 && c.id != kDmaGif) {
        Fault(c, false, DeviceFormat("%s tag at 0x%08x: CALL and RET are only for VIF0, VIF1 and GIF", kTagNames[id], tagAddr));
        return false;
    }
    return true;
}

// Reads the tag at TADR and sets MADR, QWC, TADR and the two after-data flags for it. False means
// the ring is empty or the tag was refused; the caller tells them apart by c.running, which a
// fault clears. On a stall the registers and phase are untouched, so the next run tries the same
// tag again.
bool ReadTag(Channel &c) {
    uint32_t at = c.tadr;
    bool ring = UsesRing(c, at);
    if (ring && !RingAvailable(at)) {
        c.waiting = DeviceFormat("%s waits for data in the ring at 0x%08x (fromSPR)", Name(c), at);
        DmacStatusRaise(D_STAT_MEIS);
        return false;
    }
    const uint8_t *p = DmaMemoryPtr(at, 16);
    if (!p || (at & 15)) {
        Fault(c, true, DeviceFormat("tag address 0x%08x is %s", at,
                                    (at & 15) ? "not on a quadword boundary" : "outside main memory and the scratchpad"));
        return false;
    }
    memcpy(c.tag, p, 16);
    Record(c, at, p, 16);
    uint32_t lo = c.tag[0], addr = c.tag[1];
    uint32_t qwc = lo & 0xFFFF;
    int id = (lo >> 28) & 7;
    bool irq = lo >> 31;
    // Checked before the registers change, so after a refused tag TADR still names it.
    if (!CheckTagChannel(c, id, at)) return false;
    // CHCR keeps the tag's upper 16 bits, with its ID and IRQ bit. Kick reads them back when a
    // chain is started again with QWC left.
    c.chcr = (c.chcr & 0xFFFF) | (lo & 0xFFFF0000);
    uint32_t next = Step(c, at, 1);
    int asp = (c.chcr >> 4) & 3;
    c.qwc = qwc;
    c.endAfter = false;
    c.tadrAfterData = false;
    switch (id) {
    case 0: c.madr = addr; c.tadr = next; c.endAfter = true; break;
    // The next tag's place is known only after the data: a tag at 0x1000 with QWC 2 sets MADR to
    // 0x1010, and the data ends at 0x1030, which then becomes TADR.
    case 1: c.madr = next; c.tadrAfterData = true; break;
    // The data follows the tag, but the next tag is at the address the tag gives.
    case 2: c.madr = next; c.tadr = addr; break;
    // The reverse of NEXT: the data is at the tag's address and the next tag follows this one.
    case 3:
    case 4: c.madr = addr; c.tadr = next; break;
    // The return address is the quadword after the call's own data. A tag at 0x1000 with QWC 2
    // saves 0x1030, in ASR0 for the first level and ASR1 for the second, and the level count in
    // CHCR bits 4 and 5 goes up by one.
    case 5:
        if (asp >= 2) {
            Fault(c, false, DeviceFormat("CALL tag at 0x%08x with the call stack full (two levels)", at));
            return false;
        }
        (asp ? c.asr1 : c.asr0) = Step(c, next, qwc);
        c.chcr = (c.chcr & ~0x30u) | (uint32_t)(asp + 1) << 4;
        c.madr = next;
        c.tadr = addr;
        break;
    case 6:
        c.madr = next;
        // With a level open, the next tag comes from the saved address and the level is given
        // back. With none open, the chain ends after this tag's data.
        if (asp > 0) {
            c.tadr = asp == 2 ? c.asr1 : c.asr0;
            c.chcr = (c.chcr & ~0x30u) | (uint32_t)(asp - 1) << 4;
        } else {
            c.endAfter = true;
            c.tadrAfterData = true;
        }
        break;
    default: c.madr = next; c.endAfter = true; c.tadrAfterData = true; break;
    }
    // The IRQ bit ends the chain whatever the tag's ID, but only when TIE is set; the tag's own
    // data is still moved first.
    if (irq && (c.chcr & kChcrTie)) c.endAfter = true;
    c.cursor += kCyclesPerQword;
    c.moved++;
    c.wordOff = 0;
    bool tte = (c.chcr & kChcrTte) && (c.id == kDmaVif0 || c.id == kDmaVif1);
    c.phase = tte ? kTte : kData;
    c.tteTaken = 0;
    return true;
}

// fromSPR in normal mode: QWC quadwords from the scratchpad to memory, into the ring when the
// FIFO is on.
bool FromSpr(Channel &c) {
    if (c.chain) {
        Fault(c, false, "chain mode on fromSPR is not stood in");
        return true;
    }
    uint8_t *spr = DmaMemoryPtr(kDmaSprBit, kScratchpadSize);
    bool ring = DrainChannel() >= 0 && InRing(c.madr);
    if (DrainChannel() >= 0 && !ring) {
        Fault(c, false, DeviceFormat("MADR 0x%08x is outside the ring 0x%08x-0x%08x while the memory FIFO is on",
                                     c.madr, C().rbor, C().rbor + RingSize() - 1));
        return true;
    }
    if (ring) {
        Channel &d = C().ch[DrainChannel()];
        // The drain channel's read position is MADR while it moves data inside the ring.
        // Otherwise, before a tag or while its data lies elsewhere, TADR marks the oldest ring
        // data it still needs.
        uint32_t read = d.phase != kTag && InRing(d.madr) ? d.madr : d.tadr;
        if (d.running && InRing(read)) {
            // The mask handles a writer that has wrapped. With D_RBSR 0xFF0, a write offset of
            // 0x20 and a read offset of 0xFE0 give 0x40 bytes, so 4 quadwords are unread and 252
            // are free.
            uint32_t unread = ((c.madr - read) & C().rbsr) / 16;
            uint32_t freeQw = RingSize() / 16 - unread;
            // One quadword must stay free, so with 252 free a copy of 251 passes and 252 is
            // refused. The whole copy is judged before any of it is written.
            if (c.qwc >= freeQw) {
                Fault(c, false, DeviceFormat("a copy of %u quadwords into the ring at 0x%08x would overwrite data %s has "
                                             "not read yet (%u quadwords free)",
                                             c.qwc, c.madr, Name(d), freeQw));
                return true;
            }
        }
    }
    while (c.qwc) {
        uint32_t n = c.qwc;
        // Each piece stops at the end of the scratchpad: from offset 0x3FE0 at most 2 quadwords
        // are copied before SADR wraps to 0. The next line does the same for the ring's end.
        n = std::min<uint32_t>(n, (0x4000 - (c.sadr & 0x3FF0)) / 16);
        if (ring) n = std::min<uint32_t>(n, (C().rbor + RingSize() - c.madr) / 16);
        uint8_t *dst = DmaMemoryPtr(c.madr, n * 16);
        if (!dst || (c.madr & 15)) {
            Fault(c, true, DeviceFormat("MADR 0x%08x (%u quadwords) is %s", c.madr, n,
                                        (c.madr & 15) ? "not on a quadword boundary" : "outside main memory and the scratchpad"));
            return true;
        }
        // MADR can name the scratchpad too, so source and destination may overlap.
        memmove(dst, spr + (c.sadr & 0x3FF0), n * 16);
        c.sadr = (c.sadr + n * 16) & 0x3FF0;
        c.madr = ring ? RingWrap(c.madr + n * 16) : c.madr + n * 16;
        c.qwc -= n;
        c.cursor += n * kCyclesPerQword;
    }
    Finish(c);
    return true;
}

// A channel that writes a device's data into memory (fromIPU), in normal mode.
bool ToMemory(Channel &c) {
    DmaSource *src = C().sources[c.id];
    if (!src) {
        Fault(c, false, "no device stands in for this channel yet");
        return true;
    }
    if (c.chain) {
        Fault(c, false, "chain mode on a channel into memory is not stood in");
        return true;
    }
    bool progress = false;
    while (c.qwc) {
        uint8_t *dst = DmaMemoryPtr(c.madr, c.qwc * 16);
        if (!dst || (c.madr & 15)) {
            Fault(c, true, DeviceFormat("MADR 0x%08x (%u quadwords) is %s", c.madr, c.qwc,
                                        (c.madr & 15) ? "not on a quadword boundary" : "outside main memory and the scratchpad"));
            return true;
        }
        // The device may give fewer quadwords than asked for, and may move the cursor to the time
        // they were ready. Nothing at all means it has to be waited for, and a later run goes on
        // from the updated MADR and QWC.
        size_t got = src->Give(dst, c.qwc, c.cursor);
        if (DeviceFaultPending()) {
            Stop(c);
            return true;
        }
        c.madr += (uint32_t)got * 16;
        c.qwc -= (uint32_t)got;
        c.cursor += got * kCyclesPerQword;
        if (!got) {
            c.waiting = src->SourceWaiting();
            return progress;
        }
        progress = true;
    }
    Finish(c);
    return true;
}

// Moves one channel as far as it can go; true when anything happened.
bool Process(Channel &c) {
    Controller &k = C();
    if (!c.running) return false;
    if (!(k.ctrl & kCtrlDmae)) {
        c.waiting = "DMA is switched off (D_CTRL.DMAE is 0)";
        return false;
    }
    if (k.enable & kEnableHold) {
        c.waiting = "DMA is held (D_ENABLEW)";
        return false;
    }
    c.cursor = std::max(c.cursor, ClockCycles());
    if (c.id == kDmaFromSpr) return FromSpr(c);
    if (c.id == kDmaFromIpu) return ToMemory(c);
    bool progress = false;
    while (c.running) {
        // Tags count as well as data, so a chain looping through tags with QWC 0 is caught too.
        if (c.moved > k.chainLimit) {
            Fault(c, false, DeviceFormat("the transfer read %llu quadwords without reaching its END (TADR 0x%08x)",
                                         (unsigned long long)c.moved, c.tadr));
            return true;
        }
        if (c.phase == kTte) {
            // The position goes along with the words, so the device sees them as words 2 and 3 of
            // the tag's quadword. If it took one earlier, only tag[3] is offered, at position 3.
            size_t took = Sink(c, c.tag + 2 + c.tteTaken, 2 - c.tteTaken, 2 + c.tteTaken);
            if (DeviceFaultPending()) {
                Stop(c);
                return true;
            }
            c.tteTaken += (int)took;
            if (took) progress = true;
            if (c.tteTaken < 2) return progress;
            c.phase = kData;
            continue;
        }
        if (c.phase == kTag) {
            if (!ReadTag(c)) return progress || !c.running;
            progress = true;
            continue;
        }
        if (!c.qwc) {
            // This has to come before the end test, so that a chain ending on END also leaves TADR
            // just past its data.
            if (c.tadrAfterData) c.tadr = c.madr;
            if (!c.chain || c.endAfter) {
                Finish(c);
                return true;
            }
            c.phase = kTag;
            continue;
        }
        bool ring = UsesRing(c, c.madr);
        uint32_t n = c.qwc;
        if (ring) {
            n = std::min(n, RingAvailable(c.madr));
            if (!n) {
                c.waiting = DeviceFormat("%s waits for data in the ring at 0x%08x (fromSPR)", Name(c), c.madr);
                DmacStatusRaise(D_STAT_MEIS);
                return progress;
            }
        }
        const uint8_t *p = DmaMemoryPtr(c.madr, n * 16);
        if (!p || (c.madr & 15)) {
            Fault(c, true, DeviceFormat("data at 0x%08x (%u quadwords, tag at 0x%08x) is %s", c.madr, n, c.tadr,
                                        (c.madr & 15) ? "not on a quadword boundary" : "outside main memory and the scratchpad"));
            return true;
        }
        const uint32_t *words = (const uint32_t *)p + c.wordOff;
        size_t offer = (size_t)n * 4 - c.wordOff;
        size_t took = Sink(c, words, offer, c.wordOff);
        // Only the words the device took are recorded, so words offered again after a stall do not
        // appear twice.
        Record(c, c.madr + c.wordOff * 4, words, took * 4);
        if (DeviceFaultPending()) {
            Stop(c);
            return true;
        }
        // The device may stop inside a quadword. Starting at word 3 and taking 6 words makes 9:
        // MADR and QWC move by 2 quadwords, and the next offer starts at word 1.
        size_t total = (size_t)c.wordOff + took;
        uint32_t qws = (uint32_t)(total / 4);
        c.wordOff = (int)(total % 4);
        c.madr = Step(c, c.madr, qws);
        c.qwc -= qws;
        c.cursor += qws * kCyclesPerQword;
        c.moved += qws;
        if (took) progress = true;
        if (took < offer) return progress;
    }
    return true;
}

struct RunGuard {
    RunGuard() { C().running = true; }
    ~RunGuard() { C().running = false; }
};

// Starts a channel on a CHCR value with STR set. Modes that are not handled fault at once, which
// clears STR again. The registers written earlier supply the addresses and count, and in eager
// mode the data moves before this returns.
void Kick(Channel &c, uint32_t value) {
    Controller &k = C();
    c.chcr = value;
    int mod = (value >> 2) & 3;
    if (mod >= 2) {
        Fault(c, false, DeviceFormat("CHCR 0x%08x asks for %s mode, which is not stood in", value,
                                     mod == 2 ? "interleave" : "an undefined"));
        return;
    }
    if (c.id == kDmaVif1 && !(value & kChcrDir)) {
        Fault(c, false, DeviceFormat("CHCR 0x%08x reads VU1 memory back (DIR 0), which is not stood in", value));
        return;
    }
    c.chain = mod == 1;
    c.running = true;
    c.completing = false;
    // The start number decides the order in which DmacRun serves the channels.
    c.seq = ++k.seq;
    c.cursor = ClockCycles();
    c.moved = 0;
    c.wordOff = 0;
    c.waiting.clear();
    c.endAfter = !c.chain;
    c.tadrAfterData = false;
    // A chain started with QWC 0 begins by reading a tag; otherwise the data already described by
    // MADR and QWC goes first.
    c.phase = c.chain && !c.qwc ? kTag : kData;
    if (c.chain && c.qwc) {
        // Going on with a tag's data: CHCR keeps the tag's ID and IRQ bit, which say what
        // follows the data.
        int id = (int)((value >> 28) & 7), asp = (int)((value >> 4) & 3);
        bool top = id == 6 && asp == 0;
        c.endAfter = id == 0 || id == 7 || top || ((value >> 31) && (value & kChcrTie));
        c.tadrAfterData = id == 1 || id == 7 || top;
    }
    if (c.id == kDmaVif1 && c.chain) {
        // The recorder gets the registers, ring and VIF state as they are before any data moves.
        // It must be filled before the DmacRun below, which may finish the chain and give the
        // recorder back.
        c.dump = DmaDumpChainStarted();
        if (c.dump) {
            DmaDump &d = *c.dump;
            d.channel = (uint32_t)c.id;
            d.chcr = c.chcr;
            d.madr = c.madr;
            d.qwc = c.qwc;
            d.tadr = c.tadr;
            d.sadr = c.sadr;
            d.version = 3;
            if (DrainChannel() == c.id) {
                d.ring = true;
                d.rbor = k.rbor;
                d.rbsr = k.rbsr;
            }
            const VifUnit &vif = TheVif(c.id);
            d.hasVif = true;
            for (int i = 0; i < 4; i++) {
                d.vif.row[i] = vif.mRow[i];
                d.vif.col[i] = vif.mCol[i];
            }
            d.vif.mask = vif.mMask;
            d.vif.mode = vif.mMode;
            d.vif.cycle = vif.mCycle;
            d.vif.mark = vif.mMark;
            d.vif.itops = vif.mItops;
            d.vif.base = vif.mBase;
            d.vif.ofst = vif.mOfst;
            d.vif.tops = vif.mTops;
        }
    }
    if (k.drain == kDmacDrainEager) DmacRun();
}

int ChannelOf(uint32_t addr, uint32_t &off) {
    for (int i = 0; i < kDmaChannels; i++) {
        if (addr >= kChannelBase[i] && addr < kChannelBase[i] + 0x100) {
            off = addr - kChannelBase[i];
            // Registers sit on 16-byte steps, with a gap before SADR: 0x10009080 is VIF1's SADR,
            // while 0x10009060 falls in the channel's window but belongs to no register and gives
            // -1.
            return (off & 0xF) == 0 && (off <= 0x50 || off == 0x80) ? i : -1;
        }
    }
    return -1;
}

}

const char *DmacChannelName(int channel) {
    return channel >= 0 && channel < kDmaChannels ? kChannelNames[channel] : "?";
}

uint32_t DmacChannelBase(int channel) { return channel >= 0 && channel < kDmaChannels ? kChannelBase[channel] : 0; }

void DmacSetDrainMode(DmacDrain mode) {
    DeviceCall call;
    C().drain = mode;
}

DmacDrain DmacDrainMode() { return C().drain; }

void DmacSetChainLimit(uint64_t qwords) {
    DeviceCall call;
    C().chainLimit = qwords;
}

void DmacRun() {
    DeviceCall call;
    Controller &k = C();
    // A call made while a run is already going returns at once; the run in progress collects the
    // running channels afresh on each pass.
    if (k.running) return;
    RunGuard guard;
    GsBatch batch;
    for (;;) {
        Channel *order[kDmaChannels];
        int n = 0;
        for (Channel &c : k.ch)
            if (c.running) order[n++] = &c;
        std::sort(order, order + n, [](const Channel *a, const Channel *b) { return a->seq < b->seq; });
        bool progress = false;
        // Process stands before the || so that it is called even when an earlier channel has
        // already moved. Another pass follows any progress, because a fromSPR copy can give the
        // drain channel data it was waiting for.
        for (int i = 0; i < n && !DeviceFaultPending(); i++) progress = Process(*order[i]) || progress;
        if (!progress || DeviceFaultPending()) break;
    }
}

bool DmacChannelFeeding(int channel) {
    DeviceLock lk;
    return channel >= 0 && channel < kDmaChannels && C().ch[channel].running;
}

bool DmacChannelBusy(int channel) {
    DeviceLock lk;
    return channel >= 0 && channel < kDmaChannels && (C().ch[channel].chcr & kChcrStr);
}

std::string DmacDescribeBusy() {
    DeviceLock lk;
    std::string s;
    for (const Channel &c : C().ch) {
        if (!(c.chcr & kChcrStr)) continue;
        if (!s.empty()) s += "; ";
        s += DeviceFormat("DMA %s (%s, %s 0x%08x): ", Name(c), c.chain ? "chain" : "normal", c.chain ? "TADR" : "MADR",
                          c.chain ? c.tadr : c.madr);
        if (c.completing) s += "finishing";
        else if (!c.waiting.empty()) s += c.waiting;
        else s += "running";
    }
    return s;
}

bool DmacOwnsRegister(uint32_t addr) {
    uint32_t off;
    if (ChannelOf(addr, off) >= 0) return true;
    switch (addr) {
    case D_CTRL:
    case D_STAT:
    case D_PCR:
    case D_SQWC:
    case D_RBSR:
    case D_RBOR:
    case D_STADR:
    case D_ENABLER:
    case D_ENABLEW: return true;
    default: return false;
    }
}

uint32_t DmacRead(uint32_t addr) {
    DeviceCall call;
    Controller &k = C();
    uint32_t off;
    int id = ChannelOf(addr, off);
    if (id >= 0) {
        const Channel &c = k.ch[id];
        switch (off) {
        case 0x00: return c.chcr;
        case 0x10: return c.madr;
        case 0x20: return c.qwc;
        case 0x30: return c.tadr;
        case 0x40: return c.asr0;
        case 0x50: return c.asr1;
        default: return c.sadr;
        }
    }
    switch (addr) {
    case D_CTRL: return k.ctrl;
    case D_STAT: return DmacStatusRead();
    case D_PCR: return k.pcr;
    case D_SQWC: return k.sqwc;
    case D_RBSR: return k.rbsr;
    case D_RBOR: return k.rbor;
    case D_STADR: return k.stadr;
    case D_ENABLER:
    case D_ENABLEW: return k.enable;
    default: return 0;
    }
}

void DmacWrite(uint32_t addr, uint32_t value) {
    DeviceCall call;
    Controller &k = C();
    uint32_t off;
    int id = ChannelOf(addr, off);
    if (id >= 0) {
        Channel &c = k.ch[id];
        // STR is tested rather than running, so a channel whose data has all moved still counts as
        // busy until its end time.
        bool busy = c.chcr & kChcrStr;
        if (off == 0) {
            if (busy && !(value & kChcrStr)) {
                // Clearing STR stops the channel where it is.
                Stop(c);
                // Stored after Stop, so CHCR ends up holding exactly what was written.
                c.chcr = value;
            } else if (busy) {
                Fault(c, false, DeviceFormat("CHCR written with STR (0x%08x) while the channel runs", value));
            } else if (value & kChcrStr) {
                Kick(c, value);
            } else {
                c.chcr = value;
            }
            return;
        }
        static const char *const kNames[] = {"CHCR", "MADR", "QWC", "TADR", "ASR0", "ASR1"};
        if (busy) {
            // The write is dropped and the fault raised, but unlike a CHCR write with STR the
            // channel itself is not stopped here.
            DeviceFault("DMA %s: %s written (0x%08x) while the channel runs", Name(c), off <= 0x50 ? kNames[off >> 4] : "SADR",
                        value);
            return;
        }
        switch (off) {
        // Register writes lose their low four bits, so 0x0010001F becomes 0x00100010. Addresses
        // taken from tags are not rounded, which is why the copy loops still test alignment.
        case 0x10: c.madr = value & ~15u; break;
        case 0x20: c.qwc = value & 0xFFFF; break;
        case 0x30: c.tadr = value & ~15u; break;
        case 0x40: c.asr0 = value & ~15u; break;
        case 0x50: c.asr1 = value & ~15u; break;
        default: c.sadr = value & 0x3FF0; break;
        }
        return;
    }
    switch (addr) {
    case D_CTRL:
        k.ctrl = value;
        // Channels held back while DMAE was off can move now, so eager mode tries them at once;
        // D_ENABLEW below does the same when the hold is lifted.
        if (k.drain == kDmacDrainEager) DmacRun();
        break;
    case D_STAT: DmacStatusWrite(value); break;
    case D_PCR: k.pcr = value; break;
    case D_SQWC: k.sqwc = value; break;
    case D_RBSR: k.rbsr = value & 0x7FFFFFF0; break;
    case D_RBOR: k.rbor = value & 0x7FFFFFF0; break;
    case D_STADR: k.stadr = value; break;
    case D_ENABLEW:
        k.enable = value;
        if (k.drain == kDmacDrainEager) DmacRun();
        break;
    // A write to D_ENABLER ends up here and changes nothing; D_ENABLEW sets the value that both
    // addresses read.
    default: break;
    }
}

void DmacReset() {
    DeviceCall call;
    Controller &k = C();
    for (Channel &c : k.ch) {
        // Stopping first cancels a pending end event, so no completion from before the reset
        // arrives later. The drain mode, chain limit and attached devices are kept.
        Stop(c);
        c.chcr = c.madr = c.qwc = c.tadr = c.asr0 = c.asr1 = c.sadr = 0;
    }
    k.ctrl = kCtrlDmae;
    k.pcr = k.sqwc = k.rbsr = k.rbor = k.stadr = 0;
    k.enable = 0x1201;
    // D_STAT status bits clear when written as 1 and its mask bits flip, so only the status bits
    // now raised are written back.
    DmacStatusWrite(DmacStatusRead() & (D_STAT_CIS_MASK | D_STAT_SIS | D_STAT_MEIS | D_STAT_BEIS));
}

// The pointer is kept without ownership, so the device must outlive its use here or be replaced
// with null. Sink looks at it only for channels without a case of their own: one set for VIF0,
// VIF1, GIF or toSPR is not consulted.
void DmacSetSink(int channel, DmaSink *sink) {
    DeviceCall call;
    if (channel >= 0 && channel < kDmaChannels) C().sinks[channel] = sink;
}

// Kept without ownership like a sink, and used only by ToMemory, which Process calls for fromIPU
// alone.
void DmacSetSource(int channel, DmaSource *source) {
    DeviceCall call;
    if (channel >= 0 && channel < kDmaChannels) C().sources[channel] = source;
}
