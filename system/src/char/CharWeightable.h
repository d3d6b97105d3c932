#pragma once
#include "obj/Object.h"
#include "obj/ObjRef_p.h"

// A blend weight for what a character component adds to the skeleton, which may be taken from
// another weightable, its weight owner: components that fade together name one owner. The
// owner is never null; it is the object itself when no other is set, and only one level of
// owners is followed.
class CharWeightable : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(CharWeightable)
public:
    CharWeightable() : mWeight(1), mWeightOwner(this, this) {}
    virtual ~CharWeightable() {}

    // The weight in effect: the owner's own weight.
    float Weight() const { return mWeightOwner->mWeight; }
    float OwnWeight() const { return mWeight; }
    void SetWeight(float w) { mWeight = w; }
    CharWeightable *WeightOwner() const { return mWeightOwner; }
    // Null, or no weightable, follows the object itself.
    void SetWeightOwner(Orv::Object *owner);

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    // The weightable part of a record only: a derived class writes its own revision and the
    // object part first.
    void Save(BinStream &s) override;
    // The object part, then: an instance copy takes the source's owner, any other copy the
    // source's weight in effect, following itself.
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    static const int WEIGHTABLE_REV = 2;

private:
    float mWeight;
    ObjOwnerPtr<CharWeightable> mWeightOwner;
};
