/*
 * Routes each register access by address to the timer, DMA controller, VIF, GIF, GS or IPU, and
 * faults on an address none of them claims. RegRead drains DMA and attends to the clock before it
 * fetches the value, then, except for the timer, passes it to Watch. Watch keeps the current
 * series of reads in file-level state and faults once the series outlasts the wait limit with no
 * value changed. A write or a new limit ends the series.
 */
#include "platform/gs/RegsControl.h"
#include "platform/ee/Clock.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsRegInfo.h"
#include "platform/gs/Vif.h"
#include "platform/ipu/IpuDevice.h"
#include "platform/ee/Timer0Control.h"

namespace {

uint64_t gWaitLimitMs = 1000;

// The run of reads the program is in: since when it has read unchanging values with nothing
// written.
struct Seen {
    uint32_t addr;
    uint64_t value;
    // Reads within the current series; Waiting takes two or more as the sign of a wait loop.
    int reads;
};
Seen gSeen[16];
int gSeenCount = 0;
bool gSeries = false;
uint64_t gSeriesStart = 0;

// Only the flag drops: the next Watch empties gSeen and restarts the clock, and until then Waiting
// answers false.
void EndSeries() { gSeries = false; }

std::string RegName(uint32_t addr) {
    static const char *const kChannelRegs[] = {"CHCR", "MADR", "QWC", "TADR", "ASR0", "ASR1"};
    for (int ch = 0; ch < kDmaChannels; ch++) {
        uint32_t base = DmacChannelBase(ch);
        if (addr < base || addr >= base + 0x100) continue;
        uint32_t off = addr - base;
        // D2_TADR, 0x1000A030, is at offset 0x30 and picks entry 3, "TADR"; SADR sits apart at
        // 0x80, beyond the table.
        return DeviceFormat("D%d_%s", ch, off <= 0x50 ? kChannelRegs[off >> 4] : "SADR");
    }
    if (addr >= GS_PMODE && addr <= GS_SIGLBLID) {
        const GsRegInfo *info = GsRegInfoFind(GsRegInfoPrivilegedNumber(addr));
        if (info) return std::string("GS_") + info->name;
    }
    switch (addr) {
    case D_CTRL: return "D_CTRL";
    case D_STAT: return "D_STAT";
    case D_RBOR: return "D_RBOR";
    case D_RBSR: return "D_RBSR";
    case D_ENABLER: return "D_ENABLER";
    case VIF0_STAT: return "VIF0_STAT";
    case VIF1_STAT: return "VIF1_STAT";
    case GIF_STAT: return "GIF_STAT";
    case IPU_CMD: return "IPU_CMD";
    case IPU_CTRL: return "IPU_CTRL";
    case IPU_BP: return "IPU_BP";
    case IPU_TOP: return "IPU_TOP";
    default: return DeviceFormat("the register at 0x%08x", addr);
    }
}

// One start time serves all the registers in the series, so a loop polling two of them starts over
// when either changes.
void Watch(uint32_t addr, uint64_t value) {
    uint64_t now = ClockCycles();
    int i = 0;
    while (i < gSeenCount && gSeen[i].addr != addr) i++;
    bool changed = i < gSeenCount && gSeen[i].value != value;
    // A 17th distinct register also starts a new series, as the table holds 16; the current read
    // then becomes entry 0.
    if (!gSeries || changed || (i == gSeenCount && gSeenCount == 16)) {
        gSeries = true;
        gSeriesStart = now;
        gSeenCount = 0;
        i = 0;
    }
    if (i == gSeenCount) gSeen[gSeenCount++] = Seen{addr, value, 0};
    gSeen[i].reads++;
    if (now - gSeriesStart <= RegWaitLimitCycles()) return;
    std::string busy = RegDescribeBusy();
    DeviceFault("%s: the program waited %llu ms reading it with nothing changing (%s)", RegName(addr).c_str(),
                (unsigned long long)gWaitLimitMs, busy.empty() ? "no device is busy" : busy.c_str());
    // If DeviceFault returns, the next read gets a full wait limit again instead of failing at
    // once.
    EndSeries();
}

bool GifOwns(uint32_t addr) {
    return addr == GIF_CTRL || addr == GIF_MODE || addr == GIF_STAT || (addr >= GIF_TAG0 && addr <= GIF_TAG3 && !(addr & 0xF));
}

uint64_t ReadNow(uint32_t addr) {
    if (Timer0Owns(addr)) return Timer0Read(addr);
    if (DmacOwnsRegister(addr)) return DmacRead(addr);
    // The comparison gives the unit number: 0 for addresses below VIF1_STAT, 1 from there up.
    if (VifUnit::OwnsRegister(addr)) return TheVif(addr >= VIF1_STAT).ReadRegister(addr);
    if (GifOwns(addr)) {
        if (addr == GIF_STAT) return TheGif().Stat();
        // Tags lie 16 bytes apart: GIF_TAG2 is 0x20 past GIF_TAG0, so it reads word 2.
        if (addr >= GIF_TAG0) return TheGif().LastTag()[(addr - GIF_TAG0) >> 4];
        return 0;
    }
    if (GsDevice::OwnsPrivileged(addr)) return TheGs().ReadPrivileged(addr);
    if (IpuDevice::OwnsRegister(addr)) return TheIpu().Read(addr);
    DeviceFault("RegRead: no device register at 0x%08x", addr);
    return 0;
}

// The series has read the register twice already: this read is a wait loop's third pass.
bool Waiting(uint32_t addr) {
    DeviceLock lk;
    if (!gSeries) return false;
    for (int i = 0; i < gSeenCount; i++)
        if (gSeen[i].addr == addr) return gSeen[i].reads >= 2;
    return false;
}

}

uint64_t RegRead(uint32_t addr) {
    DmacRun();
    // In virtual time every read is a pass of a wait and moves the clock on. In real time the
    // clock moves by itself: a read runs what has fallen due (ClockCycles does), and gives the
    // processor up a while only from a wait loop's third pass on, or for the timer: a sleep and
    // a wake-up of the host for every read cost more than the drawing that made them.
    if (ClockGetMode() == kClockVirtual || Timer0Owns(addr) || Waiting(addr)) ClockSpin();
    else ClockCycles();
    DeviceCall call;
    uint64_t value = ReadNow(addr);
    // The timer stays out of the series: a count that moves between reads would restart it and
    // hide a stuck register polled in the same loop.
    if (!Timer0Owns(addr)) Watch(addr, value);
    return value;
}

void RegWrite(uint32_t addr, uint64_t value) {
    DeviceCall call;
    EndSeries();
    // The timer, DMA, VIF and GIF take the low 32 bits; the GS and IPU are given all 64.
    uint32_t v = (uint32_t)value;
    if (Timer0Owns(addr)) Timer0Write(addr, v);
    else if (DmacOwnsRegister(addr)) DmacWrite(addr, v);
    else if (VifUnit::OwnsRegister(addr)) TheVif(addr >= VIF1_STAT).WriteRegister(addr, v);
    else if (GifOwns(addr)) {
        // Bit 0 of GIF_CTRL resets the GIF; writes to its other registers are accepted and have no
        // effect.
        if (addr == GIF_CTRL && (v & 1)) TheGif().Reset();
    } else if (GsDevice::OwnsPrivileged(addr)) TheGs().WritePrivileged(addr, value);
    else if (IpuDevice::OwnsRegister(addr)) TheIpu().Write(addr, value);
    else DeviceFault("RegWrite: no device register at 0x%08x (value 0x%llx)", addr, (unsigned long long)value);
}

void RegSetWaitLimit(uint64_t ms) {
    DeviceLock lk;
    gWaitLimitMs = ms;
    // Time already waited under the old limit must not count against the new one.
    EndSeries();
}

uint64_t RegWaitLimitCycles() { return ClockMsToCycles(gWaitLimitMs); }

// Joins the busy devices with "; " and returns an empty string when none is, which Watch words as
// "no device is busy".
std::string RegDescribeBusy() {
    DeviceLock lk;
    std::string s = DmacDescribeBusy();
    uint64_t now = ClockCycles();
    for (int unit = 0; unit < 2; unit++) {
        VifUnit &vif = TheVif(unit);
        // A finish time at or before the present cycle means the unit is done.
        if (vif.VuBusyUntil() > now) {
            if (!s.empty()) s += "; ";
            s += vif.VuBusyUntil() == kVifNever ? vif.VuDescription() + " never ends" : vif.VuDescription() + " runs";
        }
    }
    std::string ipu = TheIpu().Describe();
    if (!ipu.empty()) {
        if (!s.empty()) s += "; ";
        s += ipu;
    }
    if (!TheGif().Idle()) {
        if (!s.empty()) s += "; ";
        s += DeviceFormat("GIF path %d is inside a packet", TheGif().Owner());
    }
    return s;
}
