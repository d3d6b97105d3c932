#pragma once
#include "math/Geo.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include <vector>

// The scene graph: a local transform relative to an optional parent, and a world transform
// computed on demand and cached until marked dirty. A constraint can replace the plain rule
// (local × parent's world); the dynamic ones re-aim the object at every WorldXfm call, so such
// an object is dirty again after each computation and is kept childless.
class RndTransformable : public virtual RndHighlightable, public virtual Orv::Object {
    ORV_CLASSNAME(Trans)
    ORV_SETTYPE(Trans)
    ORV_NEWOBJECT(RndTransformable)
public:
    // The integer scene files and scripts carry; any value is representable.
    enum Constraint : int {
        kConstraintNone = 0,
        kFollowParentPosition = 1,
        kFollowParentWorld = 2,
        kPointAtTarget = 3,
        kTargetShadow = 4,
        kFaceCameraAroundZ = 5,
        kFaceCamera = 6,
        kFaceCameraWithCameraUp = 7,
        kCopyCameraRotation = 8,
    };
    static const int TRANS_REV = 9;

    RndTransformable();
    virtual ~RndTransformable();

    // After the world transform was recomputed without a dynamic constraint, or forced.
    virtual void UpdatedWorldXfm() {}

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Highlight() override;

    // Registers "Trans" and reads the shadow plane.
    static void Init();

    const Transform &WorldXfm();
    // Marks this object and its descendants dirty; call it after changing the local transform.
    void SetDirty();
    // Holds until the object is next marked dirty.
    void SetWorldXfm(const Transform &xfm);
    void SetTransParent(RndTransformable *parent, bool recalc);
    void SetTransConstraint(Constraint c, RndTransformable *target, bool preserveScale);
    void ApplyDynamicConstraint();

    Transform &LocalXfm() { return mLocalXfm; }
    const Transform &LocalXfm() const { return mLocalXfm; }
    void SetLocalXfm(const Transform &xfm) {
        mLocalXfm = xfm;
        SetDirty();
    }
    RndTransformable *TransParent() const { return mParent; }
    const std::vector<RndTransformable *> &TransChildren() const { return mChildren; }
    Constraint TransConstraint() const { return mConstraint; }
    RndTransformable *Target() const { return mTarget; }
    bool PreserveScale() const { return mPreserveScale; }
    bool Dirty() const { return mDirty; }
    bool DynamicConstraint() const { return IsDynamic(mConstraint, mTarget); }

    static Plane sShadowPlane;

protected:
    static bool IsDynamic(int c, const RndTransformable *target) {
        return c >= kFaceCameraAroundZ || ((c == kPointAtTarget || c == kTargetShadow) && target);
    }

private:
    // One node's step of WorldXfm, its parent's world transform being current.
    void ComputeWorldXfm();
    bool WouldLoop(const RndTransformable *parent) const;
    void Invalidate();
    void LoadOldChildren(BinStream &s);
    static Constraint OldConstraint(int rev, int code, bool &preserveScale);

    ObjOwnerPtr<RndTransformable> mParent;
    std::vector<RndTransformable *> mChildren;
    Transform mLocalXfm;
    Transform mWorldXfm;
    bool mDirty;
    Constraint mConstraint;
    bool mPreserveScale;
    ObjPtr<RndTransformable> mTarget;
};
