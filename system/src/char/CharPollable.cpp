/*
 * Records which objects change which, then answers by depth-first search whether an object
 * depends, directly or through others, on the target.
 */
#include "char/CharPollable.h"
#include "render/Trans.h"

int SortPollablesPr::sSearchID = 0;

SortPollablesPr::DepEl *SortPollablesPr::Find(Orv::Object *obj) {
    for (DepEl &e : mDeps) {
        if (e.obj == obj) return &e;
    }
    return nullptr;
}

SortPollablesPr::DepEl &SortPollablesPr::Add(Orv::Object *obj) {
    mDeps.push_back(DepEl(obj));
    return mDeps.back();
}

void SortPollablesPr::Changes(Orv::Object *changer, Orv::Object *changed) {
    if (!changed) return;
    DepEl *e = Find(changed);
    if (!e) e = &Add(changed);
    e->changedBy.push_back(changer);
}

bool SortPollablesPr::ChangedByRecurse(Orv::Object *obj) {
    if (!obj) return false;
    if (obj == mTarget) return true;
    // Entries start with searchID 0, so the caller must raise sSearchID above 0 before a search;
    // otherwise each entry would look visited. Objects without an entry still pass the question to
    // their transform parent.
    if (DepEl *e = Find(obj)) {
        // Visited in this search: a cycle or a shared branch, already answered.
        if (e->searchID == sSearchID) return false;
        e->searchID = sSearchID;
        for (Orv::Object *by : e->changedBy) {
            if (ChangedByRecurse(by)) return true;
        }
    }
    if (RndTransformable *t = dynamic_cast<RndTransformable *>(obj)) return ChangedByRecurse(t->TransParent());
    return false;
}
