/*
 * Blends the world rotations, and optionally the positions, of weighted source bones into one
 * destination. Poll recomputes the result from the current entries, while PollDeps reports the
 * sources as inputs and the destination as output. Replace moves entries to a new bone or drops
 * them, and Save and Load share a layout that starts with a revision.
 */
#include "char/CharBlendBone.h"
#include "math/Quat.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "render/Utl.h"
#include "utl/BinStream.h"

namespace {

// Older records kept a transform per entry; it is read past.
const int kOldEntryFloats = 12;

}

// i is the place in the path being matched; a path that ends at the entry itself succeeds and
// leaves val alone.
bool PropSync(CharBlendBone::BoneEntry &e, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol bone("bone"), weight("weight");
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == bone) return PropSync(e.mBone, val, prop, i + 1, op);
    if (name == weight) return PropSync(e.mWeight, val, prop, i + 1, op);
    return false;
}

void CharBlendBone::AddBone(RndTransformable *bone, float weight) {
    mBones.push_back(BoneEntry(this));
    mBones.back().mBone = bone;
    mBones.back().mWeight = weight;
}

void CharBlendBone::Poll() {
    if (!mDest) return;
    // Without mPos the destination keeps its own world position; with it, p starts at zero to
    // gather a weighted sum.
    Vector3 p = mPos ? Vector3(0, 0, 0) : mDest->WorldXfm().v;
    Orv::Quat q(0, 0, 0, 0);
    float total = 0;
    for (BoneEntry &e : mBones) {
        if (!e.mBone) continue;
        const Transform &world = e.mBone->WorldXfm();
        Orv::Quat r;
        r.Set(world.m);
        float w = e.mWeight, a = w < 0 ? -w : w;
        // A negative weight flips only w, which gives the inverse rotation: weight -1 turns (0, 0,
        // 0.6, 0.8) into (0, 0, 0.6, -0.8).
        Orv::Quat s(r.x * a, r.y * a, r.z * a, r.w * w);
        // q and -q are the same rotation, so a term facing away from the sum is subtracted; added,
        // it would cancel the others.
        if (Dot(s, q) < 0) {
            q.Set(q.x - s.x, q.y - s.y, q.z - s.z, q.w - s.w);
        } else {
            q.Set(q.x + s.x, q.y + s.y, q.z + s.z, q.w + s.w);
        }
        if (mPos) p += world.v * w;
        total += w;
    }
    // With no usable entries, or weights summing to zero or less, the destination stays untouched
    // and the division below is never reached.
    if (!(total > 0)) return;
    Normalize(q, q);
    Transform out;
    MakeRotMatrix(q, out.m);
    // Weights 1 and 3 on x positions 0 and 8 give 24 / 4 = 6.
    out.v = mPos ? p * (1.0f / total) : p;
    mDest->SetWorldXfm(out);
}

void CharBlendBone::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    change.push_back(mDest.Target());
    for (BoneEntry &e : mBones) changedBy.push_back(e.mBone.Target());
}

void CharBlendBone::Replace(Orv::Object *from, Orv::Object *to) {
    RndTransformable *t = dynamic_cast<RndTransformable *>(to);
    // Every entry let go of `from` before any moves: moving an entry still on an object being
    // destroyed would convert that object.
    bool drop = false;
    for (BoneEntry &e : mBones) {
        if (e.mBone.Target() != from) continue;
        e.mBone = t;
        drop = drop || !t;
    }
    if (!drop) return;
    // After an erase i stays put, because the next entry slides into its place. Entries whose bone
    // was already null go too.
    for (size_t i = 0; i < mBones.size();) {
        if (!mBones[i].mBone) {
            mBones.erase(mBones.begin() + i);
        } else {
            i++;
        }
    }
}

DataNode CharBlendBone::Handle(DataArray *msg, bool warn) {
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharBlendBone::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol dest("dest"), bones("bones"), pos("pos");
    Symbol name = path->Sym(0);
    if (name == dest) return PropSync(mDest, val, path, 1, op);
    if (name == bones) return PropSync(mBones, val, path, 1, op);
    if (name == pos) return PropSync(mPos, val, path, 1, op);
    return false;
}

void CharBlendBone::Save(BinStream &s) {
    s << BLEND_REV;
    Orv::Object::Save(s);
    s << mDest << mPos;
    s << (int)mBones.size();
    for (const BoneEntry &e : mBones) s << e.mBone << e.mWeight;
}

void CharBlendBone::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    s >> mDest;
    if (rev >= 2) {
        s >> mPos;
    } else {
        mPos = false;
    }
    int n = ReadCount(s);
    mBones.Resize(n);
    for (BoneEntry &e : mBones) {
        s >> e.mBone >> e.mWeight;
        // These floats must be consumed, or the next entry would be read from the wrong offset.
        if (rev < 2) {
            float dropped;
            for (int k = 0; k < kOldEntryFloats; k++) s >> dropped;
        }
    }
}

void CharBlendBone::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharBlendBone *b = dynamic_cast<const CharBlendBone *>(from);
    if (!b || b == this) return;
    mDest = b->mDest.Ptr();
    mPos = b->mPos;
    mBones.Resize((int)b->mBones.size());
    for (size_t i = 0; i < mBones.size(); i++) {
        mBones[i].mBone = b->mBones[i].mBone.Ptr();
        mBones[i].mWeight = b->mBones[i].mWeight;
    }
}
