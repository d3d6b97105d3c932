/*
 * Runs a queue of timed tasks that compete by priority and bit mask. LogTask writes its callbacks
 * and its own deletion to the shared gLog, and the tests compare that log and the queue's order
 * with expected strings. AddTask takes ownership, so a refused task is deleted at once; Poll then
 * starts, polls and ends tasks in start order. Log empties the log as it reads, so each comparison
 * covers the events since the one before.
 */
#include "char/CharTaskMgr.h"
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

class LogTask : public CharTaskMgr::Task {
public:
    LogTask(const char *name, float start, float end, float priority, uint32_t mask)
        : Task(start, end, priority, mask), mName(name) {}
    ~LogTask() override { gLog.push_back("delete " + mName); }
    void OnStart() override { Run("start", mOnStart); }
    void OnPoll() override { Run("poll", mOnPoll); }
    void OnEnd() override { Run("end", mOnEnd); }
    // The task that prevails is told of the other while that one is still alive, so its name can
    // be read. The cast needs queues that hold LogTask objects only.
    void Conflict(Task *other) override { gLog.push_back(mName + " conflict " + static_cast<LogTask *>(other)->mName); }

    std::string mName;
    std::function<void()> mOnStart, mOnPoll, mOnEnd;

private:
    // Logs before running the callback, so whatever the callback triggers appears after it.
    void Run(const char *what, const std::function<void()> &f) {
        gLog.push_back(std::string(what) + " " + mName);
        if (f) f();
    }
};

std::string Names(const CharTaskMgr &q) {
    std::string s;
    for (CharTaskMgr::Task *t : q.Tasks()) s += (s.empty() ? "" : " ") + static_cast<LogTask *>(t)->mName;
    return s;
}

std::string Log() {
    std::string s;
    for (const std::string &l : gLog) s += (s.empty() ? "" : ", ") + l;
    gLog.clear();
    return s;
}

struct TaskLine {
    const char *name;
    float start, end, priority;
    uint32_t mask;
};

TEST(CharTaskMgrTest, AdmissionAndEviction) {
    const struct {
        const char *what;
        std::vector<TaskLine> queued;
        bool startFirst;  // the first queued task is running
        TaskLine candidate;
        bool admitted;
        const char *blocker;
        const char *queue;
        const char *log;
    } cases[] = {
        {"negative priority", {}, false, {"n", 0, 1, -1, 1}, false, "", "", "delete n"},
        {"running task shares a bit", {{"r", 0, 10, 1, 3}}, true, {"n", 5, 6, 100, 1}, false, "", "r",
         "delete n"},
        {"running task, other bits", {{"r", 0, 10, 1, 2}}, true, {"n", 5, 6, 100, 1}, true, "", "r n", ""},
        {"replaces the first, removes the second",
         {{"a", 0, 1, 0, 1}, {"b", 2, 4, 1, 1}, {"c", 4, 6, 1, 1}, {"d", 10, 12, 1, 1}},
         false,
         {"n", 2, 8, 5, 1},
         true,
         "",
         "a n d",
         "delete b, delete c"},
        {"later equal priority blocks", {{"b", 2, 4, 5, 1}}, false, {"n", 1, 3, 5, 1}, false, "b", "b",
         "b conflict n, delete n"},
        {"earlier equal priority refuses", {{"a", 0, 4, 5, 1}}, false, {"n", 1, 3, 5, 1}, false, "", "a",
         "delete n"},
        {"earlier lower priority is evicted", {{"a", 0, 4, 1, 1}}, false, {"n", 1, 3, 5, 1}, true, "", "n",
         "n conflict a, delete a"},
        {"disjoint bits, starting later", {{"a", 0, 4, 1, 1}}, false, {"n", 1, 3, 5, 2}, true, "", "a n", ""},
        {"disjoint bits, starting earlier: evicted", {{"b", 2, 4, 1, 1}}, false, {"n", 1, 3, 5, 2}, true, "",
         "n", "delete b"},
        {"a mask of 0 stays, the next goes",
         {{"z", 2, 4, 1, 0}, {"b", 3, 5, 1, 1}},
         false,
         {"n", 1, 6, 5, 1},
         true,
         "",
         "z n",
         "delete b"},
    };
    // In the case with four queued tasks, n spans 2..8: b at 2 and c at 4 lose to its priority of
    // 5, while a has ended at 1 and d starts at 10, so those two stay.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CharTaskMgr q;
        // Each queued task must get in, which also shows that touching spans do not collide: b
        // ends at 4 just where c starts.
        for (const TaskLine &s : c.queued) ASSERT_TRUE(q.AddTask(new LogTask(s.name, s.start, s.end, s.priority, s.mask), true));
        // Starting a task raises its priority to 1e30, so a candidate of priority 100 still loses
        // to it on a shared bit.
        if (c.startFirst) q.Poll(0);
        gLog.clear();
        const TaskLine &s = c.candidate;
        EXPECT_EQ(q.AddTask(new LogTask(s.name, s.start, s.end, s.priority, s.mask), true), c.admitted);
        // The blocker is still queued and can be read, whereas a refused candidate is already
        // deleted.
        EXPECT_EQ(q.Blocker() ? static_cast<LogTask *>(q.Blocker())->mName : std::string(), c.blocker);
        EXPECT_EQ(Names(q), c.queue);
        EXPECT_EQ(Log(), c.log);
        q.Clear();
        gLog.clear();
    }
}

TEST(CharTaskMgrTest, PollStartsPollsAndEndsInOrder) {
    CharTaskMgr q;
    q.AddTask(new LogTask("a", 0, 0.5f, 1, 1), true);
    q.AddTask(new LogTask("b", 1, 3, 1, 2), true);
    q.AddTask(new LogTask("c", 5, 6, 1, 4), true);
    // a ended before it was first reached: started, polled once and ended; c not reached.
    q.Poll(2);
    EXPECT_EQ(Log(), "start a, poll a, end a, delete a, start b, poll b");
    EXPECT_EQ(q.Tasks()[0]->mPriority, 1e30f);
    q.Poll(2.5f);
    EXPECT_EQ(Log(), "poll b");
    // 3.5 is past b's end at 3, yet b gets one last poll before it ends.
    q.Poll(3.5f);
    EXPECT_EQ(Log(), "poll b, end b, delete b");
    EXPECT_EQ(Names(q), "c");
    // Clear deletes without ending.
    q.Clear();
    EXPECT_EQ(Log(), "delete c");
    EXPECT_EQ(Names(q), "");
}

TEST(CharTaskMgrTest, CallbacksMayChangeTheQueue) {
    CharTaskMgr q;
    LogTask *a = new LogTask("a", 0, 1, 1, 1);
    LogTask *b = new LogTask("b", 0.5f, 1, 1, 2);
    q.AddTask(a, true);
    q.AddTask(b, true);
    // a adds a task at its start, b clears the whole queue at its poll.
    a->mOnStart = [&] { q.AddTask(new LogTask("x", 0.2f, 0.3f, 1, 4), true); };
    // x ends at 0.3, before b starts at 0.5, so it fits between a and b and lives its whole life
    // inside the same Poll. Clear then deletes a and b without ending them, so both pointers are
    // dead afterwards.
    b->mOnPoll = [&] { q.Clear(); };
    q.Poll(0.8f);
    EXPECT_EQ(Log(), "start a, poll a, start x, poll x, end x, delete x, start b, poll b, delete a, delete b");
    EXPECT_EQ(Names(q), "");
    // A task that evicts itself by adding a conflicting one at its end.
    LogTask *c = new LogTask("c", 0, 1, 1, 1);
    q.AddTask(c, true);
    q.Poll(0);
    c->mPriority = 0;
    // Clear runs while c is inside its own OnEnd; the queue must still delete c exactly once.
    c->mOnEnd = [&] { q.Clear(); };
    q.Poll(2);
    EXPECT_EQ(Log(), "start c, poll c, poll c, end c, delete c");
    EXPECT_EQ(Names(q), "");
}

}
