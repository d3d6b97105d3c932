#pragma once
#include "obj/Object.h"
#include "utl/MemStream.h"

// A named block of raw bytes carried in scene files. Code that finds it by name reads its
// contents with the ordinary stream operators; after a load it is positioned at the start.
class RndMem : public virtual Orv::Object {
    ORV_CLASSNAME(Mem)
    ORV_SETTYPE(Mem)
    ORV_NEWOBJECT(RndMem)
public:
    static const int MEM_REV = 1;

    RndMem() {}
    virtual ~RndMem() {}

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *, DataNode &, PropOp) override { return false; }
    void Save(BinStream &s) override;
    // Replaces the bytes; a count the record cannot hold fails and keeps the old ones.
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    MemStream &Stream() { return mStream; }

private:
    MemStream mStream;
};
