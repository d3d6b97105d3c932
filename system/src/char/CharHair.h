#pragma once
#include "char/CharPollable.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "render/Draw.h"
#include "render/Trans.h"

class BinStream;

// Chains of bones that dangle from an animated root: each frame every point moves by its own
// velocity and gravity, is pulled back to its rest length from the point before it, kept out
// of (or inside) a collision shape, and its bone is aimed from the point before at it. One
// fixed step per poll; no clock is read.
class CharHair : public RndHighlightable, public CharPollable {
    ORV_DECLARE_OBJECT(CharHair)
public:
    static const int HAIR_REV = 2;

    class Point {
    public:
        explicit Point(Orv::Object *owner);
        Vector3 mPos;
        Vector3 mVel;
        Vector3 mLastSpring;
        Vector3 mSide;
        // Held for the hair: a bone that goes takes its whole strand with it.
        ObjOwnerPtr<RndTransformable> mBone;
        float mLength;
        int mCollideType;
        ObjPtr<RndTransformable> mCollision;
        float mDistance;
        float mAlignDist;
        bool mShowCollide;
    };

    class Strand {
    public:
        explicit Strand(Orv::Object *owner);
        // Rebuilds the points from the chain of first children starting at the root.
        void SetRoot(RndTransformable *root);
        void SetAngle(float degrees);
        RndTransformable *Root() const { return mRoot; }
        float Angle() const { return mAngle; }
        ObjVector<Point> &Points() { return mPoints; }
        const ObjVector<Point> &Points() const { return mPoints; }
        const Orv::Matrix3 &BaseMat() const { return mBaseMat; }
        const Orv::Matrix3 &AngledMat() const { return mAngledMat; }
        void Save(BinStream &s) const;
        void Load(BinStream &s);

    private:
        friend class CharHair;
        ObjOwnerPtr<RndTransformable> mRoot;
        float mAngle;
        ObjVector<Point> mPoints;
        Orv::Matrix3 mBaseMat;
        Orv::Matrix3 mAngledMat;
    };

    CharHair();
    ~CharHair() override;

    void Highlight() override;
    void Poll() override;
    void Enter() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // Every point of every rooted strand at the rest pose of its bone chain, velocities zero.
    void Reset();

    ObjVector<Strand> &Strands() { return mStrands; }
    bool ResetRequested() const { return mReset; }
    bool Simulate() const { return mSimulate; }
    void SetSimulate(bool b) { mSimulate = b; }

    float mStiffness;
    float mTorsion;
    float mInertia;
    float mGravity;
    float mWeight;
    float mFriction;

    // The revision of the record being read, for the point reader.
    static int sLoadRev;

private:
    ObjVector<Strand> mStrands;
    bool mReset;
    bool mSimulate;
};

BinStream &operator<<(BinStream &s, const CharHair::Point &p);
BinStream &operator>>(BinStream &s, CharHair::Point &p);
BinStream &operator<<(BinStream &s, const CharHair::Strand &st);
BinStream &operator>>(BinStream &s, CharHair::Strand &st);
bool PropSync(CharHair::Point &p, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(CharHair::Strand &st, DataNode &val, DataArray *prop, int i, PropOp op);
