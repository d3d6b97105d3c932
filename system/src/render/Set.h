#pragma once
#include "obj/ObjPtrList.h"
#include "obj/Object.h"
#include <vector>

// Objects edited together: the type names the properties they share, only objects with all of
// them may belong, and setting one of those on the set sets it on every member. Messages the
// set does not answer go on to every member.
class RndSet : public virtual Orv::Object {
    ORV_CLASSNAME(Set)
    ORV_SETTYPE(Set)
    ORV_NEWOBJECT(RndSet)
public:
    static const int SET_REV = 0;

    RndSet();
    virtual ~RndSet() {}

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void SetTypeDef(DataArray *def) override;

    bool AllowedObject(Orv::Object *obj);
    const ObjPtrList<Orv::Object> &Objects() const { return mObjects; }
    const std::vector<Symbol> &Props() const { return mProps; }

private:
    DataNode OnAllowedObjects();
    // Drops empty entries and members that lead back to the set (these with a notice).
    void RemoveCycles();

    ObjPtrList<Orv::Object> mObjects;
    std::vector<Symbol> mProps;
};
