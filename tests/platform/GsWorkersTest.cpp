#include "platform/gs/GsWorkers.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A job that shares out pieces, each counted where it was drawn.
struct Pieces {
    std::atomic<int> next{0};
    int count = 0;
    std::atomic<int> *done = nullptr;
    std::atomic<int> calls{0};

    static void Job(void *arg, int) {
        Pieces &p = *(Pieces *)arg;
        p.calls.fetch_add(1);
        for (int k; (k = p.next.fetch_add(1)) < p.count;) p.done[k].fetch_add(1);
    }
};

// Every piece drawn exactly once by the time Run or Wait returns, and nothing touched after:
// a thread that wakes late must miss the job, not run it over a caller's state that is gone.
TEST(GsWorkersTest, EveryPieceOnceAndNoThreadInsideAfterTheCall) {
    const struct {
        int threads, pieces;
        bool started;
    } cases[] = {
        {1, 10, false}, {2, 0, false}, {2, 1, true}, {4, 7, false}, {4, 1000, true}, {16, 3, false}, {16, 5000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.pieces << " pieces"
                                        << (c.started ? ", started" : ""));
        GsWorkers workers(c.threads);
        EXPECT_EQ(workers.Count(), c.threads);
        std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[c.pieces + 1]);
        for (int round = 0; round < 50; round++) {
            for (int k = 0; k < c.pieces; k++) done[k] = 0;
            {
                auto p = std::make_unique<Pieces>();
                p->count = c.pieces;
                p->done = done.get();
                if (c.started) {
                    workers.Start(Pieces::Job, p.get());
                    Pieces::Job(p.get(), 0);
                    workers.Wait();
                } else {
                    workers.Run(Pieces::Job, p.get());
                }
                EXPECT_TRUE(workers.Idle());
                EXPECT_LE(p->calls.load(), c.threads);
                // Freed here: a straggler would touch freed memory (the sanitisers' build).
            }
            for (int k = 0; k < c.pieces; k++) ASSERT_EQ(done[k].load(), 1) << "piece " << k << ", round " << round;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int k = 0; k < c.pieces; k++) ASSERT_EQ(done[k].load(), 1) << "piece " << k << " after the last round";
    }
}

}
