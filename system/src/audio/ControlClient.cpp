// The control link's sending side: one batch a poll, one call in flight.
#include "audio/ControlLink_local.h"
#include <cstdint>
#include <cstring>

ORV_SHARED_BEGIN

namespace {

const char kSource[] = "ControlClient";

alignas(16) unsigned char gRpcBuf[kRpcBufferSize];
// Null until bound: messages queued before then are lost.
unsigned char *gWritePos = nullptr;
sceSifClientData gClientData;
int gDropped = 0;
// Not yet reported: messages and their bytes.
int gUnreported = 0;
int gUnreportedBytes = 0;

int Queued() { return gWritePos ? (int)(gWritePos - gRpcBuf) : 0; }

// Copies the bytes, then pads with zeros to the next multiple of 4.
void Append(const void *buf, int bytes) {
    memcpy(gWritePos, buf, bytes);
    unsigned char *end = gWritePos + bytes;
    gWritePos = gRpcBuf + ((end - gRpcBuf + 3) & ~3);
    memset(end, 0, gWritePos - end);
    CTL_ASSERT(kSource, gWritePos - gRpcBuf <= kRpcBufferSize);
}

// Waits out a call of an earlier binding, which still reads the record.
bool WaitIdle(int &waited, int waitMs) {
    while (ORV_CTL_SIF::sceSifCheckStatRpc(&gClientData)) {
        if (waited >= waitMs) return false;
        SharedHost::SleepUs(1000);
        waited++;
    }
    return true;
}

void BindFailed(const char *why, int rpcId, int waited) {
    char text[160];
    snprintf(text, sizeof(text), "could not bind rpc 0x%08x: %s after %d ms", (unsigned)rpcId, why, waited);
    SharedHost::Fail(text);
}

} // namespace

void CtlClientInit(int rpcId, int waitMs) {
    gWritePos = nullptr;
    int waited = 0;
    if (!WaitIdle(waited, waitMs)) {
        BindFailed("its previous call never completed", rpcId, waited);
        return;
    }
    for (;;) {
        if (ORV_CTL_SIF::sceSifBindRpc(&gClientData, (unsigned)rpcId, 0) < 0) {
            SharedHost::Fail("could not bind rpc");
            return;
        }
        if (gClientData.server) break;
        // The other side has not registered yet: it will.
        if (waited >= waitMs) {
            BindFailed("no server", rpcId, waited);
            return;
        }
        SharedHost::SleepUs(1000);
        waited++;
    }
    gWritePos = gRpcBuf;
    gUnreported = gUnreportedBytes = 0;
}

bool CtlClientCall(int op) { return CtlClientCall(op, nullptr, 0); }

bool CtlClientCall(int op, const void *data, int bytes) {
    if (!gWritePos) return false;
    CTL_ASSERT(kSource, bytes >= 0);
    CTL_ASSERT(kSource, bytes == 0 || data);
    if (bytes < 0 || (bytes > 0 && !data)) return false;
    // A message that would reach the very end does not fit either.
    if ((size_t)Queued() + (size_t)bytes + 8 >= (size_t)kRpcBufferSize) {
        gDropped++;
        gUnreported++;
        gUnreportedBytes += bytes;
        return false;
    }
    int32_t header[2] = {op, bytes};
    Append(header, 8);
    if (bytes > 0) Append(data, bytes);
    return true;
}

void CtlClientPoll() {
    if (gUnreported > 0) {
        char text[160];
        snprintf(text, sizeof(text), "control link: %d messages (%d bytes of payload) did not fit in the batch and were dropped",
                 gUnreported, gUnreportedBytes);
        gUnreported = gUnreportedBytes = 0;
        SharedHost::Notify(text);
    }
    if (!gWritePos || gWritePos == gRpcBuf) return;
    // The previous batch is still on its way: this one grows until the next poll.
    if (ORV_CTL_SIF::sceSifCheckStatRpc(&gClientData)) return;
    // A refused call keeps its batch for the next poll.
    if (ORV_CTL_SIF::sceSifCallRpc(&gClientData, 0, SIF_RPC_M_NOWAIT, gRpcBuf, Queued(), nullptr, 0, nullptr, nullptr) < 0) return;
    gWritePos = gRpcBuf;
}

bool CtlClientRoomFor(int bytes) { return gWritePos && bytes >= 0 && Queued() + bytes < kRpcBufferSize; }

int CtlClientBytesAvail() { return kRpcBufferSize - 8 - Queued(); }

int CtlClientDropped() { return gDropped; }

ORV_SHARED_END
