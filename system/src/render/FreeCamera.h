#pragma once
#include "math/Mtx.h"
#include "math/Vec.h"

class RndCam;

// A fly-through controller for development: it takes over a camera and moves and turns it from
// one pad's sticks every frame (L1 moves up and down instead of forward, L2 slows movement to a
// tenth), widens or narrows its view on the d-pad, and prints where it is into the
// "free_camera" overlay. Switched off, the camera is exactly as it was. The owner keeps the
// camera alive while the controller exists.
class FreeCamera {
public:
    // Pad button bits it reads.
    enum { kL2 = 1 << 0, kL1 = 1 << 2, kDpadUp = 1 << 12, kDpadDown = 1 << 14 };

    // Speeds at full deflection: radians and units per millisecond.
    FreeCamera(RndCam *cam, float rotationSpeed, float movementSpeed, int pad);
    virtual ~FreeCamera() {}

    void SetActive(bool on);
    // Off, then active, then active and frozen, then off again.
    void AdvanceState();
    // One frame of control, while active.
    void Poll();

    bool Active() const { return mActive; }
    bool Frozen() const { return mFrozen; }
    void SetPad(int pad) { mPad = pad; }
    // Pitch, roll and yaw.
    const Vector3 &Rotation() const { return mRot; }
    void SetRotation(const Vector3 &r) { mRot = r; }

private:
    RndCam *mCam;
    Vector3 mRot;
    bool mActive;
    bool mFrozen;
    int mPad;
    float mSavedNear;
    float mSavedFar;
    float mSavedYFov;
    Transform mSavedXfm;
    float mRotSpeed;
    float mMoveSpeed;
};
