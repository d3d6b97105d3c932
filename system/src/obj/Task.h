#pragma once
#include "obj/Object.h"

// Deferred work on one of the task manager's clocks: started with a delay, due when the clock
// reaches its start time, then polled once per frame until it deletes itself.
class Task : public Orv::Object {
public:
    // The clock a task runs on; the value indexes the manager's timelines.
    enum Units {
        kTaskSeconds = 0,
        kTaskBeats = 1,
        kTaskUISeconds = 2,
        kTaskTutorialSeconds = 3,
        kNumTaskUnits = 4,
    };

    Task() {}
    virtual ~Task();
    // `time` is how far the clock has passed the task's start, in the clock's units.
    virtual void Poll(float time) = 0;

    void Start(float delay, Units units);
};
