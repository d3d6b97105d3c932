#include "world/Crowd.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

bool WorldCrowd::SyncProperty(DataArray *path, DataNode &val, PropOp op) { return RndDrawable::SyncProperty(path, val, op); }

void WorldCrowd::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    s << mModifyStamp;
}

void WorldCrowd::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        ORV_NOTIFY("Can't load new WorldCrowd");
        return;
    }
    Orv::Object::Load(s);
    RndDrawable::Load(s);
    s >> mModifyStamp;
}
