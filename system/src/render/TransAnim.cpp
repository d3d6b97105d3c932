/*
 * Samples position, rotation and scale keys at a frame and writes the pose to a transformable's
 * local transform. SetFrame takes the current local pose, MakeTransform blends the keys into it,
 * and SetLocalXfm stores the result. Keys and flags may belong to another animation: MakeTransform
 * passes the call along the owner links to an animation that owns its keys, while the frame range
 * and key edits go one link through Owner. SetKeysOwner refuses loops, on which the walk along
 * these links depends.
 */
#include "render/TransAnim.h"
#include "math/Rot.h"
#include "math/Spline.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Divides each row by its scale, where it has one.
void Unscale(Orv::Matrix3 &m, const Vector3 &s) {
    for (int i = 0; i < 3; i++) {
        // A row with zero scale is left as it is, since 1 / 0 would spoil it with infinities or
        // NaNs.
        if (s[i] != 0) m[i] *= 1 / s[i];
    }
}

// Wide flags take an int in the stream and narrow ones a single byte; reading the wrong width
// would shift everything after it.
bool ReadFlag(BinStream &s, bool wide) {
    if (wide) {
        int v;
        s >> v;
        return v != 0;
    }
    unsigned char b;
    s >> b;
    return b != 0;
}

// An old block of position or scale keys: each key's value, nine floats of tangents and
// weights, read past, and its frame.
Keys<Vector3, Vector3> ReadOldVectorKeys(BinStream &s) {
    Keys<Vector3, Vector3> keys;
    int n = ReadCount(s);
    // The Fail test ends the loop on a cut-off stream, whatever count it announced.
    for (int i = 0; i < n && !s.Fail(); i++) {
        Key<Vector3> k;
        s >> k.value.x >> k.value.y >> k.value.z;
        float skip;
        for (int j = 0; j < 9; j++) s >> skip;
        s >> k.frame;
        keys.push_back(k);
    }
    return keys;
}

}

RndTransAnim::RndTransAnim()
    : mTrans(this), mTransSpline(false), mScaleSpline(false), mRotSlerp(false), mKeysOwner(this, this),
      mRepeatTrans(false), mFollowPath(false) {}

Orv::Object *RndTransAnim::AnimTarget() {
    RndTransformable *t = mTrans;
    return t;
}

// Follows the owner links from the new owner until they end or reach this animation. If B already
// plays A's keys, giving A the owner B finds A at the first step and is refused, leaving the old
// owner in place. A loop let through would make MakeTransform call itself without end.
bool RndTransAnim::SetKeysOwner(RndTransAnim *owner) {
    if (!owner) owner = this;
    // Chains were checked as they were made, so this one ends; the count is a guard only.
    int steps = 0;
    for (RndTransAnim *a = owner; a != this; a = a->KeysOwner()) {
        RndTransAnim *next = a->KeysOwner();
        if (!next || next == a || ++steps > 100000) break;
        if (next == this) {
            TheDebug.Notify(MakeString("%s: keys owner %s leads back to it", PathName(this), PathName(owner)));
            return false;
        }
    }
    mKeysOwner = owner;
    return true;
}

// The order is fixed: position, rotation, path direction, scale. Rotation and path direction
// overwrite the matrix rows, so scale has to be multiplied in last.
void RndTransAnim::MakeTransform(float frame, Transform &xfm, bool reset, float w) {
    RndTransAnim *owner = Owner();
    if (owner != this) {
        owner->MakeTransform(frame, xfm, reset, w);
        return;
    }
    float f = frame;
    Vector3 dir(0, 1, 0);
    if (!mTransKeys.empty()) {
        Vector3 offset(0, 0, 0);
        // Each pass over the keys moves the path on by its end-to-end distance. With keys at
        // frames 0 and 30 and x going from 0 to 100, frame 75 gives n = 2, f = 15 and an offset of
        // 200; frame -10 gives n = -1, f = 20 and -100. The wrapped f also samples rotation and
        // scale below.
        if (mRepeatTrans) {
            const Key<Vector3> &first = mTransKeys.front(), &last = mTransKeys.back();
            float span = last.frame - first.frame;
            // A single key has no length to repeat and would divide by zero.
            if (span != 0) {
                // Counted in floats: a frame far out must not overflow an integer.
                float n = std::floor((f - first.frame) / span);
                f -= n * span;
                offset = (last.value - first.value) * n;
            }
        }
        Vector3 p;
        InterpVector(mTransKeys, mTransSpline, f, p, mFollowPath ? &dir : nullptr);
        p += offset;
        if (w == 1) {
            xfm.v = p;
        } else if (w != 0) {
            xfm.v = p * w + xfm.v * (1 - w);
        }
    } else if (reset) {
        xfm.v.Zero();
    }
    Vector3 s0;
    // Taken before the rotation steps overwrite the rows, because the scale blend and Unscale need
    // the incoming scale.
    MakeScale(xfm.m, s0);
    bool incoming = true;
    if (!mRotKeys.empty()) {
        KeyPlace at = mRotKeys.Place(f);
        Orv::Quat q;
        const Orv::Quat &a = mRotKeys[at.prev].value, &b = mRotKeys[at.next].value;
        if (mRotSlerp) {
            Interp(a, b, at.r, q);
        } else {
            FastInterp(a, b, at.r, q);
        }
        if (w == 1) {
            MakeRotMatrix(q, xfm.m);
        } else {
            if (!mScaleKeys.empty()) Unscale(xfm.m, s0);
            Orv::Quat now(xfm.m), mixed;
            if (mRotSlerp) {
                Interp(now, q, w, mixed);
            } else {
                FastInterp(now, q, w, mixed);
            }
            MakeRotMatrix(mixed, xfm.m);
        }
        incoming = false;
    } else if (reset) {
        xfm.m.Identity();
        incoming = false;
    }
    // The path direction replaces the rotation found so far; rotation keys then only supply the up
    // vector, through their z row.
    if (mFollowPath && !mTransKeys.empty()) {
        Vector3 up = mRotKeys.empty() ? Vector3(0, 0, 1) : xfm.m.z;
        MakeRotMatrix(dir, up, xfm.m);
        incoming = false;
    }
    if (!mScaleKeys.empty()) {
        Vector3 s;
        InterpVector(mScaleKeys, mScaleSpline, f, s, nullptr);
        if (w == 0) {
            s = s0;
        } else if (w < 1) {
            s = s * w + s0 * (1 - w);
        }
        // Rows still carrying the incoming scale have it divided out first; otherwise an incoming
        // 2 and a keyed 3 would give 6 instead of 3.
        if (incoming) Unscale(xfm.m, s0);
        xfm.m.x *= s.x;
        xfm.m.y *= s.y;
        xfm.m.z *= s.z;
    }
}

// The blend starts from the object's present local pose, and with reset false a missing position
// track leaves its position alone. The frame is stored even when nothing is driven.
void RndTransAnim::SetFrame(float frame, float blend) {
    mFrame = frame;
    RndTransformable *t = mTrans;
    if (!t) return;
    Transform xfm = t->LocalXfm();
    MakeTransform(frame, xfm, false, blend);
    t->SetLocalXfm(xfm);
}

float RndTransAnim::StartFrame() {
    RndTransAnim *o = Owner();
    return std::min(o->mTransKeys.FirstFrame(), std::min(o->mRotKeys.FirstFrame(), o->mScaleKeys.FirstFrame()));
}

float RndTransAnim::EndFrame() {
    RndTransAnim *o = Owner();
    return std::max(o->mTransKeys.LastFrame(), std::max(o->mRotKeys.LastFrame(), o->mScaleKeys.LastFrame()));
}

// Acts only when the keys owner is being replaced. The link goes to the replacement's own keys
// owner, not to the replacement itself; without a usable one, or if that would form a loop, this
// animation plays its own lists.
void RndTransAnim::Replace(Orv::Object *from, Orv::Object *to) {
    if (from != mKeysOwner.Target()) return;
    RndTransAnim *other = dynamic_cast<RndTransAnim *>(to);
    if (!other || !SetKeysOwner(other->KeysOwner())) mKeysOwner = this;
}

// The pose comes from this animation's transformable but the keys go to the keys owner, so other
// animations playing them change too.
void RndTransAnim::SetKey(float frame) {
    RndTransformable *t = mTrans;
    if (!t) return;
    RndTransAnim *o = Owner();
    const Transform &xfm = t->LocalXfm();
    o->mTransKeys.Add(xfm.v, frame, true);
    // The rows made orthonormal first, so a scaled or sheared pose still gives a rotation.
    Orv::Matrix3 m;
    // The y row keeps its direction, x is made perpendicular to y and z, and z is rebuilt from
    // both. Rows y (0, 2, 0) and z (0, 1, 1) give x (1, 0, 0), y (0, 1, 0) and z (0, 0, 1).
    Normalize(xfm.m.y, m.y);
    Vector3 side;
    Cross(m.y, xfm.m.z, side);
    Normalize(side, m.x);
    Cross(m.x, m.y, m.z);
    o->mRotKeys.Add(Orv::Quat(m), frame, true);
    Vector3 scale;
    MakeScale(xfm.m, scale);
    o->mScaleKeys.Add(scale, frame, true);
}

// Arguments start at index 2, after the message name. Removing or adding keys and setting flags
// through a borrowing animation changes its owner.
DataNode RndTransAnim::Handle(DataArray *msg, bool warn) {
    static Symbol trans("trans"), set_trans("set_trans"), remove_rot_keys("remove_rot_keys"),
        remove_trans_keys("remove_trans_keys"), num_trans_keys("num_trans_keys"), num_rot_keys("num_rot_keys"),
        num_scale_keys("num_scale_keys"), add_trans_key("add_trans_key"), add_rot_key("add_rot_key"),
        add_scale_key("add_scale_key"), set_trans_spline("set_trans_spline"), set_scale_spline("set_scale_spline"),
        set_rot_slerp("set_rot_slerp"), splice("splice"), linearize("linearize");
    const float kDegToRad = 0.017453292f;
    Symbol m = msg->Sym(1);
    RndTransAnim *o = Owner();
    if (m == trans) return DataNode(static_cast<Orv::Object *>(Trans()));
    if (m == set_trans) {
        SetTrans(dynamic_cast<RndTransformable *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == remove_rot_keys || m == remove_trans_keys) {
        float start = msg->Float(2), end = msg->Float(3);
        if (m == remove_rot_keys) {
            o->mRotKeys.Remove(start, end);
        } else {
            o->mTransKeys.Remove(start, end);
        }
        return DataNode(0);
    }
    if (m == num_trans_keys) return DataNode((int)o->mTransKeys.size());
    if (m == num_rot_keys) return DataNode((int)o->mRotKeys.size());
    if (m == num_scale_keys) return DataNode((int)o->mScaleKeys.size());
    if (m == add_trans_key || m == add_rot_key || m == add_scale_key) {
        Vector3 v(msg->Float(2), msg->Float(3), msg->Float(4));
        float frame = msg->Float(5);
        if (m == add_trans_key) {
            o->mTransKeys.Add(v, frame, false);
        } else if (m == add_scale_key) {
            o->mScaleKeys.Add(v, frame, false);
        } else {
            o->mRotKeys.Add(Orv::Quat(v * kDegToRad), frame, false);
        }
        return DataNode(0);
    }
    if (m == set_trans_spline) {
        o->mTransSpline = msg->Int(2) != 0;
        return DataNode(0);
    }
    if (m == set_scale_spline) {
        o->mScaleSpline = msg->Int(2) != 0;
        return DataNode(0);
    }
    if (m == set_rot_slerp) {
        o->mRotSlerp = msg->Int(2) != 0;
        return DataNode(0);
    }
    if (m == splice) {
        RndTransAnim *src = dynamic_cast<RndTransAnim *>(msg->GetObj(2));
        if (!src) {
            TheDebug.Notify(MakeString("%s: splice source is not a transform animation", PathName(this)));
            return DataNode(0);
        }
        SpliceKeys(src, this, msg->Float(3), msg->Float(4));
        return DataNode(0);
    }
    if (m == linearize) {
        float start = 0, end = 0;
        // The range is optional: it needs indices 6 and 7, hence size 8, and a shorter message
        // passes 0 for both. The value at index 3 is an angle in degrees.
        if (msg->Size() >= 8) {
            start = msg->Float(6);
            end = msg->Float(7);
        }
        LinearizeKeys(this, msg->Float(2), msg->Float(3) * kDegToRad, msg->Float(4), start, end);
        return DataNode(0);
    }
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndTransAnim::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol keys_owner("keys_owner");
    // Set through SetKeysOwner to get the loop check. A refused owner leaves the old one, yet the
    // property still counts as handled.
    if (path->Sym(0) == keys_owner) {
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(static_cast<Orv::Object *>(KeysOwner()));
        } else {
            SetKeysOwner(dynamic_cast<RndTransAnim *>(val.GetObj()));
        }
        return true;
    }
    return RndAnimatable::SyncProperty(path, val, op);
}

// This order is the file format that Load follows at the current revision, so a change here needs
// a higher TRANSANIM_REV and a branch there. The own lists are written even while another
// animation's keys are played.
void RndTransAnim::Save(BinStream &s) {
    s << TRANSANIM_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << mTrans << mRotKeys << mTransKeys << mKeysOwner;
    s << mTransSpline << mRepeatTrans << mScaleKeys << mScaleSpline << mFollowPath << mRotSlerp;
}

// Old keys carried tangents and weights, read past.
void RndTransAnim::LoadOldKeys(BinStream &s, bool onlyFilled) {
    Keys<Vector3, Vector3> trans = ReadOldVectorKeys(s);
    Keys<Orv::Quat, Orv::Quat> rot;
    int n = ReadCount(s);
    for (int i = 0; i < n && !s.Fail(); i++) {
        Key<Orv::Quat> k;
        s >> k.value.x >> k.value.y >> k.value.z >> k.value.w;
        float skip;
        for (int j = 0; j < 11; j++) s >> skip;
        s >> k.frame;
        rot.push_back(k);
    }
    // One int follows the key blocks and is read only to keep the stream in step.
    int ignored;
    s >> ignored;
    // Revisions 0 and 1 have just read the newer lists, which an empty old block must not wipe.
    // Revision 2 read none, so its blocks are taken even when empty, clearing earlier keys.
    if (!onlyFilled || !trans.empty()) mTransKeys = trans;
    if (!onlyFilled || !rot.empty()) mRotKeys = rot;
}

void RndTransAnim::LoadOldScale(BinStream &s, bool onlyFilled) {
    Keys<Vector3, Vector3> scale = ReadOldVectorKeys(s);
    if (!onlyFilled || !scale.empty()) mScaleKeys = scale;
}

void RndTransAnim::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > TRANSANIM_REV) {
        TheDebug.Notify(MakeString("Can't load new TransAnim"));
        return;
    }
    if (rev >= 5) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    if (rev <= 5) RndDrawable::DumpLoad(s);
    s >> mTrans;
    if (rev != 2) s >> mRotKeys >> mTransKeys;
    // Read into a temporary so that the loaded link passes the loop check before it is used.
    ObjPtr<RndTransAnim> owner(this);
    s >> owner;
    if (!owner || !SetKeysOwner(owner)) mKeysOwner = this;
    // Revisions 0 and 1 keep old key blocks besides the lists; revision 2 only those.
    if (rev <= 2) LoadOldKeys(s, rev < 2);
    // The two spline flags are ints up to revision 3, while the repeat flag is one byte in each
    // revision that is read.
    mTransSpline = ReadFlag(s, rev <= 3);
    mRepeatTrans = ReadFlag(s, false);
    if (rev == 2) {
        LoadOldScale(s, false);
        mScaleSpline = ReadFlag(s, true);
    } else if (rev >= 1) {
        s >> mScaleKeys;
        if (rev == 1) LoadOldScale(s, true);
        mScaleSpline = ReadFlag(s, rev <= 3);
    }
    if (rev >= 2) {
        mFollowPath = ReadFlag(s, false);
    } else {
        // Revisions 0 and 1 have no such flag, so it is derived: two or more position keys without
        // rotation keys follow the path. This has to come after the owner and the old blocks,
        // which decide the lists looked at.
        RndTransAnim *o = Owner();
        mFollowPath = o->mRotKeys.empty() && o->mTransKeys.size() >= 2;
    }
    if (rev >= 4) mRotSlerp = ReadFlag(s, false);
}

// An instance shares the source's keys; a merge does so only when the source itself borrows them.
// Other copies, and a share refused as a loop, take keys and flags by value. Sharing can skip the
// flags, since MakeTransform reads them from the owner.
void RndTransAnim::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndTransAnim *a = dynamic_cast<const RndTransAnim *>(from);
    ORV_ASSERT(a);
    if (!a) return;
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    mTrans = a->mTrans;
    const RndTransAnim *owner = a->mKeysOwner ? a->mKeysOwner.Ptr() : a;
    if (type == Orv::kCopyInstance || (type == Orv::kCopyMerge && owner != a)) {
        if (SetKeysOwner(const_cast<RndTransAnim *>(owner))) return;
    }
    // Read before the owner changes: the source may be this animation's own keys owner.
    Keys<Orv::Quat, Orv::Quat> rot = owner->mRotKeys;
    Keys<Vector3, Vector3> trans = owner->mTransKeys, scale = owner->mScaleKeys;
    bool flags[5] = {owner->mTransSpline, owner->mRepeatTrans, owner->mScaleSpline, owner->mFollowPath, owner->mRotSlerp};
    mKeysOwner = this;
    mRotKeys = rot;
    mTransKeys = trans;
    mScaleKeys = scale;
    mTransSpline = flags[0];
    mRepeatTrans = flags[1];
    mScaleSpline = flags[2];
    mFollowPath = flags[3];
    mRotSlerp = flags[4];
}
