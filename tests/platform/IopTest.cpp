/*
 * Tests the sound processor's kernel and module loader through their public calls. The kernel
 * tests start threads, let them log what they did, and block on a main-processor semaphore until
 * the last log entry is made; then they delete the threads and check that none is left. The module
 * tests load by path and read the loader's records and what a test module's start function saw.
 * That function leaves its findings in one global, which the fixture resets together with the
 * modules before each test.
 */
#include "platform/ee/ClockControl.h"
#include "platform/ee/Kernel.h"
#include "platform/iop/IopBootControl.h"
#include "platform/iop/IopKernelControl.h"
#include "platform/iop/IopModulesControl.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The count starts at zero, so a WaitSema on it blocks until a sound-processor thread has
// signalled. The caller deletes it.
int NewEeSema() {
    SemaParam p = {};
    p.initCount = 0;
    p.maxCount = 8;
    return CreateSema(&p);
}

struct Ticker {
    int eeDone;
    std::vector<unsigned long long> times;
};

// Runs on a sound-processor thread. The signal comes after the last entry, so once the test wakes,
// `times` is complete. It is the interrupt form of the call, as the signal comes from outside the
// main processor's own threads.
void TickerEntry(void *arg) {
    Ticker *t = (Ticker *)arg;
    for (int i = 0; i < 3; i++) {
        Iop::DelayThread(5000);
        t->times.push_back(Iop::GetSystemTime());
    }
    iSignalSema(t->eeDone);
}

TEST(IopKernelTest, DelaysFollowTheOneClockAndSignalTheMainProcessor) {
    Ticker ticker = {NewEeSema(), {}};
    Iop::IopThreadParam p = {};
    p.thread = TickerEntry;
    p.priority = 14;
    p.stacksize = 0x1000;
    int t = Iop::CreateThread(&p);
    ASSERT_GT(t, 0);
    unsigned long long start = Iop::GetSystemTime();
    ASSERT_EQ(Iop::StartThread(t, &ticker), Iop::KE_OK);
    // WaitSema returns the semaphore's id on success. While the test blocks here, the clock moves
    // on and the thread gets to run.
    ASSERT_EQ(WaitSema(ticker.eeDone), ticker.eeDone);
    // 5 ms of the sound processor's 36.864 MHz counter, three times, exactly.
    ASSERT_EQ(ticker.times.size(), 3u);
    // 5 ms times 36.864 MHz is 184320 ticks, so the times are 184320, 368640 and 552960 after the
    // start. Equality is meant: starting, waking and logging must cost no ticks, or the error
    // would grow from one delay to the next.
    for (int i = 0; i < 3; i++) EXPECT_EQ(ticker.times[i] - start, 184320ull * (i + 1));
    // Blocking calls belong to the sound processor's own threads.
    EXPECT_EQ(Iop::DelayThread(10), Iop::KE_ILLEGAL_CONTEXT);
    // The error code comes back in place of an id, because the test itself runs on the main
    // processor.
    EXPECT_EQ(Iop::GetThreadId(), Iop::KE_ILLEGAL_CONTEXT);
    // The thread has returned; once dormant it can go.
    for (int i = 0; i < 100 && Iop::DeleteThread(t) != Iop::KE_OK; i++) ClockAdvance(1);
    EXPECT_EQ(Iop::NumThreads(), 0);
    DeleteSema(ticker.eeDone);
}

// The sound module's shape: a poll thread that signals a server thread of higher priority,
// which runs at once, inside the signal.
struct PollAndServe {
    int sema;
    int eeDone;
    std::vector<std::string> log;
};

// Blocks at once, as the semaphore starts at zero, and logs when the poll thread's signal lets it
// go on.
void ServeEntry(void *arg) {
    PollAndServe *s = (PollAndServe *)arg;
    Iop::WaitSema(s->sema);
    s->log.push_back("served");
}

// Logs after the signal and not before it, so the order of the two entries shows whether the
// server ran inside SignalSema.
void PollEntry(void *arg) {
    PollAndServe *s = (PollAndServe *)arg;
    Iop::SignalSema(s->sema);
    s->log.push_back("poll goes on");
    iSignalSema(s->eeDone);
}

TEST(IopKernelTest, AServerOfHigherPriorityPreemptsThePollThread) {
    // The last two fields are the first count and the maximum: zero to begin with, and at most
    // one.
    Iop::IopSemaParam sp = {0, 0, 0, 1};
    PollAndServe s = {Iop::CreateSema(&sp), NewEeSema(), {}};
    Iop::IopThreadParam p = {};
    p.stacksize = 0x1000;
    p.thread = ServeEntry;
    // A lower number is a higher priority, so 13 for the server beats 14 for the poll thread.
    p.priority = 13;
    int server = Iop::CreateThread(&p);
    p.thread = PollEntry;
    p.priority = 14;
    int poll = Iop::CreateThread(&p);
    // The server is started first, so that it is already waiting when the signal comes.
    ASSERT_EQ(Iop::StartThread(server, &s), Iop::KE_OK);
    ASSERT_EQ(Iop::StartThread(poll, &s), Iop::KE_OK);
    ASSERT_EQ(WaitSema(s.eeDone), s.eeDone);
    EXPECT_EQ(s.log, (std::vector<std::string>{"served", "poll goes on"}));
    for (int i = 0; i < 100 && (Iop::DeleteThread(server) != Iop::KE_OK || Iop::DeleteThread(poll) != Iop::KE_OK); i++)
        ClockAdvance(1);
    EXPECT_EQ(Iop::NumThreads(), 0);
    Iop::DeleteSema(s.sema);
    DeleteSema(s.eeDone);
}

TEST(IopKernelTest, SemaphoresAndErrorCodes) {
    // Starts at one with a maximum of one. The first poll takes it to zero, the second fails
    // without blocking, one signal brings it back to one, and the next would pass the maximum.
    Iop::IopSemaParam sp = {0, 0, 1, 1};
    int s = Iop::CreateSema(&sp);
    ASSERT_GT(s, 0);
    EXPECT_EQ(Iop::PollSema(s), Iop::KE_OK);
    EXPECT_EQ(Iop::PollSema(s), Iop::KE_SEMA_ZERO);
    EXPECT_EQ(Iop::SignalSema(s), Iop::KE_OK);
    EXPECT_EQ(Iop::SignalSema(s), Iop::KE_SEMA_OVF);
    EXPECT_EQ(Iop::DeleteSema(s), Iop::KE_OK);
    EXPECT_EQ(Iop::SignalSema(s), Iop::KE_UNKNOWN_SEMID);
    // A main-processor semaphore is not the sound processor's.
    int ee = NewEeSema();
    EXPECT_EQ(Iop::SignalSema(ee), Iop::KE_UNKNOWN_SEMID);
    DeleteSema(ee);
    Iop::IopThreadParam p = {};
    p.thread = TickerEntry;
    // The stack size is left at zero as well, yet the priority is the error that must be reported.
    p.priority = 127;
    EXPECT_EQ(Iop::CreateThread(&p), Iop::KE_ILLEGAL_PRIORITY);
}

// The defaults are values the load test doesn't accept, 0 where it wants a positive id and -1
// where it wants 0, so a start function that never ran can't pass.
struct StartSeen {
    std::vector<std::string> argv;
    int iopThread = 0;
    int eeThread = -1;
};
StartSeen gSeen;

// Copies the arguments into strings, because the test looks at them after the load has returned.
// The 0 it returns lets the load succeed.
int RecordingStart(int argc, char **argv) {
    gSeen.argv.assign(argv, argv + argc);
    gSeen.iopThread = Iop::GetThreadId();
    gSeen.eeThread = GetThreadId();
    return 0;
}

// A result of 1 makes the loader report kIopErrStartFailed.
int RefusingStart(int, char **) { return 1; }

class IopModuleTest : public testing::Test {
protected:
    void SetUp() override {
        IopClearModules();
        gSeen = StartSeen();
        IopRegisterModule("testmod", RecordingStart);
        // Registered with the extension and unregistered below without it: the loader reduces both
        // to the same name.
        IopRegisterModule("refuser.irx", RefusingStart);
    }
    void TearDown() override {
        IopUnregisterModule("testmod");
        IopUnregisterModule("refuser");
        // Undoes the failure that one test sets, which would otherwise make later loads of this
        // module fail too.
        IopSetModuleFails("padman", false);
        IopClearModules();
    }
};

TEST_F(IopModuleTest, LoadsAreResolvedByNameAndRecorded) {
    // The length keeps the NULs, which separate the arguments: the 6 bytes hold "a=1" and "b". The
    // start function gets the path in front of them, so argc is 3.
    const std::string block("a=1\0b\0", 6);
    // The paths differ in device, slash, case and a trailing ";1", none of which may matter to the
    // name that is looked up.
    struct Case {
        const char *path;
        std::string args;
        bool ok;
        int error;
    } cases[] = {
        {"host0:iop/padman.irx", "", true, 0},
        {"cdrom0:\\IOP\\MCSERV.IRX;1", "", true, 0},
        {"host0:iop/TESTMOD.irx", block, true, 0},
        {"host0:iop/nosuch.irx", "", false, kIopErrNoModule},
        {"host0:iop/refuser.irx", "", false, kIopErrStartFailed},
    };
    for (const Case &c : cases) {
        int r = sceSifLoadModule(c.path, (int)c.args.size(), c.args.empty() ? nullptr : c.args.data());
        if (c.ok) {
            EXPECT_GT(r, 0) << c.path;
        } else {
            EXPECT_EQ(r, c.error) << c.path;
        }
    }
    const std::vector<IopLoadRecord> &records = IopLoadRecords();
    // Failed loads are recorded too, so five calls leave five records, in the order of the calls.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1].name, "mcserv");
    EXPECT_EQ(records[2].args, block);
    EXPECT_EQ(records[4].result, kIopErrStartFailed);
    // The module's start ran on a sound-processor thread of its own, with its arguments.
    EXPECT_EQ(gSeen.argv, (std::vector<std::string>{"host0:iop/TESTMOD.irx", "a=1", "b"}));
    EXPECT_GT(gSeen.iopThread, 0);
    EXPECT_EQ(gSeen.eeThread, 0);
}

TEST_F(IopModuleTest, AModuleCanBeToldToFailAndARebootForgetsTheLoads) {
    IopSetModuleFails("PADMAN.IRX", true);
    EXPECT_EQ(sceSifLoadModule("host0:iop/padman.irx", 0, nullptr), kIopErrInjected);
    EXPECT_GT(sceSifLoadModule("host0:iop/sio2man.irx", 0, nullptr), 0);
    // A length of 4 without a block is refused, though the same module has just loaded. The
    // refusal still counts as the third record.
    EXPECT_EQ(sceSifLoadModule("host0:iop/sio2man.irx", 4, nullptr), kIopErrArgs);
    EXPECT_EQ(IopLoadRecords().size(), 3u);
    int reboots = IopRebootCount();
    // The next two reboot calls answer 0, for busy, and do nothing; the third goes through. The
    // reboot count therefore rises by one, not three.
    IopSetBusyAnswers(2, 0);
    EXPECT_EQ(sceSifRebootIop("host0:iop/ioprp300.img"), 0);
    EXPECT_EQ(sceSifRebootIop("host0:iop/ioprp300.img"), 0);
    EXPECT_NE(sceSifRebootIop("host0:iop/ioprp300.img"), 0);
    EXPECT_EQ(IopRebootCount(), reboots + 1);
    EXPECT_STREQ(IopRebootImage(), "host0:iop/ioprp300.img");
    EXPECT_TRUE(IopLoadRecords().empty());
}

} // namespace
