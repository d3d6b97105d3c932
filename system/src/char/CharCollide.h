#pragma once
#include "char/CharIKHand.h"
#include <vector>

// A hand IK that pulls the hand out of collision spheres: each poll it aims at a target of its
// own, moved onto the surface of the first sphere the hand is inside, and only then weighs in.
// No record or property fills the spheres; the program leaves them empty.
class CharCollide : public CharIKHand {
    ORV_DECLARE_OBJECT(CharCollide)
public:
    static const int COLLIDE_REV = 2;

    struct Sphere {
        // In the bone's frame.
        Vector3 offset;
        float radius;
        RndTransformable *bone;
        // Its local y and z rows scale the radius, by the larger; none leaves it.
        RndTransformable *scaler;
    };

    CharCollide();
    ~CharCollide() override;

    void Enter() override;
    void Poll() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    float Radius() const { return mRadius; }
    void SetRadius(float r) { mRadius = r; }
    std::vector<Sphere> &Spheres() { return mSpheres; }
    RndTransformable *OwnTarget() const { return mTarget; }

private:
    float mRadius;
    std::vector<Sphere> mSpheres;
    RndTransformable *mTarget;
};
