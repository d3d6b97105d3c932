/*
 * Keeps the list of objects polled each frame; each one remembers its own position, so it can
 * leave without a search.
 */
#include "audio/SynthPollable.h"

SynthPollable::PollList SynthPollable::sPollables;

void SynthPollable::StartPolling() {
    if (mPolled) return;
    sPollables.push_front(this);
    mItr = sPollables.begin();
    mPolled = true;
}

void SynthPollable::CancelPolling() {
    if (!mPolled) return;
    sPollables.erase(mItr);
    mPolled = false;
}

void SynthPollable::PollAll() {
    for (PollList::iterator it = sPollables.begin(); it != sPollables.end();) {
        SynthPollable *p = *it;
        // Step on before the call: the poll may erase this element, which would make an iterator
        // still on it invalid.
        ++it;
        p->SynthPoll();
    }
}
