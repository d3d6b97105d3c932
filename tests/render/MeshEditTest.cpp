#include "MeshTestSupport.h"

namespace {

class MeshEditTest : public MeshTestBase {
protected:
    // A fan of n triangles around a centre vertex at `at`, appended to the mesh's arrays.
    static void AddFan(RndMesh *m, const Vector3 &at, int n) {
        RndMesh::VertVector &v = m->Verts();
        int base = v.size();
        v.resize(base + n + 2);
        v[base].pos = at;
        for (int i = 0; i <= n; i++) {
            float a = 6.2831853f * (float)i / (float)(n + 1);
            v[base + 1 + i].pos = at + Vector3(std::cos(a), std::sin(a), 0);
        }
        for (int i = 0; i < n; i++)
            m->Faces().push_back(RndMesh::Face((uint16_t)base, (uint16_t)(base + 1 + i), (uint16_t)(base + 2 + i)));
    }
    static int Sum(const RndMesh::PatchVector &p) {
        int s = 0;
        for (unsigned char c : p) s += c;
        return s;
    }
};

TEST_F(MeshEditTest, MessagesReachTheOwnersGeometry) {
    RndMesh *owner = Mesh("owner");
    MakeBox(owner, Vector3(0, 0, 0), Vector3(1, 1, 1));
    RndMesh *user = Mesh("user");
    user->SetGeometryOwner(owner);
    RndMat *mat = Make<RndMat>("mat");
    EXPECT_EQ(Send(user, "(set_mat mat)").Int(), 0);
    EXPECT_EQ(Send(user, "(mat)").GetObj(), mat);
    EXPECT_EQ(owner->Mat(), nullptr);
    Send(user, "(set_volume 3)");
    EXPECT_EQ(owner->GetVolume(), RndMesh::kVolumeBox);
    EXPECT_EQ(Send(user, "(volume)").Int(), 3);
    EXPECT_EQ(Send(user, "(point_collide 0.5 0.5 0.5)").Int(), 1);
    Send(user, "(set_mutable 33)");
    EXPECT_EQ(owner->Mutable(), 33);
    EXPECT_EQ(Send(user, "(num_verts)").Int(), 0);
    EXPECT_EQ(Send(owner, "(num_verts)").Int(), 8);
    // The owner's faces are resized; the sync is the receiver's, so only the owner's own
    // message cuts the patches again, also for the same count.
    Send(user, "(resize_faces 14)");
    ASSERT_EQ(owner->Faces().size(), 14u);
    EXPECT_EQ(owner->Faces()[13], RndMesh::Face(0, 0, 0));
    EXPECT_EQ(owner->Patches(), RndMesh::PatchVector{12});
    owner->Patches().clear();
    Send(owner, "(resize_faces 14)");
    EXPECT_EQ(owner->Patches(), RndMesh::PatchVector{14});
    Send(owner, "(resize_faces 0)");
    EXPECT_TRUE(owner->Faces().empty());
    EXPECT_TRUE(owner->Patches().empty());
    // The drawable's and transformable's messages come next.
    Send(user, "(set_local_pos 1 2 3)");
    EXPECT_EQ(user->LocalXfm().v, Vector3(1, 2, 3));
    EXPECT_EQ(Send(user, "(showing)").Int(), 1);
    NoticeCatcher notices;
    EXPECT_EQ(Send(user, "(no_such_message)").Type(), kDataUnhandled);
#ifdef ORV_DEBUG
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Unhandled msg: no_such_message"});
#endif
}

TEST_F(MeshEditTest, UnitizedNormalsAreUnitAndZeroOnesStayZero) {
    RndMesh *m = Mesh("m");
    m->Verts().resize(3);
    m->Verts()[0].norm.Set(3, 0, 4);
    m->Verts()[1].norm.Set(0, 0, 0);
    m->Verts()[2].norm.Set(0, -0.5f, 0);
    Send(m, "(unitize_normals)");
    EXPECT_TRUE(Near(m->Verts()[0].norm, Vector3(0.6f, 0, 0.8f)));
    EXPECT_EQ(m->Verts()[1].norm, Vector3(0, 0, 0));
    EXPECT_FALSE(std::isnan(m->Verts()[1].norm.x));
    EXPECT_TRUE(Near(m->Verts()[2].norm, Vector3(0, -1, 0)));
}

TEST_F(MeshEditTest, EdgeVerticesAreComparedByPosition) {
    // A closed box has no open edge: only the testing lines.
    RndMesh *box = Mesh("box");
    MakeBox(box, Vector3(0, 0, 0), Vector3(1, 1, 1));
    RndMesh *other = Mesh("other");
    MakeBox(other, Vector3(0, 0, 0), Vector3(2, 2, 2));
    {
        CaptureDebug debug;
        Send(box, "(compare_edge_verts (other))");
        EXPECT_EQ(debug.Text(), "testing other\n");
    }
    // A single triangle: all three corners lie on open edges. The other mesh moves one of them
    // and a shorter one lacks the last; neither is read past its end.
    RndMesh *tri = Mesh("tri");
    MakeTriangle(tri, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    RndMesh *moved = Mesh("moved");
    MakeTriangle(moved, Vector3(0, 0, 0), Vector3(1, 0, 5), Vector3(0, 1, 0));
    RndMesh *shorter = Mesh("shorter");
    shorter->Verts().resize(2);
    shorter->Verts()[1].pos.Set(1, 0, 0);
    {
        CaptureDebug debug;
        Send(tri, "(compare_edge_verts (moved shorter))");
        EXPECT_EQ(debug.Text(), "testing moved\n   1 doesn't match position\ntesting shorter\n"
                                "   2 doesn't match position\n");
    }
    // The box again with its -x side on a copy of corner 0: the seam is no open edge, so
    // nothing is reported even where the other mesh differs.
    RndMesh *seamed = Mesh("seamed");
    MakeBox(seamed, Vector3(0, 0, 0), Vector3(1, 1, 1));
    seamed->Verts().resize(9);
    seamed->Verts()[8].pos = seamed->Verts()[0].pos;
    for (RndMesh::Face &f : seamed->Faces()) {
        bool minusX = true;
        for (uint16_t i : f.idx) minusX = minusX && !(i & 1);
        if (!minusX) continue;
        for (uint16_t &i : f.idx) {
            if (i == 0) i = 8;
        }
    }
    {
        CaptureDebug debug;
        Send(seamed, "(compare_edge_verts (tri))");
        EXPECT_EQ(debug.Text(), "testing tri\n");
    }
}

TEST_F(MeshEditTest, SyncCutsPatchesOnlyWhenTheFacesChanged) {
    RndMesh *m = Mesh("m");
    for (int i = 0; i < 3; i++) AddFan(m, Vector3(10.0f * (float)i, 0, 0), 33);
    // 105 vertices and 99 faces are over one patch's budget.
    ASSERT_EQ(m->Verts().size(), 105);
    m->Sync(RndMesh::kSyncFaces);
    EXPECT_EQ(Sum(m->Patches()), 99);
    RndMesh::PatchVector cut = m->Patches();
    m->Patches() = {7};
    m->Sync(RndMesh::kSyncFaces | RndMesh::kSyncKeepPatches);
    m->Sync(RndMesh::kSyncVerts);
    EXPECT_EQ(m->Patches(), RndMesh::PatchVector{7});
    // A sharing mesh's sync does not cut its owner's faces.
    RndMesh *user = Mesh("user");
    user->SetGeometryOwner(m);
    user->Sync(RndMesh::kSyncAll);
    EXPECT_EQ(m->Patches(), RndMesh::PatchVector{7});

    // 100 faces over 30 vertices fit in one.
    RndMesh *small = Mesh("small");
    small->Verts().resize(30);
    for (int i = 0; i < 100; i++) small->Faces().push_back(RndMesh::Face(i % 30, (i + 1) % 30, (i + 7) % 30));
    small->Sync(RndMesh::kSyncFaces);
    EXPECT_EQ(small->Patches(), RndMesh::PatchVector{100});
}

TEST_F(MeshEditTest, GreedyPatchesTakeOneFanBeforeTheNext) {
    // Two fans of 40 triangles (42 vertices each), their faces interleaved: each fits one
    // patch, both do not.
    RndMesh tmp;
    AddFan(&tmp, Vector3(0, 0, 0), 40);
    AddFan(&tmp, Vector3(20, 0, 0), 40);
    RndMesh::FaceVector interleaved;
    for (int i = 0; i < 40; i++) {
        interleaved.push_back(tmp.Faces()[i]);
        interleaved.push_back(tmp.Faces()[40 + i]);
    }
    RndMesh *m = Mesh("m");
    m->Verts() = tmp.Verts();
    m->Faces() = interleaved;
    CaptureDebug debug;
    m->Sync(RndMesh::kSyncAll);
    EXPECT_EQ(debug.Text(), "Patching m\n");
    // The fan nearest the start is taken whole; the next fills the patch to its budget
    // (4.31 x 72 + 0.25 x 68 < 329), its rest starts another.
    ASSERT_EQ(m->Patches(), (RndMesh::PatchVector{68, 12}));
    for (int i = 0; i < 40; i++) EXPECT_EQ(m->Faces()[i].idx[0], 0) << i;
    for (int i = 40; i < 80; i++) EXPECT_EQ(m->Faces()[i].idx[0], 42) << i;
    // In face order instead, the faces stay and each patch's index range keeps to the budget.
    m->Faces() = interleaved;
    m->Sync(RndMesh::kSyncFaces | RndMesh::kSyncLinearPatches);
    EXPECT_EQ(m->Faces(), interleaved);
    EXPECT_EQ(Sum(m->Patches()), 80);
    EXPECT_GT(m->Patches().size(), 1u);
    int first = 0;
    for (unsigned char p : m->Patches()) {
        int lo = 1 << 16, hi = -1;
        for (int i = first; i < first + p; i++) {
            for (int v : m->Faces()[i].idx) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        EXPECT_TRUE(RndMesh::PatchOkay(hi - lo + 1, p)) << first;
        // One face more would not have fitted.
        if (first + p < 80) {
            for (int v : m->Faces()[first + p].idx) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            EXPECT_FALSE(RndMesh::PatchOkay(hi - lo + 1, p + 1)) << first;
        }
        first += p;
    }
}

TEST_F(MeshEditTest, PatchesNeverCountMoreThan255Faces) {
    RndMesh *m = Mesh("m");
    m->Verts().resize(3);
    // A degenerate pile of 600 faces over three vertices passes the budget as one patch, but
    // a patch entry counts at most 255.
    m->Faces().assign(600, RndMesh::Face(0, 1, 2));
    for (int flags : {(int)RndMesh::kSyncFaces, RndMesh::kSyncFaces | RndMesh::kSyncLinearPatches}) {
        m->Sync(flags);
        EXPECT_EQ(Sum(m->Patches()), 600) << flags;
        for (unsigned char p : m->Patches()) EXPECT_LE(p, 255);
        EXPECT_EQ(m->Faces().size(), 600u);
    }
}

TEST_F(MeshEditTest, NullRendererLogsEachMeshDrawn) {
    RndMesh *m = dynamic_cast<RndMesh *>(Orv::Object::NewObject(Symbol("Mesh")));
    ASSERT_TRUE(dynamic_cast<NullMesh *>(m));
    m->SetName("drawn", Main());
    m->SetMat(Make<RndMat>("mat"));
    ASSERT_NE(m->Mat()->Dirty(), 0);
    m->SetLocalXfm(Translation(1, 2.5f, -3));
    RndMesh *bare = dynamic_cast<RndMesh *>(Orv::Object::NewObject(Symbol("Mesh")));
    bare->SetName("bare", Main());
    TakeLog();
    m->Draw(RndDrawable::kDrawNormal);
    bare->Draw(RndDrawable::kDrawNormal);
    bare->SetShowing(false);
    bare->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"mesh \"drawn\" \"mat\" 1 2.5 -3", "mesh \"bare\" - 0 0 0"}));
    // Drawn, its material is selected: the state it marked to rebuild is taken.
    EXPECT_EQ(m->Mat()->Dirty(), 0);
    // It keeps every part, mutable or not, so it saves what it loaded.
    MakeBox(m, Vector3(0, 0, 0), Vector3(1, 1, 1));
    m->SetMutable(0);
    m->Sync(RndMesh::kSyncAll);
    EXPECT_EQ(m->Verts().size(), 8);
    EXPECT_EQ(m->Faces().size(), 12u);
}

} // namespace
