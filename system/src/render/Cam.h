#pragma once
#include "math/Geo.h"
#include "math/Rect.h"
#include "obj/ObjRef_p.h"
#include "render/Trans.h"

class RndTex;

// The scene camera: its world transform places the eye (looking along local +y, +z up); near
// and far planes and a vertical field of view (0: orthographic) give the projection; the
// screen rectangle (in screen fractions) says where the picture lands, on the screen or on a
// target texture. The derived transforms and frustums stay current through UpdateLocal and
// UpdatedWorldXfm. One camera is current at a time.
class RndCam : public RndTransformable {
    ORV_CLASSNAME(Cam)
    ORV_SETTYPE(Cam)
    ORV_NEWOBJECT(RndCam)
public:
    static const int CAM_REV = 12;

    RndCam();
    virtual ~RndCam();

    void UpdatedWorldXfm() override;
    // Makes the world transform current and this camera the current one; the back end's
    // override then loads its state.
    virtual void Select();
    // The depth-buffer value of a camera-space depth; the back end's mapping.
    virtual unsigned int ProjectZ(float depth) { return 0; }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // Keeps far within 1000 times near.
    void SetFrustum(float nearPlane, float farPlane, float yFov);
    // Call it whenever the aspect may have changed.
    void UpdateLocal();
    void SetTargetTex(RndTex *tex);
    void SetScreenRect(const Orv::Rect &r) {
        mScreenRect = r;
        UpdateLocal();
    }
    void SetZRange(const Vector2 &r) { mZRange = r; }
    // The point in screen-rectangle units; returns its camera-space depth (in front: above 0).
    float WorldToScreen(const Vector3 &world, Vector2 &screen) const;

    float NearPlane() const { return mNearPlane; }
    float FarPlane() const { return mFarPlane; }
    float YFov() const { return mYFov; }
    const Vector2 &ZRange() const { return mZRange; }
    const Orv::Rect &ScreenRect() const { return mScreenRect; }
    RndTex *TargetTex() const { return mTargetTex; }
    float Aspect() const { return mAspect; }
    const Frustum &LocalFrustum() const { return mLocalFrustum; }
    const Frustum &WorldFrustum() const { return mWorldFrustum; }
    const Transform &WorldToCamera() const { return mWorldToCamera; }
    const Transform &LocalProject() const { return mLocalProject; }
    const Transform &InvLocalProject() const { return mInvLocalProject; }
    const Transform &WorldToProject() const { return mWorldToProject; }
    const Transform &ProjectToWorld() const { return mProjectToWorld; }

    static RndCam *sCurrent;

private:
    Transform mWorldToCamera;
    Transform mLocalProject;
    Transform mInvLocalProject;
    Transform mWorldToProject;
    Transform mProjectToWorld;
    Frustum mLocalFrustum;
    Frustum mWorldFrustum;
    float mNearPlane;
    float mFarPlane;
    float mYFov;
    Vector2 mZRange;
    Orv::Rect mScreenRect;
    ObjPtr<RndTex> mTargetTex;
    // The last aspect that could be computed: an empty rectangle or texture keeps it.
    float mAspect;
};
