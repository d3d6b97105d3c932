/*
 * Looks up camera shots by category, the earliest added winning, and lets scripts add to the list
 * by message.
 */
#include "world/WorldDir.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "world/CamShot.h"

CamShot *CameraManager::FindCameraShot(Symbol category, DataArray *) const {
    for (CamShot *s : mShots) {
        if (s && s->Category() == category) return s;
    }
    return nullptr;
}

DataNode WorldDir::Handle(DataArray *msg, bool warn) {
    static Symbol add_shot("add_shot");
    Symbol m = msg->Sym(1);
    if (m == add_shot) {
        // An argument that is not a CamShot adds nothing, but the message still counts as handled.
        if (CamShot *shot = dynamic_cast<CamShot *>(msg->GetObj(2))) mCameraManager.AddShot(shot);
        return DataNode(0);
    }
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}
