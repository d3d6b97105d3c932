#pragma once
#include "render/Draw.h"
#include <vector>

class RndGroup;
class TrackConfig;

// One effect group shown at up to five slots of the now bar at once without copying it: each
// slot with an instance draws the group at its own place. An instance remembers the gem that
// started it (by its start time), so that one hit does not restart it; every instance plays
// on the clock of the latest start.
class SlotViews : public RndDrawable {
public:
    SlotViews(RndGroup *nowBarGroup, const TrackConfig &config, float angle);
    virtual ~SlotViews();

    void StartInstance(int slot, RndGroup *group, float ms, float gemMs, float endFrame);
    void Reset(int slot, float gemMs);
    void Reset(int slot);
    void Poll(float ms);
    void DrawShowing(DrawType type) override;

    RndGroup *Instance(int slot) const { return mInstances[slot]; }
    RndGroup *Placement(int slot) const { return mPlacements[slot]; }
    float StartTime(int slot) const { return mStartTimes[slot]; }

private:
    std::vector<RndGroup *> mPlacements;
    std::vector<RndGroup *> mInstances;
    std::vector<float> mStartTimes;
    std::vector<float> mGemTimes;
    std::vector<float> mEndFrames;
};
