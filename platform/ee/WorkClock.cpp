#include "platform/ee/Clock.h"
#include <ctime>

uint64_t ClockWorkCycles() {
    timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    // Whole seconds and the nanoseconds apart, so the product stays inside 64 bits.
    return (uint64_t)t.tv_sec * kEeClockHz + (uint64_t)t.tv_nsec * kEeClockHz / 1000000000u;
}
