/*
 * Holds the destination, the weighted entries and the position flag that Poll works from. The
 * entries come from AddBone, property edits, Load or Copy, and Poll keeps no blend result between
 * calls, so a change takes effect at the next Poll.
 */
#pragma once
#include "char/CharPollable.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "render/Trans.h"

class BinStream;

// Drives one transformable from a weighted set of source bones: their world rotations blended
// (and, with "pos", their world positions), given to the destination as its world transform.
class CharBlendBone : public CharPollable {
    ORV_DECLARE_OBJECT(CharBlendBone)
public:
    static const int BLEND_REV = 2;

    class BoneEntry {
    public:
        // Weight 0 means a new entry adds nothing to the blend until it is given one.
        explicit BoneEntry(Orv::Object *owner) : mBone(owner), mWeight(0) {}
        ObjOwnerPtr<RndTransformable> mBone;
        // Weights need not sum to 1, but their sum must be above zero for Poll to write anything.
        float mWeight;
    };

    CharBlendBone() : mDest(this), mBones(this), mPos(false) {}
    ~CharBlendBone() override {}

    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    RndTransformable *Dest() const { return mDest; }
    void SetDest(RndTransformable *t) { mDest = t; }
    ObjVector<BoneEntry> &Bones() { return mBones; }
    bool Pos() const { return mPos; }
    void SetPos(bool b) { mPos = b; }
    void AddBone(RndTransformable *bone, float weight);

private:
    ObjPtr<RndTransformable> mDest;
    ObjVector<BoneEntry> mBones;
    // When false, the destination's own world position is kept.
    bool mPos;
};

bool PropSync(CharBlendBone::BoneEntry &e, DataNode &val, DataArray *prop, int i, PropOp op);
