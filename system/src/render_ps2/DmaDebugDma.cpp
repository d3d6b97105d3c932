// The debugger's DMA channel: source chains tag by tag, normal transfers, the address checks
// and the tag statistics.
#include "platform/gs/DmaMemory.h"
#include "render_ps2/DmaDebugInternal.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace DmaDebug {
// The words point into the channel's own `current` buffer, which a later fetch overwrites, so a
// reader must use them before the next cycle. Null words mean that no quadword was delivered.
Quadword gQword;
uint32_t gGifStatus = 0;
}

using namespace DmaDebug;

namespace {

// The order matches the tag's three ID bits, so an ID serves directly as a switch case and as an
// index into the statistics arrays.
enum { kRefe, kCnt, kNext, kRef, kRefs, kCall, kRet, kEnd };

// DMA_setup replaces the whole struct, so anything that must outlive one transfer, such as the two
// limits, has to live outside it.
struct Dma {
    DmaDebugChannel ch;
    DmaDebugMemory *mem = nullptr;
    bool chain = false;
    bool ended = false;
    bool checkedAsp = false;
    uint32_t dataAddr = 0, dataLeft = 0;
    // Set when the run is to finish once the pending tag and the data at hand are out. It is
    // tested only after both, so the last tag's data is still delivered.
    bool endAfter = false;
    // Tells an end asked for by REFE or END from one caused by an interrupt bit or an unmatched
    // RET. Only the former can bring the warning about a call stack that is not empty.
    bool endByTag = false;
    bool tadrAfterData = false;
    bool tagPending = false;
    int depth = 0;
    int tags[8] = {};
    uint32_t qwords[8] = {};
    // The tag being worked on, for the messages.
    bool inTag = false;
    uint32_t tagAddr = 0;
    uint32_t tag[4] = {};
    uint32_t current[4] = {};
    int tagsRead = 0;
    uint64_t qwordsRead = 0;
};

// The default is 1048576 tags. This is what stops a chain whose tags lead back to each other.
int gTagLimit = 1 << 20;
uint64_t gQwordLimit = UINT64_MAX;

Dma &D() {
    static Dma *sD = new Dma;
    return *sD;
}

// The ring mask is the size less 16, so 16 is added back to get the end. The sum is made in 64
// bits so that a ring near the top of the address space does not wrap to a small number.
bool InRing(uint32_t a) {
    const DmaDebugChannel &c = D().ch;
    return c.ring && a >= c.rbor && (uint64_t)a < (uint64_t)c.rbor + c.rbsr + 16;
}

// Inside the ring the offset is masked and so wraps to the base. With rbor 0x100000 and rbsr
// 0x3FF0, the step from 0x103FF0 gives 0x104000, whose masked offset is 0, hence 0x100000. Outside
// the ring it is plain addition.
uint32_t Next(uint32_t a, uint32_t qwords = 1) {
    uint32_t n = a + qwords * 16;
    return InRing(a) ? D().ch.rbor + ((n - D().ch.rbor) & D().ch.rbsr) : n;
}

std::string Prefix() {
    Dma &d = D();
    char buf[64];
    if (d.inTag) snprintf(buf, sizeof(buf), "%s : %08x:[%08x.%08x] ", ChannelName(d.ch.channel), d.tagAddr, d.tag[1], d.tag[0]);
    else snprintf(buf, sizeof(buf), "%s : ", ChannelName(d.ch.channel));
    return buf;
}

uint32_t Error(int code, int severity, const std::string &text) {
    return DEBUG_addError(code, severity, (Prefix() + text).c_str());
}

bool Vu(uint32_t a) {
    return (a >= 0x11000000 && a <= 0x11000FFF) || (a >= 0x11004000 && a <= 0x11004FFF) ||
           (a >= 0x11008000 && a <= 0x1100BFFF) || (a >= 0x1100C000 && a <= 0x1100FFFF);
}

// Reads the quadword at `addr` into the current one; flags.
uint32_t Fetch(uint32_t addr, const char *what) {
    // The address check comes first and reports bad alignment or a bad range. An address that
    // passes may still have no bytes behind it, which the null test below turns into a stop.
    uint32_t flags = DMA_isValidAddress(addr, what);
    if (Stops(flags)) return flags;
    uint32_t phys = DMA_convertToMainMemAddress(addr);
    // The scratchpad by its processor address reads as the DMA names it, by bit 31.
    if (phys >= 0x70000000 && phys < 0x70004000) phys = (phys - 0x70000000) | kDmaSprBit;
    const uint8_t *p = D().mem ? D().mem->Bytes(phys, 16) : nullptr;
    if (!p) {
        char text[128];
        snprintf(text, sizeof(text), "%s (0x%08x) is not in a valid address range", what, addr);
        return flags | Error(40, kDebugStop, text);
    }
    memcpy(D().current, p, 16);
    gQword.words = D().current;
    gQword.addr = addr;
    gQword.isTag = false;
    return flags;
}

// Checks the first and the last quadword only, stepping with Next so that a range in the ring is
// followed around its wrap. Those between are checked one by one when they are fetched. An empty
// range passes whatever its address.
uint32_t CheckRange(uint32_t start, uint32_t qwc) {
    if (!qwc) return 0;
    uint32_t last = start;
    for (uint32_t i = 1; i < qwc; i++) last = Next(last);
    uint32_t flags = DMA_isValidAddress(start, "Transfer start address");
    if (!Stops(flags)) flags |= DMA_isValidAddress(last, "Transfer end address");
    if (Stops(flags)) {
        char text[128];
        snprintf(text, sizeof(text), "Data to be transferred falls outside main mem/scratch pad RAM. [%08x -> %08x]", start,
                 start + qwc * 16);
        flags |= Error(40, kDebugError, text);
    }
    return flags;
}

// The printed end is exclusive and computed without the ring's wrap, so a range that wraps shows
// an end past the ring.
uint32_t RangeLine(uint32_t start, uint32_t qwc, bool withTag) {
    Line l;
    if (qwc) {
        DEBUG_addField(2, l.text, "Transfers: [%08x->%08x) [len(qwords):0x%x]%s", start, start + qwc * 16, qwc,
                       withTag ? " (Includes DMA tag)" : "");
    } else {
        DEBUG_addField(2, l.text, "Transfers from: [No data is transferred]");
    }
    return DEBUG_addToOutputBuffer(l.text);
}

// The quadword column sums the QWC fields of the tags. It leaves out the tags themselves and any
// data the chain started with before its first tag.
void WriteStats() {
    Dma &d = D();
    DEBUG_addToOutputBuffer("==== DMA STATISTICS ====");
    DEBUG_addToOutputBuffer("  Tags      # Tags    QWords Txfr'd");
    DEBUG_addToOutputBuffer("  ----      ------    -------------");
    int tags = 0;
    uint32_t qwords = 0;
    char line[96];
    for (int id = 0; id < 8; id++) {
        if (!d.tags[id]) continue;
        snprintf(line, sizeof(line), "  %-12s%4d%6s%6u", TagName(id), d.tags[id], "", d.qwords[id]);
        DEBUG_addToOutputBuffer(line);
        tags += d.tags[id];
        qwords += d.qwords[id];
    }
    DEBUG_addToOutputBuffer("            ======    =============");
    snprintf(line, sizeof(line), "  %12s%4d%6s%6u", "Total", tags, "", qwords);
    DEBUG_addToOutputBuffer(line);
}

// Reads the tag at TADR, lists and checks it, then sets up the data address, the count and the
// next TADR for DMA_emulateDMACycle to work through. No data is fetched here. Each group of checks
// returns early on a stop, so the channel state changes only for a tag that passed them.
uint32_t ReadTag() {
    Dma &d = D();
    uint32_t at = d.ch.tadr;
    uint32_t flags = Fetch(at, "DMA tag address");
    if (Stops(flags)) return flags;
    // The tag needs its own copy because `current` is overwritten by the data that follows, while
    // messages and tag transfer still need the tag.
    memcpy(d.tag, d.current, 16);
    // A tag reaches the VIF only through tag transfer.
    gQword = Quadword();
    d.tagAddr = at;
    d.inTag = true;
    uint32_t lo = d.tag[0], addr = d.tag[1];
    // For example, a low word of 0x30000004 has QWC 4 in bits 0-15 and ID 3 in bits 28-30, a REF
    // of four quadwords.
    uint32_t qwc = lo & 0xFFFF;
    int pce = (lo >> 26) & 3, id = (lo >> 28) & 7;
    bool irq = lo >> 31, tte = d.ch.chcr & (1 << 6);
    static const char *const kPce[] = {"No priority", "*RESERVED*", "Disabled", "Enabled"};
    Line l;
    DEBUG_addField(0, l.text, "DMA %s%s %-4s [%08x]", d.depth >= 1 ? "->" : "  ", d.depth >= 2 ? "->" : "  ", TagName(id), at);
    DEBUG_addField(1, l.text, "[%08x.%08x]", d.tag[1], d.tag[0]);
    DEBUG_addField(1, l.text, "CHAN=%s", ChannelName(d.ch.channel));
    DEBUG_addField(1, l.text, "TTE=%d", tte ? 1 : 0);
    DEBUG_addField(1, l.text, "IRQ=%d", irq ? 1 : 0);
    DEBUG_addField(1, l.text, "PCE=%11s", kPce[pce]);
    flags |= DEBUG_addField(1, l.text, "QWC:0x%04x", qwc);
    flags |= DEBUG_addToOutputBuffer(l.text);
    if (Stops(flags)) return flags;

    int ch = d.ch.channel;
    if (pce == 1) flags |= Error(20, kDebugError, "PCE field is 1, which is reserved.");
    // QWC ends at bit 15, so a count of 0x10000 quadwords, exactly 1 MB, would spill into bit 16
    // and leave QWC at 0.
    if (lo & 0x03FF0000)
        flags |= Error(1010, kDebugWarning, "Bits 16-25 in this DMA tag are not 0. You may be trying to transfer >= 1Mb?");
    if (id == kRefs && ch != 1 && ch != 2 && ch != 6)
        flags |= Error(70, kDebugError, "DMA tag of type REFS encountered, but this is only permitted on VIF1, GIF & SIF1 channels!");
    if ((id == kCall || id == kRet) && ch > 2)
        flags |= Error(70, kDebugError, "DMA tag of type CALL/RET encountered, but this is only permitted on VIF0, VIF1 & GIF channels!");
    // These are the tags whose ADDR field is used, either as the data address or as the next tag's
    // address. The field is not checked for CNT, RET and END.
    if (id == kRefe || id == kNext || id == kRef || id == kRefs || id == kCall) {
        if (id == kRefe && qwc == 0 && addr == 0) {
            flags |= Error(1100, kDebugWarning,
                           "REFE tag's QWC=0 and trying to transfer from ADDR=0 - accidentally nulled DMA tag?");
        } else if (Stops(DMA_isValidAddress(addr, "ADDR field"))) {
            // The stop is added by hand so that the run ends here whatever flags the error report
            // returns.
            flags |= kDebugStop | Error(40, kDebugError, "DMA tag ADDR field is invalid");
        }
    }
    if (Stops(flags)) return flags;

    bool ref = id == kRefe || id == kRef || id == kRefs;
    // The quadword behind the tag, wrapped in the ring. For tags that carry their data in line it
    // is the data address, for the REF kinds it is the next tag.
    uint32_t after = Next(at);
    // With tag transfer the tag counts as a transferred quadword. In-line data lies right behind
    // it, so one range of qwc + 1 covers both. Referenced data lies elsewhere and gets a line of
    // its own, left out when there is none and the tag line already says what moves.
    if (ref) {
        if (tte) flags |= RangeLine(at, 1, true);
        if (!(id == kRefe && qwc == 0 && addr == 0)) flags |= CheckRange(addr, qwc);
        if (qwc || !tte) flags |= RangeLine(addr, qwc, false);
    } else {
        flags |= CheckRange(after, qwc);
        flags |= tte ? RangeLine(at, qwc + 1, true) : RangeLine(after, qwc, false);
    }
    if (Stops(flags)) return flags;

    d.tags[id]++;
    d.qwords[id] += qwc;
    d.dataLeft = qwc;
    d.endAfter = d.endByTag = d.tadrAfterData = false;
    switch (id) {
    case kRefe:
        d.dataAddr = addr;
        d.ch.tadr = after;
        d.endAfter = d.endByTag = true;
        break;
    case kCnt:
        d.dataAddr = after;
        d.tadrAfterData = true;
        break;
    case kNext:
        d.dataAddr = after;
        d.ch.tadr = addr;
        break;
    case kRef:
    case kRefs:
        d.dataAddr = addr;
        d.ch.tadr = after;
        break;
    // The return address is the quadword behind the call's own data: a CALL at 0x1000 with QWC 2
    // has data at 0x1010 and returns to 0x1030. The first level is saved in ASR0, the second in
    // ASR1, and a third has no place and stops the run.
    case kCall:
        if (d.depth >= 2) return flags | Error(60, kDebugStop, "DMA tag of type CALL encountered, but call stack is full!");
        (d.depth ? d.ch.asr1 : d.ch.asr0) = Next(after, qwc);
        d.depth++;
        d.dataAddr = after;
        d.ch.tadr = addr;
        break;
    case kRet:
        d.dataAddr = after;
        // Pops in the reverse order of CALL: depth 2 returns through ASR1, depth 1 through ASR0.
        // At depth 0 there is nowhere to go, so the chain ends after this tag's data.
        if (d.depth > 0) {
            d.ch.tadr = d.depth == 2 ? d.ch.asr1 : d.ch.asr0;
            d.depth--;
        } else {
            flags |= Error(1030, kDebugWarning, "RET tag encountered, but the call stack is empty! Ending the chain.");
            d.endAfter = true;
        }
        break;
    default:
        d.dataAddr = after;
        d.endAfter = d.endByTag = true;
        break;
    }
    // An interrupt bit in the tag ends the chain only when CHCR bit 7 enables it.
    if (irq && (d.ch.chcr & (1 << 7))) d.endAfter = true;
    d.ch.madr = d.dataAddr;
    d.ch.qwc = qwc;
    // The upper half of CHCR mirrors the tag's upper 16 bits. The lower half must stay, since the
    // tag transfer and interrupt enable bits are read from it for each tag.
    d.ch.chcr = (d.ch.chcr & 0xFFFF) | (lo & 0xFFFF0000);
    // Only channels 0 and 1, the two VIFs, are handed the tag as a quadword.
    d.tagPending = tte && ch <= 1;
    return flags;
}

}

void DMA_setup(const DmaDebugChannel &channel, DmaDebugMemory *memory) {
    Dma &d = D();
    d = Dma();
    d.ch = channel;
    d.mem = memory;
    d.chain = ((channel.chcr >> 2) & 3) == 1;
    // The call depth starts from CHCR bits 4-5, so a transfer may begin inside a call and return
    // through the ASR values it was given.
    d.depth = (channel.chcr >> 4) & 3;
    // A chain with a nonzero QWC first drains that data from MADR and then reads its first tag. A
    // normal transfer with QWC 0 ends on its first cycle.
    if (!d.chain || channel.qwc) {
        // Normal transfers, and the data a chain starts with; the scratchpad channels read
        // through SADR.
        d.dataAddr = channel.channel >= 8 && !d.chain ? (channel.sadr | 0x80000000u) : channel.madr;
        d.dataLeft = channel.qwc;
        d.endAfter = !d.chain;
    }
    gQword = Quadword();
}

void DMA_setTagLimit(int tags) { gTagLimit = tags; }
void DMA_setQwordLimit(uint64_t qwords) { gQwordLimit = qwords; }

bool DmaDebug::Ended() { return D().ended; }
int DmaDebug::Channel() { return D().ch.channel; }

// Delivers at most one quadword a call, left in gQword. A pending tag goes first, then its data,
// then either the end or the next tag. The loop goes round again after a tag is read, so a tag
// that moves nothing costs the caller no cycle. At the end gQword has null words and Ended() is
// true.
uint32_t DMA_emulateDMACycle() {
    Dma &d = D();
    gQword = Quadword();
    if (d.ended) return 0;
    uint32_t flags = 0;
    // Tested once, before anything is read, because the two-bit field can hold 3 while there are
    // only two return registers.
    if (!d.checkedAsp) {
        d.checkedAsp = true;
        if (d.depth > 2) {
            d.ended = true;
            return DEBUG_addError(0, kDebugStop, "Line 0: Logic error - ASP of CHCR is > 2");
        }
    }
    for (;;) {
        if (d.tagPending) {
            d.tagPending = false;
            memcpy(d.current, d.tag, 16);
            gQword.words = d.current;
            gQword.addr = d.tagAddr;
            gQword.isTag = true;
            return flags;
        }
        if (d.dataLeft) {
            // Counting before the test lets exactly the limit through and stops at the one after.
            // Transferred tags do not pass here and are not counted.
            if (++d.qwordsRead > gQwordLimit) {
                d.ended = true;
                char text[96];
                snprintf(text, sizeof(text), "DMA transfer did not end after %llu quadwords.",
                         (unsigned long long)gQwordLimit);
                return flags | Error(80, kDebugStop, text);
            }
            flags |= Fetch(d.dataAddr, "Transfer data");
            if (Stops(flags)) {
                d.ended = true;
                return flags;
            }
            d.dataAddr = Next(d.dataAddr);
            d.dataLeft--;
            if (!d.dataLeft && d.tadrAfterData) d.ch.tadr = d.dataAddr;
            return flags;
        }
        if (!d.chain || d.endAfter) {
            if (d.chain) {
                if (d.endByTag && d.depth > 0)
                    flags |= Error(1030, kDebugWarning, "END/REFE tag encountered, but the call stack is not empty!");
                // Cleared after the warning above, so that the warning still names the tag that
                // ended the chain.
                d.inTag = false;
                WriteStats();
            }
            d.ended = true;
            return flags;
        }
        // The old tag is done with, so an error in reaching the next one must not carry it in its
        // prefix.
        d.inTag = false;
        if (++d.tagsRead > gTagLimit) {
            d.ended = true;
            char text[96];
            snprintf(text, sizeof(text), "DMA chain did not end after %d tags.", gTagLimit);
            return flags | Error(80, kDebugStop, text);
        }
        flags |= ReadTag();
        if (Stops(flags)) {
            d.ended = true;
            return flags;
        }
    }
}

// Segments 2 and 3 lose their top four bits, so 0x20100000 becomes 0x00100000. Other addresses,
// including those with bit 31 set, pass unchanged.
uint32_t DMA_convertToMainMemAddress(uint32_t addr) {
    uint32_t segment = addr >> 28;
    return segment == 2 || segment == 3 ? addr & 0x0FFFFFFF : addr;
}

// Alignment is tested before the range, so an address wrong in both ways is reported as
// misaligned. With bit 31 set the rest must be an offset within the 16 KB scratchpad. With no
// memory set, no main memory address is valid.
uint32_t DMA_isValidAddress(uint32_t addr, const char *what) {
    uint32_t a = DMA_convertToMainMemAddress(addr);
    char text[128];
    if (a & 15) {
        snprintf(text, sizeof(text), "%s at %p is not quadword aligned.", what, (void *)(uintptr_t)a);
        return Error(30, kDebugStop, text);
    }
    bool valid;
    if (a & 0x80000000u) valid = (a & 0x7FFFFFFF) < 0x4000;
    else valid = (a >= 0x70000000 && a <= 0x70003FFF) || Vu(a) || (D().mem && D().mem->MainMemory(a));
    if (!valid) {
        snprintf(text, sizeof(text), "%s (0x%08x) is not in a valid address range", what, a);
        return Error(40, kDebugStop, text);
    }
    return 0;
}

namespace {

class LiveMemory : public DmaDebugMemory {
public:
    const uint8_t *Bytes(uint32_t addr, uint32_t n) override { return DmaMemoryPtr(addr, n); }
    bool MainMemory(uint32_t addr) override { return !(addr & kDmaSprBit) && DmaMemoryValid(addr, 16); }
};

}

DmaDebugMemory &DmaDebugLiveMemory() {
    static LiveMemory sLive;
    return sLive;
}
