#pragma once
#include "utl/StlAlloc.h"
#include <list>

// A sound object that the synth polls once per frame while it has work (effects and sequences
// with live instances, console samples waiting for their upload).
class SynthPollable {
public:
    typedef std::list<SynthPollable *, StlNodeAlloc<SynthPollable *>> PollList;

    SynthPollable() : mPolled(false) {}
    virtual ~SynthPollable() { CancelPolling(); }
    virtual void SynthPoll() = 0;

    // At the front of the list: the newest is polled first. Starting twice lists it once.
    void StartPolling();
    void CancelPolling();
    bool IsPolling() const { return mPolled; }

    // An element may cancel its own polling, or be deleted, during its poll; one that starts
    // polling meanwhile is first polled in the next pass.
    static void PollAll();
    static const PollList &Pollables() { return sPollables; }

private:
    // Where this object sits in the list, valid while polled.
    PollList::iterator mItr;
    bool mPolled;

    static PollList sPollables;
};
