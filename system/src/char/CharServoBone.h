#pragma once
#include "char/CharBonesMeshes.h"
#include "char/CharPollable.h"
#include "char/Waypoint.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"

class CharClip;

// Puts the clip driver's blended pose on the skeleton, then handles the facing root: the
// pelvis takes the clips' facing while the character stays put, or (move-self) the character
// itself moves by the clips' per-frame facing deltas, steered so that it reaches a waypoint by
// the time the pending clip transition happens.
class CharServoBone : public CharPollable, public CharBonesMeshes {
    ORV_DECLARE_OBJECT(CharServoBone)
public:
    static const int SERVO_REV = 1;

    CharServoBone();
    ~CharServoBone() override;

    // CharPollable
    void Poll() override;
    void Enter() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    // CharBones
    void ReallocateInternal() override;

    // Orv::Object
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    void SetMoveSelf(bool b);
    bool MoveSelf() const { return mMoveSelf; }
    bool MoveSelfChanged() const { return mMoveSelfChanged; }
    // The character teleports to the regulate waypoint, when there is one.
    void Recenter();
    void ZeroDeltas();
    // The facing channels applied as a parent of the transform.
    void MoveToFacing(Transform &xfm) const;
    // One frame's facing deltas applied in the transform's own frame.
    void MoveToDeltaFacing(Transform &xfm) const;
    void RegulateOverride(CharClip *clip, float frame, Waypoint *w, const char *bone);
    // Steers the character towards the waypoint by the pending transition.
    void Regulate();

    Waypoint *RegulateWaypoint() const { return mRegulate; }
    void SetRegulate(Waypoint *w) { mRegulate = w; }
    RndTransformable *Pelvis() const { return mPelvis; }
    const Vector3 &OverrideOffset() const { return mOverrideOffset; }
    // Whether the block has the facing delta channels the servo works with.
    bool Facing() const { return mFacingPosDelta != nullptr; }

private:
    RndTransformable *mPelvis;
    float *mFacingRotDelta;
    Vector3 *mFacingPosDelta;
    float *mFacingRot;
    Vector3 *mFacingPos;
    bool mMoveSelf;
    bool mMoveSelfChanged;
    ObjPtr<Waypoint> mRegulate;
    ObjPtr<CharClip> mOverrideClip;
    float mOverrideFrame;
    ObjPtr<Waypoint> mOverrideWaypoint;
    Vector3 mOverrideOffset;
};
