#pragma once
#include "char/CharPollable.h"
#include "char/CharWeightable.h"
#include "obj/ObjRef_p.h"

class CharDriver;

// Its weight is the driver's blend weight of the clips carrying the flags, so that the
// weightables naming it as their weight owner fade in and out with those clips.
class CharWeightSetter : public CharWeightable, public CharPollable {
    ORV_DECLARE_OBJECT(CharWeightSetter)
public:
    static const int WEIGHT_SETTER_REV = 2;

    CharWeightSetter() : mDriver(this), mFlags(0) {}
    ~CharWeightSetter() override {}

    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    CharDriver *Driver() const { return mDriver; }
    void SetDriver(CharDriver *d) { mDriver = d; }
    int Flags() const { return mFlags; }
    void SetFlags(int f) { mFlags = f; }

private:
    ObjPtr<CharDriver> mDriver;
    int mFlags;
};
