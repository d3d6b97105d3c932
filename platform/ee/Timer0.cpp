#include "platform/ee/Timer0Control.h"
#include "platform/ee/Clock.h"
#include "platform/gs/GsVideo.h"
#include <mutex>

namespace {

struct Timer {
    uint32_t mode = 0;
    uint32_t comp = 0;
    uint32_t hold = 0;
    uint32_t count = 0;
    // The clock source's tick count when `count` was last brought up to date.
    uint64_t ticks = 0;
    // NTSC lines until the GS sets its mode.
    uint64_t lineNum = GsTiming(kGsVideoNtsc).lineNum;
    uint64_t lineDen = GsTiming(kGsVideoNtsc).lineDen;
};

std::mutex gLock;
Timer gTimer;

uint64_t TicksAt(const Timer &t, uint64_t cycle) {
    switch (t.mode & T_MODE_CLKS_MASK) {
    case T_MODE_CLKS_BUS: return cycle / kBusClockDivider;
    case T_MODE_CLKS_BUS16: return cycle / (kBusClockDivider * 16);
    case T_MODE_CLKS_BUS256: return cycle / (kBusClockDivider * 256);
    default: return (uint64_t)((unsigned __int128)cycle * t.lineDen / t.lineNum);
    }
}

// Moves the count on by dt ticks, raising the compare and overflow flags it passes.
void Step(Timer &t, uint64_t dt) {
    uint64_t c = t.count, comp = t.comp;
    bool zret = t.mode & T_MODE_ZRET;
    while (dt > 0) {
        if (zret && (c < comp || (c == 0 && comp == 0))) {
            // Cleared as it reaches COMP: 0 to COMP - 1 and round again, COMP lines a round.
            uint64_t period = comp ? comp : 1;
            if (c + dt >= period) t.mode |= T_MODE_EQUF;
            c = (c + dt) % period;
            break;
        }
        uint64_t toMatch = comp > c ? comp - c : comp + 0x10000 - c;
        if (dt >= toMatch) t.mode |= T_MODE_EQUF;
        uint64_t toOverflow = 0x10000 - c;
        if (dt < toOverflow) {
            c += dt;
            break;
        }
        t.mode |= T_MODE_OVFF;
        dt -= toOverflow;
        c = 0;
        if (!zret && dt >= 0x10000) {
            // Whole turns pass every value.
            t.mode |= T_MODE_EQUF;
            dt %= 0x10000;
        }
    }
    t.count = (uint32_t)c;
}

void Update(Timer &t) {
    uint64_t now = TicksAt(t, ClockCycles());
    if (t.mode & T_MODE_CUE) Step(t, now - t.ticks);
    t.ticks = now;
}

}

bool Timer0Owns(uint32_t addr) { return addr == T0_COUNT || addr == T0_MODE || addr == T0_COMP || addr == T0_HOLD; }

uint32_t Timer0Read(uint32_t addr) {
    std::lock_guard<std::mutex> lk(gLock);
    Update(gTimer);
    switch (addr) {
    case T0_COUNT: return gTimer.count;
    case T0_MODE: return gTimer.mode;
    case T0_COMP: return gTimer.comp;
    case T0_HOLD: return gTimer.hold;
    default: return 0;
    }
}

void Timer0Write(uint32_t addr, uint32_t value) {
    std::lock_guard<std::mutex> lk(gLock);
    Update(gTimer);
    switch (addr) {
    case T0_COUNT: gTimer.count = value & 0xFFFF; break;
    case T0_COMP: gTimer.comp = value & 0xFFFF; break;
    case T0_HOLD: gTimer.hold = value & 0xFFFF; break;
    case T0_MODE: {
        // The flags clear where a 1 is written; the rest is set as written.
        uint32_t flags = gTimer.mode & (T_MODE_EQUF | T_MODE_OVFF) & ~value;
        gTimer.mode = (value & 0x3FF) | flags;
        gTimer.ticks = TicksAt(gTimer, ClockCycles());
        break;
    }
    default: break;
    }
}

void Timer0SetLinePeriod(uint64_t num, uint64_t den) {
    std::lock_guard<std::mutex> lk(gLock);
    if (!num || !den) return;
    Update(gTimer);
    gTimer.lineNum = num;
    gTimer.lineDen = den;
    gTimer.ticks = TicksAt(gTimer, ClockCycles());
}

void Timer0Reset() {
    std::lock_guard<std::mutex> lk(gLock);
    uint64_t num = gTimer.lineNum, den = gTimer.lineDen;
    gTimer = Timer();
    gTimer.lineNum = num;
    gTimer.lineDen = den;
}
