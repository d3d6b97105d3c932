// Cloning a group with everything in it, and finding the group or animation that holds an
// object.
#include "obj/ObjDirItr.h"
#include "obj/ObjUtl.h"
#include "os/Debug.h"
#include "render/Anim.h"
#include "render/Group.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <vector>

namespace {

int gCloneDepth = 0;

bool StillRefers(Orv::Object *obj, ObjRef *ref) {
    const Orv::Object::RefList &refs = obj->Refs();
    return std::find(refs.begin(), refs.end(), ref) != refs.end();
}

// Clones are in no directory yet: their references to sources move to the sources' clones.
void RemapClones(const std::list<ObjPair> &pairs) {
    std::vector<ObjRef *> refs;
    for (const ObjPair &p : pairs) {
        if (!p.from || !p.to) continue;
        if (!p.from->Dir()) {
            // Any referrer in no directory would be taken for a clone: leave this one alone.
            TheDebug.Notify(MakeString("CloneGroup: %s is in no directory, references to it are kept", PathName(p.from)));
            continue;
        }
        refs.assign(p.from->Refs().begin(), p.from->Refs().end());
        for (ObjRef *ref : refs) {
            // A replace may rebuild its holder's other references: only those still registered.
            if (!StillRefers(p.from, ref)) continue;
            Orv::Object *holder = ref->RefOwner();
            if (!holder || holder->Dir()) continue;
            ref->Replace(p.from, p.to);
        }
    }
}

}

RndGroup *CloneGroup(RndGroup *group, bool instance, std::list<ObjPair> &pairs) {
    if (!group) return nullptr;
    gCloneDepth++;
    RndGroup *clone = dynamic_cast<RndGroup *>(Orv::Object::NewObject(group->ClassName()));
    if (!clone) {
        gCloneDepth--;
        return nullptr;
    }
    clone->Copy(group, Orv::kCopyInstance);
    pairs.push_back(ObjPair{group, clone});
    // A copy of the list: cloning never changes the source's members, but stay safe if it does.
    std::vector<Orv::Object *> members;
    for (Orv::Object *m : group->Objects()) members.push_back(m);
    for (Orv::Object *m : members) {
        if (!m) continue;
        Orv::Object *c;
        if (RndGroup *sub = dynamic_cast<RndGroup *>(m)) {
            c = CloneGroup(sub, instance, pairs);
        } else {
            c = CloneObject(m, instance);
            if (c) pairs.push_back(ObjPair{m, c});
        }
        if (c) clone->AddObject(c, nullptr);
    }
    gCloneDepth--;
    if (gCloneDepth == 0) RemapClones(pairs);
    return clone;
}

RndGroup *GroupOwner(Orv::Object *obj) {
    if (!obj) return nullptr;
    for (ObjRef *ref : obj->Refs()) {
        RndGroup *g = dynamic_cast<RndGroup *>(ref->RefOwner());
        if (!g) continue;
        for (Orv::Object *m : g->Objects()) {
            if (m == obj) return g;
        }
    }
    return nullptr;
}

RndAnimatable *AnimController(Orv::Object *obj) {
    if (!obj) return nullptr;
    for (ObjRef *ref : obj->Refs()) {
        RndAnimatable *a = dynamic_cast<RndAnimatable *>(ref->RefOwner());
        if (a && a->AnimTarget() == obj) return a;
    }
    return nullptr;
}

void ListDrawGroups(RndDrawable *draw, ObjectDir *dir, std::list<RndGroup *> &groups) {
    if (!draw || !dir) return;
    for (ObjDirItr<RndGroup> g(dir, true); g; ++g) {
        if (g->Draws().Has(draw)) groups.push_back(g);
    }
}
