#pragma once
#include "char/CharPollable.h"
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "char/Waypoint.h"
#include <vector>

class CharClip;
class CharClipGroup;
class CharDriver;
class CharServoBone;
class ClipPredict;

// Walks its character along a path of waypoints by animation clips alone: a turn that points it
// down the path, cycles of a walk clip and a stop that brings it to rest on the last waypoint
// with that waypoint's facing. The plan predicts the clips' root motion; while walking, a
// regulator steers towards the plan and spreads the remaining distance error over the steps
// that are left.
class CharWalk : public CharPollable {
    ORV_DECLARE_OBJECT(CharWalk)
public:
    static const int WALK_REV = 1;
    static constexpr int kMaxSteps = 256;

    enum WalkState { kIdle = 0, kWalking = 1, kStopping = 2 };

    struct WalkClip {
        CharClip *clip;
        float enterFrame;
        float leaveFrame;
    };
    struct Step {
        int clipIndex;
        float frame;
        float distance;
    };

    CharWalk();
    ~CharWalk() override;

    // CharPollable
    void Poll() override;
    void Enter() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    // Orv::Object
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void SetTypeDef(DataArray *def) override;

    // The path without the start; mode is the blend mode that leaves the clip playing.
    void Start(const std::vector<Waypoint *> &path, int mode, int walkFlags, int turnFlags, int stopFlags);
    bool Walking() const { return mState == kWalking; }
    WalkState State() const { return mState; }
    bool ActuallyWalking() const;
    // The longest turn plus the longest stop, in frames; framesPerDistance the walk's slowest.
    float Estimator(float &framesPerDistance);

    bool PlanPath(int mode, int walkFlags, int turnFlags, int stopFlags);
    bool FindBestTurn(int mode, int walkFlags, int turnFlags);
    bool FindBestStop(float pathLength, int stopFlags);
    // Where a stop clip must start for its end to be where the predictor began.
    static float FindStartFrame(ClipPredict &predictor, float offset);
    float DistErr(float d) const;
    void ForwardPredict(ClipPredict &predictor, float frames, int &index, float &frame);
    void BackPredict(Vector3 &out, int index, float frame);
    void RegulateWalk();
    void SetWaypoint(int segment);
    bool IsWalkClip(CharClip *clip) const;

    // A planned clip about to be deleted ends the walk, before anything plays it.
    void ClipGone(CharClip *clip);
    static void ClipGoneEverywhere(CharClip *clip);

    const std::vector<WalkClip> &Clips() const { return mClips; }
    const std::vector<Vector3> &Points() const { return mPoints; }
    int CurrentSegment() const { return mCurSegment; }
    int StepCount() const { return mStepCount; }
    int StopStep() const { return mStopStep; }
    const Step &StepAt(int i) const { return mSteps[i]; }
    const Vector3 &FinalPosition() const { return mFinalPos; }
    float FinalAngle() const { return mFinalAngle; }
    float PathRadius() const { return mPathRadius; }
    int NextClip() const { return mNextClip; }

private:
    CharDriver *Driver() const;
    CharServoBone *Servo() const;
    CharClipGroup *Group(const char *name) const;
    // The plan and the path emptied, idle.
    void Reset();

    float mPathRadius;
    std::vector<Vector3> mPoints;
    ObjPtr<Waypoint> mFinalWaypoint;
    float mFinalAngle;
    float mFinalRadius;
    Vector3 mFinalPos;
    Vector3 mSegmentDir;
    WalkState mState;
    int mNextClip;
    int mCurSegment;
    std::vector<WalkClip> mClips;
    int mStepCount;
    // The regulator's place in the step table.
    int mProgress;
    int mStopStep;
    Step mSteps[kMaxSteps];
    float mCorrection;
    float mH;
    // Every walker, so that a clip deleted under one can end its walk.
    CharWalk *mPrevWalk;
    CharWalk *mNextWalk;
    static CharWalk *sWalks;
};

// The signed angle about z from a to b seen from the origin.
float AngleBetween(const Vector3 &origin, const Vector3 &a, const Vector3 &b);
