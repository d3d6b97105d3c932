#include "char/Waypoint.h"
#include "obj/PropSync_p.h"
#include "utl/Rand.h"
#include <algorithm>
#include <cfloat>

std::vector<Waypoint *> Waypoint::sWaypoints;

Waypoint::Waypoint() : mFlags(0) { sWaypoints.push_back(this); }

Waypoint::~Waypoint() { sWaypoints.erase(std::remove(sWaypoints.begin(), sWaypoints.end(), this), sWaypoints.end()); }

bool Waypoint::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol flags("flags"), clip_group("clip_group");
    Symbol name = path->Sym(0);
    if (name == flags) return PropSync(mFlags, val, path, 1, op);
    if (name == clip_group) return PropSync(mClipGroup, val, path, 1, op);
    return RndTransformable::SyncProperty(path, val, op);
}

Waypoint *Waypoint::Find(int flags) {
    for (Waypoint *w : sWaypoints) {
        if (w->mFlags & flags) return w;
    }
    return nullptr;
}

Waypoint *Waypoint::FindNearest(const Vector3 &pos, int mask) {
    Waypoint *best = nullptr;
    float bestDist = FLT_MAX;
    for (Waypoint *w : sWaypoints) {
        if (mask != -1 && !(w->mFlags & mask)) continue;
        float d = DistanceSquared(w->WorldXfm().v, pos);
        if (d < bestDist) {
            bestDist = d;
            best = w;
        }
    }
    return best;
}

bool Waypoint::FindPath(Waypoint *from, int to, int mask, std::vector<Waypoint *> &path) {
    path.clear();
    if (!from) return false;
    Waypoint *end = FindNearest(from->WorldXfm().v, to);
    if (!end) return false;
    path.push_back(from);
    if (end != from) path.push_back(end);
    return true;
}

float Waypoint::LongestPath(int from, int to) {
    float longest = 0;
    for (Waypoint *a : sWaypoints) {
        if (!(a->mFlags & from)) continue;
        for (Waypoint *b : sWaypoints) {
            if (b->mFlags & to) longest = std::max(longest, Length(b->WorldXfm().v - a->WorldXfm().v));
        }
    }
    return longest;
}

void Waypoint::Randomize() {
    for (int i = (int)sWaypoints.size() - 1; i > 0; i--) std::swap(sWaypoints[i], sWaypoints[RandomInt(0, i + 1)]);
}

void Waypoint::Init() { RegisterFactory(StaticClassName(), NewObject); }
