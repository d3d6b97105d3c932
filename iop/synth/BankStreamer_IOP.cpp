/*
 * Moves one bank chunk at a time into sound RAM through a three-state machine. BankStreamerSetData
 * copies the chunk and polls at once; later BankStreamerPoll calls start the transfer when channel
 * 1 is free, then report its completion and return to ready. An address must be set before data is
 * handed over.
 */
#include "iop/synth/BankStreamer_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/Timer_IOP.h"
#include "platform/iop/IopKernel.h"
#include "platform/spu2/Libsd.h"
#include "audio/ControlLink.h"
#include <cstring>

namespace SynthIop {

// By their own names in the checks' texts.
using Iop::SCESD_TRANSFER_CONTINUE;
using Iop::SCESD_TRANSFER_FINISHED;

namespace {

const char kSource[] = "BankStreamer_IOP";

enum { kReady = 0, kPending = 1, kSending = 2 };
const int kBufferSize = kBankBufferSize;

// The state guards gAddress, gBytes and gBuffer: while it is not ready they belong to the chunk
// under way.
int gState = kReady;
int gAddress = -1;
int gBytes = 0;
alignas(64) unsigned char gBuffer[kBufferSize];

} // namespace

bool IsVoiceTransBusy() {
    int ret = Iop::sceSdVoiceTransStatus(1, 0);
    IOP_ASSERT(kSource, ret == SCESD_TRANSFER_CONTINUE || ret == SCESD_TRANSFER_FINISHED);
    return ret == SCESD_TRANSFER_CONTINUE;
}

void BankStreamerSetAddress(int addr) {
    if (gState != kReady) {
        // With the lock held: the transfer finishes (and is acknowledged) from here.
        Iop::printf("warning: blocking on SPU transfer\n");
        while (gState != kReady) {
            BankStreamerPoll();
            if (gState != kReady) Timer::SleepUs(10);
        }
    }
    // The address does not advance by itself: a second chunk without a new address overwrites the
    // first.
    gAddress = addr;
}

void BankStreamerSetData(const void *data, int bytes) {
    IOP_ASSERT(kSource, gState == kReady);
    IOP_ASSERT(kSource, gAddress >= 0);
    IOP_ASSERT(kSource, bytes <= kBufferSize);
    IOP_ASSERT(kSource, bytes >= 0);
    if (bytes > 0) memcpy(gBuffer, data, bytes);
    gBytes = bytes;
    gState = kPending;
    BankStreamerPoll();
}

void BankStreamerPoll() {
    if (gState == kPending) {
        // Another user may hold the channel; the chunk then stays pending and the next poll tries
        // again.
        if (IsVoiceTransBusy()) return;
        int ret = Iop::sceSdVoiceTrans(1, Iop::SD_TRANS_MODE_WRITE, gBuffer, (unsigned int)gAddress, (unsigned int)gBytes);
        IOP_ASSERT(kSource, ret >= 0);
        gState = kSending;
    } else if (gState == kSending) {
        if (IsVoiceTransBusy()) return;
        CtlClientCall(kOpEE_BankSendDone);
        gState = kReady;
    }
}

int BankStreamerState() { return gState; }

void BankStreamerReset() {
    gState = kReady;
    gAddress = -1;
    gBytes = 0;
}

} // namespace SynthIop
