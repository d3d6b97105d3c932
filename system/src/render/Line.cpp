// Lines: the strip's topology, its near-plane clipping, folds and mitres, and its record.
#include "render/Line.h"
#include "math/Mtx.h"
#include "math/Trig.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstdint>

namespace {

// Offsets act in the camera's x-z plane; y is the depth.
Vector3 Add(const Vector3 &v, const Vector2 &s) { return Vector3(v.x + s.x, v.y, v.z + s.y); }
Vector3 Subtract(const Vector3 &v, const Vector2 &s) { return Vector3(v.x - s.x, v.y, v.z - s.y); }

// A zero vector comes back unchanged instead of being divided by zero, so two points that coincide
// on screen get a zero direction and a zero side.
Vector2 Normalized(const Vector2 &d) {
    if (d.x == 0 && d.y == 0) return d;
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    return Vector2(d.x / len, d.y / len);
}

} // namespace

// The fold angle starts at a quarter turn. Its cosine is filled in by UpdateInternal, which needs
// the mesh to exist already.
RndLine::RndLine()
    : mWidth(1.0f), mMesh(nullptr), mHasCaps(true), mLinePairs(false), mFoldAngle(1.5707964f), mFoldCos(0),
      mMat(this) {
    mMesh = Orv::Object::New<RndMesh>();
    ORV_ASSERT(mMesh);
    mMesh->SetMutable(RndMesh::kSyncVerts);
    UpdateInternal();
}

RndLine::~RndLine() { delete mMesh; }

RndMat *RndLine::Mat() const { return mMat; }

void RndLine::SetMat(RndMat *mat) {
    mMat = mat;
    mMesh->SetMat(mat);
}

// Brings the derived state in line with the fields: fold cosine, mesh material, and the vertices
// and faces for the present point count. Needed after the points, caps, pairing or fold angle are
// changed directly.
void RndLine::UpdateInternal() {
    mFoldCos = std::cos(mFoldAngle);
    mMesh->SetMat(mMat);
    SetNumPoints((int)mPoints.size());
}

// Gives the place of point i's vertices in the mesh. For a capped strip of 4 points the first
// vertices are 0, 4, 6 and 8, out of 12. The capped last point is found from the mesh's vertex
// count, so the vertices must be sized before this is called.
void RndLine::MapVerts(int i, VertsMap &map) const {
    int n = (int)mPoints.size();
    if (mLinePairs && (i & ~1) + 1 >= n) {
        // The odd point out has no partner and no vertices.
        map.kind = -1;
        map.first = 0;
    } else if (!mHasCaps) {
        map.kind = 0;
        map.first = 2 * i;
    } else if (mLinePairs) {
        map.kind = (i & 1) ? 2 : 1;
        map.first = 4 * i;
    } else if (i == 0) {
        map.kind = 1;
        map.first = 0;
    } else if (i == n - 1) {
        map.kind = 2;
        map.first = mMesh->Verts().size() - 4;
    } else {
        map.kind = 0;
        map.first = 2 * (i + 1);
    }
}

// Resizes the points and rebuilds the mesh's topology, colours and texture coordinates. Positions
// are left to the next draw.
void RndLine::SetNumPoints(int n) {
    if (n > kMaxPoints) {
        TheDebug.Notify(MakeString("%s: %d points are more than a line holds (%d)", Name(), n, (int)kMaxPoints + 0));
        return;
    }
    mPoints.resize(n > 0 ? n : 0);
    if (n <= 0) return;
    int paired = n & ~1;
    // m counts cross-sections of two vertices. Five points give 5 plain, 7 with caps, 4 in pairs
    // (the fifth is dropped) and 8 in pairs with caps.
    int m = !mHasCaps ? (mLinePairs ? paired : n) : (mLinePairs ? 2 * paired : n + 2);
    RndMesh::VertVector &verts = mMesh->Verts();
    verts.resize(2 * m);
    // The first coordinate runs 0 to 0.5 over the start cap, stays at 0.5 along the body and runs
    // on to 1 over the end cap. The second is 1 on the subtracted side and 0 on the added side,
    // matching the order in which positions are written.
    static const Vector2 kStart[4] = {Vector2(0, 1), Vector2(0, 0), Vector2(0.5f, 1), Vector2(0.5f, 0)};
    static const Vector2 kBody[2] = {Vector2(0.5f, 1), Vector2(0.5f, 0)};
    static const Vector2 kEnd[4] = {Vector2(0.5f, 1), Vector2(0.5f, 0), Vector2(1, 1), Vector2(1, 0)};
    for (int i = 0; i < n; i++) {
        VertsMap map;
        MapVerts(i, map);
        if (map.kind < 0) continue;
        const Vector2 *uv = map.kind == 1 ? kStart : map.kind == 2 ? kEnd : kBody;
        int count = map.kind == 0 ? 2 : 4;
        for (int k = 0; k < count; k++) {
            verts[map.first + k].color = mPoints[i].color;
            verts[map.first + k].tex = uv[k];
        }
    }
    // A continuous strip has two faces between neighbouring sections. A capped pair has four
    // sections and so six faces; an uncapped pair has two sections and two faces.
    int f = !mLinePairs ? 2 * (m - 1) : (mHasCaps ? 3 * m / 2 : m);
    if (f < 0) f = 0;
    RndMesh::FaceVector &faces = mMesh->Faces();
    faces.resize(f);
    for (int s = f - 2; s >= 0; s -= 2) {
        // b is the first vertex of the quad made by faces s and s + 1. A capped pair uses 8
        // vertices for 6 faces, so face 6 starts the second pair at vertex 8 and face 8 gives 8 +
        // 2 = 10; no quad bridges two pairs.
        int b = !mLinePairs ? s : (!mHasCaps ? 2 * s : 8 * (s / 6) + s % 6);
        faces[s] = RndMesh::Face(b, b + 2, b + 1);
        faces[s + 1] = RndMesh::Face(b + 1, b + 2, b + 3);
    }
    mMesh->Sync(RndMesh::kSyncVerts | RndMesh::kSyncFaces | RndMesh::kSyncLinearPatches);
}

// Only the stored point changes; the mesh follows at the next draw, which recomputes positions
// from the points.
void RndLine::SetPointPos(int i, const Vector3 &pos) {
    ORV_ASSERT_MSG((i >= 0) && (i < (int)mPoints.size()), "(i >= 0) && (i < mPoints.size())");
    if (i < 0 || i >= (int)mPoints.size()) return;
    mPoints[i].pos = pos;
}

// Colours go into the mesh at once, because drawing syncs positions only.
void RndLine::SetPointColor(int i, const Orv::Color &c) {
    ORV_ASSERT_MSG((i >= 0) && (i < (int)mPoints.size()), "(i >= 0) && (i < mPoints.size())");
    if (i < 0 || i >= (int)mPoints.size()) return;
    mPoints[i].color = c;
    VertsMap map;
    MapVerts(i, map);
    if (map.kind < 0) return;
    int count = map.kind == 0 ? 2 : 4;
    RndMesh::VertVector &verts = mMesh->Verts();
    for (int k = 0; k < count && map.first + k < verts.size(); k++) verts[map.first + k].color = c;
    mMesh->Sync(RndMesh::kSyncColor);
}

// Changes the camera-space position alone, which the next draw recomputes from the point. The two
// points must lie on different sides of the plane, or the division fails. With depths 1 and 5 and
// the plane at 2, t is 0.25, a quarter of the way to the other point.
void RndLine::MoveToNear(int moved, int other, float nearPlane) {
    Vector3 a = mPoints[moved].camPos, b = mPoints[other].camPos;
    float t = (nearPlane - a.y) / (b.y - a.y);
    mPoints[moved].camPos = Vector3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
}

// Transforms the points into camera space, clips them, then rebuilds the strip there. It needs a
// current camera and at least two points.
void RndLine::DrawShowing(DrawType type) {
    int n = (int)mPoints.size();
    RndCam *cam = RndCam::sCurrent;
    if (n < 2 || !cam) return;
    Transform view, m;
    FastInvert(cam->WorldXfm(), view);
    Multiply(WorldXfm(), view, m);
    // The small margin puts clipped points just beyond the camera's near plane, not exactly on it.
    float nearPlane = cam->NearPlane() + 0.01f;
    // The first and last points that lie behind the plane; both stay -1 when none does.
    int first = -1, last = -1;
    for (int i = 0; i < n; i++) {
        Multiply(mPoints[i].pos, m, mPoints[i].camPos);
        if (mPoints[i].camPos.y < nearPlane) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first == 0 && last == n - 1) return;
    if (!mLinePairs) {
        if (first < 0) {
            UpdateLine(0, n - 1);
        } else if (n - (last + 1) < first) {
            MoveToNear(first, first - 1, nearPlane);
            UpdateLine(0, first);
        } else {
            MoveToNear(last, last + 1, nearPlane);
            UpdateLine(last, n - 1);
        }
    } else {
        for (int i = 0; i < n - 1; i += 2) {
            bool aBehind = mPoints[i].camPos.y < nearPlane, bBehind = mPoints[i + 1].camPos.y < nearPlane;
            if (aBehind && bBehind) {
                // A hidden pair still has vertices in the mesh, so they are collapsed to one point
                // and its faces have no area.
                UpdateLinePair(i, i);
                continue;
            }
            if (aBehind) MoveToNear(i, i + 1, nearPlane);
            else if (bBehind) MoveToNear(i + 1, i, nearPlane);
            UpdateLinePair(i, i + 1);
        }
    }
    mMesh->Sync(RndMesh::kSyncPos);
    // The vertices are in camera space, so the camera's transform takes them back to the world.
    mMesh->SetLocalXfm(cam->WorldXfm());
    mMesh->DrawShowing(type);
}

// Builds the strip over the visible run, first to last, and parks the remaining points on its end.
// Clipping must come first, since the projection divides by depth.
void RndLine::UpdateLine(int first, int last) {
    int n = (int)mPoints.size();
    for (int i = first; i <= last; i++) {
        Point &p = mPoints[i];
        p.screen = Vector2(p.camPos.x / p.camPos.y, p.camPos.z / p.camPos.y);
    }
    for (int i = first; i < last; i++) {
        Point &p = mPoints[i];
        const Vector2 &next = mPoints[i + 1].screen;
        p.dir = Normalized(Vector2(next.x - p.screen.x, next.y - p.screen.y));
        // The direction turned a quarter turn and scaled: direction (1, 0) and width 2 give side
        // (0, 2). The offset goes both ways, so the strip is twice mWidth across.
        p.side = Vector2(-p.dir.y * mWidth, p.dir.x * mWidth);
    }
    // No segment starts at the last point, so it takes the direction and side of the one before.
    if (last > first) {
        mPoints[last].dir = mPoints[last - 1].dir;
        mPoints[last].side = mPoints[last - 1].side;
    }
    bool flip = false;
    const Point &p0 = mPoints[first];
    // The edge line of the first segment on its added side. In the loop r0 holds the previous
    // segment's edge and r the present one's; their crossing is the mitred corner.
    Orv::Ray r(Vector2(p0.screen.x + p0.side.x, p0.screen.y + p0.side.y), p0.dir);
    for (int i = first + 1; i < last; i++) {
        Point &p = mPoints[i];
        const Vector2 &prev = mPoints[i - 1].dir;
        float dot = prev.x * p.dir.x + prev.y * p.dir.y;
        // A turn sharper than the fold angle swaps the strip's sides from here on, and a second
        // such turn swaps them back. The sides were computed without this, so the running state is
        // applied at each inner point.
        if (dot < mFoldCos) flip = !flip;
        if (flip) p.side = Vector2(-p.side.x, -p.side.y);
        Orv::Ray r0 = r;
        // The edge must be taken from the plain side, before the mitre below overwrites it, or the
        // next corner would start from a wrong line.
        r = Orv::Ray(Vector2(p.screen.x + p.side.x, p.screen.y + p.side.y), p.dir);
        // Below a turn of about one degree the edges are nearly parallel and their crossing is
        // unreliable, so the plain side stays.
        if (dot < 0.99985f) {
            Vector2 x;
            Intersect(r0, r, x);
            // Going from direction (1, 0) to (0, 1) at the origin with width 1, the edges y = 1
            // and x = -1 cross at (-1, 1), which becomes the side.
            p.side = Vector2(x.x - p.screen.x, x.y - p.screen.y);
        }
    }
    // The last point lies outside the loop, and its side was copied before any flip was known.
    if (flip) mPoints[last].side = Vector2(-mPoints[last].side.x, -mPoints[last].side.y);
    // The vertex count does not shrink with clipping, so points outside the run take the position
    // and side of its nearer end and their quads have no area.
    if (first == 0) {
        for (int i = last + 1; i < n; i++) {
            mPoints[i].camPos = mPoints[last].camPos;
            mPoints[i].side = mPoints[last].side;
        }
    } else {
        for (int i = 0; i < first; i++) {
            mPoints[i].camPos = mPoints[first].camPos;
            mPoints[i].side = mPoints[first].side;
        }
    }
    // Vertices are written in the order MapVerts describes: start cap, body, end cap.
    RndMesh::VertVector &verts = mMesh->Verts();
    int v = 0;
    if (mHasCaps) {
        const Point &p = mPoints[0];
        // The side turned once more points back along the line, so the cap extends by mWidth
        // before the first point.
        Vector2 c0(-p.side.y, p.side.x);
        verts[v++].pos = Add(Subtract(p.camPos, p.side), c0);
        verts[v++].pos = Add(Add(p.camPos, p.side), c0);
    }
    for (int i = 0; i < n; i++) {
        verts[v++].pos = Subtract(mPoints[i].camPos, mPoints[i].side);
        verts[v++].pos = Add(mPoints[i].camPos, mPoints[i].side);
    }
    if (mHasCaps) {
        const Point &p = mPoints[n - 1];
        // The end cap must point forward. A flipped side is negated, so its turn is reversed to
        // keep the cap ahead of the line.
        Vector2 cN = flip ? Vector2(-p.side.y, p.side.x) : Vector2(p.side.y, -p.side.x);
        verts[v++].pos = Add(Subtract(p.camPos, p.side), cN);
        verts[v++].pos = Add(Add(p.camPos, p.side), cN);
    }
}

// Builds one separate segment, with no mitre or fold as it has no neighbours. Passing the same
// index twice collapses the segment onto that point.
void RndLine::UpdateLinePair(int a, int b) {
    VertsMap map;
    MapVerts(a, map);
    if (map.kind < 0) return;
    RndMesh::VertVector &verts = mMesh->Verts();
    int v = map.first;
    Point &pa = mPoints[a];
    if (a == b) {
        int count = mHasCaps ? 8 : 4;
        for (int k = 0; k < count; k++) verts[v + k].pos = pa.camPos;
        return;
    }
    Point &pb = mPoints[b];
    pa.screen = Vector2(pa.camPos.x / pa.camPos.y, pa.camPos.z / pa.camPos.y);
    pb.screen = Vector2(pb.camPos.x / pb.camPos.y, pb.camPos.z / pb.camPos.y);
    Vector2 dir = Normalized(Vector2(pb.screen.x - pa.screen.x, pb.screen.y - pa.screen.y));
    Vector2 side(-dir.y * mWidth, dir.x * mWidth);
    pa.dir = pb.dir = dir;
    pa.side = pb.side = side;
    if (mHasCaps) {
        Vector2 back(-side.y, side.x);
        verts[v++].pos = Add(Subtract(pa.camPos, side), back);
        verts[v++].pos = Add(Add(pa.camPos, side), back);
    }
    verts[v++].pos = Subtract(pa.camPos, side);
    verts[v++].pos = Add(pa.camPos, side);
    verts[v++].pos = Subtract(pb.camPos, side);
    verts[v++].pos = Add(pb.camPos, side);
    if (mHasCaps) {
        Vector2 ahead(side.y, -side.x);
        verts[v++].pos = Add(Subtract(pb.camPos, side), ahead);
        verts[v++].pos = Add(Add(pb.camPos, side), ahead);
    }
}

// Tests the private mesh, whose positions date from the last draw, and reports the line itself as
// the object hit.
RndDrawable *RndLine::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    return mMesh->CollideShowing(seg, dist, plane) ? this : nullptr;
}

int RndLine::CollidePlane(const Plane &plane) { return mMesh->CollidePlane(plane); }

// The exact form grows a sphere around the points, each padded by mWidth. The other moves the
// stored sphere's centre to the world and returns false when its radius is zero.
bool RndLine::MakeWorldSphere(Sphere &s, bool exact) {
    if (exact) {
        s.Zero();
        for (const Point &p : mPoints) {
            Sphere ps;
            Multiply(p.pos, WorldXfm(), ps.center);
            ps.radius = mWidth;
            s.GrowToContain(ps);
        }
        return true;
    }
    if (mSphere.radius == 0) return false;
    Multiply(mSphere.center, WorldXfm(), s.center);
    s.radius = mSphere.radius;
    return true;
}

// Only the centre is brought back to local space. The radius stays at world size, which matches
// MakeWorldSphere using it unscaled.
void RndLine::UpdateSphere() {
    Sphere s;
    MakeWorldSphere(s, true);
    Transform inv;
    FastInvert(WorldXfm(), inv);
    Multiply(s.center, inv, s.center);
    mSphere = s;
}

DataNode RndLine::Handle(DataArray *msg, bool warn) {
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndLine::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndDrawable::SyncProperty(path, val, op) || RndTransformable::SyncProperty(path, val, op);
}

// Load reads the fields in this same order, so a change here needs a new revision and a matching
// branch there.
void RndLine::Save(BinStream &s) {
    s << LINE_REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    RndTransformable::Save(s);
    s << mMat;
    s << (int)mPoints.size();
    for (const Point &p : mPoints) s << p.pos.x << p.pos.y << p.pos.z << p.color.r << p.color.g << p.color.b << p.color.a;
    s << mWidth << mFoldAngle << (unsigned char)mHasCaps << (unsigned char)mLinePairs;
}

void RndLine::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > LINE_REV) {
        TheDebug.Notify(MakeString("Can't load new Line"));
        return;
    }
    if (rev >= 4) Orv::Object::Load(s);
    RndDrawable::Load(s);
    // Records before revision 3 hold a number and a list of names here; they are read and dropped
    // to reach the fields after them.
    if (rev < 3) {
        int unused;
        s >> unused;
        int names = ReadCount(s);
        for (int i = 0; i < names && !s.Fail(); i++) {
            char buf[256];
            s.ReadString(buf, sizeof(buf));
        }
    }
    RndTransformable::Load(s);
    s >> mMat;
    int n = 0;
    s >> n;
    int limit = StreamReadLimit(s);
    // A point takes seven 4-byte values, 28 bytes. The product is 64-bit because a corrupt count
    // such as 100,000,000 would give 2.8 billion, past the range of an int. The check comes before
    // the allocation below.
    if (s.Fail() || n < 0 || (int64_t)n * 28 > limit) {
        DebugFail(MakeString("%s: %d points of %s do not fit in the record (%d bytes left)", s.Name(), n, Name(), limit));
        return;
    }
    // Read into a separate vector, so a refused count leaves the present points in place.
    std::vector<Point> points(n);
    for (Point &p : points) s >> p.pos.x >> p.pos.y >> p.pos.z >> p.color.r >> p.color.g >> p.color.b >> p.color.a;
    float width;
    s >> width;
    mPoints.swap(points);
    mWidth = width;
    // Settings that an older record lacks keep their present values.
    if (rev >= 1) {
        unsigned char caps;
        s >> mFoldAngle >> caps;
        mHasCaps = caps != 0;
    }
    if (rev >= 2) {
        unsigned char pairs;
        s >> pairs;
        mLinePairs = pairs != 0;
    }
    // Must come last, as the mesh layout depends on the points, caps and pairing just read.
    UpdateInternal();
}

// The mesh is not copied or shared; UpdateInternal rebuilds this line's own from the copied
// settings.
void RndLine::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndLine *l = dynamic_cast<const RndLine *>(from);
    ORV_ASSERT(l);
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    RndTransformable::Copy(from, type);
    if (!l) return;
    mMat = l->mMat;
    mPoints = l->mPoints;
    mWidth = l->mWidth;
    mFoldAngle = l->mFoldAngle;
    mHasCaps = l->mHasCaps;
    mLinePairs = l->mLinePairs;
    UpdateInternal();
}
