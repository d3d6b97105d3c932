#include "world/CamShot.h"
#include "obj/Data.h"
#include "os/Debug.h"

float CamShot::TotalLength() const {
    float frames = 0;
    for (const auto &k : mKeyframes) frames += k.first + k.second;
    return frames;
}

DataNode CamShot::Handle(DataArray *msg, bool warn) {
    static Symbol set_category("set_category"), set_units("set_units"), add_keyframe("add_keyframe"),
        seconds("seconds"), beats("beats");
    Symbol m = msg->Sym(1);
    if (m == set_category) {
        mCategory = msg->Sym(2);
        return DataNode(0);
    }
    if (m == set_units) {
        Symbol u = msg->Sym(2);
        mUnits = u == beats ? Task::kTaskBeats : u == seconds ? Task::kTaskSeconds : Task::kTaskUISeconds;
        return DataNode(0);
    }
    if (m == add_keyframe) {
        AddKeyframe(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool CamShot::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol category("category");
    // A category set in code answers before the type's.
    if (path && path->Size() == 1 && path->Sym(0) == category && op == kPropGet && !mCategory.Null()) {
        val = DataNode(mCategory);
        return true;
    }
    return Orv::Object::SyncProperty(path, val, op);
}
