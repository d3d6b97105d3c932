#pragma once
#include "char/CharPollable.h"
#include "char/Waypoint.h"
#include "obj/Object.h"
#include "obj/ObjRef_p.h"

// The servo that moves a character's root: its regulate target is the waypoint it draws the
// character into. This form only holds the target; it reads and writes nothing when polled.
class CharServoBone : public CharPollable {
    ORV_DECLARE_OBJECT(CharServoBone)
public:
    CharServoBone() : mRegulate(this), mRecentered(0) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void PollDeps(std::list<Orv::Object *> &, std::list<Orv::Object *> &) override {}

    Waypoint *Regulate() const { return mRegulate; }
    void SetRegulate(Waypoint *w) { mRegulate = w; }
    // Puts the character's facing back at its root; this form counts the calls.
    void Recenter() { mRecentered++; }
    int Recentered() const { return mRecentered; }

private:
    ObjPtr<Waypoint> mRegulate;
    int mRecentered;
};
