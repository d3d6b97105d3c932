#pragma once
#include "obj/Object.h"
#include "obj/Task.h"
#include <utility>
#include <vector>

// A camera shot of the venue, as the game's shot checks and the song's intro read it: its
// category, whether it is special, whether it may be used during star power (near or far),
// and the waypoints it must not be taken near (an array of waypoint objects), each a property
// of the shot's type; the clock it runs on and its keyframes, each a duration and a blend in
// frames at 30 a second. Scripts build one with (set_category C), (set_units seconds|beats)
// and (add_keyframe DURATION BLEND). This form holds only those; the venue's shots come with
// the world.
class CamShot : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(CamShot)
public:
    CamShot() : mUnits(Task::kTaskSeconds) {}
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;

    Task::Units Units() const { return mUnits; }
    void SetUnits(Task::Units u) { mUnits = u; }
    void AddKeyframe(float duration, float blend) { mKeyframes.push_back({duration, blend}); }
    // The sum of the keyframes' durations and blends, in frames.
    float TotalLength() const;
    Symbol Category() const { return mCategory; }
    void SetCategory(Symbol c) { mCategory = c; }

private:
    Task::Units mUnits;
    std::vector<std::pair<float, float>> mKeyframes;
    Symbol mCategory;
};
