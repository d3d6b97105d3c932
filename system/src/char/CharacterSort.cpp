#include "char/CharPollable.h"
#include "char/Character.h"
#include <algorithm>
#include <cstring>
#include <vector>

void Character::SortPollables() {
    // The character's own pollables out, the rest staying in their order.
    std::vector<RndMember<RndPollable>> own;
    size_t kept = 0;
    for (size_t i = 0; i < mPolls.size(); i++) {
        const RndMember<RndPollable> &m = mPolls[i];
        if (m.obj && dynamic_cast<CharPollable *>(m.obj)) {
            own.push_back(m);
        } else {
            mPolls[kept++] = m;
        }
    }
    mPolls.resize(kept);
    std::stable_sort(own.begin(), own.end(), [](const RndMember<RndPollable> &a, const RndMember<RndPollable> &b) {
        return strcmp(a.obj->Name(), b.obj->Name()) < 0;
    });

    SortPollablesPr pr;
    for (const RndMember<RndPollable> &m : own) pr.Add(m.obj);
    // Elements added on the way (what the pollables write) are walked too.
    for (auto it = pr.mDeps.begin(); it != pr.mDeps.end(); ++it) {
        CharPollable *p = dynamic_cast<CharPollable *>(it->obj);
        if (!p) continue;
        std::list<Orv::Object *> change;
        p->PollDeps(it->changedBy, change);
        for (Orv::Object *x : change) pr.Changes(it->obj, x);
    }
    for (SortPollablesPr::DepEl &e : pr.mDeps) e.changedBy.remove(nullptr);

    // Each goes before the first one placed that depends on it, else after them all.
    for (const RndMember<RndPollable> &n : own) {
        auto pos = mPolls.begin();
        for (; pos != mPolls.end(); ++pos) {
            if (!pos->obj || !dynamic_cast<CharPollable *>(pos->obj)) break;
            if (pos->obj == n.obj) continue;
            SortPollablesPr::sSearchID++;
            pr.mTarget = n.obj;
            if (pr.ChangedByRecurse(pos->obj)) break;
        }
        mPolls.insert(pos, n);
    }
}
