#pragma once
// Counts the heap and pool allocations that work makes, through the memory tracker's hook (the
// debug configuration's; the test binary wraps it at link time).
#include "utl/MemTrack.h"
#include <atomic>

extern std::atomic<long> gTrackedAllocs;
extern bool gUsingTool;
extern bool gCountingAllocs;

#ifdef ORV_DEBUG
// Every allocation `work` makes, or -1 when the tracker cannot start.
template <class F> long AllocationsOf(F work) {
    bool wasTool = gUsingTool;
    gUsingTool = true;
    MemTrackInit();
    if (!gMemTracker) {
        gUsingTool = wasTool;
        return -1;
    }
    gTrackedAllocs = 0;
    gCountingAllocs = true;
    work();
    gCountingAllocs = false;
    long n = gTrackedAllocs;
    MemTrackTerminate();
    gUsingTool = wasTool;
    return n;
}
#endif
