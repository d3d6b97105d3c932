#pragma once
#include "os/CritSec.h"

// The global critical section for one scope: left also when a failure unwinds through it, so
// the audio server thread is never shut out by a failure report that came back.
class CritSecLock {
public:
    CritSecLock() { CritSecEnter(); }
    ~CritSecLock() { CritSecExit(); }
    CritSecLock(const CritSecLock &) = delete;
    CritSecLock &operator=(const CritSecLock &) = delete;
};
