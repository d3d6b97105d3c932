/*
 * Keeps the places of a stage in one ordered list, searches the graph of their connections,
 * measures how far a position or facing lies outside a place's shape, and stores and draws them.
 * The order of the list decides what a lookup or walk returns: construction adds at a random end,
 * Randomize shuffles, and a destination just found moves to the back so the next search tries the
 * others first. Both graph searches put their goals in file statics and take a new search number
 * for each start or destination tried; their recursions compare it with the mark on each waypoint.
 */
#include "char/Waypoint.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/Rand.h"
#include <algorithm>
#include <cmath>

std::vector<Waypoint *> Waypoint::sWaypoints;
// Number of the current search. A waypoint whose mark equals it has already been entered, so
// raising the number unmarks the whole graph at once. New waypoints carry mark 0 and the number is
// raised before the first search, so they begin unvisited.
int Waypoint::sSearchID = 0;
int Waypoint::sShowGraph = 0;

namespace {

// State of the running search, held here so the recursions pass only what changes from step to
// step. LongestPath must zero this maximum before it recurses.
float sLongestWalk = 0;
int sToFlags = 0;
int sFromFlags = 0;
int sStopFlags = 0;
// The single destination being tried; null between searches, so no pointer to a waypoint deleted
// later stays behind.
Waypoint *sDest = nullptr;

const float kPi = 3.1415927f;
const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.295776f;

// A depth-tested ring of 16 segments in the horizontal plane: the renderer's own ring helper is
// only in the debug configuration, and the graph draws in every one.
void Ring(const Vector3 &centre, float radius, const Orv::Color &color) {
    const int kSegments = 16;
    Vector3 last;
    // Runs to 16 inclusive: points 0 and 16 share an angle, which closes the ring, and point 0
    // only gives the first line its start.
    for (int i = 0; i <= kSegments; i++) {
        float a = 6.2831855f * (float)i / (float)kSegments;
        Vector3 p(centre.x + radius * FastSin(a + kPi / 2), centre.y + radius * FastSin(a), centre.z);
        if (i) TheRnd->DrawLine(last, p, color, true);
        last = p;
    }
}

DataNode OnWaypointFind(DataArray *a) { return DataNode((Orv::Object *)Waypoint::Find(a->Int(1))); }

DataNode OnWaypointNearest(DataArray *a) {
    // Anything but a transformable has no place to be near.
    DataNode n = a->Evaluate(1);
    RndTransformable *t = n.Type() == kDataInt ? nullptr : dynamic_cast<RndTransformable *>(n.GetObj(a));
    if (!t) return DataNode((Orv::Object *)nullptr);
    return DataNode((Orv::Object *)Waypoint::FindNearest(t->WorldXfm().v, a->Int(2)));
}

DataNode OnWaypointToggleShow(DataArray *) {
    Waypoint::sShowGraph = !Waypoint::sShowGraph;
    return DataNode(Waypoint::sShowGraph);
}

DataNode OnWaypointLast(DataArray *a) {
    // An object of another class becomes null here. Null is not on the list, so MoveLast leaves
    // the order alone.
    Waypoint::MoveLast(dynamic_cast<Waypoint *>(a->GetObj(1)));
    return DataNode(0);
}

}

Waypoint::Waypoint()
    : mFlags(0), mRadius(12), mYRadius(0), mAngRadius(0), mSearchMark(0), mConnections(this) {
    // Even odds for either end, so the order of the list does not follow the order of creation.
    if (RandomFloat() < 0.5f) {
        sWaypoints.push_back(this);
    } else {
        sWaypoints.insert(sWaypoints.begin(), this);
    }
}

Waypoint::~Waypoint() {
    // The queries use list entries without a check, so a waypoint has to come off the list before
    // it is gone.
    sWaypoints.erase(std::remove(sWaypoints.begin(), sWaypoints.end(), this), sWaypoints.end());
    mConnections.clear();
}

void Waypoint::Init() {
    RegisterFactory(StaticClassName(), NewObject);
    DataRegisterFunc(Symbol("waypoint_find"), OnWaypointFind);
    DataRegisterFunc(Symbol("waypoint_nearest"), OnWaypointNearest);
    DataRegisterFunc(Symbol("waypoint_toggle_show"), OnWaypointToggleShow);
    DataRegisterFunc(Symbol("waypoint_last"), OnWaypointLast);
}

void Waypoint::MoveLast(Waypoint *w) {
    auto it = std::find(sWaypoints.begin(), sWaypoints.end(), w);
    if (it == sWaypoints.end() || it + 1 == sWaypoints.end()) return;
    sWaypoints.erase(it);
    sWaypoints.push_back(w);
}

Waypoint *Waypoint::Find(int mask) {
    for (Waypoint *w : sWaypoints) {
        // One shared bit is enough: flags 6 match mask 2 and also mask 3. A mask of 0 matches
        // nothing.
        if (w->mFlags & mask) return w;
    }
    return nullptr;
}

Waypoint *Waypoint::FindNearest(const Vector3 &pos, int mask) {
    Waypoint *best = nullptr;
    float bestDist = 1e30f;
    for (Waypoint *w : sWaypoints) {
        if (!(w->mFlags & mask)) continue;
        // Squared distances rank the same as real ones, so no root is taken and bestDist is
        // squared too.
        float d = DistanceSquared(w->WorldXfm().v, pos);
        if (d < bestDist) {
            bestDist = d;
            best = w;
        }
    }
    return best;
}

void Waypoint::Randomize() {
    int n = (int)sWaypoints.size();
    // The signed count makes an empty list give a limit of -1 and no pass. Place i is settled by
    // its swap before the connections of the waypoint there are shuffled, so none is shuffled
    // twice. With n = 5 and i = 1, r stays below 3 and the swap reaches place 3 at most.
    for (int i = 0; i < n - 1; i++) {
        int r = RandomInt(0, n - 1 - i);
        std::swap(sWaypoints[i], sWaypoints[i + r]);
        ObjVector<ObjOwnerPtr<Waypoint>> &c = sWaypoints[i]->mConnections;
        int m = (int)c.size();
        for (int j = 0; j < m; j++) {
            int k = RandomInt(j, m);
            if (k == j) continue;
            Waypoint *a = c[j].Ptr();
            c[j] = c[k].Ptr();
            c[k] = a;
        }
    }
}

// Depth-first walk towards sDest. On success path holds each step after the start, the destination
// included; on failure it is as it was on entry. The order of the connections picks the route, so
// the result is the first walk found and not always the shortest.
bool Waypoint::FindPathRecurse(Waypoint *w, std::vector<Waypoint *> &path) {
    if (w == sDest) return true;
    // The mark stays when the walk backs out, so loops end and a dead end is not explored again in
    // this search.
    w->mSearchMark = sSearchID;
    for (size_t i = 0; i < w->mConnections.size(); i++) {
        Waypoint *c = w->mConnections[i].Ptr();
        if (!c || c->mSearchMark == sSearchID) continue;
        // The destination is let through even when it carries a stop flag itself; the start is not
        // tested either.
        if (c != sDest && (c->mFlags & sStopFlags)) continue;
        // The path never grows past the waypoints there are: each is entered once.
        if (path.size() >= path.capacity()) continue;
        path.push_back(c);
        if (FindPathRecurse(c, path)) return true;
        path.pop_back();
    }
    return false;
}

void Waypoint::FindPath(Waypoint *start, int toMask, int stopMask, std::vector<Waypoint *> &path) {
    sToFlags = toMask;
    sStopFlags = stopMask;
    path.clear();
    path.reserve(sWaypoints.size());
    if (!start) return;
    for (Waypoint *cand : sWaypoints) {
        // A start that matches the mask is passed over, so a walk found has at least one step.
        if (!(cand->mFlags & toMask) || cand == start) continue;
        sDest = cand;
        sSearchID++;
        path.clear();
        if (FindPathRecurse(start, path)) {
            sDest = nullptr;
            // This reorders the list the loop is walking, so the loop must end right here.
            MoveLast(cand);
            return;
        }
    }
    sDest = nullptr;
    path.clear();
}

// Adds up the length on the way down. A to-waypoint ends its branch and offers its total, so legs
// of 3 and 4 offer 7, while another from-waypoint ends the branch with nothing. Marks are kept, so
// each waypoint counts only by the first route that reaches it, which makes the result depend on
// the order of connections.
void Waypoint::LongestPathRecurse(Waypoint *w, float length) {
    for (size_t i = 0; i < w->mConnections.size(); i++) {
        Waypoint *c = w->mConnections[i].Ptr();
        if (!c || c->mSearchMark == sSearchID) continue;
        c->mSearchMark = sSearchID;
        float d = Distance(w->WorldXfm().v, c->WorldXfm().v);
        if (c->mFlags & sToFlags) {
            sLongestWalk = std::max(sLongestWalk, length + d);
        } else if (!(c->mFlags & sFromFlags)) {
            LongestPathRecurse(c, length + d);
        }
    }
}

float Waypoint::LongestPath(int fromMask, int toMask) {
    sFromFlags = fromMask;
    sToFlags = toMask;
    sLongestWalk = 0;
    for (Waypoint *w : sWaypoints) {
        if (!(w->mFlags & fromMask)) continue;
        // A new number for each start, or the waypoints marked from one start would be closed to
        // the next.
        sSearchID++;
        w->mSearchMark = sSearchID;
        LongestPathRecurse(w, 0);
    }
    return sLongestWalk;
}

void Waypoint::ShapeDelta(const Vector3 &pos, Vector3 &delta) {
    const Transform &w = WorldXfm();
    if (mYRadius > 0) {
        Vector3 d = pos - w.v;
        // Offsets along the waypoint's own axes. With radius 12, y radius 5 and offsets 15 and -7,
        // the clamp gives 12 and -5, so delta is -3 along x and 2 along y.
        float lx = Dot(d, w.m.x), ly = Dot(d, w.m.y);
        float cx = lx > mRadius ? mRadius : (lx < -mRadius ? -mRadius : lx);
        float cy = ly > mYRadius ? mYRadius : (ly < -mYRadius ? -mYRadius : ly);
        delta = w.m.x * (cx - lx) + w.m.y * (cy - ly);
        return;
    }
    float dx = w.v.x - pos.x, dy = w.v.y - pos.y;
    float sq = dx * dx + dy * dy;
    // Height plays no part in the circle. This test also catches a distance of 0, which would
    // divide by zero below.
    if (sq <= mRadius * mRadius) {
        delta.Set(0, 0, 0);
        return;
    }
    // The share of the way to the centre that reaches the rim: at distance 20 with radius 12 it is
    // 0.4, a move of 8.
    float k = 1 - mRadius / sqrtf(sq);
    delta.Set(dx * k, dy * k, 0);
}

float Waypoint::ShapeDelta(float angle) {
    // Takes the difference the short way round; fmodf keeps the sign of its input, hence the two
    // corrections. In degrees, a waypoint at 170 and a facing of -170 give 340, then 160 after the
    // wrap, then -20. An angle radius of 5 leaves a turn of -15.
    float diff = fmodf(GetZAngle(WorldXfm().m) - angle + kPi, 2 * kPi);
    diff += diff < 0 ? kPi : -kPi;
    float clamped = diff > mAngRadius ? mAngRadius : (diff < -mAngRadius ? -mAngRadius : diff);
    return diff - clamped;
}

void Waypoint::RemoveEmpty() {
    mConnections.erase(std::remove_if(mConnections.begin(), mConnections.end(),
                                      [](const ObjOwnerPtr<Waypoint> &c) { return !c.Ptr(); }),
                       mConnections.end());
}

void Waypoint::Replace(Orv::Object *from, Orv::Object *to) {
    RndTransformable::Replace(from, to);
    Waypoint *w = dynamic_cast<Waypoint *>(to);
    for (ObjOwnerPtr<Waypoint> &c : mConnections) {
        // A replacement that is null or no waypoint stores null, which RemoveEmpty then drops.
        // That waits until the loop is over, since erasing would shift the entries under it.
        if (c.Target() == from) c = w;
    }
    RemoveEmpty();
}

DataNode Waypoint::Handle(DataArray *msg, bool warn) {
    // The bases are asked without a warning, so one that does not know the message stays quiet
    // while the next has its turn; only the final step gets the caller's warn.
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool Waypoint::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol flags("flags"), radius("radius"), y_radius("y_radius"), ang_radius("ang_radius"),
        connections("connections"), show_graph("show_graph");
    if (path->Type(0) == kDataSymbol) {
        Symbol name = path->Sym(0);
        if (name == flags) return PropSync(mFlags, val, path, 1, op);
        if (name == radius) return PropSync(mRadius, val, path, 1, op);
        if (name == y_radius) return PropSync(mYRadius, val, path, 1, op);
        // Scripts see degrees while the field holds radians: 30 is stored as about 0.52.
        if (name == ang_radius) {
            if (op == kPropGet) {
                val = DataNode(mAngRadius * kRadToDeg);
            } else {
                mAngRadius = val.Float() * kDegToRad;
            }
            return true;
        }
        if (name == connections) return PropSync(mConnections, val, path, 1, op);
        if (name == show_graph) {
            if (op == kPropGet) {
                val = DataNode(sShowGraph);
            } else {
                // Static, so setting it through one waypoint shows or hides the graph for all of
                // them.
                sShowGraph = val.Int() != 0 ? 1 : 0;
            }
            return true;
        }
    }
    if (RndDrawable::SyncProperty(path, val, op)) return true;
    return RndTransformable::SyncProperty(path, val, op);
}

void Waypoint::Save(BinStream &s) {
    // Load reads in this same order. The shape values come after the connections, where a stream
    // of revision 1 ends.
    s << WAYPOINT_REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    RndTransformable::Save(s);
    s << mFlags;
    s << (int)mConnections.size();
    for (ObjOwnerPtr<Waypoint> &c : mConnections) s << c;
    s << mRadius << mYRadius << mAngRadius;
}

void Waypoint::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    RndDrawable::Load(s);
    RndTransformable::Load(s);
    s >> mFlags;
    // A count negative or past the bytes left is refused before anything is made of it.
    int n = ReadCount(s);
    mConnections.clear();
    for (int i = 0; i < n && !s.Fail(); i++) {
        ObjOwnerPtr<Waypoint> c(this);
        s >> c;
        mConnections.push_back(c);
    }
    // Defaults for what an older stream lacks: revision 1 keeps all three and revision 2 replaces
    // just the radius. Setting them here clears old values when the waypoint was already in use.
    mRadius = 12;
    mYRadius = 0;
    mAngRadius = 0;
    if (rev >= 2) s >> mRadius;
    if (rev >= 3) s >> mYRadius >> mAngRadius;
}

void Waypoint::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    RndTransformable::Copy(from, type);
    const Waypoint *w = dynamic_cast<const Waypoint *>(from);
    if (!w) return;
    mFlags = w->mFlags;
    mConnections.Resize((int)w->mConnections.size());
    // Takes the pointers alone, so the copy leads to the same waypoints as its source.
    for (size_t i = 0; i < w->mConnections.size(); i++) mConnections[i] = w->mConnections[i].Ptr();
    mRadius = w->mRadius;
    mYRadius = w->mYRadius;
    mAngRadius = w->mAngRadius;
}

void Waypoint::Highlight() { DrawShowing(kDrawHighlight); }

void Waypoint::DrawShowing(DrawType type) {
    if (!TheRnd) return;
    const Transform &x = WorldXfm();
    const Orv::Color white(1, 1, 1, 1), green(0, 1, 0, 1);
    bool highlight = type == kDrawHighlight;
    if (sShowGraph) {
        if (mYRadius > 0) {
            UtilDrawBox(x, Box(Vector3(-mRadius, -mYRadius, 0), Vector3(mRadius, mYRadius, 0)), white, true);
        } else {
            Ring(x.v, mRadius, white);
        }
        float len = highlight ? 18.0f : 9.0f;
        // The facing is the y axis; these two lines mark the limits of the angle either side of
        // it.
        for (float a : {mAngRadius, -mAngRadius}) {
            Orv::Matrix3 m;
            RotateAboutZ(x.m, a, m);
            TheRnd->DrawLine(x.v, x.v + m.y * len, green, true);
        }
        TheRnd->DrawLine(x.v, x.v + x.m.z * len, white, true);
    }
    // With the graph hidden, a highlighted waypoint still shows its connections.
    if (!sShowGraph && !highlight) return;
    const Vector3 up(0, 0, 1.5f);
    for (ObjOwnerPtr<Waypoint> &c : mConnections) {
        if (!c.Ptr()) continue;
        Vector3 a = x.v + up, b = c->WorldXfm().v + up;
        TheRnd->DrawLine(a, b, white, true);
        Vector3 dir = a - b;
        float l = Length(dir);
        if (l <= 0) continue;
        // Points back from the target with length 3, so the two barbs, 30 degrees either side,
        // make an arrow towards the target. The tip sits 47% of the way along; where two waypoints
        // connect to each other, the arrows fall at 47% and 53% and stay apart.
        dir = dir * (3 / l);
        Vector3 mid = a + (b - a) * 0.47f;
        for (float turn : {kPi / 6, -kPi / 6}) {
            float cs = cosf(turn), sn = sinf(turn);
            Vector3 d(dir.x * cs - dir.y * sn, dir.x * sn + dir.y * cs, dir.z);
            TheRnd->DrawLine(mid, mid + d, white, true);
        }
    }
}
