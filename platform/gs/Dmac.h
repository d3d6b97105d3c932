#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The main processor's DMA controller: ten channels (VIF0, VIF1, GIF, fromIPU, toIPU, SIF0,
// SIF1, SIF2, fromSPR, toSPR) with CHCR, MADR, QWC, TADR, ASR0/1 and SADR, in normal mode (QWC
// quadwords from MADR, or into it from a device on fromIPU) and in source chain mode (tags
// REFE, CNT, NEXT, REF, REFS, CALL, RET, END, two call levels, TTE sending each tag's upper half
// to the VIF first, TIE with a tag's IRQ bit ending the chain; a chain started with QWC left
// goes on with that tag's data, then does what CHCR's saved tag ID says), the memory FIFO
// (D_CTRL.MFD VIF1 or GIF: fromSPR writes into the ring D_RBOR/D_RBSR and the drain channel
// reads its tags and data wrapping in it, stalling at fromSPR's address), D_STAT, D_PCR,
// D_ENABLEW. Addresses are physical (DmaMemory.h).
//
// Timing: a transfer keeps its own device time, two processor cycles a quadword plus what the
// VU makes it wait for; CHCR.STR stays set until the clock reaches the transfer's end, when
// the channel's interrupt is raised (DmacHandlers.h). When the data moves is the drain
// policy: eager moves it when the channel starts (and when fromSPR feeds the ring), lazy only
// while the processor waits (register reads, path and vertical-blank syncs), so memory a
// program frees or rewrites while the DMA still has to read it shows in one policy or the
// other. A chain that reads more than the chain limit without ending is failed.

enum DmaChannel {
    kDmaVif0 = 0,
    kDmaVif1 = 1,
    kDmaGif = 2,
    kDmaFromIpu = 3,
    kDmaToIpu = 4,
    kDmaSif0 = 5,
    kDmaSif1 = 6,
    kDmaSif2 = 7,
    kDmaFromSpr = 8,
    kDmaToSpr = 9,
    kDmaChannels = 10,
};

const char *DmacChannelName(int channel);
// The address of the channel's CHCR; its other registers follow (MADR +0x10 ... SADR +0x80).
uint32_t DmacChannelBase(int channel);
