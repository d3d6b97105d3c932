/*
 * Gives the host its access to the chip: attaching and detaching sinks, flushing, and copying
 * sound RAM. Each entry point takes the chip's lock, and all but the sample count render up to the
 * clock before they act. While a live sink is attached, a clock event that renews itself keeps the
 * rendering going.
 */
#include "platform/spu2/Spu2.h"
#include "platform/spu2/Spu2Chip.h"
#include "platform/ee/ClockControl.h"
#include <algorithm>
#include <cstring>

namespace {

// A live sink is fed every 10 ms of the clock.
const uint64_t kLiveCycles = kEeClockHz / 100;
// The pending live event, 0 when there is none; read and written under the chip's lock.
int gLiveEvent = 0;

typedef std::unique_lock<ClockTurnMutex> Lock;

bool AnyLive(const Spu2Chip &chip) {
    for (Spu2Sink *s : chip.mSinks)
        if (s->Live()) return true;
    return false;
}

void LiveTick(void *) {
    Spu2Chip &chip = Spu2Chip::Get();
    Lock lk(chip.mLock);
    chip.CatchUp();
    gLiveEvent = AnyLive(chip) ? ClockSchedule(ClockCycles() + kLiveCycles, LiveTick, nullptr) : 0;
}

void RamCopy(uint32_t addr, uint8_t *host, size_t bytes, bool toRam) {
    Spu2Chip &chip = Spu2Chip::Get();
    Lock lk(chip.mLock);
    chip.CatchUp();
    for (size_t i = 0; i < bytes; i++) {
        // The mask wraps because the size is a power of two: 0x200000 lands on 0.
        uint8_t &cell = chip.mRam[(addr + i) & (kSpu2RamBytes - 1)];
        if (toRam) {
            cell = host[i];
        } else {
            host[i] = cell;
        }
    }
}

} // namespace

void Spu2AddSink(Spu2Sink *sink) {
    if (!sink) return;
    Spu2Chip &chip = Spu2Chip::Get();
    Lock lk(chip.mLock);
    // Rendered before the sink joins, so it gets no earlier samples.
    chip.CatchUp();
    chip.mSinks.push_back(sink);
    if (sink->Live() && !gLiveEvent) gLiveEvent = ClockSchedule(ClockCycles() + kLiveCycles, LiveTick, nullptr);
}

void Spu2RemoveSink(Spu2Sink *sink) {
    Spu2Chip &chip = Spu2Chip::Get();
    Lock lk(chip.mLock);
    chip.CatchUp();
    chip.mSinks.erase(std::remove(chip.mSinks.begin(), chip.mSinks.end(), sink), chip.mSinks.end());
    if (gLiveEvent && !AnyLive(chip)) {
        ClockCancel(gLiveEvent);
        gLiveEvent = 0;
    }
}

void Spu2Flush() {
    Spu2Chip &chip = Spu2Chip::Get();
    Lock lk(chip.mLock);
    chip.CatchUp();
}

uint64_t Spu2SamplesRendered() {
    Spu2Chip &chip = Spu2Chip::Get();
    Lock lk(chip.mLock);
    // Does not render first, so this counts up to the last catch-up.
    return chip.mSample;
}

void Spu2WriteRam(uint32_t addr, const void *data, size_t bytes) {
    RamCopy(addr, (uint8_t *)data, bytes, true);
}

void Spu2ReadRam(uint32_t addr, void *data, size_t bytes) { RamCopy(addr, (uint8_t *)data, bytes, false); }
