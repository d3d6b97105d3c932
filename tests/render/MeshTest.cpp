/*
 * Tests how a mesh is stored, shared and copied, and how its records are read across revisions and
 * when damaged. Records come from RecordBytes on a live mesh, from a MeshRecord filled field by
 * field and loaded by Read, or from an Image written by hand. A mesh meant to own what it loads
 * must carry the written mesh's name, so the earlier one is deleted first. Loaded strip sets wait
 * in the static sStriperResults, which must be empty before another load brings its own.
 */
#include "MeshTestSupport.h"
#include "obj/LoadMgr.h"
#include "render/Utl.h"

namespace {

class MeshTest : public MeshTestBase {
protected:
    // Cache mode, platform and waiting strip sets are global, so a test that changes them would
    // alter the records and loads of the tests after it. They are put back here even when a test
    // stops early on a failed ASSERT.
    void TearDown() override {
        TheLoadMgr.SetCacheMode(false);
        TheLoadMgr.SetPlatform(kPlatformPS2);
        RndMesh::FreeStriperResults();
        MeshTestBase::TearDown();
    }
    // A mesh with one of everything the record holds.
    RndMesh *Full(const char *name) {
        // Bone 1 is left empty between 0 and 2 so that a reader which closes the gap is noticed.
        // The colours and texture coordinates are exact binary fractions, such as 7/8 for the last
        // vertex, and can be compared without a tolerance.
        RndMesh *m = Mesh(name);
        MakeBox(m, Vector3(0, 0, 0), Vector3(1, 2, 3));
        for (int i = 0; i < 8; i++) {
            RndMesh::Vert &v = m->Verts()[i];
            v.norm.Set(0, 0, (float)i);
            v.color = Orv::Color(0.25f, 0.5f, 0.125f, 0.125f);
            v.tex.Set((float)i / 8, 1 - (float)i / 8);
        }
        m->SetMat(Make<RndMat>("mat"));
        m->SetMutable(RndMesh::kSyncPos | RndMesh::kSyncFaces);
        m->SetVolume(RndMesh::kVolumeBox);
        RndMesh::Bones *b = m->MakeBones();
        b->SetBone(0, Make<RndTransformable>("bone0"));
        b->SetBone(2, Make<RndTransformable>("bone2"));
        b->xfms[0] = Translation(1, 0, 0);
        b->xfms[2] = Translation(0, 0, 5);
        m->SetLocalXfm(Translation(4, 5, 6));
        return m;
    }
};

// Growing from 2 to 4 has to carry over the edited elements and fill just the new ones. The second
// vertex is given an all-zero colour because it differs from the default white, so a resize that
// reset old vertices would show.
TEST_F(MeshTest, ResizedVerticesKeepTheOldAndStartNewOnesAtTheDefaults) {
    RndMesh::VertVector v;
    v.resize(2);
    v[0].pos.Set(1, 2, 3);
    v[1].color = Orv::Color(0, 0, 0, 0);
    v.resize(4);
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0].pos, Vector3(1, 2, 3));
    EXPECT_EQ(v[1].color, Orv::Color(0, 0, 0, 0));
    for (int i = 2; i < 4; i++) {
        EXPECT_EQ(v[i].pos, Vector3(0, 0, 0));
        EXPECT_EQ(v[i].norm, Vector3(0, 1, 0));
        EXPECT_EQ(v[i].color, Orv::Color(1, 1, 1, 1));
        EXPECT_EQ(v[i].tex, Vector2(0, 0));
    }
    // Vertex storage starts on a 64-byte boundary, and this holds after a resize as well as for a
    // first allocation.
    EXPECT_EQ((uintptr_t)&v[0] % 64, 0u);
    RndMesh::VertVector w;
    w = v;
    EXPECT_EQ(w[0].pos, Vector3(1, 2, 3));
    // Clearing the source after the assignment shows that the copy has storage of its own.
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(w.size(), 4);
}

TEST_F(MeshTest, PatchBudget) {
    // The budget is 4.31 x vertices + 0.25 x faces < 329. For 60 and 200 that is 308.6, which
    // fits; 70 and 120 make 331.7, which does not. The limit itself is excluded: 1316 faces alone
    // make exactly 329 and are refused, while 1315 make 328.75.
    const struct {
        int verts, faces;
        bool ok;
    } cases[] = {{60, 200, true}, {70, 120, false}, {76, 0, true}, {77, 0, false}, {0, 1315, true}, {0, 1316, false}};
    for (const auto &c : cases) EXPECT_EQ(RndMesh::PatchOkay(c.verts, c.faces), c.ok) << c.verts << " " << c.faces;
}

TEST_F(MeshTest, RecordRoundTripsEveryField) {
    RndMesh *m = Full("m");
    std::string bytes = RecordBytes(m);
    // The first mesh goes before the second takes its name. The record names its geometry owner,
    // and with the name free again the reader resolves it to itself, which the GeometryOwner check
    // below relies on.
    delete m;
    RndMesh *back = Mesh("m");
    MemStream s;
    s.Write(bytes.data(), (int)bytes.size());
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    // Reaching the end shows that the reader consumed as many bytes as the writer produced.
    // Writing the loaded mesh again and comparing the bytes then covers the fields that have no
    // check of their own.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(RecordBytes(back), bytes);
    EXPECT_EQ(back->GeometryOwner(), back);
    EXPECT_EQ(back->Mat(), Main()->Find<RndMat>("mat"));
    EXPECT_EQ(back->Mutable(), RndMesh::kSyncPos | RndMesh::kSyncFaces);
    EXPECT_EQ(back->GetVolume(), RndMesh::kVolumeBox);
    EXPECT_TRUE(back->BSPTree());
    ASSERT_EQ(back->Verts().size(), 8);
    EXPECT_EQ(back->Verts()[7].tex, Vector2(0.875f, 0.125f));
    EXPECT_EQ(back->Faces().size(), 12u);
    ASSERT_TRUE(back->GetBones());
    EXPECT_EQ(back->GetBones()->Bone(0), Main()->Find<RndTransformable>("bone0"));
    EXPECT_EQ(back->GetBones()->Bone(1), nullptr);
    EXPECT_EQ(back->GetBones()->xfms[2].v, Vector3(0, 0, 5));
    EXPECT_TRUE(Near(back->WorldXfm().v, Vector3(4, 5, 6)));
}

TEST_F(MeshTest, RigidMeshWritesItsBonesAsOneEmptyName) {
    RndMesh *m = Mesh("m");
    MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    std::string bytes = RecordBytes(m);
    ASSERT_GE(bytes.size(), 4u);
    // An empty name is a 4-byte length of zero and nothing else. It closes the record here because
    // cache mode is off; with strip sets cached, those would come after it.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
    RndMesh *back = RoundTrip(m, "back");
    EXPECT_FALSE(back->GetBones());
}

TEST_F(MeshTest, BonesWithoutANamedFirstAreWrittenRigid) {
    RndMesh *m = Mesh("m");
    MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    RndTransformable *unnamed = new RndTransformable;
    RndTransformable *b1 = Make<RndTransformable>("b1");
    // Bone 0 decides whether bones are written at all: a missing one and one without a name both
    // make the record rigid. Bone 1 is set in both passes, so a writer that looked at the other
    // slots would leave data that the reader does not expect.
    for (RndTransformable *first : {(RndTransformable *)nullptr, unnamed}) {
        m->MakeBones()->SetBone(0, first);
        m->GetBones()->SetBone(1, b1);
        // The whole record reads back, with no bones.
        RndMesh *back = RoundTrip(m, "back");
        EXPECT_FALSE(back->GetBones());
        delete back;
    }
    // No scene holds the unnamed bone, so the test deletes it, and not before the last round trip,
    // since the mesh's slot 0 refers to it until then.
    delete unnamed;
}

TEST_F(MeshTest, SharingMeshKeepsNoArraysAndUsesTheOwners) {
    RndMesh *owner = Mesh("owner");
    MakeBox(owner, Vector3(0, 0, 0), Vector3(1, 1, 1));
    owner->SetVolume(RndMesh::kVolumeBSP);
    RndMesh *user = Mesh("user");
    user->SetGeometryOwner(owner);
    RndMesh *back = RoundTrip(user, "back");
    EXPECT_EQ(back->GeometryOwner(), owner);
    EXPECT_EQ(back->Faces().size(), 12u);
    // The messages count the mesh's own arrays, which are empty, while Faces() above looks through
    // to the owner's 12. The volume message also answers for the owner.
    EXPECT_EQ(Send(back, "(num_verts)").Int(), 0);
    EXPECT_EQ(Send(back, "(num_faces)").Int(), 0);
    EXPECT_EQ(Send(back, "(volume)").Int(), RndMesh::kVolumeBSP);
    // The owner's tree answers for it, where it stands.
    back->SetLocalXfm(Translation(10, 0, 0));
    // The points are in world space. With the mesh moved by 10 along x, 10.5 falls at 0.5 in the
    // owner's unit box, while 0.5 falls at -9.5, outside it.
    EXPECT_EQ(Send(back, "(point_collide 10.5 0.5 0.5)").Int(), 1);
    EXPECT_EQ(Send(back, "(point_collide 0.5 0.5 0.5)").Int(), 0);
}

TEST_F(MeshTest, StripSetsAreCachedOnlyForAConsoleOwnerWithGeometry) {
    RndMesh *owner = Mesh("owner");
    MakeBox(owner, Vector3(0, 0, 0), Vector3(1, 1, 1));
    RndMesh *user = Mesh("user");
    user->SetGeometryOwner(owner);
    RndMesh *empty = Mesh("empty");
    // One row meets all the conditions: cache mode on, a PS2 platform, and a mesh that owns
    // geometry. Each of the others breaks a single one of them.
    const struct {
        bool cache;
        Platform platform;
        RndMesh *mesh;
        bool strips;
    } cases[] = {{false, kPlatformPS2, owner, false}, {true, kPlatformPS2, owner, true},
                 {true, kPlatformPC, owner, false},   {true, kPlatformPS2, user, false},
                 {true, kPlatformPS2, empty, false}};
    for (const auto &c : cases) {
        TheLoadMgr.SetCacheMode(false);
        // The size without strips is measured for the same mesh with cache mode off, so any growth
        // in the second record comes from strip sets.
        size_t plain = RecordBytes(c.mesh).size();
        TheLoadMgr.SetCacheMode(c.cache);
        TheLoadMgr.SetPlatform(c.platform);
        EXPECT_EQ(c.mesh->CacheStrips(), c.strips) << c.mesh->Name();
        EXPECT_EQ(RecordBytes(c.mesh).size() > plain, c.strips) << c.mesh->Name();
    }
    TheLoadMgr.SetCacheMode(true);
    TheLoadMgr.SetPlatform(kPlatformPS2);
    Striper striper;
    STRIPERRESULT made;
    // The box's 8 vertices and 12 faces fit one patch, so this single set, made from face 0 on, is
    // all that the record should carry.
    owner->CreateStrip(0, owner->Patches()[0], striper, made, false);
    int n = made.stripCount, t = StripIndexCount(made);
    ASSERT_GT(t, 0);
    // A stream of the other byte order still carries the strips' numbers little-endian.
    std::string big = RecordBytes(owner, false);
    // A set is stored as strip count, index count, 4-byte strip ends, then 2-byte indices, and it
    // closes the record. This offset is therefore the first strip end, whose low byte comes first.
    // The byte before it is the last one of the index count, which holds that count's low byte
    // because the two counts do follow the stream's order.
    size_t at = big.size() - (size_t)(n * 4 + t * 2);
    EXPECT_EQ((unsigned char)big[at], made.lengths[0] & 0xff);
    EXPECT_EQ((unsigned char)big[at - 1], (unsigned)t & 0xff);

    // Read back (by a mesh of the owner's name, so it owns what it reads), the strips wait, one
    // set per patch, as the stripper made them.
    std::string bytes = RecordBytes(owner);
    // The sharing mesh lets go of the owner before it is deleted, so that nothing but the record
    // is left of the geometry.
    user->SetGeometryOwner(nullptr);
    delete owner;
    auto load = [&](const char *name) {
        MemStream s;
        s.Write(bytes.data(), (int)bytes.size());
        s.Seek(0, BinStream::kSeekBegin);
        RndMesh *m = Mesh(name);
        m->Load(s);
        EXPECT_TRUE(s.Eof());
        return m;
    };
    RndMesh *back = load("owner");
    EXPECT_EQ(back->Faces().size(), 12u);
    ASSERT_EQ(RndMesh::sStriperResults.size(), back->Patches().size());
    const STRIPERRESULT &got = RndMesh::sStriperResults.front();
    ASSERT_EQ((int)got.stripCount, n);
    ASSERT_EQ(StripIndexCount(got), t);
    for (int i = 0; i < n; i++) EXPECT_EQ(got.lengths[i], made.lengths[i]);
    // The indices are 16 bits each, hence two bytes for every index counted.
    EXPECT_EQ(memcmp(got.runs, made.runs, t * 2), 0);
    // Loading another while they wait is a fault: the old ones are not drawn for it.
#ifdef ORV_DEBUG
    delete back;
    // The sets loaded above have deliberately not been freed, and that is what makes this second
    // load fail.
    EXPECT_FAILS_WITH(load("owner"), "sStriperResults.empty()");
#endif
}

TEST_F(MeshTest, EveryRevisionReadsATriangle) {
    // The range starts at 0 and takes in the current revision, so raising MESH_REV adds the new
    // one to this test by itself.
    for (int rev = 0; rev <= RndMesh::MESH_REV; rev++) {
        SCOPED_TRACE(rev);
        MeshRecord rec;
        rec.rev = rev;
        rec.AddVert(Vector3(0, 0, 0));
        rec.AddVert(Vector3(1, 0, 0));
        rec.AddVert(Vector3(0, 1, 0));
        rec.faces.push_back(RndMesh::Face(0, 1, 2));
        rec.patches.push_back(1);
        RndMesh *m = Read(rec);
        ASSERT_EQ(m->Verts().size(), 3);
        EXPECT_EQ(m->Verts()[1].pos, Vector3(1, 0, 0));
        EXPECT_EQ(m->Verts()[2].norm, Vector3(0, 0, 1));
        EXPECT_EQ(m->Verts()[2].tex, Vector2(0.5f, 0.25f));
        EXPECT_EQ(m->Faces(), RndMesh::FaceVector(1, RndMesh::Face(0, 1, 2)));
        // This means one patch of one face: the first argument is the number of entries, the
        // second their value. Revisions that store no patch list reach the same result by cutting,
        // as a triangle fits one patch.
        EXPECT_EQ(m->Patches(), RndMesh::PatchVector(1, 1));
        EXPECT_EQ(m->GetVolume(), RndMesh::kVolumeTriangles);
        delete m;
    }
}

TEST_F(MeshTest, OldRecordsConvertTheirBoneWeights) {
    NoticeCatcher notices;
    Make<RndTransformable>("b0");
    Make<RndTransformable>("b1");
    RndTransformable *parent = Make<RndTransformable>("parent");
    // Up to revision 24 the stored colour holds the weights of bones 1 to 3, and bone 0 gets the
    // rest: 1 - (0.2 + 0.3 + 0.1) = 0.4, with the stored alpha ignored. Up to 22 two separate
    // weights are used instead, so 0.25 and 0.5 leave 0.25 for bone 0. Revision 25 already stores
    // all four and is taken as it is.
    const struct {
        int rev;
        int constraint;
        Orv::Color stored;
        float w1, w2;
        Orv::Color weights;
    } cases[] = {
        {24, 0, Orv::Color(0.2f, 0.3f, 0.1f, 0.9f), 0, 0, Orv::Color(0.4f, 0.2f, 0.3f, 0.1f)},
        {23, 0, Orv::Color(0.2f, 0.3f, 0.1f, 0.9f), 0, 0, Orv::Color(0.4f, 0.2f, 0.3f, 0.1f)},
        {25, 0, Orv::Color(0.2f, 0.3f, 0.1f, 0.9f), 0, 0, Orv::Color(0.2f, 0.3f, 0.1f, 0.9f)},
        {22, 0, Orv::Color(1, 1, 1, 1), 0.25f, 0.5f, Orv::Color(0.25f, 0.25f, 0.5f, 0)},
        {20, 2, Orv::Color(1, 1, 1, 1), 0.25f, 0.5f, Orv::Color(0.25f, 0.25f, 0.5f, 0)},
        // Following a parent the scene does not have: its own bone.
        {21, 2, Orv::Color(1, 1, 1, 1), 0.25f, 0.5f, Orv::Color(0.25f, 0.25f, 0.5f, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rev);
        MeshRecord rec;
        rec.rev = c.rev;
        rec.constraint = c.constraint;
        rec.transParent = c.rev == 21 ? "gone" : "parent";
        rec.AddVert(Vector3(0, 0, 0), c.stored, c.w1, c.w2);
        if (c.rev >= 23) {
            rec.bones = {"b0", "b1", "", ""};
            rec.boneXfms.assign(4, Translation(1, 2, 3));
        } else {
            // The older form lists two bones, which go to slots 1 and 2. They are named in reverse
            // so that the checks follow the order in the record and not the names.
            rec.bones = {"b1", "b0"};
            rec.boneXfms.assign(2, Translation(1, 2, 3));
        }
        RndMesh *m = Read(rec);
        const Orv::Color &w = m->Verts()[0].color;
        EXPECT_NEAR(w.r, c.weights.r, 1e-6f);
        EXPECT_NEAR(w.g, c.weights.g, 1e-6f);
        EXPECT_NEAR(w.b, c.weights.b, 1e-6f);
        EXPECT_NEAR(w.a, c.weights.a, 1e-6f);
        RndMesh::Bones *b = m->GetBones();
        ASSERT_TRUE(b);
        if (c.rev >= 23) {
            EXPECT_EQ(b->Bone(0)->Name(), std::string("b0"));
            EXPECT_EQ(b->Bone(1)->Name(), std::string("b1"));
            EXPECT_EQ(b->xfms[0].v, Vector3(1, 2, 3));
        } else {
            // Bone 0 was implied: the parent a mesh followed, or the mesh itself.
            EXPECT_EQ(b->Bone(0), c.constraint == 2 && c.rev != 21 ? (RndTransformable *)parent : (RndTransformable *)m);
            EXPECT_EQ(b->xfms[0], Translation(0, 0, 0));
            EXPECT_EQ(b->Bone(1)->Name(), std::string("b1"));
            EXPECT_EQ(b->Bone(2)->Name(), std::string("b0"));
            EXPECT_EQ(b->xfms[2].v, Vector3(1, 2, 3));
        }
        EXPECT_EQ(b->Bone(3), nullptr);
        delete m;
    }
}

TEST_F(MeshTest, OldRecordsConvertTheirOtherFields) {
    RndTransformable *parent = Make<RndTransformable>("parent");
    Mesh("other");
    {
        // The mutable byte of revisions 12 to 15.
        MeshRecord rec;
        rec.rev = 13;
        rec.mutableFlags = 1;
        // The old field was a plain flag, so a 1 has to turn into the whole set of vertex sync
        // bits.
        EXPECT_EQ(Read(rec, "r13")->Mutable(), RndMesh::kSyncVerts);
    }
    {
        // Before revision 15 the mesh followed its parent's world transform.
        MeshRecord rec;
        rec.rev = 14;
        rec.parent = "parent";
        RndMesh *m = Read(rec, "r14");
        EXPECT_EQ(m->TransParent(), parent);
        EXPECT_EQ(m->TransConstraint(), RndTransformable::kFollowParentWorld);
    }
    {
        NoticeCatcher notices;
        MeshRecord rec;
        // Revision 12 could name separate owners for vertices and faces. A different vertex owner
        // is merged with a notice; the mesh's own name needs no merging and must stay quiet.
        rec.rev = 12;
        rec.vertOwner = "other";
        Read(rec, "r12");
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Combining face and vert owner of r12"});
        notices.Clear();
        rec.vertOwner = "r12b";
        Read(rec, "r12b");
        EXPECT_TRUE(notices.Notices().empty());
    }
    // Patches: cut again without a list (revision 16), kept with one (17), read from the old
    // per-patch form (22).
    for (int rev : {16, 17, 22}) {
        SCOPED_TRACE(rev);
        MeshRecord rec;
        rec.rev = rev;
        for (int i = 0; i < 4; i++) rec.AddVert(Vector3((float)i, (float)(i * i), 0));
        rec.faces = {RndMesh::Face(0, 1, 2), RndMesh::Face(1, 2, 3)};
        rec.patches = {1, 1};
        RndMesh *m = Read(rec, MakeString("p%d", rev));
        // Two entries of 1 are stored on purpose, because cutting again puts both faces in one
        // patch. The result thus tells whether the list was used: revision 16 gives one entry of
        // 2, the other two keep two entries of 1.
        EXPECT_EQ(m->Patches(), rev == 16 ? RndMesh::PatchVector(1, 2) : RndMesh::PatchVector(2, 1));
    }
    {
        // Revision 18 kept the volume but not the tree.
        MeshRecord rec;
        rec.rev = 18;
        rec.volume = RndMesh::kVolumeBox;
        // The bits of i are the x, y and z of a unit cube's corner, so 5 is (1, 0, 1). The faces
        // use corners 0 and 7, which span the cube, and the tree built on load must contain its
        // middle.
        for (int i = 0; i < 8; i++) rec.AddVert(Vector3((float)(i & 1), (float)(i >> 1 & 1), (float)(i >> 2)));
        rec.faces = {RndMesh::Face(0, 3, 5), RndMesh::Face(6, 7, 1)};
        RndMesh *m = Read(rec, "r18");
        EXPECT_TRUE(m->BSPTree());
        EXPECT_EQ(Send(m, "(point_collide 0.5 0.5 0.5)").Int(), 1);
    }
}

TEST_F(MeshTest, OldRecordsSetTheirMaterial) {
    // Before revision 20 the mesh carried the depth settings its material now has.
    const struct {
        int a, b;
        RndMat::ZMode before, after;
    } cases[] = {
        {0, 5, RndMat::kZModeNormal, RndMat::kZModeDisable},
        {3, 0, RndMat::kZModeForce, RndMat::kZModeDisable},
        {1, 5, RndMat::kZModeNormal, RndMat::kZModeTransparent},
        {2, 7, RndMat::kZModeNormal, RndMat::kZModeForce},
        {2, 5, RndMat::kZModeDecal, RndMat::kZModeNormal},
        // A material that tests no depth keeps it so.
        {1, 5, RndMat::kZModeDisable, RndMat::kZModeDisable},
    };
    RndMat *mat = Make<RndMat>("old.mat");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        mat->SetZMode(c.before);
        // Cleared after the mode is set, so that any dirty bit seen later was put there by the
        // load.
        mat->ClearDirty();
        MeshRecord rec;
        rec.rev = 19;
        rec.mat = "old.mat";
        rec.zA = c.a;
        rec.zB = c.b;
        // The mesh can go at once, since the change under test is made to the material it names.
        delete Read(rec);
        EXPECT_EQ(mat->GetZMode(), c.after);
        // The load marks the material in every row but the last, where it was disabled before and
        // is left alone. The second row also ends disabled but started as forced, so it is marked.
        EXPECT_EQ(mat->Dirty(), c.before == RndMat::kZModeDisable && c.after == c.before ? 0 : RndMat::kDirtyOther);
    }
    // Revision 27 named its material a second way, looked up when the first found nothing.
    RndMat *box = Make<RndMat>("box.mat");
    MeshRecord rec;
    rec.rev = 27;
    rec.mat = "";
    rec.matName = "box";
    EXPECT_EQ(Read(rec, "r27")->Mat(), box);
    // Both names now lead to a material, and the first must win; the second is still "box" from
    // above.
    rec.mat = "old.mat";
    EXPECT_EQ(Read(rec, "r27b")->Mat(), mat);
}

TEST_F(MeshTest, NewerRecordIsRefusedAndChangesNothing) {
    NoticeCatcher notices;
    RndMesh *m = Mesh("m");
    MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    Image img;
    // The number after the revision is filler. A newer layout is unknown, so the load has to stop
    // at the revision with a notice and keep the triangle the mesh already had.
    img.Int(RndMesh::MESH_REV + 1).Int(12345);
    m->Load(img.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Mesh"});
    EXPECT_EQ(m->Verts().size(), 3);
    EXPECT_EQ(m->Faces().size(), 1u);
}

TEST_F(MeshTest, CorruptRecordsAreRefused) {
    struct Case {
        const char *what;
        void (*spoil)(MeshRecord &);
        const char *error;
    };
    const Case cases[] = {
        {"face past the vertices", [](MeshRecord &r) { r.faces.push_back(RndMesh::Face(0, 1, 3)); },
         "face 1 of read names vertex 3 of 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MeshRecord rec;
        rec.AddVert(Vector3(0, 0, 0));
        rec.AddVert(Vector3(1, 0, 0));
        rec.AddVert(Vector3(0, 1, 0));
        rec.faces.push_back(RndMesh::Face(0, 1, 2));
        rec.patches = {1};
        c.spoil(rec);
        Image img;
        rec.Write(img);
        RndMesh *m = Mesh("read");
        EXPECT_FAILS_WITH(m->Load(img.Stream()), c.error);
        // A refused record must not leave half of itself behind: the arrays are empty, although
        // the vertices and the first face were good.
        EXPECT_TRUE(m->Verts().empty());
        EXPECT_TRUE(m->Faces().empty());
        EXPECT_TRUE(m->Patches().empty());
        delete m;
    }
    // Counts that are negative or more than the record holds.
    const struct {
        int verts, faces;
        const char *error;
    } counts[] = {{-1, 0, "-1 vertices do not fit"},
                  {1000000, 0, "1000000 vertices do not fit"},
                  {0, -5, "-5 faces do not fit"},
                  {0, 0x7fffffff, "2147483647 faces do not fit"}};
    for (const auto &c : counts) {
        SCOPED_TRACE(c.error);
        MeshRecord rec;
        Image img;
        rec.Write(img);
        std::string bytes(img.Stream().Buffer(), img.Stream().BufferSize());
        // The counts sit after the tree's byte: find them by writing the empty record's layout.
        size_t at = bytes.size() - (4 + 4 + 4 + 4);
        memcpy(&bytes[at], &c.verts, 4);
        if (c.verts == 0) memcpy(&bytes[at + 4], &c.faces, 4);
        MemStream s;
        s.Write(bytes.data(), (int)bytes.size());
        s.Seek(0, BinStream::kSeekBegin);
        RndMesh *m = Mesh("read");
        EXPECT_FAILS_WITH(m->Load(s), c.error);
        delete m;
    }
}

// Patch sizes a record gives that a batch could not take are cut again, with a notice, and the
// record's strips for them dropped.
TEST_F(MeshTest, RecordPatchesThatDoNotFitAreCutAgain) {
    struct Case {
        const char *what;
        int rev;
        int faces;            // each of three vertices of its own
        std::vector<int> patches;
        bool notice;
    } cases[] = {
        {"past the faces", 28, 1, {1, 1}, true},
        {"short of the faces", 28, 2, {1}, true},
        {"an empty patch", 28, 2, {0, 2}, true},
        {"more vertices than a batch holds", 28, 30, {30}, true},
        {"none for faces", 28, 2, {}, false},
        {"old form past the faces", 22, 1, {2}, true},
        {"fitting ones are kept", 28, 2, {1, 1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NoticeCatcher notices;
        MeshRecord rec;
        rec.rev = c.rev;
        for (int f = 0; f < c.faces; f++) {
            for (int k = 0; k < 3; k++) rec.AddVert(Vector3((float)f, (float)k, 0));
            rec.faces.push_back(RndMesh::Face(3 * f, 3 * f + 1, 3 * f + 2));
        }
        rec.patches = c.patches;
        RndMesh *m = Read(rec, "read");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Faces().size(), (size_t)c.faces);
        int sum = 0;
        for (unsigned char p : m->Patches()) {
            EXPECT_GT(p, 0);
            sum += p;
        }
        // Whether kept or cut again, the patches must cover each face exactly once, and none may
        // be empty.
        EXPECT_EQ(sum, c.faces);
        if (c.notice) {
            ASSERT_EQ(notices.Notices().size(), 1u);
            EXPECT_NE(notices.Notices()[0].find("the patches of read do not fit its faces; they are cut again"),
                      std::string::npos)
                << notices.Notices()[0];
        } else {
            EXPECT_TRUE(notices.Notices().empty());
        }
        if (!strcmp(c.what, "fitting ones are kept")) {
            // Cutting again would put both faces, with 6 vertices, into a single patch of 2, so
            // two entries of 1 prove that the record's list was kept.
            EXPECT_EQ(m->Patches(), RndMesh::PatchVector(2, 1));
        }
        delete m;
    }
}

TEST_F(MeshTest, CachedStripsOutsideTheirPatchAreDropped) {
    TheLoadMgr.SetCacheMode(true);
    TheLoadMgr.SetPlatform(kPlatformPS2);
    RndMesh *m = Mesh("read");
    m->Verts().resize(6);
    for (int i = 0; i < 6; i++) m->Verts()[i].pos.Set((float)i, (float)(i % 3), 0);
    // The two triangles share no vertex and have a patch each, which makes any index from the
    // other triangle foreign to its strip set.
    m->Faces() = {RndMesh::Face(0, 1, 2), RndMesh::Face(3, 4, 5)};
    m->Patches() = {1, 1};
    std::string good = RecordBytes(m);
    delete m;
    for (bool spoil : {false, true}) {
        SCOPED_TRACE(spoil);
        NoticeCatcher notices;
        std::string bytes = good;
        // The second patch's last strip index names a vertex of the first patch.
        if (spoil) bytes.replace(bytes.size() - 2, 2, std::string("\0\0", 2));
        MemStream s;
        s.Write(bytes.data(), (int)bytes.size());
        s.Seek(0, BinStream::kSeekBegin);
        RndMesh *back = Mesh("read");
        back->Load(s);
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(back->Faces().size(), 2u);
        // One bad set drops both, since the sets are matched to patches by their order. The
        // geometry still loads and the stream is still read to its end.
        EXPECT_EQ(RndMesh::sStriperResults.size(), spoil ? 0u : 2u);
        EXPECT_EQ(notices.Notices().size(), spoil ? 1u : 0u);
        // The good pass leaves two sets waiting, which would make the load in the next pass fail.
        RndMesh::FreeStriperResults();
        delete back;
    }
}

TEST_F(MeshTest, DeepTreeIsRefusedBeforeItRunsOutOfStack) {
    // The record is written field by field up to the tree, because a tree of this depth could not
    // come from a real mesh. The nodes are not closed, as the reader must give up long before it
    // reaches the last of the 200000.
    Image img;
    Transform id;
    id.Reset();
    img.Int(RndMesh::MESH_REV).ObjectPart();
    img.Int(9).Xfm(id).Xfm(id).Int(0).Str("").Byte(0).Str("");
    img.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
    img.Str("").Str("").Int(0).Int(RndMesh::kVolumeBSP);
    // Every node's front child another node, far deeper than any built tree.
    for (int i = 0; i < 200000; i++) img.Byte(1).Floats({1, 0, 0, (float)i});
    RndMesh *m = Mesh("read");
    EXPECT_FAILS_WITH(m->Load(img.Stream()), "corrupt BSP tree (too many levels)");
    EXPECT_FALSE(m->BSPTree());
}

TEST_F(MeshTest, CorruptStripSetsAreRefused) {
    TheLoadMgr.SetCacheMode(true);
    RndMesh *m = Mesh("read");
    MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    std::string good = RecordBytes(m);
    // Read by a mesh of the same name, which then owns what it reads.
    delete m;
    // One strip of three indices ends the record: counts, its end, the indices.
    ASSERT_EQ(good.substr(good.size() - 18, 12), std::string("\1\0\0\0\3\0\0\0\3\0\0\0", 12));
    // The values are little-endian and overwrite a field in place. An end of 2 disagrees with the
    // 3 indices, the bytes 0 0 0 1 read as 2^24 = 16777216 indices, and four 0xff bytes read as -1
    // strips.
    const struct {
        size_t back;
        std::string bytes;
        const char *error;
    } cases[] = {
        {10, std::string("\2\0\0\0", 4), "corrupt strip set (strip ends do not sum to the indices)"},
        {14, std::string("\0\0\0\1", 4), "strip set of 1 strips and 16777216 indices does not fit"},
        {18, std::string("\xff\xff\xff\xff", 4), "strip set of -1 strips and 3 indices does not fit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        std::string bytes = good;
        bytes.replace(bytes.size() - c.back, c.bytes.size(), c.bytes);
        MemStream s;
        s.Write(bytes.data(), (int)bytes.size());
        s.Seek(0, BinStream::kSeekBegin);
        RndMesh *back = Mesh("read");
        EXPECT_FAILS_WITH(back->Load(s), c.error);
        // Had a refused set stayed in the list, the load in the next row would fail for that
        // reason and not for its own error.
        EXPECT_TRUE(RndMesh::sStriperResults.empty());
        EXPECT_TRUE(back->Faces().empty());
        delete back;
    }
}

TEST_F(MeshTest, MissingFirstBoneStillStepsOverTheBones) {
    NoticeCatcher notices;
    for (int rev : {28, 20}) {
        SCOPED_TRACE(rev);
        MeshRecord rec;
        rec.rev = rev;
        rec.AddVert(Vector3(1, 2, 3), Orv::Color(0.5f, 0.5f, 0.5f, 0.5f));
        // Revisions from 23 on list four bones and earlier ones two. In both, the first name is
        // not in the scene, yet the names and transforms that follow still have to be read past.
        rec.bones = rev >= 23 ? std::vector<std::string>{"nobody", "", "", ""} : std::vector<std::string>{"nobody", ""};
        rec.boneXfms.assign(rev >= 23 ? 4 : 2, Translation(1, 2, 3));
        RndMesh *m = Read(rec);
        EXPECT_FALSE(m->GetBones());
        // A rigid mesh keeps its colours.
        EXPECT_EQ(m->Verts()[0].color, Orv::Color(0.5f, 0.5f, 0.5f, 0.5f));
        delete m;
    }
#ifdef ORV_DEBUG
    ASSERT_FALSE(notices.Notices().empty());
    EXPECT_EQ(notices.Notices()[0].find("Couldn't find nobody"), 0u);
#endif
}

TEST_F(MeshTest, CopyByType) {
    RndMesh *src = Full("src");
    RndMesh *sharer = Mesh("sharer");
    sharer->SetGeometryOwner(src);
    // The target starts with kSyncTex: a full copy replaces its flags and a merge adds the
    // source's to them. Rows that end up sharing skip the flag check, so their last column has no
    // effect.
    const struct {
        Orv::CopyType type;
        RndMesh *from;
        bool shares;
        int mutableFlags;
    } cases[] = {
        {Orv::kCopyFull, src, false, RndMesh::kSyncPos | RndMesh::kSyncFaces},
        {Orv::kCopyInstance, src, true, RndMesh::kSyncPos | RndMesh::kSyncFaces},
        {Orv::kCopyMerge, src, false, RndMesh::kSyncPos | RndMesh::kSyncFaces | RndMesh::kSyncTex},
        {Orv::kCopyMerge, sharer, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        RndMesh *to = Mesh("to");
        to->SetMutable(RndMesh::kSyncTex);
        to->Copy(c.from, c.type);
        // The material and bones are the source's own; a sharing mesh has neither.
        EXPECT_EQ(to->Mat(), c.from->Mat());
        EXPECT_EQ(to->GeometryOwner(), c.shares ? src : to);
        if (!c.shares) {
            EXPECT_EQ(to->Mutable(), c.mutableFlags);
        }
        // The counts hold for the sharing rows too, because Verts() and Faces() answer with the
        // owner's arrays.
        EXPECT_EQ(to->Verts().size(), 8);
        EXPECT_EQ(to->Faces().size(), 12u);
        // A full copy builds its own tree; a merge keeps the volume it had.
        if (!c.shares) {
            EXPECT_EQ(to->BSPTree() != nullptr, c.type == Orv::kCopyFull);
        }
        ASSERT_EQ(to->GetBones() != nullptr, c.from == src);
        if (c.from == src) {
            EXPECT_EQ(to->GetBones()->Bone(2), src->GetBones()->Bone(2));
            EXPECT_EQ(to->GetBones()->xfms[0], src->GetBones()->xfms[0]);
        }
        delete to;
    }
}

TEST_F(MeshTest, ReplacingTheOwnerOrTheFirstBone) {
    RndMesh *a = Mesh("a");
    MakeBox(a, Vector3(0, 0, 0), Vector3(1, 1, 1));
    RndMesh *b = Mesh("b");
    MakeTriangle(b, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    RndMesh *c = Mesh("c");
    c->SetGeometryOwner(b);
    RndMesh *user = Mesh("user");
    user->SetGeometryOwner(a);
    // Replaced by a sharing mesh: the user shares what that one shares.
    user->Replace(a, c);
    EXPECT_EQ(user->GeometryOwner(), b);
    // Its owner deleted: it owns its (empty) arrays.
    delete b;
    EXPECT_EQ(user->GeometryOwner(), user);
    EXPECT_EQ(c->GeometryOwner(), c);
    EXPECT_TRUE(user->Faces().empty());

    RndTransformable *bone = Make<RndTransformable>("bone");
    RndTransformable *other = Make<RndTransformable>("other");
    RndMesh::Bones *bones = user->MakeBones();
    bones->SetBone(0, bone);
    bones->SetBone(1, other);
    // The replacement is already in slot 1, so after this the same bone stands in two slots, and
    // deleting it below empties slot 0 as well.
    user->Replace(bone, other);
    ASSERT_TRUE(user->GetBones());
    EXPECT_EQ(user->GetBones()->Bone(0), other);
    // Without bone 0 the mesh is rigid.
    delete other;
    EXPECT_FALSE(user->GetBones());
}

TEST_F(MeshTest, ScaleAndReplaceBones) {
    RndMesh *m = Mesh("m");
    // Both calls are made on a mesh without bones and must do nothing, in particular not create a
    // set.
    m->ScaleBones(2);
    m->ReplaceBones(m, nullptr, nullptr, nullptr);
    EXPECT_FALSE(m->GetBones());
    RndMesh::Bones *b = m->MakeBones();
    // All four transforms start alike while slot 2 alone gets a bone, so the lengths after scaling
    // by 3 show which ones were touched.
    for (int i = 0; i < 4; i++) b->xfms[i] = Translation(1, 1, 1);
    b->SetBone(2, m);
    m->ScaleBones(3);
    // Transform 0 always; the others only where a bone is set.
    EXPECT_EQ(b->xfms[0].v, Vector3(3, 3, 3));
    EXPECT_EQ(b->xfms[1].v, Vector3(1, 1, 1));
    EXPECT_EQ(b->xfms[2].v, Vector3(3, 3, 3));
    RndTransformable *t = Make<RndTransformable>("t");
    // The arguments map to slots 0 to 3, and a null clears its slot: slot 2 held the mesh itself
    // until now.
    m->ReplaceBones(t, t, nullptr, t);
    EXPECT_EQ(b->Bone(0), t);
    EXPECT_EQ(b->Bone(2), nullptr);
    EXPECT_EQ(b->Bone(3), t);
}

} // namespace
