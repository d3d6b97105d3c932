/*
 * Runs two kinds of thread test: calls queued for a worker thread and completed on the main one,
 * and a critical section that two threads contend for. Tasks and callbacks append to one shared
 * log with the id of the thread they ran on, so the log checks both the order of the steps and who
 * took them. A queued call runs in the wait that ends one frame and completes in the poll of the
 * next, so the queue tests count in frames. The queue must be started before a call is made, and
 * each start is paired with a termination.
 */
#include "os/CritSec.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/ThreadCall.h"
#include "platform/ClockTestSupport.h"
#include "platform/ee/Kernel.h"
#include "platform/ee/Scheduler.h"
#include "platform/gs/GsVideo.h"
#include "support/Failure.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Event {
    std::string what;
    int thread;
};

std::vector<Event> gEvents;
int gMainThread = 0;

// Runs as an alarm handler, hence the i-prefixed call, which is the form for interrupt context.
// The argument carries a thread id cast to a pointer.
void Woken(int, unsigned short, void *arg) { iWakeupThread((int)(intptr_t)arg); }

// One frame of the main loop (the completions come in its system poll), then a field's wait
// for the next, which is when the worker runs.
void Frame() {
    RunFrame();
    EeSleepCycles(GsFieldCycles(kGsVideoNtsc, 1));
}

// The template gives each number its own function without arguments. The tenfold result lets the
// completion be matched to its call: Work<2> logs "run 2" and later "done 20".
template <int N> int Work() {
    gEvents.push_back({"run " + std::to_string(N), GetThreadId()});
    return N * 10;
}

void Done(int result) { gEvents.push_back({"done " + std::to_string(result), GetThreadId()}); }

// Queues from inside a completion callback, while the queue is being polled. The new call joins
// behind those already waiting.
void DoneAndQueueMore(int result) {
    Done(result);
    ThreadCall(Work<4>, Done);
}

class ThreadCallTest : public testing::Test {
protected:
    void SetUp() override {
        gEvents.clear();
        gMainThread = GetThreadId();
        // Counted before ThreadCallInit, so the worker is not included and TearDown can expect the
        // same number once it is gone.
        mThreads = Sched::NumThreads(kCpuEE);
        ThreadCallInit();
    }
    void TearDown() override {
        ThreadCallTerminate();
        EXPECT_EQ(Sched::NumThreads(kCpuEE), mThreads);
    }
    std::vector<std::string> What() const {
        std::vector<std::string> w;
        for (const Event &e : gEvents) w.push_back(e.what);
        return w;
    }
    int mThreads = 0;
};

TEST_F(ThreadCallTest, CallsRunOnTheWorkerAndCompleteOnePerPollInOrder) {
    ASSERT_TRUE(ThreadCall(Work<1>, DoneAndQueueMore));
    ASSERT_TRUE(ThreadCall(Work<2>, Done));
    ASSERT_TRUE(ThreadCall(Work<3>, Done));
    EXPECT_EQ(ThreadCallPending(), 3);
    // Nothing starts before the first poll.
    EXPECT_TRUE(gEvents.empty());
    // Each row is the whole log after that frame, not just what the frame added. Four calls need
    // five frames, since the last frame only completes call 4.
    const std::vector<std::vector<std::string>> frames = {
        {"run 1"},
        {"run 1", "done 10", "run 2"},
        {"run 1", "done 10", "run 2", "done 20", "run 3"},
        {"run 1", "done 10", "run 2", "done 20", "run 3", "done 30", "run 4"},
        {"run 1", "done 10", "run 2", "done 20", "run 3", "done 30", "run 4", "done 40"},
    };
    for (size_t i = 0; i < frames.size(); i++) {
        Frame();
        EXPECT_EQ(What(), frames[i]) << "frame " << i;
    }
    EXPECT_EQ(ThreadCallPending(), 0);
    for (const Event &e : gEvents) {
        bool done = e.what.compare(0, 4, "done") == 0;
        // One comparison checks both directions: a "done" event must come from the main thread,
        // and a "run" event must not.
        EXPECT_EQ(e.thread == gMainThread, done) << e.what;
    }
}

TEST_F(ThreadCallTest, AFullQueueFailsAndLosesNoCall) {
    for (int i = 0; i < kThreadCallSlots; i++) ASSERT_TRUE(ThreadCall(Work<5>, Done));
    EXPECT_FAILS_WITH(ThreadCall(Work<6>, Done), "all 5 calls are still pending");
    // The queue is still full here, so this message also shows that the arguments are checked
    // before the room is.
    EXPECT_FAILS_WITH(ThreadCall(Work<6>, nullptr), "needs a function and a completion callback");
    EXPECT_EQ(ThreadCallPending(), kThreadCallSlots);
    // One frame more than there are slots, because a call completes in the frame after it ran: 5
    // calls take 6 frames.
    for (int i = 0; i <= kThreadCallSlots; i++) Frame();
    int done = 0;
    for (const Event &e : gEvents) done += e.what == "done 50";
    EXPECT_EQ(done, kThreadCallSlots);
    EXPECT_EQ(ThreadCallPending(), 0);
}

TEST_F(ThreadCallTest, TerminatingAbandonsTheCallAndAFreshStartWorks) {
    ASSERT_TRUE(ThreadCall(Work<7>, Done));
    // The worker is woken but has not run: stopping it drops the call.
    ThreadCallPoll();
    ThreadCallTerminate();
    EXPECT_TRUE(gEvents.empty());
    ThreadCallInit();
    ASSERT_TRUE(ThreadCall(Work<8>, Done));
    // The first frame runs the call and the second completes it. The log has no "run 7", so the
    // abandoned call does not come back with the new start.
    Frame();
    Frame();
    EXPECT_EQ(What(), (std::vector<std::string>{"run 8", "done 80"}));
}

// Lives on the test's stack, so the worker must be finished with it before the test returns.
struct Holder {
    int release;
};

// Holds the section across a block, as the audio server thread holds it across its work.
void HoldSection(void *arg) {
    Holder *h = (Holder *)arg;
    CritSecEnter();
    gEvents.push_back({"worker inside", GetThreadId()});
    WaitSema(h->release);
    gEvents.push_back({"worker leaves", GetThreadId()});
    CritSecExit();
}

TEST(CritSecTest, AHolderKeepsOthersOutUntilItLeaves) {
    gEvents.clear();
    CritSecInit();
    // Zeroed, so the semaphore starts with no count and the worker's first wait blocks until the
    // test signals it.
    SemaParam sp = {};
    sp.maxCount = 1;
    Holder holder = {CreateSema(&sp)};
    ThreadParam tp = {};
    tp.entry = HoldSection;
    tp.initPriority = 1;
    int worker = CreateThread(&tp);
    ASSERT_EQ(StartThread(worker, &holder), worker);
    // At the main thread's next block the worker enters and waits; released, it can run again
    // only when the main thread blocks on the section it holds.
    SetAlarm(10, Woken, (void *)(intptr_t)GetThreadId());
    // The alarm has to be set before this, since it is what ends the sleep.
    SleepThread();
    SignalSema(holder.release);
    CritSecEnter();
    gEvents.push_back({"main inside", GetThreadId()});
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(CritSecEnter(), "already inside");
#endif
    CritSecExit();
    std::vector<std::string> what;
    for (const Event &e : gEvents) what.push_back(e.what);
    EXPECT_EQ(what, (std::vector<std::string>{"worker inside", "worker leaves", "main inside"}));
    // A thread can be deleted only once it has ended. Until then the call returns a negative
    // value, and each retry first rotates the ready queue; ten tries bound the loop.
    for (int i = 0; i < 10 && DeleteThread(worker) < 0; i++) RotateThreadReadyQueue(2);
    DeleteSema(holder.release);
    CritSecTerminate();
}

} // namespace
