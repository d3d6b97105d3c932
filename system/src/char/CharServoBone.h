#pragma once
#include "char/Waypoint.h"
#include "obj/Object.h"
#include "obj/ObjRef_p.h"

// The servo that moves a character's root: its regulate target is the waypoint it draws the
// character into. This form only holds the target.
class CharServoBone : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(CharServoBone)
public:
    CharServoBone() : mRegulate(this) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;

    Waypoint *Regulate() const { return mRegulate; }
    void SetRegulate(Waypoint *w) { mRegulate = w; }

private:
    ObjPtr<Waypoint> mRegulate;
};
