#pragma once
#include <list>

class Task;

// The started tasks of one clock, in ascending order of start time, and the clock's time.
class TaskTimeline {
public:
    struct TaskInfo {
        // Null once the task is gone; the record is freed by a later walk.
        Task *mTask;
        float mStart;
    };

    TaskTimeline() : mTime(0), mLastTime(0) {}

    // Before the first record that starts later, so equal starts keep their order.
    void AddTask(const TaskInfo &info);
    // Nulls the first record of the task; false when it has none.
    bool RemoveTask(Task *task);
    void SetTime(float time) {
        mLastTime = mTime;
        mTime = time;
    }
    float Time() const { return mTime; }
    float DeltaTime() const { return mTime - mLastTime; }

    std::list<TaskInfo> mTasks;
    float mTime;
    float mLastTime;
};
