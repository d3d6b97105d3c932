/*
 * Turns a camera's planes, vertical angle, screen rectangle and target texture into frusta and
 * projection matrices. UpdateLocal derives the aspect, the local frustum and the local projection
 * with its inverse, then calls UpdatedWorldXfm, which joins them with the world transform.
 * WorldToScreen reads the joined matrix and recomputes nothing, so a change to the lens fields has
 * to be followed by UpdateLocal, as the setters, Load and Copy do. Select records one camera for
 * the whole program in sCurrent.
 */
#include "render/Cam.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncMath.h"
#include "os/Debug.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <cmath>
#include <cstdint>
#include <cstring>

RndCam *RndCam::sCurrent = nullptr;

namespace {

const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.295776f;
const float kMaxPlaneRatio = 1000;

// About 34.516 degrees, as stored.
float DefaultYFov() {
    uint32_t bits = 0x3F1A380E;
    float f;
    // Copying the bits gives exactly the stored float, and memcpy does it without breaking the
    // aliasing rules.
    memcpy(&f, &bits, sizeof(f));
    return f;
}

}

// The aspect of 0.75 is what remains if the first UpdateLocal cannot work one out.
RndCam::RndCam()
    : mNearPlane(1), mFarPlane(1000), mYFov(DefaultYFov()), mZRange(0, 1), mScreenRect(0, 0, 1, 1),
      mTargetTex(this), mAspect(0.75f) {
    UpdateLocal();
}

RndCam::~RndCam() {
    // Otherwise sCurrent would point at a destroyed camera.
    if (sCurrent == this) sCurrent = nullptr;
}

void RndCam::Select() {
    // The result is dropped; the call is made for its effect on the transform before the camera
    // becomes current.
    WorldXfm();
    sCurrent = this;
}

void RndCam::UpdateLocal() {
    RndTex *tex = mTargetTex;
    // An empty rectangle or texture has no aspect: the last good one stays.
    if (mScreenRect.w != 0 && (!tex || tex->Width() != 0)) {
        // Aspect is height over width. A full rectangle on a 512 x 256 texture gives 1 * 256 / 512
        // = 0.5.
        float a = mScreenRect.h / mScreenRect.w;
        a *= tex ? (float)tex->Height() / (float)tex->Width() : TheRnd->YRatio();
        // The aspect is a divisor below, so zero, infinity and NaN must not get in.
        if (a != 0 && std::isfinite(a)) mAspect = a;
    }
    float a = mAspect;
    mLocalFrustum.Set(mNearPlane, mFarPlane, mYFov, a);
    mLocalProject.m.Zero();
    mLocalProject.v.Zero();
    mInvLocalProject.m.Zero();
    mInvLocalProject.v.Zero();
    // An angle of 0 selects a flat projection. Its depth output is 0, which makes WorldToScreen
    // skip the divide, and its inverse cannot bring the depth back.
    if (mYFov == 0.0f) {
        mLocalProject.m.x.Set(1, 0, 0);
        mLocalProject.m.z.Set(0, -1 / a, 0);
        mInvLocalProject.m.x.Set(1, 0, 0);
        mInvLocalProject.m.y.Set(0, 0, -a);
    } else {
        // Camera space has y as depth and z as up: x scales by a / t, y moves into the z output
        // for the later divide, and z is negated because screen y grows downwards.
        float t = std::tan(0.5f * mYFov);
        mLocalProject.m.x.Set(a / t, 0, 0);
        mLocalProject.m.y.Set(0, 0, 1);
        mLocalProject.m.z.Set(0, -1 / t, 0);
        mInvLocalProject.m.x.Set(t / a, 0, 0);
        mInvLocalProject.m.y.Set(0, 0, -t);
        mInvLocalProject.m.z.Set(0, 1, 0);
    }
    UpdatedWorldXfm();
}

// Rebuilds what depends on the world transform. It takes the local frustum and projection as they
// are, so UpdateLocal calls it last.
void RndCam::UpdatedWorldXfm() {
    const Transform &w = WorldXfm();
    Invert(w.m, mWorldToCamera.m);
    Vector3 neg;
    Negate(w.v, neg);
    // The inverse's translation is the negated position taken through the inverted matrix, not the
    // negated position alone.
    Multiply(neg, mWorldToCamera.m, mWorldToCamera.v);
    // The two arrays are paired by index, so their order must stay the same.
    const Plane *local[6] = {&mLocalFrustum.front, &mLocalFrustum.back, &mLocalFrustum.left,
                             &mLocalFrustum.right, &mLocalFrustum.top,  &mLocalFrustum.bottom};
    Plane *world[6] = {&mWorldFrustum.front, &mWorldFrustum.back, &mWorldFrustum.left,
                       &mWorldFrustum.right, &mWorldFrustum.top,  &mWorldFrustum.bottom};
    for (int i = 0; i < 6; i++) Multiply(*local[i], w, *world[i]);
    // World to camera comes first, then the projection; the line below runs the inverse steps in
    // the opposite order.
    Multiply(mWorldToCamera, mLocalProject, mWorldToProject);
    Multiply(mInvLocalProject, w, mProjectToWorld);
}

// Returns the depth along the view direction. A point behind the camera is still divided and gives
// a mirrored position, so callers need the sign to tell. With a 90 degree angle, aspect 0.75 and
// the full rectangle, camera-space (10, 10, 5) projects to (7.5, -5, 10) and lands at (0.875,
// 0.25).
float RndCam::WorldToScreen(const Vector3 &world, Vector2 &screen) const {
    Vector3 p;
    Multiply(world, mWorldToProject, p);
    float x = p.x, y = p.y;
    if (p.z != 0) {
        x /= p.z;
        y /= p.z;
    }
    screen.x = mScreenRect.x + mScreenRect.w * (x + 1) * 0.5f;
    screen.y = mScreenRect.y + mScreenRect.h * (y + 1) * 0.5f;
    return p.z;
}

void RndCam::SetFrustum(float nearPlane, float farPlane, float yFov) {
    // Multiplying instead of dividing keeps a near plane of 0 from causing a division by zero.
    if (nearPlane * kMaxPlaneRatio < farPlane) {
        static String sLast;
        const char *text = MakeString("%s: %f/%f plane ratio exceeds 1000", Name(), farPlane, nearPlane);
        // The last text is shared by the cameras, so a property set again and again does not
        // repeat the same notice.
        if (sLast != text) {
            sLast = text;
            TheDebug.Notify(text);
        }
        // The plane that was changed gives way. With far at 1000, asking for near 0.5 raises it to
        // 1; asking for near 1 and far 5000 brings far back to 1000.
        if (farPlane == mFarPlane) {
            nearPlane = farPlane / kMaxPlaneRatio;
        } else {
            farPlane = nearPlane * kMaxPlaneRatio;
        }
    }
    mNearPlane = nearPlane;
    mFarPlane = farPlane;
    mYFov = yFov;
    UpdateLocal();
}

void RndCam::SetTargetTex(RndTex *tex) {
    // The texture's size is part of the aspect, hence the update.
    mTargetTex = tex;
    UpdateLocal();
}

// The aspect, frusta and matrices are not written, because Load derives them again.
void RndCam::Save(BinStream &s) {
    s << CAM_REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    s << mNearPlane << mFarPlane << mYFov;
    s << mScreenRect.x << mScreenRect.y << mScreenRect.w << mScreenRect.h;
    s << mZRange;
    s << mTargetTex;
}

void RndCam::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > CAM_REV) {
        TheDebug.Notify(MakeString("Can't load new Cam"));
        return;
    }
    if (rev >= 11) Orv::Object::Load(s);
    RndTransformable::Load(s);
    // Data this class does not use is still read, or the fields after it would be taken from the
    // wrong place. The same goes for the unused integers below.
    if (rev < 10) RndDrawable::DumpLoad(s);
    if (rev == 8) {
        int unused;
        s >> unused;
        ReadOldNames(s);
    }
    // The planes are taken as stored, without SetFrustum's ratio limit.
    s >> mNearPlane >> mFarPlane >> mYFov;
    // Older records kept the horizontal angle.
    if (rev < 12) mYFov = ConvertFov(mYFov, 0.75f);
    int unused;
    if (rev < 2) s >> unused;
    s >> mScreenRect.x >> mScreenRect.y >> mScreenRect.w >> mScreenRect.h;
    if (rev == 1 || rev == 2) s >> unused;
    if (rev >= 4) s >> mZRange;
    if (rev >= 5) s >> mTargetTex;
    if (rev == 6) s >> unused;
    UpdateLocal();
}

void RndCam::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    const RndCam *c = dynamic_cast<const RndCam *>(from);
    // A merge keeps this camera's own lens. The update below runs in either case, since the base
    // copy may have changed the transform.
    if (c && type != Orv::kCopyMerge) {
        mNearPlane = c->mNearPlane;
        mFarPlane = c->mFarPlane;
        mYFov = c->mYFov;
        mScreenRect = c->mScreenRect;
        mZRange = c->mZRange;
        mTargetTex = c->mTargetTex;
    }
    UpdateLocal();
}

DataNode RndCam::Handle(DataArray *msg, bool warn) {
    static Symbol set_frustum("set_frustum"), set_z_range("set_z_range"), far_plane("far_plane"),
        near_plane("near_plane"), y_fov("y_fov");
    Symbol m = msg->Sym(1);
    if (m == set_frustum) {
        // Starting from the present values lets a message name just some of them. A far plane left
        // out then equals mFarPlane, so SetFrustum adjusts the near one.
        float nearPlane = mNearPlane, farPlane = mFarPlane, yFov = mYFov;
        msg->FindData(near_plane, nearPlane, false);
        msg->FindData(far_plane, farPlane, false);
        float degrees;
        // Messages and properties give the angle in degrees; the field holds radians.
        if (msg->FindData(y_fov, degrees, false)) yFov = degrees * kDegToRad;
        SetFrustum(nearPlane, farPlane, yFov);
        return DataNode(0);
    }
    if (m == set_z_range) {
        // The depth range enters none of the matrices here, so no update follows.
        mZRange.Set(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == far_plane) return DataNode(mFarPlane);
    DataNode r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndCam::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol target_tex("target_tex"), near_plane("near_plane"), far_plane("far_plane"), y_fov("y_fov"),
        z_range("z_range"), screen_rect("screen_rect");
    if (RndTransformable::SyncProperty(path, val, op)) return true;
    Symbol name = path->Sym(0);
    if (name == target_tex) {
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        if (op == kPropGet) {
            Orv::Object *tex = mTargetTex.Ptr();
            val = DataNode(tex);
        } else {
            SetTargetTex(Orv::RefCast<RndTex>(val.GetObj()));
        }
        return true;
    }
    if (name == near_plane || name == far_plane || name == y_fov) {
        // PropSync works on a copy, and SetFrustum then stores it, so edits get the ratio limit
        // and the update. The angle is in degrees on the way out and back to radians on the way
        // in.
        float v = name == near_plane ? mNearPlane : name == far_plane ? mFarPlane : mYFov * kRadToDeg;
        PropSync(v, val, path, 1, op);
        if (op != kPropGet) {
            if (name == near_plane) SetFrustum(v, mFarPlane, mYFov);
            else if (name == far_plane) SetFrustum(mNearPlane, v, mYFov);
            else SetFrustum(mNearPlane, mFarPlane, v * kDegToRad);
        }
        return true;
    }
    if (name == z_range) return PropSync(mZRange, val, path, 1, op);
    if (name == screen_rect) {
        bool ok = PropSync(mScreenRect, val, path, 1, op);
        // The rectangle's sides set the aspect, so an edit has to rebuild the projection; reading
        // the value or its size does not.
        if (op != kPropGet && op != kPropSize) UpdateLocal();
        return ok;
    }
    return false;
}
