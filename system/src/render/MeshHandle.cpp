// The mesh's script messages and the editing operations behind them.
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <vector>

// Answers the mesh's own messages first, then tries the bases in turn with their warnings off. The
// message's name is at index 1 and its arguments start at 2.
DataNode RndMesh::Handle(DataArray *msg, bool warn) {
    static Symbol compare_edge_verts("compare_edge_verts"), attach_mesh("attach_mesh"), volume("volume"),
        set_volume("set_volume"), set_mat("set_mat"), mat("mat"), resize_faces("resize_faces"),
        set_mutable("set_mutable"), num_verts("num_verts"), num_faces("num_faces"),
        unitize_normals("unitize_normals"), build_from_bsp("build_from_bsp"), point_collide("point_collide");
    Symbol m = msg->Sym(1);
    if (m == compare_edge_verts) return OnCompareEdgeVerts(msg);
    if (m == attach_mesh) {
        RndMesh *other = dynamic_cast<RndMesh *>(msg->GetObj(2));
        // The mesh itself is refused too, because a successful attach deletes the other mesh.
        if (!other || other == this) {
            TheDebug.Notify(MakeString("%s: attach_mesh needs another mesh", PathName(this)));
            return DataNode(0);
        }
        // The attached mesh goes only once its geometry is in this one.
        if (AttachMesh(this, other)) delete other;
        return DataNode(0);
    }
    if (m == build_from_bsp) {
        BuildFromBSP(this);
        return DataNode(0);
    }
    if (m == volume) return DataNode((int)GetVolume());
    if (m == set_volume) {
        SetVolume((Volume)msg->Int(2));
        return DataNode(0);
    }
    if (m == set_mat) {
        // An object that is not a material comes out of the cast as null, which SetMat is then
        // given.
        SetMat(dynamic_cast<RndMat *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == mat) return DataNode((Orv::Object *)Mat());
    if (m == resize_faces) {
        int n = msg->Int(2);
        // A negative count would turn into a huge size in resize.
        if (n < 0) {
            TheDebug.Notify(MakeString("%s: resize_faces %d", PathName(this), n));
            return DataNode(0);
        }
        Faces().resize(n);
        Sync(kSyncFaces);
        return DataNode(0);
    }
    if (m == set_mutable) {
        SetMutable(msg->Int(2));
        return DataNode(0);
    }
    if (m == num_verts) return DataNode(mVerts.size());
    if (m == num_faces) return DataNode((int)mFaces.size());
    if (m == unitize_normals) {
        UnitizeNormals();
        return DataNode(0);
    }
    if (m == point_collide) {
        // The point is given in world space; PointCollide moves it into the mesh's own.
        Vector3 p(msg->Float(2), msg->Float(3), msg->Float(4));
        return DataNode(PointCollide(p) ? 1 : 0);
    }
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

void RndMesh::UnitizeNormals() {
    for (Vert &v : Verts()) {
        float l = std::sqrt(v.norm.x * v.norm.x + v.norm.y * v.norm.y + v.norm.z * v.norm.z);
        // A zero normal has no direction to keep.
        if (l > 0) v.norm *= 1 / l;
    }
}

// Finds the vertices on this mesh's open edges and prints, for each mesh listed, those whose
// position differs at the same index. The result goes only to the debug output; the message
// returns 0.
DataNode RndMesh::OnCompareEdgeVerts(DataArray *msg) {
    DataArray *others = msg->Array(2);
    RndMesh *owner = Owner();
    VertVector &verts = owner->mVerts;
    int nv = verts.size();
    // Vertices at one position count as one.
    std::vector<int> rep(nv, -1);
    for (int i = 0; i < nv; i++) {
        if (rep[i] != -1) continue;
        // The lowest index stands for all vertices at its position: if 0 and 3 coincide, rep[3] is
        // 0. Faces are then joined through these indices, so a seam of split vertices does not
        // look open, and vertex 3 gets no neighbours and is not reported itself.
        rep[i] = i;
        for (int j = i + 1; j < nv; j++) {
            if (rep[j] == -1 && verts[j].pos == verts[i].pos) rep[j] = i;
        }
    }
    std::vector<std::vector<int>> adj(nv);
    for (const Face &f : owner->mFaces) {
        if (f.idx[0] >= nv || f.idx[1] >= nv || f.idx[2] >= nv) continue;
        int c0 = rep[f.idx[0]], c1 = rep[f.idx[1]], c2 = rep[f.idx[2]];
        adj[c0].push_back(c1);
        adj[c0].push_back(c2);
        adj[c1].push_back(c0);
        adj[c1].push_back(c2);
        adj[c2].push_back(c0);
        adj[c2].push_back(c1);
    }
    for (std::vector<int> &l : adj) {
        // Sorting is needed by the binary search below, and removing duplicates keeps a neighbour
        // shared by two faces from being counted twice.
        std::sort(l.begin(), l.end());
        l.erase(std::unique(l.begin(), l.end()), l.end());
    }
    // A vertex is on an open edge when some edge from it closes fewer than two triangles.
    std::vector<int> edge;
    for (int i = 0; i < nv; i++) {
        for (int n : adj[i]) {
            // Counts the neighbours that i and n have in common, each taken as closing a triangle
            // on their edge. In a lone triangle every edge has one, so all three vertices are
            // open; in a tetrahedron every edge has two, so none is.
            int closing = 0;
            for (int k : adj[n]) {
                if (k != n && std::binary_search(adj[i].begin(), adj[i].end(), k)) closing++;
            }
            if (closing < 2) {
                edge.push_back(i);
                // One open edge is enough, and leaving here lists the vertex once.
                break;
            }
        }
    }
    for (int i = 0; i < others->Size(); i++) {
        RndMesh *other = dynamic_cast<RndMesh *>(others->Node(i).GetObj(others));
        // Entries that are not meshes are passed over without a notice.
        if (!other) continue;
        TheDebug << MakeString("testing %s\n", other->Name());
        VertVector &theirs = other->Verts();
        for (int e : edge) {
            // A vertex the other mesh does not have cannot match.
            if (e >= theirs.size() || theirs[e].pos != verts[e].pos)
                TheDebug << MakeString("   %d doesn't match position\n", e);
        }
    }
    return DataNode(0);
}
