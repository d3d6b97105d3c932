#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A character's timed behaviours: each task spans a time, claims body channels by a bit mask
// and has a priority. A task is admitted unless an overlapping task sharing a channel has an
// equal or higher priority; admitting it evicts the queued tasks it overlaps. Tasks start, are
// polled and end as the caller's clock passes over them.
class CharTaskMgr {
public:
    class Task {
    public:
        Task(float start, float end, float priority, uint32_t mask)
            : mStart(start), mEnd(end), mPriority(priority), mMask(mask), mStarted(false) {}
        virtual ~Task() {}
        virtual void OnStart() {}
        virtual void OnPoll() {}
        virtual void OnEnd() {}
        virtual void Conflict(Task *) {}

        float mStart;
        float mEnd;
        // A running task has 1e30, so nothing displaces it.
        float mPriority;
        uint32_t mMask;
        bool mStarted;
    };

    CharTaskMgr() : mBlocker(nullptr) {}
    ~CharTaskMgr();
    CharTaskMgr(const CharTaskMgr &) = delete;
    CharTaskMgr &operator=(const CharTaskMgr &) = delete;

    // Deletes every task without ending it.
    void Clear();
    // Where the task would go, or -1 when refused; the later task that refused it is the blocker.
    int Viable(const Task *t);
    void AddTask(Task *t, int index);
    bool AddTask(Task *t, bool deleteIfRefused);
    void Poll(float now);

    const std::vector<Task *> &Tasks() const { return mTasks; }
    Task *Blocker() const { return mBlocker; }

private:
    // Whether t is still queued; i becomes its index.
    bool Locate(Task *t, size_t &i) const;

    std::vector<Task *> mTasks;
    Task *mBlocker;
};
