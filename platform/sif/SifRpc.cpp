/*
 * Carries binds and calls between the two processors as requests that pass from one clock event to
 * the next. Start marks the client busy and schedules the arrival. A bind looks its server up
 * there and goes on to completion; a call lands in the server's buffer, is run by Exec on the
 * queue's thread, and returns through SendBack to CompleteEvent, which deletes the request. One
 * lock guards the registries, queues and busy flags, and it is not held while a server function,
 * end function, fault handler or wake-up runs. A queue has to be set before calls land on it, or
 * they stay unanswered.
 */
#include "platform/sif/IopSifRpc.h"
#include "platform/ee/ClockControl.h"
#include "platform/ee/Scheduler.h"
#include "platform/sif/SifRpcControl.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace {

// One way across the link: 10 microseconds before the first byte moves.
const unsigned long long kLatencyCycles = kEeClockHz / 100000;
const unsigned long long kCyclesPerQword = 128;

// One bind or call, from its checks to its completion. It owns copies of the bytes in both
// directions: the sender may reuse its buffer once the call has been made, and the receiver's
// memory is untouched until the answer's transfer time is up.
struct Request {
    sceSifClientData *client = nullptr;
    int side = 0;
    bool bind = false;
    unsigned int rpcId = 0;
    int fno = 0;
    std::vector<unsigned char> data;
    void *receive = nullptr;
    int rsize = 0;
    std::vector<unsigned char> answer;
    sceSifEndFunc *end = nullptr;
    void *endParam = nullptr;
    sceSifServeData *server = nullptr;
    // Stays -1 for a request that nobody waits on.
    int waitSema = -1;
};

// Says who is using a server's one buffer. It is kept by the record's address and made when a call
// first arrives, not at registration.
struct ServerState {
    // Landed in the buffer and not yet answered.
    Request *active = nullptr;
    // Arrived while the buffer was in use, in arrival order.
    std::deque<Request *> waiting;
};

// The entry's presence in the link's map is what makes a queue live: Loop ends once it is gone,
// and calls are no longer handed to its thread.
struct QueueState {
    // Landed and waiting for the queue's thread, in landing order.
    std::deque<Request *> ready;
};

void DefaultFault(const char *text) {
    fprintf(stderr, "sif: %s\n", text);
    fflush(stderr);
    abort();
}

struct Link {
    ClockTurnMutex lock;
    // Registered servers by the processor that serves them.
    std::map<unsigned int, sceSifServeData *> servers[kNumCpus];
    std::map<sceSifServeData *, ServerState> serverStates;
    std::map<sceSifQueueData *, QueueState> queues;
    // Counts from Start until CompleteEvent, so a call that nobody serves stays in it.
    int pending = 0;
    SifFaultFunc *fault = DefaultFault;
};

Link &L() {
    static Link *sLink = new Link;
    return *sLink;
}

typedef std::unique_lock<ClockTurnMutex> Lock;

int Other(int side) { return side == kCpuEE ? kCpuIOP : kCpuEE; }

// Only the first record of an id is in the map, so the pointer is compared as well: a second
// record with the same id counts as not registered, and removing it leaves the first in place.
bool Registered(Link &l, sceSifServeData *server) {
    if (!server || server->side < 0 || server->side >= kNumCpus) return false;
    auto it = l.servers[server->side].find(server->command);
    return it != l.servers[server->side].end() && it->second == server;
}

// Enter with the lock held; it is held again on return. The handler runs without it and may use
// the link itself, so whatever was read from the link before this may be out of date afterwards.
void Fault(Lock &lk, const char *text) {
    SifFaultFunc *fault = L().fault;
    lk.unlock();
    fault(text);
    lk.lock();
}

void CompleteEvent(void *arg);

// The request is over on the server's side; its answer reaches the client after the transfer.
void SendBack(Request *req) {
    // An empty answer still costs the latency, so a refused call completes like one whose server
    // returned null.
    uint64_t at = ClockCycles() + SifRpcTransferCycles((int)req->answer.size());
    ClockSchedule(at, CompleteEvent, req);
}

// The last step of a request. The client is free again before the end function runs, so that
// function may start a new call on it without waiting. The request is deleted last because the end
// function and the semaphore are both read from it.
void CompleteEvent(void *arg) {
    Request *req = (Request *)arg;
    Link &l = L();
    {
        Lock lk(l.lock);
        // A bind that found no server stores null here, also over the server of an earlier bind.
        if (req->bind) {
            req->client->server = req->server;
            req->client->command = req->rpcId;
        } else if (req->receive && !req->answer.empty()) {
            // Exec has already cut the answer to rsize at most, so the copy stays within what the
            // caller declared.
            memcpy(req->receive, req->answer.data(), req->answer.size());
        }
        req->client->busy = 0;
        l.pending--;
    }
    if (req->end) req->end(req->endParam);
    if (req->waitSema >= 0) Sched::SignalSema((SchedCpu)req->side, req->waitSema);
    delete req;
}

// The bytes go into the server's buffer and the call waits there for the server's thread.
// Returns the thread to wake, or 0.
int LandLocked(Lock &lk, Request *req) {
    Link &l = L();
    sceSifServeData *server = req->server;
    int bytes = (int)req->data.size();
    // A buffer size of 0 means unknown, and then only a missing buffer refuses the call. With a
    // size of 64, a call of 64 bytes lands and one of 65 is refused.
    if ((bytes > 0 && !server->buff) || (server->buffSize > 0 && bytes > server->buffSize)) {
        char text[160];
        snprintf(text, sizeof(text), "a call of %d bytes to server 0x%x was refused: its buffer holds %d",
                 bytes, server->command, server->buff ? server->buffSize : 0);
        // The answer is scheduled first because the fault handler may not return. Fault also drops
        // the lock, and the request may complete and be deleted meanwhile, so it is not touched
        // after this.
        SendBack(req);
        Fault(lk, text);
        return 0;
    }
    if (bytes > 0) memcpy(server->buff, req->data.data(), bytes);
    server->fno = req->fno;
    server->size = bytes;
    // The buffer is in use from here on, and later arrivals wait until Exec or RemoveQueue clears
    // this.
    l.serverStates[server].active = req;
    sceSifQueueData *queue = server->base;
    // The queue is looked up by address before its fields are read, so one that was removed or
    // never set counts as no queue.
    auto q = queue ? l.queues.find(queue) : l.queues.end();
    if (q == l.queues.end()) {
        // Nobody serves it: the call stays unanswered, as on the console.
        return 0;
    }
    q->second.ready.push_back(req);
    return queue->thread_id;
}

void LandEvent(void *arg) {
    Request *req = (Request *)arg;
    Link &l = L();
    Lock lk(l.lock);
    if (!Registered(l, req->server)) {
        // The server went away while the bytes were on their way.
        SendBack(req);
        return;
    }
    ServerState &state = l.serverStates[req->server];
    if (state.active) {
        state.waiting.push_back(req);
        return;
    }
    // Taken while the lock is held: after that the call may be served and the request deleted.
    int side = req->server->side;
    int thread = LandLocked(lk, req);
    lk.unlock();
    if (thread > 0) Sched::Wakeup((SchedCpu)side, thread);
}

void BindArriveEvent(void *arg) {
    Request *req = (Request *)arg;
    Link &l = L();
    {
        Lock lk(l.lock);
        // The lookup is made on arrival, so a server registered while the bind was on its way is
        // still found.
        std::map<unsigned int, sceSifServeData *> &servers = l.servers[Other(req->side)];
        auto it = servers.find(req->rpcId);
        req->server = it == servers.end() ? nullptr : it->second;
    }
    // A bind carries no bytes either way, so it costs two latencies: 20 microseconds in all.
    ClockSchedule(ClockCycles() + kLatencyCycles, CompleteEvent, req);
}

// Blocks the caller until its request has completed (the request itself is gone by then).
void WaitFor(int side, int sema) {
    // A completion that comes before this wait begins is not lost, as the semaphore keeps the
    // signal.
    Sched::WaitSema((SchedCpu)side, sema);
    Sched::DeleteSema((SchedCpu)side, sema);
}

// Starts a bind or call whose checks have passed: the client is busy from now on.
int Start(Request *req, unsigned int mode, uint64_t after, ClockEventFunc *first) {
    // Takes the request over: each failing path below deletes it, and after a successful start
    // CompleteEvent does. The caller must not touch it again in either case.
    Link &l = L();
    bool wait = !(mode & SIF_RPC_M_NOWAIT);
    int sema = -1;
    if (wait) {
        if (Sched::SelfId((SchedCpu)req->side) <= 0) {
            delete req;
            return SIF_RPC_E_CONTEXT;
        }
        sema = Sched::CreateSema((SchedCpu)req->side, 0, 1, 0, 0);
        if (sema < 0) {
            delete req;
            return SIF_RPC_E_CONTEXT;
        }
        req->waitSema = sema;
    }
    {
        Lock lk(l.lock);
        // The test and the set are made under one lock, so two threads sharing a client cannot
        // both start. The semaphore already exists by now and has to be deleted on this path.
        if (req->client->busy) {
            lk.unlock();
            if (sema >= 0) Sched::DeleteSema((SchedCpu)req->side, sema);
            delete req;
            return SIF_RPC_E_BUSY;
        }
        req->client->busy = 1;
        // Call compares this with its own side later, so a client bound on one processor cannot be
        // used from the other.
        req->client->side = req->side;
        l.pending++;
    }
    // Once scheduled the request belongs to the link: it may complete and go at any time.
    int side = req->side;
    ClockSchedule(ClockCycles() + after, first, req);
    if (wait) WaitFor(side, sema);
    return SIF_RPC_OK;
}

int Bind(int side, sceSifClientData *client, unsigned int rpcId, unsigned int mode) {
    if (!client) return SIF_RPC_E_ARG;
    Request *req = new Request;
    req->client = client;
    req->side = side;
    req->bind = true;
    req->rpcId = rpcId;
    return Start(req, mode, kLatencyCycles, BindArriveEvent);
}

int Call(int side, sceSifClientData *client, int fno, unsigned int mode, void *send, int ssize,
         void *receive, int rsize, sceSifEndFunc *end, void *endParam) {
    if (!client || ssize < 0 || rsize < 0 || (ssize > 0 && !send) || (rsize > 0 && !receive))
        return SIF_RPC_E_ARG;
    // Asked before the server is looked at: during a first bind the server is still null, and the
    // caller should hear that the client is busy, not unbound. Start asks again under the lock.
    if (client->busy) return SIF_RPC_E_BUSY;
    if (!client->server) return SIF_RPC_E_UNBOUND;
    // Calls only cross the link: the client must have been bound from this side, and its server
    // must belong to the other.
    if (client->side != side || client->server->side != Other(side)) return SIF_RPC_E_ARG;
    Request *req = new Request;
    req->client = client;
    req->side = side;
    req->fno = fno;
    // With ssize 0 the range is empty, so a null send pointer is fine.
    req->data.assign((unsigned char *)send, (unsigned char *)send + ssize);
    req->receive = receive;
    req->rsize = rsize;
    req->end = end;
    req->endParam = endParam;
    req->server = client->server;
    return Start(req, mode, SifRpcTransferCycles(ssize), LandEvent);
}

int CheckStat(sceSifClientData *client) {
    if (!client) return 0;
    Lock lk(L().lock);
    return client->busy ? 1 : 0;
}

void SetQueue(int side, sceSifQueueData *queue, int threadId) {
    if (!queue) return;
    Lock lk(L().lock);
    queue->thread_id = threadId;
    queue->link = nullptr;
    queue->side = side;
    // Indexing makes the entry if there is none. Setting a live queue again keeps the calls that
    // are ready on it, though its list of servers starts empty.
    L().queues[queue];
}

void Register(int side, sceSifServeData *server, unsigned int rpcId, sceSifRpcFunc *func,
              void *buffer, sceSifRpcFunc *cfunc, void *cbuffer, sceSifQueueData *queue) {
    if (!server) return;
    Link &l = L();
    Lock lk(l.lock);
    // The buffer's size is not written here, so one given before registration still holds.
    server->command = rpcId;
    server->func = func;
    server->buff = buffer;
    server->cfunc = cfunc;
    server->cbuff = cbuffer;
    server->base = queue;
    server->link = nullptr;
    server->fno = 0;
    server->size = 0;
    server->side = side;
    if (queue) {
        sceSifServeData **p = &queue->link;
        while (*p) p = &(*p)->link;
        *p = server;
    }
    // The first server of an id is the one a bind finds, as on the console.
    l.servers[side].emplace(rpcId, server);
}

sceSifServeData *NextRequest(sceSifQueueData *queue) {
    Link &l = L();
    Lock lk(l.lock);
    auto q = l.queues.find(queue);
    if (q == l.queues.end() || q->second.ready.empty()) return nullptr;
    Request *req = q->second.ready.front();
    // This takes the call off the queue but leaves it active in its server. The caller has to pass
    // the server on to Exec, or its buffer stays in use and later calls keep waiting.
    q->second.ready.pop_front();
    return req->server;
}

void Exec(sceSifServeData *server) {
    Link &l = L();
    Lock lk(l.lock);
    auto it = l.serverStates.find(server);
    // Nothing has landed for this server, so there is no call to run.
    if (!server || it == l.serverStates.end() || !it->second.active) return;
    Request *req = it->second.active;
    lk.unlock();
    // The function runs without the lock and may use the link itself. The buffer stays marked as
    // in use meanwhile, so a call that arrives now waits instead of overwriting it.
    void *answer = server->func ? server->func(server->fno, server->buff, server->size) : nullptr;
    lk.lock();
    if (answer && req->rsize > 0) {
        int n = req->rsize;
        // An answer in the server's own buffer is cut to the buffer's known size: 256 bytes asked
        // of a 64-byte buffer give 64. Otherwise rsize bytes are read, so the server function has
        // to return a block at least that long.
        if (answer == server->buff && server->buffSize > 0 && n > server->buffSize) n = server->buffSize;
        req->answer.assign((unsigned char *)answer, (unsigned char *)answer + n);
    }
    SendBack(req);
    ServerState &state = l.serverStates[server];
    state.active = nullptr;
    // The next call that waited for the buffer lands now; this thread finds it in its loop.
    while (!state.waiting.empty() && !state.active) {
        // A refused call leaves the buffer free, so the loop goes on to the one after it; the
        // first call that lands ends it.
        Request *next = state.waiting.front();
        state.waiting.pop_front();
        int thread = LandLocked(lk, next);
        // The serving thread is normally the one running here and is awake already; only another
        // thread needs the wake-up.
        if (thread > 0 && thread != Sched::SelfId((SchedCpu)server->side)) {
            lk.unlock();
            Sched::Wakeup((SchedCpu)server->side, thread);
            return;
        }
    }
}

void Loop(int side, sceSifQueueData *queue) {
    if (!queue) return;
    Link &l = L();
    {
        Lock lk(l.lock);
        // Wake-ups go to the queue's thread_id while the sleep below acts on the caller, so any
        // other thread would sleep through its calls.
        if (queue->side != side || Sched::SelfId((SchedCpu)side) != queue->thread_id) {
            char text[120];
            snprintf(text, sizeof(text), "the request loop of thread %d's queue runs on another thread",
                     queue->thread_id);
            Fault(lk, text);
            return;
        }
    }
    for (;;) {
        while (sceSifServeData *server = NextRequest(queue)) Exec(server);
        {
            Lock lk(l.lock);
            // RemoveQueue erases the entry first and then wakes the thread, which brings the loop
            // here to end.
            if (!l.queues.count(queue)) return;
        }
        Sched::Sleep((SchedCpu)side);
    }
}

sceSifServeData *Remove(sceSifServeData *server, sceSifQueueData *queue) {
    if (!server) return nullptr;
    Link &l = L();
    Lock lk(l.lock);
    if (Registered(l, server)) l.servers[server->side].erase(server->command);
    if (queue) {
        for (sceSifServeData **p = &queue->link; *p; p = &(*p)->link) {
            if (*p == server) {
                *p = server->link;
                break;
            }
        }
    }
    // Calls that still wait for its buffer are answered with nothing.
    auto it = l.serverStates.find(server);
    if (it != l.serverStates.end()) {
        for (Request *req : it->second.waiting) SendBack(req);
        it->second.waiting.clear();
        // A landed call still needs this entry, since Exec finds the request through it, so the
        // entry stays while one is active.
        if (!it->second.active) l.serverStates.erase(it);
    }
    return server;
}

sceSifQueueData *RemoveQueue(sceSifQueueData *queue) {
    if (!queue) return nullptr;
    Link &l = L();
    int thread = 0;
    int side = kCpuEE;
    {
        Lock lk(l.lock);
        auto q = l.queues.find(queue);
        if (q == l.queues.end()) return nullptr;
        // Landed calls that no thread has taken are answered with nothing, and their buffers
        // become free. One already taken is no longer in this list and is left to Exec.
        for (Request *req : q->second.ready) {
            l.serverStates[req->server].active = nullptr;
            SendBack(req);
        }
        l.queues.erase(q);
        thread = queue->thread_id;
        side = queue->side;
    }
    // Its loop ends.
    if (thread > 0) Sched::Wakeup((SchedCpu)side, thread);
    return queue;
}

} // namespace

unsigned long long SifRpcTransferCycles(int bytes) {
    if (bytes < 0) bytes = 0;
    // Bytes are rounded up to whole units of 16: none cost the latency alone, 1 to 16 add 128
    // cycles, and 100 make 7 units and add 896.
    return kLatencyCycles + (unsigned long long)((bytes + 15) / 16) * kCyclesPerQword;
}

void SifRpcSetBufferSize(sceSifServeData *server, int bytes) {
    if (!server) return;
    Lock lk(L().lock);
    // Zero or less puts the size back to unknown, which ends the check on receipt.
    server->buffSize = bytes > 0 ? bytes : 0;
}

int SifRpcPending() {
    Lock lk(L().lock);
    return L().pending;
}

void SifSetFaultHandler(SifFaultFunc *func) {
    Lock lk(L().lock);
    L().fault = func ? func : DefaultFault;
}

void SifReportFault(const char *text) {
    Lock lk(L().lock);
    Fault(lk, text);
}

// The calls of each processor: the same link, seen from its side.
#define SIF_RPC_CALLS(SIDE)                                                                   \
    int sceSifBindRpc(sceSifClientData *client, unsigned int rpcId, unsigned int mode) {      \
        return Bind(SIDE, client, rpcId, mode);                                               \
    }                                                                                         \
    int sceSifCallRpc(sceSifClientData *client, int fno, unsigned int mode, void *send,       \
                      int ssize, void *receive, int rsize, sceSifEndFunc *end, void *param) { \
        return Call(SIDE, client, fno, mode, send, ssize, receive, rsize, end, param);        \
    }                                                                                         \
    int sceSifCheckStatRpc(sceSifClientData *client) { return CheckStat(client); }           \
    void sceSifSetRpcQueue(sceSifQueueData *queue, int threadId) {                            \
        SetQueue(SIDE, queue, threadId);                                                      \
    }                                                                                         \
    void sceSifRegisterRpc(sceSifServeData *server, unsigned int rpcId, sceSifRpcFunc *func,  \
                           void *buffer, sceSifRpcFunc *cfunc, void *cbuffer,                 \
                           sceSifQueueData *queue) {                                          \
        Register(SIDE, server, rpcId, func, buffer, cfunc, cbuffer, queue);                   \
    }                                                                                         \
    sceSifServeData *sceSifGetNextRequest(sceSifQueueData *queue) { return NextRequest(queue); } \
    void sceSifExecRequest(sceSifServeData *server) { Exec(server); }                         \
    void sceSifRpcLoop(sceSifQueueData *queue) { Loop(SIDE, queue); }                         \
    sceSifServeData *sceSifRemoveRpc(sceSifServeData *server, sceSifQueueData *queue) {       \
        return Remove(server, queue);                                                         \
    }                                                                                         \
    sceSifQueueData *sceSifRemoveRpcQueue(sceSifQueueData *queue) { return RemoveQueue(queue); }

// The side passed in is all that differs between the two sets of calls; both work on the one link.
SIF_RPC_CALLS(kCpuEE)

namespace Iop {
// Nothing to prepare: the link is made the first time a call uses it.
void sceSifInitRpc(unsigned int) {}
SIF_RPC_CALLS(kCpuIOP)
} // namespace Iop
