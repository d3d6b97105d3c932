#pragma once
#include "utl/SharedHost.h"

ORV_SHARED_BEGIN

// The program's critical section for one scope: left also when a failure unwinds through it, so
// the other thread (the audio server, the sound module's poll) is never shut out by a failure
// report that came back.
class CritSecLock {
public:
    CritSecLock() { SharedHost::Enter(); }
    ~CritSecLock() { SharedHost::Exit(); }
    CritSecLock(const CritSecLock &) = delete;
    CritSecLock &operator=(const CritSecLock &) = delete;
};

ORV_SHARED_END
