#include "obj/Task.h"
#include "obj/TaskMgr.h"

Task::~Task() { TheTaskMgr.RemoveTask(this); }

void Task::Start(float delay, Units units) { TheTaskMgr.AddTask(this, units, delay); }
