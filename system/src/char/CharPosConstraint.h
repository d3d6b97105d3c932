#pragma once
#include "char/CharPollable.h"
#include "math/Geo.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "render/Trans.h"

// Keeps target transformables inside a box of offsets around a source's world position, per
// world axis; an axis whose min is above its max is left free.
class CharPosConstraint : public CharPollable {
    ORV_DECLARE_OBJECT(CharPosConstraint)
public:
    static const int POS_CONSTRAINT_REV = 2;

    CharPosConstraint();
    ~CharPosConstraint() override {}

    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    RndTransformable *Source() const { return mSource; }
    void SetSource(RndTransformable *t) { mSource = t; }
    ObjPtrList<RndTransformable> &Targets() { return mTargets; }
    Box &Bounds() { return mBox; }

private:
    ObjPtr<RndTransformable> mSource;
    ObjPtrList<RndTransformable> mTargets;
    Box mBox;
};
