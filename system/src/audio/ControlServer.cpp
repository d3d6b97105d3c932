// The control link's receiving side: each batch lands in the registered buffer and is walked
// in order on the server's own thread, inside the critical section.
#include "audio/ControlLink_local.h"
#include "audio/CritSecLock.h"
#include <cstdint>
#include <cstring>

ORV_SHARED_BEGIN

namespace {

const char kSource[] = "ControlServer";

alignas(16) unsigned char gRpcBuf[kRpcBufferSize];
CtlDispatchFunc *gFunc = nullptr;
sceSifServeData gServeData;
sceSifQueueData gQueueData;
unsigned int gDispatchTime = 0;

int32_t Word(int pos) {
    int32_t v;
    memcpy(&v, gRpcBuf + pos, 4);
    return v;
}

// A message whose header or payload runs past the bytes received stops the walk: reading on
// would hand a handler what the last batch left, or bytes past the buffer.
void BadFrame(int pos, int size) {
    char text[160];
    snprintf(text, sizeof(text), "control link: the message at byte %d of a %d-byte batch runs past its end", pos, size);
    SharedHost::Fail(text);
}

void *Dispatch(int fno, void *data, int size) {
    CTL_ASSERT(kSource, data == gRpcBuf);
    gDispatchTime = SharedHost::Time();
    CtlDispatchFunc *func = gFunc;
    if (data != gRpcBuf || size < 0 || size > kRpcBufferSize || !func) return nullptr;
    // Held for one batch; a dispatch that fails (and throws on the host) still leaves it.
    CritSecLock section;
    int pos = 0;
    while (pos < size) {
        if (size - pos < 8) {
            BadFrame(pos, size);
            break;
        }
        int op = Word(pos);
        int bytes = Word(pos + 4);
        if (bytes < 0 || bytes > size - pos - 8) {
            BadFrame(pos, size);
            break;
        }
        func(op, bytes > 0 ? gRpcBuf + pos + 8 : nullptr, bytes);
        pos += CtlMessageBytes(bytes);
    }
    return nullptr;
}

} // namespace

void CtlServerInit(int threadId, int rpcId, CtlDispatchFunc *func) {
    CTL_ASSERT(kSource, func);
    CTL_ASSERT(kSource, !gFunc);
    if (!func || gFunc) return;
    gFunc = func;
    ORV_CTL_SIF::sceSifInitRpc(0);
    ORV_CTL_SIF::sceSifSetRpcQueue(&gQueueData, threadId);
    ORV_CTL_SIF::sceSifRegisterRpc(&gServeData, (unsigned)rpcId, Dispatch, gRpcBuf, nullptr, nullptr, &gQueueData);
    // The stand-in refuses a call larger than the buffer instead of writing past it.
    ::SifRpcSetBufferSize(&gServeData, kRpcBufferSize);
}

void CtlServerLoop() { ORV_CTL_SIF::sceSifRpcLoop(&gQueueData); }

void CtlServerStop() {
    if (!gFunc) return;
    ORV_CTL_SIF::sceSifRemoveRpc(&gServeData, &gQueueData);
    ORV_CTL_SIF::sceSifRemoveRpcQueue(&gQueueData);
    gFunc = nullptr;
}

unsigned int CtlServerDispatchTime() { return gDispatchTime; }

ORV_SHARED_END
