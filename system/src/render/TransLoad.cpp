// The transformable's record, every revision of it, and copying.
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Trans.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

// Load reads these fields back in the same order, so a change to the order or the set of fields
// needs a new revision and a matching branch there.
void RndTransformable::Save(BinStream &s) {
    s << TRANS_REV;
    if (ClassName() == StaticClassName()) Orv::Object::Save(s);
    // The world transform as it stands: one whose local transform or parent changed since it was
    // last read would otherwise be written stale, and a loaded file then saves other bytes.
    s << mLocalXfm << WorldXfm();
    s << (int)mConstraint;
    s << mTarget;
    s << (unsigned char)(mPreserveScale ? 1 : 0);
    s << mParent;
}

// Turns a constraint code from an older record into today's enum value. Revisions 3 to 6 packed
// the preserve-scale flag into the code, so it is set here; for the others preserveScale is left
// untouched.
RndTransformable::Constraint RndTransformable::OldConstraint(int rev, int code, bool &preserveScale) {
    if (rev >= 7) {
        switch (code) {
        case 2: return kPointAtTarget;
        case 3: return kTargetShadow;
        case 4: return kConstraintNone;
        default: return (Constraint)code;
        }
    }
    if (rev == 6) {
        // Codes from 10 up mean the flag is set: 12 gives constraint 7 with the flag, 4 gives 3
        // without it, and 0 to 2 stay as they are.
        preserveScale = code >= 10;
        if (code >= 10) return (Constraint)(code - 5);
        if (code >= 3) return (Constraint)(code - 1);
        return (Constraint)code;
    }
    if (rev >= 3) {
        // Here the code is a bit mask with the flag in 0x80: 0x90 gives kFaceCameraWithCameraUp
        // with the scale preserved. Two constraint bits together, such as 0x0C, match no case and
        // give none.
        preserveScale = (code & 0x80) != 0;
        switch (code & ~0x80) {
        case 0x40: return kFollowParentPosition;
        case 0x04: return kFaceCameraAroundZ;
        case 0x08: return kFaceCamera;
        case 0x10: return kFaceCameraWithCameraUp;
        case 0x20: return kCopyCameraRotation;
        default: return kConstraintNone;
        }
    }
    static const Constraint kFirst[] = {kConstraintNone, kConstraintNone, kConstraintNone,
                                        kFaceCameraAroundZ, kFaceCamera, kFaceCameraWithCameraUp};
    return code >= 0 && code < 6 ? kFirst[code] : kConstraintNone;
}

// Before revision 9 the parent's record listed its children, so the links are made from this side.
void RndTransformable::LoadOldChildren(BinStream &s) {
    ObjPtrList<RndTransformable> children(this, ObjPtrList<RndTransformable>::kNullDeleted);
    s >> children;
    for (RndTransformable *child : children) {
        // Old records could list the object among its own children.
        if (child && child != this) child->SetTransParent(this, false);
    }
}

// Fields that are no longer used are still read for the revisions that wrote them; skipping one
// would shift the fields after it.
void RndTransformable::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > TRANS_REV) {
        TheDebug.Fail(MakeString("Can't load new Transformable"));
        return;
    }
    if (ClassName() == StaticClassName()) Orv::Object::Load(s);
    Transform local, world;
    s >> local >> world;
    // While a proxy loads, both transforms are read to advance the stream but the object keeps its
    // own.
    if (!gLoadingProxy) {
        mLocalXfm = local;
        mWorldXfm = world;
    }
    if (rev < 9) LoadOldChildren(s);
    if (rev > 0) {
        int code;
        s >> code;
        // Revision 9 stores the enum value directly; older codes are translated, which may also
        // set mPreserveScale.
        mConstraint = rev == 9 ? (Constraint)code : OldConstraint(rev, code, mPreserveScale);
    }
    if (rev >= 1 && rev <= 6) {
        float origin[3];
        s >> origin[0] >> origin[1] >> origin[2];
        if (origin[0] != 0 || origin[1] != 0 || origin[2] != 0) TheDebug << "Transform origin no longer supported\n";
    }
    if (rev >= 2 && rev <= 4) {
        unsigned char ignored;
        s >> ignored;
    }
    if (rev == 6 || rev == 7) {
        Sphere sphere;
        s >> sphere.center.x >> sphere.center.y >> sphere.center.z >> sphere.radius;
        // The sphere belongs to the drawable side of an object that is both; for an object that is
        // no drawable it is read and dropped.
        RndDrawable *draw = dynamic_cast<RndDrawable *>(this);
        if (draw) draw->SetSphere(sphere);
    }
    if (rev >= 6) s >> mTarget;
    if (rev >= 7) {
        unsigned char preserve;
        s >> preserve;
        mPreserveScale = preserve != 0;
    }
    if (rev >= 7) {
        // The parent is read into a temporary so that mParent changes through SetTransParent and
        // not straight from the stream.
        ObjPtr<RndTransformable> parent(this);
        s >> parent;
        if (rev == 9) {
            // In revisions 7 and 8 a parent naming the object itself leaves the parent and the
            // decoded constraint alone; another value, null included, is set as parent and
            // replaces the constraint.
            if (!gLoadingProxy) SetTransParent(parent, false);
        } else if (parent != this) {
            SetTransParent(parent, false);
            mConstraint = kFollowParentWorld;
        }
    } else if (rev == 6 && mConstraint == kFollowParentWorld) {
        // Revision 6 had no parent field: the target read above serves as the parent when the
        // constraint follows it.
        SetTransParent(mTarget, false);
    }
    // The constraint was set without the childless check.
    Invalidate();
}

void RndTransformable::Copy(const Orv::Object *from, Orv::CopyType type) {
    if (ClassName() == StaticClassName()) Orv::Object::Copy(from, type);
    const RndTransformable *t = dynamic_cast<const RndTransformable *>(from);
    if (!t) return;
    mWorldXfm = t->mWorldXfm;
    mLocalXfm = t->mLocalXfm;
    // A merge keeps this object's constraint and scale flag, and takes the target only when both
    // constraints agree, since a target has meaning only with its constraint.
    if (type == Orv::kCopyMerge) {
        if (mConstraint == t->mConstraint) mTarget = t->mTarget;
    } else {
        mPreserveScale = t->mPreserveScale;
        mConstraint = t->mConstraint;
        mTarget = t->mTarget;
    }
    SetTransParent(t->mParent, false);
    Invalidate();
}
