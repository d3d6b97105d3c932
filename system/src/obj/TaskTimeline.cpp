/*
 * Inserts records in start order and nulls those of a removed task without unlinking them, so a
 * walk in progress keeps its place.
 */
#include "obj/TaskTimeline.h"

// Among starts 1, 2 and 3, a new 2 goes just before the 3.
void TaskTimeline::AddTask(const TaskInfo &info) {
    auto it = mTasks.begin();
    while (it != mTasks.end() && !(it->mStart > info.mStart)) ++it;
    mTasks.insert(it, info);
}

bool TaskTimeline::RemoveTask(Task *task) {
    bool found = false;
    for (TaskInfo &info : mTasks) {
        if (info.mTask == task) {
            info.mTask = nullptr;
            found = true;
        }
    }
    return found;
}
