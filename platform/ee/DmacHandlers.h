#pragma once
#include <cstdint>

// The kernel's side of the DMA controller's interrupt: handlers per channel, the channel masks
// and the status register D_STAT. A channel's completion sets its status bit; when the channel
// is enabled its handlers run then, as an interrupt (on the clock's event, with no thread
// running), and the kernel acknowledges the bit. A completion while the channel is disabled
// stays pending and arrives when the channel is enabled.

// A handler gets the channel number. Every handler of the channel runs, in list order.
typedef int DmacHandler(int channel);

// `next` 0 puts the handler first in the channel's list, -1 last. The id (above 0) or -1.
int AddDmacHandler(int channel, DmacHandler *handler, int next);
int RemoveDmacHandler(int channel, int handlerId);
// 1 when the call changed the channel's mask, 0 when it was already so, -1 for a bad channel.
int EnableDmac(int channel);
int iEnableDmac(int channel);
int DisableDmac(int channel);
int iDisableDmac(int channel);

enum : uint32_t {
    D_STAT_CIS_MASK = 0x3FF,
    D_STAT_SIS = 1u << 13,
    D_STAT_MEIS = 1u << 14,
    D_STAT_BEIS = 1u << 15,
    D_STAT_CIM_SHIFT = 16,
    D_STAT_CIM_MASK = 0x3FFu << 16,
    D_STAT_SIM = 1u << 29,
    D_STAT_MEIM = 1u << 30,
};
