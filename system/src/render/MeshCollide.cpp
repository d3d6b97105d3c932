// A mesh's collision volumes: the tree built once per geometry owner, the segment, plane and
// point tests, and the bounding sphere.
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include <cmath>
#include <list>

namespace {

// The world transform's inverse; exact for rotations with per-axis scale.
void InverseWorld(RndTransformable *t, Transform &out) { FastInvert(t->WorldXfm(), out); }

// Leaves the box untouched and returns false when there are no vertices. The flag marks the first
// vertex, which starts the box afresh.
bool VertexBox(const RndMesh::VertVector &verts, Box &box) {
    if (verts.empty()) return false;
    for (int i = 0; i < verts.size(); i++) box.GrowToContain(verts[i].pos, i == 0);
    return true;
}

}

// Each vertex is moved to world space before the box grows, which bounds a rotated mesh more
// tightly than turning its local box would. Without vertices the box is left as it came.
void CalcBox(RndMesh *mesh, Box &box) {
    RndMesh::VertVector &verts = mesh->Verts();
    const Transform &w = mesh->WorldXfm();
    Vector3 p;
    for (int i = 0; i < verts.size(); i++) {
        Multiply(verts[i].pos, w, p);
        box.GrowToContain(p, i == 0);
    }
}

void RndMesh::SetBSPTree(BSPNode *tree) {
    RndMesh *owner = Owner();
    // The geometry owner holds the tree and deletes it. Setting the same tree again must not free
    // it just before it is stored.
    if (owner->mBSPTree != tree) delete owner->mBSPTree;
    owner->mBSPTree = tree;
}

void RndMesh::SetVolume(Volume v) {
    RndMesh *owner = Owner();
    if (owner != this) {
        owner->SetVolume(v);
        return;
    }
    mVolume = v;
    delete mBSPTree;
    mBSPTree = nullptr;
    // The volume is kept although no tree is made. The range check has to come before
    // BuildFaceTree, which indexes vertices without checking.
    if (mVerts.empty() || mFaces.empty() || !FacesInRange()) return;
    if (v == kVolumeBox) {
        BuildBoxTree();
    } else if (v == kVolumeBSP) {
        BuildFaceTree();
    }
}

void RndMesh::BuildBoxTree() {
    Box box;
    VertexBox(mVerts, box);
    // +x, +y, +z through the maximum, then -x, -y, -z through the minimum; each node's back
    // leads to the next, so only the inside of all six is solid.
    BSPNode *nodes[6];
    for (int i = 0; i < 6; i++) {
        nodes[i] = new BSPNode;
        int axis = i % 3;
        Vector3 n;
        n[axis] = i < 3 ? 1.0f : -1.0f;
        // The distance makes the plane zero on the box's side. A maximum x of 5 gives d = -5, so x
        // = 7 yields 2, in front, and x = 3 yields -2, behind; for a minimum of -1 the normal is
        // -x and d = -1, so x = -3 yields 2.
        float d = i < 3 ? -box.max[axis] : box.min[axis];
        nodes[i]->plane.Set(n.x, n.y, n.z, d);
        if (i > 0) nodes[i - 1]->back = nodes[i];
    }
    mBSPTree = nodes[0];
}

// Makes a tree from the faces and keeps it only if it was built whole and passes the check against
// the vertices' box.
void RndMesh::BuildFaceTree() {
    std::list<BSPFace> faces;
    for (int i = (int)mFaces.size() - 1; i >= 0; i--) {
        const Face &f = mFaces[i];
        const Vector3 &a = mVerts[f.idx[0]].pos, &b = mVerts[f.idx[1]].pos, &c = mVerts[f.idx[2]].pos;
        Vector3 n;
        Cross(b - a, c - a, n);
        // A face without area has no plane to cut by.
        if (n.x == 0 && n.y == 0 && n.z == 0) continue;
        faces.push_back(BSPFace());
        faces.back().Set(a, b, c);
    }
    BSPNode *tree = nullptr;
    if (!MakeBSPTree(tree, faces, 0)) {
        delete tree;
        tree = nullptr;
    } else if (tree) {
        Box box;
        VertexBox(mVerts, box);
        if (!CheckBSPTree(tree, box)) {
            TheDebug.Notify(MakeString("BSP tree outside bounding box"));
            delete tree;
            tree = nullptr;
        }
    }
    mBSPTree = tree;
    if (tree) {
        int nodes = 0, depth = 0;
        NumNodes(tree, nodes, depth);
        TheDebug << MakeString("Made BSP tree for \"%s\" (nodes:%d depth:%d)\n", Name(), nodes, depth);
    } else {
        TheDebug.Notify(MakeString("Couldn't make BSP tree for \"%s\"", Name()));
        // With no tree the volume falls back to empty, so it does not claim a BSP that is missing.
        mVolume = kVolumeEmpty;
    }
}

// Tests in local space, with this mesh's transform and the geometry owner's volume, and turns the
// hit plane back to world space.
RndDrawable *RndMesh::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    RndMesh *owner = Owner();
    Transform inv;
    InverseWorld(this, inv);
    Segment local;
    Multiply(seg.start, inv, local.start);
    Multiply(seg.end, inv, local.end);
    if (owner->mBSPTree) {
        // A tree hit at distance 0 counts as a miss.
        if (!Intersect(local, owner->mBSPTree, dist, plane) || dist == 0) return nullptr;
        Multiply(plane, WorldXfm(), plane);
        return this;
    }
    if (owner->mVolume != kVolumeTriangles) return nullptr;
    VertVector &verts = owner->mVerts;
    int nv = verts.size();
    bool hit = false;
    dist = 1;
    for (const Face &f : owner->mFaces) {
        if (f.idx[0] >= nv || f.idx[1] >= nv || f.idx[2] >= nv) continue;
        const Vector3 &p0 = verts[f.idx[0]].pos, &p1 = verts[f.idx[1]].pos, &p2 = verts[f.idx[2]].pos;
        Triangle tri;
        tri.origin = p0;
        tri.edge1 = p1 - p0;
        tri.edge2 = p2 - p0;
        Cross(tri.edge1, tri.edge2, tri.normal);
        float t;
        if (!Intersect(local, tri, false, t)) continue;
        if (t == 0) {
            local.end = local.start;
        } else if (t != 1) {
            // The segment is cut at each hit, so a later face can only hit nearer and the last
            // plane stored is the nearest one. Each t is a fraction of what remains, hence the
            // product: hits at 0.5 and again at 0.5 give a distance of 0.25.
            local.end = local.start * (1 - t) + local.end * t;
        }
        dist *= t;
        plane.Set(tri.normal.x, tri.normal.y, tri.normal.z, -Dot(tri.normal, p0));
        hit = true;
    }
    if (!hit) return nullptr;
    Multiply(plane, WorldXfm(), plane);
    return this;
}

// Gives 1 when all three vertices are in front, -1 when all are behind and 0 when they straddle
// the plane or one is out of range. A vertex on the plane counts as in front.
int RndMesh::CollidePlane(const Face &face, const Plane &plane) {
    VertVector &verts = Verts();
    bool first = false;
    for (int i = 0; i < 3; i++) {
        int v = face.idx[i];
        if (v >= verts.size()) return 0;
        bool front = plane.Dot(verts[v].pos) >= 0;
        if (i == 0) {
            first = front;
        } else if (front != first) {
            return 0;
        }
    }
    return first ? 1 : -1;
}

int RndMesh::CollidePlane(const Plane &plane) {
    // The base's test goes first; only its 0 leads to the face by face test, which needs the
    // triangle volume.
    int r = RndDrawable::CollidePlane(plane);
    if (r != 0) return r;
    Transform inv;
    InverseWorld(this, inv);
    Plane local;
    Multiply(plane, inv, local);
    RndMesh *owner = Owner();
    if (owner->mVolume != kVolumeTriangles) return 0;
    if (owner->mFaces.empty()) return -1;
    int side = CollidePlane(owner->mFaces[0], local);
    if (side == 0) return 0;
    for (const Face &f : owner->mFaces) {
        if (CollidePlane(f, local) != side) return 0;
    }
    return side;
}

// Only a mesh whose owner has a tree can contain a point; the triangle volume alone answers false.
bool RndMesh::PointCollide(const Vector3 &world) {
    const BSPNode *tree = Owner()->mBSPTree;
    if (!tree) return false;
    Transform inv;
    InverseWorld(this, inv);
    Vector3 local;
    Multiply(world, inv, local);
    return Intersect(local, tree);
}

bool RndMesh::MakeWorldSphere(Sphere &s, bool exact) {
    if (!exact) {
        if (mSphere.radius == 0) return false;
        Multiply(mSphere.center, WorldXfm(), s.center);
        // Only the centre is transformed: UpdateSphere stores a radius already measured in world
        // space.
        s.radius = mSphere.radius;
        return true;
    }
    VertVector &verts = Verts();
    const Transform &w = WorldXfm();
    if (verts.empty()) {
        // Nothing to bound: an empty sphere at the mesh's origin.
        s.center = w.v;
        s.radius = 0;
        return true;
    }
    Box box;
    CalcBox(this, box);
    s.center = (box.min + box.max) * 0.5f;
    float most = 0;
    Vector3 p;
    for (const Vert &v : verts) {
        Multiply(v.pos, w, p);
        Vector3 d = p - s.center;
        float l = Dot(d, d);
        if (l > most) most = l;
    }
    // The radius reaches the farthest vertex, not the box's corner. Vertices (0,0,0), (4,0,0) and
    // (2,1,0) have their centre at (2,0.5,0) and a largest squared distance of 4.25, so a radius
    // of about 2.06.
    s.radius = std::sqrt(most);
    return true;
}

void RndMesh::UpdateSphere() {
    // Bones move the vertices away from where they are stored, so no sphere is derived from them.
    if (mBones) {
        mSphere.Zero();
        return;
    }
    Sphere s;
    MakeWorldSphere(s, true);
    Transform inv;
    InverseWorld(this, inv);
    Multiply(s.center, inv, mSphere.center);
    mSphere.radius = s.radius;
}

// Needs a mesh with at least one face and one vertex. Faces are picked by index, so small ones
// come up as often as large ones.
void RandomPointOnMesh(const RndMesh *mesh, Vector3 &point, Vector3 &normal) {
    RndMesh *m = const_cast<RndMesh *>(mesh);
    const RndMesh::FaceVector &faces = m->Faces();
    const RndMesh::VertVector &verts = m->Verts();
    const RndMesh::Face &f = faces[RandomInt(0, (int)faces.size())];
    float a = RandomFloat(), b = RandomFloat();
    // Folded back into the triangle.
    if (a + b > 1) {
        // For example 0.7 and 0.6 become 0.3 and 0.4, which leaves 0.3 for the third weight.
        a = 1 - a;
        b = 1 - b;
    }
    float c = 1 - a - b;
    int n = verts.size();
    const RndMesh::Vert &v0 = verts[f.idx[0] < n ? f.idx[0] : 0], &v1 = verts[f.idx[1] < n ? f.idx[1] : 0],
                        &v2 = verts[f.idx[2] < n ? f.idx[2] : 0];
    point = v0.pos * a + v1.pos * b + v2.pos * c;
    Vector3 sum = v0.norm * a + v1.norm * b + v2.norm * c;
    float len2 = LengthSquared(sum);
    normal = len2 > 0 ? sum * (1 / std::sqrt(len2)) : Vector3(0, 0, 0);
}
