// A mesh from its collision tree: every node's plane gives a large square, cut by the planes of
// the nodes around it down and back up the tree; what is left is the solid's boundary.
#include "math/BSP.h"
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <cmath>
#include <list>
#include <vector>

namespace {

const int kMaxVerts = 65535;
const float kHalfSize = 10000;

// A convex polygon and the frame that carries its (x, y) into mesh space; the frame's z is the
// plane normal of the node that made it.
struct BuildPoly {
    Orv::Polygon poly;
    Transform frame;
};
// Lists, so finished and set-aside polygons move to the front without copies.
typedef std::list<BuildPoly> PolyList;

void Clip(BuildPoly &p, const Plane &plane, bool flip) {
    Vector3 n = plane.Normal();
    if (std::fabs(Dot(p.frame.m.z, n)) > 0.9999f) return;
    Orv::Ray ray;
    Intersect(p.frame, plane, ray);
    if (flip) ray.dir *= -1.0f;
    ::Clip(p.poly, ray, p.poly);
}

void ClipAll(PolyList &list, const Plane &plane, bool flip) {
    for (BuildPoly &p : list) Clip(p, plane, flip);
}

BuildPoly Square(const Plane &plane) {
    BuildPoly p;
    Vector3 n = plane.Normal();
    float l2 = LengthSquared(n);
    p.frame.v = l2 > 0 ? n * (-plane.d / l2) : Vector3(0, 0, 0);
    p.frame.m.z = n;
    Vector3 y(0, 1, 0);
    if (std::fabs(Dot(y, n)) > 0.9f) y.Set(1, 0, 0);
    Vector3 x;
    Cross(y, n, x);
    Normalize(x, p.frame.m.x);
    Cross(n, p.frame.m.x, p.frame.m.y);
    p.poly.points = {Vector2(-kHalfSize, kHalfSize), Vector2(-kHalfSize, -kHalfSize), Vector2(kHalfSize, -kHalfSize),
                     Vector2(kHalfSize, kHalfSize)};
    return p;
}

// The node's pending polygons that lie in its plane are finished.
void Finish(const BSPNode *node, PolyList &parents, PolyList &children) {
    Vector3 n = node->plane.Normal();
    PolyList done;
    for (auto it = parents.begin(); it != parents.end();) {
        const Vector3 &z = it->frame.m.z;
        auto next = std::next(it);
        if (z.x == n.x && z.y == n.y && z.z == n.z) done.splice(done.end(), parents, it);
        it = next;
    }
    children.splice(children.begin(), done);
}

void Prepend(PolyList &front, PolyList &list) { list.splice(list.begin(), front); }

// The walk with a stack of its own, so a deep tree cannot exhaust the thread's.
void Visit(const BSPNode *root, PolyList &parents, PolyList &children) {
    struct Frame {
        const BSPNode *node;
        int stage;
        PolyList copy, asideParents, asideChildren;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{root, 0, {}, {}, {}});
    while (!stack.empty()) {
        Frame &f = stack.back();
        const BSPNode *node = f.node;
        if (!node) {
            stack.pop_back();
            continue;
        }
        const Plane &plane = node->plane;
        switch (f.stage) {
        case 0:
            parents.push_back(Square(plane));
            if (!node->front) {
                ClipAll(parents, plane, true);
                f.stage = 1;
                stack.push_back(Frame{node->back, 0, {}, {}, {}});
            } else {
                f.copy = parents;
                ClipAll(parents, plane, false);
                f.stage = 2;
                stack.push_back(Frame{node->front, 0, {}, {}, {}});
            }
            break;
        case 1:
            ClipAll(children, plane, true);
            Finish(node, parents, children);
            stack.pop_back();
            break;
        case 2:
            ClipAll(children, plane, false);
            f.asideParents.swap(parents);
            f.asideChildren.swap(children);
            parents.swap(f.copy);
            children.clear();
            f.copy.clear();
            ClipAll(parents, plane, true);
            f.stage = 3;
            stack.push_back(Frame{node->back, 0, {}, {}, {}});
            break;
        default:
            ClipAll(children, plane, true);
            Prepend(f.asideParents, parents);
            Prepend(f.asideChildren, children);
            Finish(node, parents, children);
            stack.pop_back();
            break;
        }
    }
}

}

void BuildFromBSP(RndMesh *mesh) {
    if (!mesh) return;
    // The geometry is the owner's, and so are the clean-up and the normals.
    RndMesh *owner = mesh->GeometryOwner();
    PolyList parents, children;
    Visit(owner->BSPTree(), parents, children);
    long verts = 0, faces = 0;
    for (const BuildPoly &p : children) {
        int n = (int)p.poly.points.size();
        if (n < 3) continue;
        verts += n;
        faces += n - 2;
    }
    if (verts > kMaxVerts) {
        TheDebug.Notify(MakeString("%s: the tree's %ld vertices are more than %d", PathName(mesh), verts, kMaxVerts));
        return;
    }
    RndMesh::VertVector &vv = owner->Verts();
    RndMesh::FaceVector &ff = owner->Faces();
    vv.resize((int)verts);
    ff.resize(faces);
    int v = 0, f = 0;
    for (const BuildPoly &p : children) {
        int n = (int)p.poly.points.size();
        if (n < 3) continue;
        int base = v;
        for (const Vector2 &pt : p.poly.points) Multiply(Vector3(pt.x, pt.y, 0), p.frame, vv[v++].pos);
        for (int k = base + 2; k < base + n; k++) ff[f++] = RndMesh::Face((uint16_t)base, (uint16_t)(k - 1), (uint16_t)k);
    }
    // An empty tree empties the mesh, which the back end must hear of too (the clean-up syncs
    // what it keeps).
    if (vv.empty()) owner->Sync(RndMesh::kSyncAll);
    CleanupMesh(owner, false);
    MakeNormals(owner);
}
