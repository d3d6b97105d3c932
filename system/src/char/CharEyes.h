#pragma once
#include "char/CharLookAt.h"
#include "char/CharPollable.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Trans.h"

// Decides where a character's eyes look: places a look target of its own ahead of the head,
// leading the head's turn, and points every eye look-at at it. A new glance comes every 4
// seconds at the latest, sooner when the head keeps turning away from the target.
class CharEyes : public RndHighlightable, public CharPollable {
    ORV_DECLARE_OBJECT(CharEyes)
public:
    static const int EYES_REV = 3;

    CharEyes();
    ~CharEyes() override;

    void Poll() override;
    void Enter() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    void Highlight() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // The transform parent of the first eye's source.
    RndTransformable *GetHead() const;
    // Places the target for a new glance and aims every eye at it.
    void NextLook();

    ObjPtrList<CharLookAt> &Eyes() { return mEyes; }
    ObjPtrList<RndTransformable> &Interests() { return mInterests; }
    RndTransformable *LookTarget() const { return mLookTarget; }
    RndTransformable *RightLid() const { return mRightLid; }
    float PrevAngle() const { return mPrevAngle; }
    float AngleRate() const { return mAngleRate; }
    float EarliestNextLook() const { return mEarliest; }
    float LatestNextLook() const { return mLatest; }

private:
    ObjPtrList<CharLookAt> mEyes;
    ObjPtrList<RndTransformable> mInterests;
    float mEarliest;
    float mLatest;
    RndTransformable *mLookTarget;
    ObjPtr<RndTransformable> mRightLid;
    Vector3 mLastHeadFwd;
    float mPrevAngle;
    float mAngleRate;
};
