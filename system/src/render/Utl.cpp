/*
 * Supplies the arithmetic, graph walks and record helpers that renderer classes share, keeping no
 * state between calls. SetLocalScale builds on OrthonormalizeFromY to remove the old scale before
 * applying the new one. AnimContains and LeadsBack search with an explicit stack and a set of
 * visited objects, so cycles end and deep nesting does not use up the call stack. LeadsBack takes
 * its links from ContainerChildren, which gathers them across the kinds an object may have at
 * once.
 */
#include "render/Utl.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "render/Anim.h"
#include "render/Dir.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Poll.h"
#include "render/Set.h"
#include "render/Trans.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

// A ratio of 1 gives the angle back; an angle of π/2 with a ratio of 0.75 gives 2·atan(0.75),
// about 1.287.
float ConvertFov(float fov, float ratio) { return 2 * std::atan(ratio * std::tan(fov / 2)); }

// Comparing addresses puts draws of equal order that share a material next to each other. Equal
// pairs give false both ways, as a sort requires, but the order among materials can differ from
// run to run.
bool SortDraws(const RndDrawable *a, const RndDrawable *b) {
    if (a->Order() == b->Order()) return (uintptr_t)a->Mat() < (uintptr_t)b->Mat();
    return a->Order() < b->Order();
}

// The old x is ignored and z only fixes the plane: y (0, 2, 0) and z (0, 1, 3) give x (1, 0, 0)
// and z (0, 0, 1). The last cross product needs no normalizing because x and y are already
// perpendicular unit vectors. A y parallel to z leaves x without a direction.
void OrthonormalizeFromY(Orv::Matrix3 &m) {
    Normalize(m.y, m.y);
    Cross(m.y, m.z, m.x);
    Normalize(m.x, m.x);
    Cross(m.x, m.y, m.z);
}

void SetLocalScale(RndTransformable *t, const Vector3 &scale) {
    Orv::Matrix3 &m = t->LocalXfm().m;
    // Removing the old scale first makes the result absolute: setting 2 twice gives 2, not 4.
    OrthonormalizeFromY(m);
    m.x *= scale.x;
    m.y *= scale.y;
    m.z *= scale.z;
    t->SetDirty();
}

// The kDataUnhandled type is what lets a caller tell this answer from a real result and try
// another handler.
DataNode UnhandledMsg(DataArray *msg, bool warn) {
#ifdef ORV_DEBUG
    if (warn) TheDebug.Notify(MakeString("Unhandled msg: %s", msg->Sym(1)));
#endif
    return DataNode(kDataUnhandled, 0);
}

bool AnimContains(const RndAnimatable *a, const RndAnimatable *b) {
    // Depth first, each animatable once: children shared along several paths are not walked
    // again.
    std::vector<RndAnimatable *> stack(1, const_cast<RndAnimatable *>(a));
    std::unordered_set<const RndAnimatable *> seen;
    std::list<RndAnimatable *> children;
    while (!stack.empty()) {
        RndAnimatable *anim = stack.back();
        stack.pop_back();
        // A failed insert means the animatable was already visited, which also ends the walk on a
        // cycle.
        if (!anim || !seen.insert(anim).second) continue;
        if (anim == b) return true;
        children.clear();
        anim->ListAnimChildren(children);
        // Pushed in reverse so that the first child ends on top and is visited first.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return false;
}

namespace {

// What a container draws, drives, polls or sends messages to.
void ContainerChildren(Orv::Object *obj, std::vector<Orv::Object *> &out) {
    // The casts are independent because one object may be several of these kinds. The same child
    // may be added more than once; the visited set in LeadsBack drops the repeats.
    if (RndAnimatable *a = dynamic_cast<RndAnimatable *>(obj)) {
        std::list<RndAnimatable *> anims;
        a->ListAnimChildren(anims);
        for (RndAnimatable *c : anims) out.push_back(c);
    }
    if (RndDrawable *d = dynamic_cast<RndDrawable *>(obj)) {
        std::list<RndDrawable *> draws;
        d->ListDrawChildren(draws);
        for (RndDrawable *c : draws) out.push_back(c);
    }
    if (RndPollable *p = dynamic_cast<RndPollable *>(obj)) {
        std::list<RndPollable *> polls;
        p->ListPollChildren(polls);
        for (RndPollable *c : polls) out.push_back(c);
    }
    // A directory that is not its own lists no children, yet draws, drives and polls its lists.
    if (RndDir *dir = dynamic_cast<RndDir *>(obj)) {
        for (const auto &m : dir->Draws()) out.push_back(m.obj);
        for (const auto &m : dir->Anims()) out.push_back(m.obj);
        for (const auto &m : dir->Polls()) out.push_back(m.obj);
    }
    if (RndSet *set = dynamic_cast<RndSet *>(obj)) {
        for (Orv::Object *m : set->Objects()) out.push_back(m);
    }
}

}

bool LeadsBack(Orv::Object *container, Orv::Object *obj) {
    if (!obj || !container) return false;
    bool found = obj == container;
    std::vector<Orv::Object *> stack;
    if (!found) ContainerChildren(obj, stack);
    // Most objects hold nothing: no walk for them.
    if (!stack.empty()) {
        std::unordered_set<Orv::Object *> seen;
        // The children of obj are already on the stack, so it counts as visited from the start.
        seen.insert(obj);
        std::vector<Orv::Object *> children;
        while (!stack.empty() && !found) {
            Orv::Object *o = stack.back();
            stack.pop_back();
            if (!o || !seen.insert(o).second) continue;
            if (o == container) {
                found = true;
                break;
            }
            children.clear();
            ContainerChildren(o, children);
            stack.insert(stack.end(), children.begin(), children.end());
        }
    }
    if (found) TheDebug.Notify(MakeString("%s: %s leads back to it", PathName(container), PathName(obj)));
    return found;
}

float LoopFrame(float frame, float lo, float hi) {
    float range = hi - lo;
    if (range == 0) return lo;
    // fmod keeps the sign of its first argument, hence the correction below. With lo 10 and hi 20,
    // frame 7 gives -3, then 7, then 17; frame 20 gives 10, so hi itself is not reached.
    float g = std::fmod(frame - lo, range);
    if (g < 0) g += range;
    return g + lo;
}

void DrawMembers(const RndMembers<RndDrawable> &draws, RndEnviron *env, RndDrawable::DrawType type) {
    if (draws.empty()) return;
    // Set only when the environment is switched, so nothing is selected again when the members
    // drew under the current one.
    RndEnviron *old = nullptr;
    if (env && env != RndEnviron::sCurrent) {
        old = RndEnviron::sCurrent;
        env->Select();
    }
    for (const RndMember<RndDrawable> &d : draws) d.ptr->Draw(type);
    if (old) old->Select();
}


// The names are read even without a callback, to move the stream past them. The buffer is reused
// for each name, so a callback that keeps one must copy it.
void ReadOldNames(BinStream &s, const std::function<void(const char *)> &each) {
    int n = ReadCount(s);
    for (int i = 0; i < n; i++) {
        char name[128];
        s.ReadString(name, sizeof(name));
        if (each) each(name);
    }
}

bool PropSyncFlag(bool &flag, DataNode &val, DataArray *path, int i, PropOp op) {
    // A flag has nothing beneath it, so the path must end here.
    ORV_ASSERT(i == path->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(flag ? 1 : 0);
    } else {
        flag = val.Int() > 0;
    }
    return true;
}
