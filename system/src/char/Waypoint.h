#pragma once
#include "render/Trans.h"
#include <vector>

// A spot on the stage the characters walk between: a transform of the venue's scene with its
// flags (a bit set the venue's data gives each spot) and the clip group a character plays
// there. Every waypoint is on one global list while it exists. This form has no links of
// its own: a path is the straight step from one waypoint to another.
class Waypoint : public RndTransformable {
    ORV_DECLARE_OBJECT(Waypoint)
public:
    Waypoint();
    virtual ~Waypoint();
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;

    int Flags() const { return mFlags; }
    void SetFlags(int flags) { mFlags = flags; }
    Symbol ClipGroup() const { return mClipGroup; }

    // The first waypoint with any of the flags; null for none.
    static Waypoint *Find(int flags);
    // The nearest waypoint to pos among those with any flag of the mask (-1 any); null for none.
    static Waypoint *FindNearest(const Vector3 &pos, int mask);
    // The path from `from` to the nearest waypoint with any of the flags `to`, from `from`
    // on; false with an empty path when there is none.
    static bool FindPath(Waypoint *from, int to, int mask, std::vector<Waypoint *> &path);
    // The longest straight distance from a waypoint with flags `from` to one with flags `to`.
    static float LongestPath(int from, int to);
    // Shuffles the global list, so ties go to another waypoint.
    static void Randomize();
    static const std::vector<Waypoint *> &All() { return sWaypoints; }

    static void Init();

private:
    int mFlags;
    Symbol mClipGroup;
    static std::vector<Waypoint *> sWaypoints;
};
