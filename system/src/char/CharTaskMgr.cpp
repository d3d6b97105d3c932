/*
 * Runs timed tasks from a queue ordered by start time, where priority and mask bits settle
 * conflicts. Viable finds the slot for a new task or refuses it, AddTask puts it in and removes
 * tasks that give way, and Poll starts, updates and ends the tasks that are due. The queue owns
 * what it accepts and deletes it on removal.
 */
#include "char/CharTaskMgr.h"

namespace {

bool Share(const CharTaskMgr::Task *a, const CharTaskMgr::Task *b) { return (a->mMask & b->mMask) != 0; }

}

CharTaskMgr::~CharTaskMgr() { Clear(); }

void CharTaskMgr::Clear() {
    // Emptied first: a destructor that asks the queue finds nothing half deleted.
    std::vector<Task *> tasks;
    tasks.swap(mTasks);
    mBlocker = nullptr;
    for (Task *t : tasks) delete t;
}

// A tie goes to the queued task: with 0 to 10, mask 1 and priority 2 queued, a newcomer from 5 to
// 8 with mask 3 and priority 2 gets -1. Only a blocker that starts no earlier than the newcomer is
// kept in mBlocker.
int CharTaskMgr::Viable(const Task *t) {
    mBlocker = nullptr;
    if (!t || t->mPriority < 0) return -1;
    size_t i = 0;
    while (i < mTasks.size() && mTasks[i]->mStart < t->mStart) i++;
    for (size_t j = i; j-- > 0;) {
        const Task *o = mTasks[j];
        if (t->mStart < o->mEnd && Share(t, o) && t->mPriority <= o->mPriority) return -1;
    }
    for (size_t j = i; j < mTasks.size() && mTasks[j]->mStart < t->mEnd; j++) {
        Task *o = mTasks[j];
        if (t->mPriority <= o->mPriority && Share(t, o)) {
            mBlocker = o;
            return -1;
        }
    }
    return (int)i;
}

void CharTaskMgr::AddTask(Task *t, int index) {
    if (!t) return;
    size_t i = index < 0 ? 0 : (size_t)index;
    if (i > mTasks.size()) i = mTasks.size();
    // Set once t has taken over a removed task's slot; later removals then erase their slot, and t
    // is inserted only if this stays false.
    bool placed = false;
    if (i > 0) {
        Task *p = mTasks[i - 1];
        if (t->mStart < p->mEnd && Share(t, p)) {
            t->Conflict(p);
            // The conflict call may have changed the queue: take p's slot wherever it is now.
            size_t at = i - 1;
            // Gone from the queue means the call deleted it (Clear).
            if (Locate(p, at)) {
                mTasks[at] = t;
                i = at + 1;
                placed = true;
                if (mBlocker == p) mBlocker = nullptr;
                delete p;
            } else if (i > mTasks.size()) {
                i = mTasks.size();
            }
        }
    }
    size_t slot = i;
    for (size_t j = i; j < mTasks.size() && mTasks[j]->mStart < t->mEnd;) {
        Task *o = mTasks[j];
        if (o == t || o->mMask == 0 || t->mMask == 0) {
            j++;
            continue;
        }
        if (mBlocker == o) mBlocker = nullptr;
        delete o;
        if (!placed) {
            mTasks[j] = t;
            placed = true;
            j++;
        } else {
            mTasks.erase(mTasks.begin() + (long)j);
        }
    }
    if (!placed) {
        if (slot > mTasks.size()) slot = mTasks.size();
        mTasks.insert(mTasks.begin() + (long)slot, t);
    }
}

bool CharTaskMgr::AddTask(Task *t, bool deleteIfRefused) {
    int i = Viable(t);
    if (i >= 0) {
        AddTask(t, i);
        return true;
    }
    if (mBlocker) mBlocker->Conflict(t);
    // If refused without this flag, the task still belongs to the caller.
    if (deleteIfRefused) delete t;
    return false;
}

// Compares addresses without reading t, so t may already be deleted. On failure i is unchanged,
// and Poll goes on with whatever now fills that slot.
bool CharTaskMgr::Locate(Task *t, size_t &i) const {
    if (i < mTasks.size() && mTasks[i] == t) return true;
    for (size_t j = 0; j < mTasks.size(); j++) {
        if (mTasks[j] == t) {
            i = j;
            return true;
        }
    }
    return false;
}

void CharTaskMgr::Poll(float now) {
    // By index, looking the task up again after each call: a call may add, evict or clear tasks.
    size_t i = 0;
    while (i < mTasks.size() && mTasks[i]->mStart <= now) {
        Task *t = mTasks[i];
        if (!t->mStarted) {
            // Raised before OnStart, so that a task of ordinary priority added during the call, or
            // later, cannot displace one that has started.
            t->mPriority = 1e30f;
            t->OnStart();
            if (!Locate(t, i)) continue;
            t->mStarted = true;
        }
        t->OnPoll();
        if (!Locate(t, i)) continue;
        // A late poll can start, poll and end a task in one pass; at exactly mEnd it stays for
        // another poll.
        if (t->mEnd < now) {
            t->OnEnd();
            if (!Locate(t, i)) continue;
            mTasks.erase(mTasks.begin() + (long)i);
            delete t;
            continue;
        }
        i++;
    }
}
