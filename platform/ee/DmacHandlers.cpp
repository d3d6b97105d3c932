/*
 * Keeps the DMA controller's interrupt status word and each channel's ordered list of handlers. A
 * completion raises the channel's status bit; its handlers run when that bit and the channel's
 * mask bit are both set, whichever comes last. Completions therefore deliver directly, while
 * unmasking through SetMask or DmacStatusWrite delivers what was left pending. One lock guards the
 * word and the lists, and it is released before handlers run.
 */
#include "platform/ee/DmacInterrupt.h"
#include "platform/ee/ClockControl.h"
#include "platform/ee/Scheduler.h"
#include <mutex>
#include <vector>

namespace {

const int kChannels = 10;

struct Entry {
    int id;
    DmacHandler *func;
};

std::recursive_mutex gLock;
std::vector<Entry> gHandlers[kChannels];
uint32_t gStat = 0;
int gNextId = 1;

bool ValidChannel(int ch) { return ch >= 0 && ch < kChannels; }

// Runs the handlers of a channel whose status bit is up and whose mask is set, then clears the
// bit. Called with no thread running (an interrupt).
void Deliver(int ch) {
    std::vector<Entry> handlers;
    {
        std::lock_guard<std::recursive_mutex> lk(gLock);
        uint32_t bit = 1u << ch;
        if (!(gStat & bit) || !(gStat & (bit << D_STAT_CIM_SHIFT))) return;
        // Cleared before the handlers run, so a completion raised by one of them stays recorded.
        gStat &= ~bit;
        // Working on a copy lets handlers add or remove entries; one removed during this round
        // still runs in it.
        handlers = gHandlers[ch];
    }
    for (const Entry &e : handlers) e.func(ch);
}

void DeliverEvent(void *arg) { Deliver((int)(intptr_t)arg); }

// A channel just unmasked with its completion pending takes the interrupt now.
void DeliverPending(int ch) {
    if (Sched::InInterrupt()) {
        Deliver(ch);
        return;
    }
    // Outside an interrupt the delivery goes through the clock's queue, so handlers run with no
    // thread running. Advancing by 0 runs the event in virtual time; in real time that call
    // returns false and a spin runs what is due.
    ClockSchedule(ClockCycles(), DeliverEvent, (void *)(intptr_t)ch);
    if (!ClockAdvance(0)) ClockSpin();
}

int SetMask(int ch, bool on) {
    if (!ValidChannel(ch)) return -1;
    bool pending;
    {
        std::lock_guard<std::recursive_mutex> lk(gLock);
        uint32_t bit = 1u << (ch + D_STAT_CIM_SHIFT);
        bool was = gStat & bit;
        // An unchanged mask answers 0 and delivers nothing; 1 means it was switched.
        if (was == on) return 0;
        gStat = on ? gStat | bit : gStat & ~bit;
        pending = on && (gStat & (1u << ch));
    }
    if (pending) DeliverPending(ch);
    return 1;
}

}

int AddDmacHandler(int channel, DmacHandler *handler, int next) {
    if (!ValidChannel(channel) || !handler) return -1;
    std::lock_guard<std::recursive_mutex> lk(gLock);
    // Ids keep counting through DmacHandlersReset, so an id from before a reset never matches a
    // newer handler.
    Entry e{gNextId++, handler};
    std::vector<Entry> &list = gHandlers[channel];
    if (next == 0) list.insert(list.begin(), e);
    else list.push_back(e);
    return e.id;
}

int RemoveDmacHandler(int channel, int handlerId) {
    if (!ValidChannel(channel)) return -1;
    std::lock_guard<std::recursive_mutex> lk(gLock);
    std::vector<Entry> &list = gHandlers[channel];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->id == handlerId) {
            list.erase(it);
            return handlerId;
        }
    }
    return -1;
}

int EnableDmac(int channel) { return SetMask(channel, true); }
int iEnableDmac(int channel) { return SetMask(channel, true); }
int DisableDmac(int channel) { return SetMask(channel, false); }
int iDisableDmac(int channel) { return SetMask(channel, false); }

uint32_t DmacStatusRead() {
    std::lock_guard<std::recursive_mutex> lk(gLock);
    return gStat;
}

void DmacStatusWrite(uint32_t value) {
    uint32_t pending;
    {
        std::lock_guard<std::recursive_mutex> lk(gLock);
        const uint32_t status = D_STAT_CIS_MASK | D_STAT_SIS | D_STAT_MEIS | D_STAT_BEIS;
        const uint32_t masks = D_STAT_CIM_MASK | D_STAT_SIM | D_STAT_MEIM;
        uint32_t before = gStat;
        // A 1 written to a status bit clears it, while a 1 written to a mask bit flips it; zeros
        // change nothing.
        gStat &= ~(value & status);
        gStat ^= value & masks;
        uint32_t unmasked = (gStat & ~before & D_STAT_CIM_MASK) >> D_STAT_CIM_SHIFT;
        // Uses the status after clearing, so one write that both acknowledges and unmasks a
        // channel delivers nothing for it.
        pending = unmasked & gStat & D_STAT_CIS_MASK;
    }
    for (int ch = 0; ch < kChannels; ch++)
        if (pending & (1u << ch)) DeliverPending(ch);
}

// Calls the handlers in the caller's own context, so it must be called as an interrupt. A masked
// channel keeps its bit up until it is unmasked.
void DmacChannelDone(int channel) {
    if (!ValidChannel(channel)) return;
    {
        std::lock_guard<std::recursive_mutex> lk(gLock);
        gStat |= 1u << channel;
    }
    Deliver(channel);
}

// Records the bits without running handlers; channel bits in the argument are dropped.
void DmacStatusRaise(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> lk(gLock);
    gStat |= bits & (D_STAT_SIS | D_STAT_MEIS | D_STAT_BEIS);
}

void DmacHandlersReset() {
    std::lock_guard<std::recursive_mutex> lk(gLock);
    for (std::vector<Entry> &list : gHandlers) list.clear();
    gStat = 0;
}
