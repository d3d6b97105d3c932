#pragma once

// The remote-procedure-call layer of the link between the two processors, by the console
// library's names: the main processor's calls here, the sound processor's (the same calls in
// namespace Iop) in IopSifRpc.h.
//
// A client binds to a server of the other processor by its id; a bind to a server that is not
// registered yet succeeds and leaves the client's `server` null, so the caller retries. A call
// copies its bytes when it is made; they land in the server's registered buffer once the
// transfer has taken its time on the machine's one clock, and the server's own thread runs the
// server function in its request loop (sceSifRpcLoop). The answer travels back the same way.
// A client has one bind or call in flight at a time; a second is refused. Calls that reach one
// server land one at a time: the next waits until the server has answered the previous one, so
// its buffer is never overwritten while the server reads it. Everything happens in this
// process; in virtual time a run repeats exactly.

struct sceSifServeData;
struct sceSifQueueData;

// A server function: the request number, the registered buffer holding the call's bytes, and
// their count. It returns the answer's bytes (or null when there is no answer).
typedef void *sceSifRpcFunc(int fno, void *data, int size);
// Runs when a call has completed, as an interrupt: it must not block.
typedef void sceSifEndFunc(void *param);

enum {
    // The call returns at once; sceSifCheckStatRpc tells when it has completed.
    SIF_RPC_M_NOWAIT = 0x01,
};

enum {
    SIF_RPC_OK = 0,
    // A null record, a negative size, a buffer missing for a size.
    SIF_RPC_E_ARG = -1,
    // The client's previous bind or call has not completed.
    SIF_RPC_E_BUSY = -2,
    // A call on a client that has no server.
    SIF_RPC_E_UNBOUND = -3,
    // A waiting call from a host thread that is not the processor's own.
    SIF_RPC_E_CONTEXT = -4,
};

// A client record. Zero it before the first bind.
struct sceSifClientData {
    // The bound server; null until a bind has found it.
    sceSifServeData *server;
    // The id last bound.
    unsigned int command;
    // Kept by the link: a bind or call is in flight; the processor the client belongs to (0 the
    // main processor, 1 the sound processor).
    int busy;
    int side;
};

// A server record, filled by sceSifRegisterRpc.
struct sceSifServeData {
    unsigned int command;
    sceSifRpcFunc *func;
    void *buff;
    sceSifRpcFunc *cfunc;
    void *cbuff;
    sceSifQueueData *base;
    // The next server on the same queue.
    sceSifServeData *link;
    // The call being served: its request number and byte count.
    int fno;
    int size;
    // The bytes the buffer holds, when the owner has said so (SifRpcSetBufferSize); 0 when
    // unknown. A call larger than a known size is refused on receipt.
    int buffSize;
    int side;
};

// A request queue: the thread that serves it and its servers.
struct sceSifQueueData {
    int thread_id;
    sceSifServeData *link;
    int side;
};

// The main processor's calls (sceSifInitRpc is also the one the processor reset declares, in
// platform/iop/IopBoot.h: the link needs nothing more from it).
#include "platform/sif/SifRpcCalls.h"

// Beside the console's calls, one a server's owner may make: the console's registration does not
// carry the buffer's size; given here, a call that would overrun the buffer is refused on receipt
// instead of written.
void SifRpcSetBufferSize(sceSifServeData *server, int bytes);
