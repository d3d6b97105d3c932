#pragma once
#include "utl/Timer.h"
#include "utl/Symbol.h"
#include <vector>

class DataArray;

// The named profiling timers of the `timer` configuration, with their budgets; and a scope that
// runs one of them while it lasts.
class AutoTimer {
public:
    explicit AutoTimer(Timer *timer) : mTimer(timer) {
        if (mTimer) mTimer->Start();
    }
    ~AutoTimer() {
        if (mTimer) mTimer->Stop();
    }
    AutoTimer(const AutoTimer &) = delete;
    AutoTimer &operator=(const AutoTimer &) = delete;

    // The timer the configuration declares under the name, or null.
    static Timer *GetTimer(Symbol name);
    static void PrintTimers(bool worst);
    // Declares the timers of a `timer` section: each symbol names one, and a (budget ms) array
    // gives the timer named before it its budget. A name declared again keeps its timer, so
    // pointers callers keep stay good.
    static void Init(DataArray *config);

    // In configuration order.
    static std::vector<Timer *> sTimers;

private:
    Timer *mTimer;
};
