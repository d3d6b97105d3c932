#pragma once
#include "platform/gs/Dmac.h"
#include <cstddef>
#include <cstdint>
#include <string>

// The DMA controller seen from the register bus, the other devices, the machine set-up and tests
// (Dmac.h says how it works and names its channels; a program reaches it through its registers
// and sceDmaReset).

enum DmacDrain { kDmacDrainEager = 0, kDmacDrainLazy = 1 };
void DmacSetDrainMode(DmacDrain mode);
DmacDrain DmacDrainMode();

// Quadwords (tags included) one transfer may read before it is failed as a chain without END.
void DmacSetChainLimit(uint64_t qwords);
const uint64_t kDmacDefaultChainLimit = 1 << 23;

// Moves every running channel as far as it can go now (the waits call it).
void DmacRun();
bool DmacChannelBusy(int channel);
// The channel still has data to move (CHCR.STR may stay set a while after, until its end).
bool DmacChannelFeeding(int channel);
// What every busy channel waits for, for the messages of waits that end in failure.
std::string DmacDescribeBusy();

bool DmacOwnsRegister(uint32_t addr);
uint32_t DmacRead(uint32_t addr);
void DmacWrite(uint32_t addr, uint32_t value);

// sceDmaReset: every channel stopped, registers cleared, the FIFO off, D_CTRL.DMAE on.
void DmacReset();

// A device on a channel that has no stand-in here (toIPU, SIF1, ...). It takes words as the
// VIF does: n words from word `pos` of their quadword; the words used.
class DmaSink {
public:
    virtual ~DmaSink() {}
    virtual size_t Take(const uint32_t *words, size_t n, int pos, uint64_t &cursor) = 0;
    virtual std::string Waiting() const = 0;
};
void DmacSetSink(int channel, DmaSink *sink);

// A device that a channel writes into memory from (fromIPU), in normal mode: up to `qwords`
// quadwords into `dst`, the quadwords given, fewer when the device has no more yet. It moves
// `cursor` on to the device time its data is ready.
class DmaSource {
public:
    virtual ~DmaSource() {}
    virtual size_t Give(uint8_t *dst, size_t qwords, uint64_t &cursor) = 0;
    virtual std::string SourceWaiting() const = 0;
};
void DmacSetSource(int channel, DmaSource *source);
