#pragma once

// While it lives, the current heap serves its requests by last fit, so short-lived blocks
// gather at the top of the heap; the strategy comes back when it goes.
class MemDoTempAllocations {
public:
    MemDoTempAllocations();
    ~MemDoTempAllocations();
    MemDoTempAllocations(const MemDoTempAllocations &) = delete;
    MemDoTempAllocations &operator=(const MemDoTempAllocations &) = delete;

private:
    int mStrategy; // -1 when no heap was current
};
