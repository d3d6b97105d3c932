/*
 * Exercises remote calls between the main processor and the sound processor in both directions:
 * delivery, timing to the cycle and refusals. A test sets options in the fixture's Server record
 * and starts its thread, which registers ServeFunc, signals that it is ready and stays in the RPC
 * loop. A call runs ServeFunc on that thread; it finds the record through gServer and appends what
 * it saw, while OnDone stamps the completion. Teardown removes the server and its queue, which
 * ends the loop, and joins the thread before the semaphores go.
 */
#include "ClockTestSupport.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Kernel.h"
#include "platform/iop/IopKernel.h"
#include "platform/sif/IopSifRpc.h"
#include "platform/sif/SifRpcControl.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const unsigned int kServerId = 0x75433178;
const unsigned long long kMs = ClockMsToCycles(1);

int NewEeSema() {
    // Every field but the maximum stays zero, the initial count included, so a wait blocks until
    // someone signals.
    SemaParam p = {};
    p.maxCount = 16;
    return CreateSema(&p);
}

// What a server function saw of one call.
struct Seen {
    int thread;
    void *data;
    int size;
    int fno;
    std::string bytes;
    // Clock cycles on entry to ServeFunc, before its simulated work.
    unsigned long long at;
    // The buffer still held the call's bytes when the server had finished with it.
    bool intact;
};

// A server on one processor: its records, its buffer and the calls it saw.
struct Server {
    bool onIop = true;
    unsigned int id = kServerId;
    // Read only by IopServerEntry, as is buffSize; a server on the main processor ignores both.
    int delayUs = 0;
    int workUs = 0;
    // Zero leaves the buffer's limit undeclared; otherwise it is the size the RPC layer is told,
    // whatever the length of buf.
    int buffSize = 0;
    sceSifQueueData queue = {};
    sceSifServeData serve = {};
    unsigned char buf[256] = {};
    char answer[8] = "ok!";
    int thread = 0;
    int started = -1;
    int ended = -1;
    std::vector<Seen> seen;
};

// A server function gets no user argument, so ServeFunc reaches its record through this. It must
// stay set until the server's thread has ended.
Server *gServer = nullptr;

int SelfThread() { return gServer->onIop ? Iop::GetThreadId() : GetThreadId(); }

void *ServeFunc(int fno, void *data, int size) {
    Server *s = gServer;
    // The bytes and the time are taken before the work below, so the copy shows what the buffer
    // held on arrival.
    Seen seen = {SelfThread(), data, size, fno, std::string((char *)data, size), ClockCycles(), true};
    if (s->workUs > 0) Iop::DelayThread(s->workUs);
    // If another call had landed in the buffer during the delay, the bytes would now differ from
    // the copy.
    seen.intact = memcmp(data, seen.bytes.data(), size) == 0;
    s->seen.push_back(seen);
    // Only the address is returned; the caller's receive size decides how much of the answer
    // travels, from nothing to the 4 bytes of "ok!" with its terminator.
    return s->answer;
}

void IopServerEntry(void *arg) {
    Server *s = (Server *)arg;
    // The delay comes before registration, so binds made meanwhile find no server.
    if (s->delayUs > 0) Iop::DelayThread(s->delayUs);
    Iop::sceSifInitRpc(0);
    s->thread = Iop::GetThreadId();
    Iop::sceSifSetRpcQueue(&s->queue, s->thread);
    Iop::sceSifRegisterRpc(&s->serve, s->id, ServeFunc, s->buf, nullptr, nullptr, &s->queue);
    if (s->buffSize > 0) SifRpcSetBufferSize(&s->serve, s->buffSize);
    // Signalled after the registration and the buffer limit, so whoever waited for it can bind at
    // once and meets the limit from the first call.
    iSignalSema(s->started);
    // Returns once TearDown has removed the queue; the signal after it is what TearDown waits for.
    Iop::sceSifRpcLoop(&s->queue);
    iSignalSema(s->ended);
}

void EeServerEntry(void *arg) {
    Server *s = (Server *)arg;
    s->thread = GetThreadId();
    sceSifSetRpcQueue(&s->queue, s->thread);
    sceSifRegisterRpc(&s->serve, s->id, ServeFunc, s->buf, nullptr, nullptr, &s->queue);
    SignalSema(s->started);
    sceSifRpcLoop(&s->queue);
    SignalSema(s->ended);
}

std::vector<std::string> gFaults;
void RecordFault(const char *text) { gFaults.push_back(text); }

struct Done {
    int sema;
    unsigned long long at;
};

void OnDone(void *arg) {
    Done *d = (Done *)arg;
    // Stamped before the signal, so the woken thread reads a finished time.
    d->at = ClockCycles();
    iSignalSema(d->sema);
}

class SifRpcTest : public testing::Test {
protected:
    void SetUp() override {
        // The list is global and outlives each test's fixture.
        gFaults.clear();
        SifSetFaultHandler(RecordFault);
        gServer = &mServer;
        mServer.started = NewEeSema();
        mServer.ended = NewEeSema();
        mDone.sema = NewEeSema();
    }
    void TearDown() override {
        // A test that started no server has nothing to remove, and waiting for its end would block
        // for ever.
        if (mThread > 0) {
            if (mServer.onIop) {
                Iop::sceSifRemoveRpc(&mServer.serve, &mServer.queue);
                Iop::sceSifRemoveRpcQueue(&mServer.queue);
            } else {
                sceSifRemoveRpc(&mServer.serve, &mServer.queue);
                sceSifRemoveRpcQueue(&mServer.queue);
            }
            WaitSema(mServer.ended);
            EXPECT_TRUE(JoinThread(mServer.onIop, mThread));
        }
        // No call may still be on its way when a test ends.
        EXPECT_EQ(SifRpcPending(), 0);
        SifSetFaultHandler(nullptr);
        // The server's thread signals these, so they are deleted only after it has been joined.
        DeleteSema(mServer.started);
        DeleteSema(mServer.ended);
        DeleteSema(mDone.sema);
        gServer = nullptr;
    }
    // Starts the server's thread and, unless it registers late, waits until it is registered.
    void StartServer(bool wait = true) {
        if (mServer.onIop) {
            mThread = StartIopThread(IopServerEntry, &mServer, 13);
        } else {
            ThreadParam p = {};
            p.entry = EeServerEntry;
            p.initPriority = 1;
            p.stackSize = 0x4000;
            mThread = CreateThread(&p);
            StartThread(mThread, &mServer);
        }
        // A fatal failure in a helper leaves only the helper; the calling test goes on.
        ASSERT_GT(mThread, 0);
        // This takes the signal. A test that passes false must take it itself later.
        if (wait) WaitSema(mServer.started);
    }
    // Binds an EE client in waiting mode, retrying every millisecond as the control link does.
    int BindWithRetry(sceSifClientData &client, unsigned int id) {
        int empty = 0;
        for (;;) {
            // A bind that finds nobody still returns OK; a null server field is the sign to retry.
            EXPECT_EQ(sceSifBindRpc(&client, id, 0), SIF_RPC_OK);
            if (client.server) return empty;
            empty++;
            EeSleepCycles(kMs);
        }
    }

    Server mServer;
    int mThread = 0;
    Done mDone = {-1, 0};
};

TEST_F(SifRpcTest, ABindBeforeTheServerExistsFindsNoneAndIsRetried) {
    mServer.delayUs = 3000;
    // Waiting here would let the 3 ms delay pass before the first bind.
    StartServer(false);
    sceSifClientData client = {};
    unsigned long long start = ClockCycles();
    // Binds at 0, 1.02, 2.04 ms find nothing; the server registers at 3 ms; the bind at
    // 3.06 ms finds it and is answered one round trip later.
    EXPECT_EQ(BindWithRetry(client, kServerId), 3);
    EXPECT_EQ(client.server, &mServer.serve);
    EXPECT_EQ(client.command, kServerId);
    unsigned long long trip = 2 * SifRpcTransferCycles(0);
    // Three empty rounds of a trip and a sleep, then the trip that succeeds: with a trip of about
    // 0.02 ms, 3 x 1.02 + 0.02 = 3.08 ms.
    EXPECT_EQ(ClockCycles() - start, 3 * (trip + kMs) + trip);
    WaitSema(mServer.started);
}

TEST_F(SifRpcTest, ACallLandsInTheServersBufferAndRunsOnTheServersThread) {
    StartServer();
    sceSifClientData client = {};
    BindWithRetry(client, kServerId);
    char send[] = "batch bytes";
    unsigned long long start = ClockCycles();
    // Without waiting, the call returns while the bytes are still travelling, and OnDone reports
    // the end.
    ASSERT_EQ(sceSifCallRpc(&client, 7, SIF_RPC_M_NOWAIT, send, 11, nullptr, 0, OnDone, &mDone), SIF_RPC_OK);
    // The bytes left at the call: the sender may reuse its buffer at once.
    memset(send, 'x', sizeof(send) - 1);
    EXPECT_EQ(sceSifCheckStatRpc(&client), 1);
    // One call in flight per client: another call or bind is refused and changes nothing.
    EXPECT_EQ(sceSifCallRpc(&client, 8, SIF_RPC_M_NOWAIT, send, 4, nullptr, 0, nullptr, nullptr), SIF_RPC_E_BUSY);
    EXPECT_EQ(sceSifBindRpc(&client, kServerId, SIF_RPC_M_NOWAIT), SIF_RPC_E_BUSY);
    WaitSema(mDone.sema);
    EXPECT_EQ(sceSifCheckStatRpc(&client), 0);
    ASSERT_EQ(mServer.seen.size(), 1u);
    const Seen &seen = mServer.seen[0];
    EXPECT_EQ(seen.thread, mServer.thread);
    EXPECT_EQ(seen.data, (void *)mServer.buf);
    EXPECT_EQ(seen.size, 11);
    EXPECT_EQ(seen.fno, 7);
    EXPECT_EQ(seen.bytes, "batch bytes");
    // The transfer there, then the (empty) answer's transfer back, to the cycle.
    EXPECT_EQ(seen.at - start, SifRpcTransferCycles(11));
    EXPECT_EQ(mDone.at - start, SifRpcTransferCycles(11) + SifRpcTransferCycles(0));
    // The client may call again.
    EXPECT_EQ(sceSifCallRpc(&client, 9, 0, send, 2, nullptr, 0, nullptr, nullptr), SIF_RPC_OK);
    // The last call waited for its answer, so its record is already there; the refused call 8 left
    // none.
    EXPECT_EQ(mServer.seen.size(), 2u);
}

TEST_F(SifRpcTest, TheSoundProcessorCallsTheMainProcessorAndGetsItsAnswer) {
    // Set before the start, because it chooses the kernel that makes the thread and, in TearDown,
    // the one that removes it.
    mServer.onIop = false;
    mServer.id = 0x75433179;
    StartServer();
    // This lives on the test's stack and the thread works on it through a pointer, so the test
    // must join the thread before returning.
    struct IopClient {
        sceSifClientData client = {};
        char receive[4] = {};
        int result = -99;
        int done = -1;
    } c;
    c.done = mDone.sema;
    int t = StartIopThread(
        [](void *arg) {
            IopClient *c = (IopClient *)arg;
            while (Iop::sceSifBindRpc(&c->client, 0x75433179, 0) == SIF_RPC_OK && !c->client.server)
                Iop::DelayThread(1000);
            char send[3] = {1, 2, 3};
            // Four bytes are asked for, so the terminator of "ok!" comes too and the result can be
            // compared as a string.
            c->result = Iop::sceSifCallRpc(&c->client, 0, 0, send, 3, c->receive, 4, nullptr, nullptr);
            iSignalSema(c->done);
        },
        &c, 14);
    ASSERT_GT(t, 0);
    WaitSema(mDone.sema);
    EXPECT_TRUE(JoinThread(true, t));
    EXPECT_EQ(c.result, SIF_RPC_OK);
    EXPECT_STREQ(c.receive, "ok!");
    ASSERT_EQ(mServer.seen.size(), 1u);
    EXPECT_EQ(mServer.seen[0].thread, mServer.thread);
    EXPECT_EQ(mServer.seen[0].bytes, std::string("\1\2\3", 3));
}

// Two clients call one server whose work takes a millisecond: the second call waits for the
// buffer, so the first call's bytes stay intact while it is served. Returns when each call
// completed, from the start.
std::vector<unsigned long long> TwoClients(Server &server) {
    sceSifClientData a = {}, b = {};
    EXPECT_EQ(sceSifBindRpc(&a, kServerId, 0), SIF_RPC_OK);
    EXPECT_EQ(sceSifBindRpc(&b, kServerId, 0), SIF_RPC_OK);
    std::string big(200, 'a'), small(10, 'b');
    Done da = {NewEeSema(), 0}, db = {NewEeSema(), 0};
    unsigned long long start = ClockCycles();
    // The 200 bytes leave first but take longer to cross than the 10 sent next, so the second call
    // arrives first.
    EXPECT_EQ(sceSifCallRpc(&a, 1, SIF_RPC_M_NOWAIT, &big[0], 200, nullptr, 0, OnDone, &da), SIF_RPC_OK);
    EXPECT_EQ(sceSifCallRpc(&b, 2, SIF_RPC_M_NOWAIT, &small[0], 10, nullptr, 0, OnDone, &db), SIF_RPC_OK);
    // Both completions are awaited before returning, since the callbacks write to records on this
    // stack.
    WaitSema(da.sema);
    WaitSema(db.sema);
    DeleteSema(da.sema);
    DeleteSema(db.sema);
    // Times relative to the start let rounds begun at different moments be compared for equality.
    return {da.at - start, db.at - start};
}

TEST_F(SifRpcTest, CallsToOneServerLandOneAtATimeAndRepeatExactly) {
    mServer.workUs = 1000;
    StartServer();
    std::vector<unsigned long long> first = TwoClients(mServer);
    ASSERT_EQ(mServer.seen.size(), 2u);
    // The smaller call arrived first; the other landed only once it had been answered.
    EXPECT_EQ(mServer.seen[0].bytes, std::string(10, 'b'));
    EXPECT_EQ(mServer.seen[1].bytes, std::string(200, 'a'));
    EXPECT_TRUE(mServer.seen[0].intact);
    EXPECT_TRUE(mServer.seen[1].intact);
    // The gap is the first call's work and nothing more: the 200 bytes crossed during that
    // millisecond and were waiting for the buffer.
    EXPECT_EQ(mServer.seen[1].at - mServer.seen[0].at, ClockUsToCycles(1000));
    EXPECT_EQ(TwoClients(mServer), first);
}

TEST_F(SifRpcTest, ACallLargerThanTheServersBufferIsRefusedOnReceipt) {
    // The real array has 256 bytes, so the 32 sent below are refused by the declared limit and not
    // by the array's length.
    mServer.buffSize = 16;
    StartServer();
    sceSifClientData client = {};
    BindWithRetry(client, kServerId);
    std::string bytes(32, 'z');
    // The sender is not told of the refusal: its call completes with OK, and only the fault
    // handler hears of it.
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, &bytes[0], 32, nullptr, 0, nullptr, nullptr), SIF_RPC_OK);
    EXPECT_EQ(sceSifCheckStatRpc(&client), 0);
    ASSERT_EQ(gFaults.size(), 1u);
    EXPECT_NE(gFaults[0].find("a call of 32 bytes to server 0x75433178 was refused: its buffer holds 16"),
              std::string::npos);
    EXPECT_TRUE(mServer.seen.empty());
    // The buffer started as zeros, so a 'z' here would mean that refused bytes had been written.
    EXPECT_EQ(mServer.buf[0], 0);
    // A call that fits still goes through.
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, &bytes[0], 16, nullptr, 0, nullptr, nullptr), SIF_RPC_OK);
    // Exactly 16 bytes pass, so the limit itself is allowed.
    EXPECT_EQ(mServer.seen.size(), 1u);
}

TEST_F(SifRpcTest, MisuseIsRefused) {
    sceSifClientData client = {};
    char byte = 0;
    // The calls run in list order while this table is built; the loop below only compares results.
    // The client stays unbound throughout, so the two size cases also show that arguments are
    // checked before the binding.
    struct Case {
        const char *what;
        int result;
        int expected;
    } cases[] = {
        {"call unbound", sceSifCallRpc(&client, 0, SIF_RPC_M_NOWAIT, &byte, 1, nullptr, 0, nullptr, nullptr),
         SIF_RPC_E_UNBOUND},
        {"null client", sceSifCallRpc(nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr), SIF_RPC_E_ARG},
        {"null bind", sceSifBindRpc(nullptr, kServerId, 0), SIF_RPC_E_ARG},
        {"negative size", sceSifCallRpc(&client, 0, 0, &byte, -1, nullptr, 0, nullptr, nullptr), SIF_RPC_E_ARG},
        {"size without bytes", sceSifCallRpc(&client, 0, 0, nullptr, 4, nullptr, 0, nullptr, nullptr), SIF_RPC_E_ARG},
        // Waiting belongs to the sound processor's own threads.
        {"waiting outside", Iop::sceSifBindRpc(&client, kServerId, 0), SIF_RPC_E_CONTEXT},
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    // None of the refusals may leave the client marked as busy.
    EXPECT_EQ(sceSifCheckStatRpc(&client), 0);
}

} // namespace
