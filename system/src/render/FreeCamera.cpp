/*
 * Drives a camera from a joypad by keeping its own euler angles and rebuilding the camera's
 * rotation from them on each active Poll. SetActive stores the camera's frustum and transform and
 * seeds mRot from them; switching off puts both back. AdvanceState steps through the modes, and
 * Poll returns at once until one of them has switched control on.
 */
#include "render/FreeCamera.h"
#include "math/Rot.h"
#include "obj/TaskMgr.h"
#include "os/Joypad.h"
#include "render/Cam.h"
#include "render/Overlay.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cmath>

namespace {

const float kPi = 3.14159274f;
const float kRadToDeg = 57.29578f;

// Into [-pi, pi).
float Wrap(float a) {
    // fmod keeps the sign of its argument, so r can be negative. For a = 4, r is 0.858 and the
    // result -2.283; for a = -4, r is -0.858 and the result 2.283.
    float r = std::fmod(a + kPi, 2 * kPi);
    return r < 0 ? r + kPi : r - kPi;
}

} // namespace

FreeCamera::FreeCamera(RndCam *cam, float rotationSpeed, float movementSpeed, int pad)
    : mCam(cam), mRot(0, 0, 0), mActive(false), mFrozen(false), mPad(pad), mSavedNear(0), mSavedFar(0),
      mSavedYFov(0), mRotSpeed(rotationSpeed), mMoveSpeed(movementSpeed) {
    ORV_ASSERT(mCam);
    mSavedXfm.Reset();
}

void FreeCamera::SetActive(bool on) {
    if (on) {
        // Switching off leaves mFrozen as it was, so without this the next activation could start
        // frozen.
        mFrozen = false;
        mSavedNear = mCam->NearPlane();
        mSavedFar = mCam->FarPlane();
        mSavedYFov = mCam->YFov();
        mSavedXfm = mCam->LocalXfm();
        MakeEuler(mSavedXfm.m, mRot);
        mActive = true;
    } else if (mActive) {
        mCam->SetFrustum(mSavedNear, mSavedFar, mSavedYFov);
        mCam->SetLocalXfm(mSavedXfm);
        mCam->SetDirty();
        mActive = false;
    }
    RndOverlay::Find(Symbol("free_camera"), true)->SetShowing(mActive);
}

void FreeCamera::AdvanceState() {
    if (!mActive) SetActive(true);
    else if (mFrozen) SetActive(false);
    else mFrozen = true;
}

void FreeCamera::Poll() {
    if (!mActive) return;
    float dt = TheTaskMgr.DeltaUISeconds() * 1000.0f;
    JoypadData *pad = JoypadGetData(mPad);
    // Freezing stops turning and moving through dt alone; the d-pad step below does not use dt and
    // still works.
    if (mFrozen) dt = 0;
    unsigned int buttons = pad ? pad->mButtons : 0;
    float lx = pad ? pad->mSticks[0][0] : 0, ly = pad ? pad->mSticks[0][1] : 0;
    float rx = pad ? pad->mSticks[1][0] : 0, ry = pad ? pad->mSticks[1][1] : 0;

    Transform t = mCam->TransParent() ? mCam->LocalXfm() : mCam->WorldXfm();
    float k = mRotSpeed * dt;
    // Squares the stick but keeps its sign: half deflection turns at a quarter of the speed,
    // either way.
    mRot.z = Wrap(mRot.z - k * lx * std::fabs(lx));
    mRot.y = 0;
    mRot.x = Wrap(mRot.x + k * ly * std::fabs(ly));
    MakeRotMatrix(mRot, t.m);

    float m = mMoveSpeed * dt;
    if (buttons & kL2) m *= 0.1f;
    // A cube keeps its sign by itself: half deflection gives 0.5 * 0.125 = 0.0625 of m.
    float side = 0.5f * m * rx * rx * rx;
    t.v.x += t.m.x.x * side;
    t.v.y += t.m.x.y * side;
    t.v.z += t.m.x.z * side;
    const Vector3 &axis = buttons & kL1 ? t.m.z : t.m.y;
    float ahead = -m * ry * ry * ry;
    t.v.x += axis.x * ahead;
    t.v.y += axis.y * ahead;
    t.v.z += axis.z * ahead;

    float fov = mCam->YFov();
    if (buttons & (kDpadUp | kDpadDown)) {
        fov += buttons & kDpadUp ? 0.001f : -0.001f;
        mCam->SetFrustum(mCam->NearPlane(), mCam->FarPlane(), fov);
    }
    mCam->SetLocalXfm(t);
    mCam->SetDirty();

    RndOverlay *overlay = RndOverlay::Find(Symbol("free_camera"), true);
    if (overlay && overlay->Showing()) {
        Vector3 euler;
        MakeEuler(t.m, euler);
        overlay->Clear();
        *overlay << MakeString("pos=(%.2f, %.2f, %.2f) rot=(%.1f, %.1f, %.1f) fov=%.1f", t.v.x, t.v.y, t.v.z,
                               euler.x * kRadToDeg, euler.y * kRadToDeg, euler.z * kRadToDeg, fov * kRadToDeg);
    }
}
