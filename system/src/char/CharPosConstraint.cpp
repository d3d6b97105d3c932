/*
 * Clamps the world position of each target to a box of offsets around the source and leaves its
 * rotation alone. Poll does this from the source, the target list and the box, which properties,
 * streams and Copy fill in. Without a source nothing is moved.
 */
#include "char/CharPosConstraint.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSyncRefs.h"
#include "render/Utl.h"
#include "utl/BinStream.h"

// The default box has min 1 above max -1 on each axis, so a new constraint clamps nothing until a
// box is set.
CharPosConstraint::CharPosConstraint()
    : mSource(this), mTargets(this), mBox(Vector3(1, 1, 1), Vector3(-1, -1, -1)) {}

void CharPosConstraint::Poll() {
    if (!mSource) return;
    // Read once before any target is written, so all targets are held around the same point even
    // if moving one moves the source.
    Vector3 p = mSource->WorldXfm().v;
    for (auto it = mTargets.begin(); it != mTargets.end(); ++it) {
        RndTransformable *t = *it;
        if (!t) continue;
        Transform x = t->WorldXfm();
        for (int a = 0; a < 3; a++) {
            float lo = mBox.min[a], hi = mBox.max[a];
            if (!(lo <= hi)) continue;
            // With the source at 10 and limits -2 to 3, a target at 15 has offset 5, is cut to 3
            // and lands at 13.
            float d = x.v[a] - p[a];
            if (d > hi) {
                d = hi;
            } else if (d < lo) {
                d = lo;
            }
            x.v[a] = p[a] + d;
        }
        t->SetWorldXfm(x);
    }
}

void CharPosConstraint::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    changedBy.push_back(mSource.Target());
    for (auto it = mTargets.begin(); it != mTargets.end(); ++it) {
        Orv::Object *o = *it;
        change.push_back(o);
        // Poll reads a target's position before writing it, so the target is an input as well as a
        // result.
        changedBy.push_back(o);
    }
}

DataNode CharPosConstraint::Handle(DataArray *msg, bool warn) {
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharPosConstraint::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol source("source"), targets("targets"), box("box");
    Symbol name = path->Sym(0);
    if (name == source) return PropSync(mSource, val, path, 1, op);
    if (name == targets) return PropSync(mTargets, val, path, 1, op);
    if (name == box) return PropSync(mBox, val, path, 1, op);
    return false;
}

void CharPosConstraint::Save(BinStream &s) {
    s << POS_CONSTRAINT_REV;
    Orv::Object::Save(s);
    s << mTargets << mSource;
    s << mBox.min << mBox.max;
}

void CharPosConstraint::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    s >> mTargets >> mSource;
    if (rev >= 2) {
        s >> mBox.min >> mBox.max;
    } else {
        // Older constraints only held the height between the source's and 1000 above it.
        mBox = Box(Vector3(1, 1, 0), Vector3(-1, -1, 1000));
    }
}

void CharPosConstraint::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharPosConstraint *c = dynamic_cast<const CharPosConstraint *>(from);
    if (!c || c == this) return;
    mTargets = c->mTargets;
    mSource = c->mSource.Ptr();
    mBox = c->mBox;
}
