/*
 * Records a task with the manager on start and removes it on destruction, unless the manager is
 * already gone.
 */
#include "obj/Task.h"
#include "obj/TaskMgr.h"

Task::~Task() {
    if (!TaskMgr::Gone()) TheTaskMgr.RemoveTask(this);
}

void Task::Start(float delay, Units units) { TheTaskMgr.AddTask(this, units, delay); }
