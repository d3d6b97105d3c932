#pragma once
#include "char/CharPollable.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "render/Trans.h"

// A bone's twist about its own long (x) axis once the swing of that axis is taken out, in
// radians.
float MeasureTwist(const Orv::Matrix3 &local);
// The rotation by t about x.
Orv::Matrix3 RotX(float t);

// Shares the hand's twist about the forearm with a forearm twist bone and its parent, a third
// each, and puts the twist bone half-way along the hand's offset.
class CharForeTwist : public CharPollable {
    ORV_DECLARE_OBJECT(CharForeTwist)
public:
    static const int FORETWIST_REV = 1;

    CharForeTwist();
    ~CharForeTwist() override {}

    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    void Set(RndTransformable *hand, RndTransformable *twist2, float offset) {
        mHand = hand;
        mTwist2 = twist2;
        mOffset = offset;
    }

private:
    ObjPtr<RndTransformable> mHand;
    ObjPtr<RndTransformable> mTwist2;
    float mOffset;
};

// Spreads the upper arm's own twist over two twist bones: chained, about a third and two
// thirds; side by side, half and none.
class CharUpperTwist : public CharPollable {
    ORV_DECLARE_OBJECT(CharUpperTwist)
public:
    static const int UPPERTWIST_REV = 1;

    CharUpperTwist();
    ~CharUpperTwist() override {}

    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    void Set(RndTransformable *upperArm, RndTransformable *twist1, RndTransformable *twist2) {
        mUpperArm = upperArm;
        mTwist1 = twist1;
        mTwist2 = twist2;
    }

private:
    ObjPtr<RndTransformable> mUpperArm;
    ObjPtr<RndTransformable> mTwist1;
    ObjPtr<RndTransformable> mTwist2;
};
