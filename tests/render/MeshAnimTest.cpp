/*
 * Tests two ways of driving a mesh's vertices: RndMeshAnim, which interpolates keyed vertex
 * vectors, and RndMorph, which adds up weighted pose meshes. Both fixtures place the vertices
 * along the x axis, so one x value shows the result. A test sets keys or poses, calls SetFrame
 * with a frame and a blend, then checks the vertices and the flags that SyncMesh recorded. A blend
 * below 1 mixes in what the target already holds, so Line has to reset the mesh between cases.
 */
#include "MeshTestSupport.h"
#include "render/MeshAnim.h"
#include "render/Morph.h"
#include "support/Failure.h"

namespace {

// A mesh that records the parts each Sync named.
class SyncMesh : public RndMesh {
public:
    void Sync(int flags) override {
        mSyncs.push_back(flags);
        RndMesh::Sync(flags);
    }
    // Flags of the calls since the last Line, in order. Tests compare the whole list, so an extra
    // Sync fails as well as a missing one.
    std::vector<int> mSyncs;
};

// n vertices at (x0 + i, 0, 0).
SyncMesh *Line(SyncMesh *m, int n, float x0) {
    // SetFrame does not write to a mesh that is not mutable, so meshes start out writable here; a
    // test that wants the refusal calls SetMutable(0) afterwards.
    m->SetMutable(RndMesh::kSyncVerts);
    m->Verts().resize(n);
    for (int i = 0; i < n; i++) m->Verts()[i].pos.Set(x0 + i, 0, 0);
    // Cleared last, so that no Sync from this setup counts in a test.
    m->mSyncs.clear();
    return m;
}

std::vector<Vector3> Points(std::initializer_list<float> xs) {
    std::vector<Vector3> v;
    for (float x : xs) v.push_back(Vector3(x, 0, 0));
    return v;
}

class MeshAnimTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mMesh = Line(Make<SyncMesh>("mesh"), 3, 0);
        mAnim = Make<RndMeshAnim>("anim");
        mAnim->SetMesh(mMesh);
    }
    // mAnim is null here when a test has deleted it itself; deleting null does nothing. The base
    // TearDown comes last, after the objects are gone.
    void TearDown() override {
        delete mAnim;
        delete mMesh;
        RndTest::TearDown();
    }
    float X(int i) { return mMesh->Verts()[i].pos.x; }
    SyncMesh *mMesh;
    RndMeshAnim *mAnim;
};

TEST_F(MeshAnimTest, VerticesFollowTheKeys) {
    auto &pts = mAnim->VertPointsKeyList();
    pts.push_back(Key<std::vector<Vector3> >(Points({10, 11, 12}), 0));
    pts.push_back(Key<std::vector<Vector3> >(Points({20, 21, 22}), 10));
    pts.push_back(Key<std::vector<Vector3> >(Points({40, 41, 42}), 20));
    // Frames outside the keys hold the end ones: -5 gives 10 and 30 gives 40. Frame 5 lies halfway
    // between 10 and 20, giving 15. At blend 0.5 vertex 2 goes halfway from its own 2 to the key's
    // 12, giving 7.
    const struct {
        float frame, blend;
        float x0, x2;
    } cases[] = {
        {-5, 1, 10, 12}, {5, 1, 15, 17}, {10, 1, 20, 22}, {30, 1, 40, 42}, {0, 0, 0, 2}, {0, 0.5f, 5, 7},
    };
    for (const auto &c : cases) {
        Line(mMesh, 3, 0);
        mAnim->SetFrame(c.frame, c.blend);
        EXPECT_FLOAT_EQ(X(0), c.x0) << c.frame << " at " << c.blend;
        EXPECT_FLOAT_EQ(X(2), c.x2) << c.frame << " at " << c.blend;
        EXPECT_EQ(mMesh->mSyncs, std::vector<int>({RndMesh::kSyncPos})) << "synced even at blend 0";
    }
    EXPECT_EQ(mAnim->EndFrame(), 20);

    // Only colours keyed: only colours synced; nothing keyed: no sync at all.
    RndMeshAnim *colors = Make<RndMeshAnim>("colors");
    colors->SetMesh(mMesh);
    mMesh->mSyncs.clear();
    colors->SetFrame(0, 1);
    EXPECT_TRUE(mMesh->mSyncs.empty());
    colors->VertColorsKeyList().push_back(
        Key<std::vector<Orv::Color> >(std::vector<Orv::Color>(3, Orv::Color(1, 0, 0, 1)), 0));
    // The lone key at 15 already applies at frame 0, as a frame before the first key takes that
    // key. At blend 0.5 the texture coordinate goes from 0 to 0.5, and white goes halfway to red.
    // EndFrame is the later of the two last keys, 15 over 0.
    colors->VertTexKeyList().push_back(Key<std::vector<Vector2> >(std::vector<Vector2>(3, Vector2(1, 1)), 15));
    colors->SetFrame(0, 0.5f);
    EXPECT_EQ(mMesh->mSyncs, std::vector<int>({RndMesh::kSyncTex | RndMesh::kSyncColor}));
    EXPECT_EQ(mMesh->Verts()[1].color, Orv::Color(1, 0.5f, 0.5f, 1));
    EXPECT_EQ(mMesh->Verts()[1].tex, Vector2(0.5f, 0.5f));
    EXPECT_EQ(colors->EndFrame(), 15);
    delete colors;
}

TEST_F(MeshAnimTest, VectorsOfOtherLengths) {
    RndMesh::VertVector &verts = mMesh->Verts();
    InterpVerts(Points({5, 6, 7, 8, 9}), Points({5, 6, 7, 8, 9}), 0, verts, 1);
    EXPECT_EQ(X(2), 7) << "longer: the extra elements are not used";
    Line(mMesh, 3, 0);
    // Halfway between 5 and 7 is 6, for vertex 0 only; vertex 1 still has the 1 that Line gave it.
    InterpVerts(Points({5}), Points({7}), 0.5f, verts, 1);
    EXPECT_EQ(X(0), 6);
    EXPECT_EQ(X(1), 1) << "shorter: the vertices past it keep their values";
    // Keys of unequal length read nothing past the shorter.
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(InterpVerts(Points({1, 2, 3}), Points({1}), 0.5f, verts, 1), "a.size() == b.size()");
#else
    // Only the first pair, 1 and 1, can be interpolated. A 2 at vertex 1 would mean the longer
    // key's second element was used alone.
    Line(mMesh, 3, 0);
    InterpVerts(Points({1, 2, 3}), Points({1}), 0.5f, verts, 1);
    EXPECT_EQ(X(0), 1);
    EXPECT_EQ(X(1), 1);
#endif

    auto &pts = mAnim->VertPointsKeyList();
    pts.push_back(Key<std::vector<Vector3> >(Points({1, 2, 3}), 0));
    pts.push_back(Key<std::vector<Vector3> >(Points({4, 5, 6}), 1));
    // Element 2 is copied over element 0 inside the keys: the second key's 4 becomes its 6.
    EXPECT_TRUE(mAnim->CopyVert(2, 0));
    EXPECT_EQ(pts[1].value[0].x, 6);
    NoticeCatcher notices;
    // Index 3 is one past the last of three elements. Each refusal gives its own notice.
    EXPECT_FALSE(mAnim->CopyVert(3, 0));
    EXPECT_FALSE(mAnim->CopyVert(0, -1));
    EXPECT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(pts[1].value[0].x, 6) << "refused, nothing changed";
}

TEST_F(MeshAnimTest, NotMutableIsToldOncePerText) {
    mAnim->VertPointsKeyList().push_back(Key<std::vector<Vector3> >(Points({9, 9, 9}), 0));
    mMesh->SetMutable(0);
    NoticeCatcher notices;
    mAnim->SetFrame(0, 1);
    mAnim->SetFrame(1, 1);
    // The refused mesh is neither written nor synced, yet the anim's own frame still moves on to
    // 1.
    EXPECT_EQ(X(0), 0);
    EXPECT_EQ(mAnim->Frame(), 1);
    EXPECT_TRUE(mMesh->mSyncs.empty());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Mesh mesh is animated but not mutable.\n");
    SyncMesh *other = Line(Make<SyncMesh>("other"), 3, 0);
    other->SetMutable(0);
    mAnim->SetMesh(other);
    mAnim->SetFrame(0, 1);
    EXPECT_EQ(notices.Notices().size(), 2u) << "another mesh is another text";
    delete other;
}

TEST_F(MeshAnimTest, SharedKeysAndRecords) {
    mAnim->VertPointsKeyList().push_back(Key<std::vector<Vector3> >(Points({7, 8, 9}), 2));
    SyncMesh *twin = Line(Make<SyncMesh>("twin"), 3, 0);
    RndMeshAnim *user = Make<RndMeshAnim>("user");
    // An instance copy shares the source's keys instead of holding its own, so the key set on
    // mAnim moves twin.
    user->Copy(mAnim, Orv::kCopyInstance);
    user->SetMesh(twin);
    EXPECT_EQ(user->KeysOwner(), mAnim);
    user->SetFrame(0, 1);
    EXPECT_EQ(twin->Verts()[2].pos.x, 9);
    RndMeshAnim *copy = Make<RndMeshAnim>("copy");
    // A full copy of an anim that only borrows its keys owns the copied keys itself, so it does
    // not depend on mAnim.
    copy->Copy(user, Orv::kCopyFull);
    EXPECT_EQ(copy->KeysOwner(), copy);
    EXPECT_EQ(copy->VertPointsKeyList().size(), 1u);

    RndMeshAnim *back = RoundTrip(mAnim, "back");
    EXPECT_EQ(back->Mesh(), mMesh);
    ASSERT_EQ(back->VertPointsKeyList().size(), 1u);
    EXPECT_EQ(back->VertPointsKeyList()[0].value, Points({7, 8, 9}));
    EXPECT_EQ(back->KeysOwner(), mAnim) << "the record names its own owner";
    delete back;

    // Revision 0 has no object part; counts the record cannot hold are load errors.
    const struct {
        int rev;
        int keys, elems;
        const char *fails;
    } cases[] = {{0, 1, 1, nullptr}, {1, 1, 1, nullptr}, {0, 1000000, 1, "Bad key count"}, {0, 1, 1000000, "Bad vertex count"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rev);
        Image im;
        im.Int(c.rev);
        if (c.rev >= 1) im.ObjectPart();
        im.Int(4).Float(0).Int(0).Str("mesh");
        // One key is written, with one vector and its frame, so a count of 1000000 keys or
        // elements asks for more than the record holds.
        im.Int(c.keys).Int(c.elems).Floats({1, 2, 3}).Float(0);
        im.Int(0).Int(0).Str("");
        RndMeshAnim *old = Make<RndMeshAnim>("old");
        if (c.fails) {
            EXPECT_FAILS_WITH(old->Load(im.Stream()), c.fails);
        } else {
            old->Load(im.Stream());
            EXPECT_TRUE(im.AllRead());
            EXPECT_EQ(old->VertPointsKeyList()[0].value[0], Vector3(1, 2, 3));
        }
        delete old;
    }
    Image im;
    // Nothing follows the revision number, so the load has to stop there.
    im.Int(2);
    NoticeCatcher notices;
    copy->Load(im.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new MeshAnim");

    delete mAnim;
    // user borrowed its keys from mAnim and now becomes its own owner. The null keeps TearDown
    // from deleting mAnim a second time.
    mAnim = nullptr;
    EXPECT_EQ(user->KeysOwner(), user);
    delete copy;
    delete user;
    delete twin;
}

class MorphTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mTarget = Line(Make<SyncMesh>("target"), 2, 0);
        mBase = Line(Make<SyncMesh>("base"), 2, 0);
        mSecond = Line(Make<SyncMesh>("second"), 2, 10);
        mMorph = Make<RndMorph>("morph");
        mMorph->SetTarget(mTarget);
        // The pose count comes first, since set_pose_mesh refuses an index that is not there.
        Send(mMorph, "(set_num_poses 2)");
        Send(mMorph, "(set_pose_mesh 0 base)");
        Send(mMorph, "(set_pose_mesh 1 second)");
    }
    void TearDown() override {
        delete mMorph;
        delete mSecond;
        delete mBase;
        delete mTarget;
        RndTest::TearDown();
    }
    SyncMesh *mTarget, *mBase, *mSecond;
    RndMorph *mMorph;
};

TEST_F(MorphTest, PoseWeights) {
    // The second pose's vertex 0 is at 10, the base's at 0: the target's x is 10 × its weight.
    const struct {
        const char *name;
        float weight, intensity;
        bool spline;
        float frame, blend;
        float x;
    } cases[] = {
        {"a quarter", 0.25f, 1, false, 0, 1, 2.5f},
        {"intensity 2", 0.25f, 2, false, 0, 1, 5},
        {"base weight -0.6", 0.8f, 2, false, 0, 1, 16},
        {"spline at 2.5", -1, 1, true, 2.5f, 1, 1.5625f},
        {"linear at 2.5", -1, 1, false, 2.5f, 1, 2.5f},
        {"spline at 5", -1, 1, true, 5, 1, 5},
        {"blended with what is there", 0.5f, 1, false, 0, 0.5f, 2.5f + 50},
    };
    for (const auto &c : cases) {
        mMorph->Poses()[1].weightKeys.clear();
        if (c.weight >= 0) {
            mMorph->Poses()[1].weightKeys.push_back(Key<float>(c.weight, 0));
        } else {
            mMorph->Poses()[1].weightKeys.push_back(Key<float>(0, 0));
            mMorph->Poses()[1].weightKeys.push_back(Key<float>(1, 10));
        }
        mMorph->SetIntensity(c.intensity);
        mMorph->SetSpline(c.spline);
        Line(mTarget, 2, 100);
        mMorph->SetFrame(c.frame, c.blend);
        EXPECT_FLOAT_EQ(mTarget->Verts()[0].pos.x, c.x) << c.name;
        EXPECT_EQ(mTarget->mSyncs, std::vector<int>({RndMesh::kSyncPos})) << c.name;
    }

    // A pose without a mesh takes no weight; no meshes at all leave the target, still synced.
    Send(mMorph, "(set_pose_mesh 1 '')");
    Line(mTarget, 2, 100);
    mMorph->SetFrame(0, 1);
    // Pose 1 still has the last case's weight of 0.5. If that counted without a mesh, the base
    // would get 0.5 and x would be 0.5, not 1.
    EXPECT_EQ(mTarget->Verts()[1].pos.x, 1) << "the base alone";
    Send(mMorph, "(set_pose_mesh 0 '')");
    Line(mTarget, 2, 100);
    mMorph->SetFrame(0, 1);
    EXPECT_EQ(mTarget->Verts()[1].pos.x, 101);
    EXPECT_EQ(mTarget->mSyncs, std::vector<int>({RndMesh::kSyncPos}));
}

TEST_F(MorphTest, NormalsAreRenormalised) {
    mBase->Verts()[0].norm.Set(1, 0, 0);
    mSecond->Verts()[0].norm.Set(0, 1, 0);
    // These add up to a vector of length 0, and dividing by that length would give NaN.
    mBase->Verts()[1].norm.Set(0, 0, 0);
    mSecond->Verts()[1].norm.Set(0, 0, 0);
    mMorph->Poses()[1].weightKeys.push_back(Key<float>(0.5f, 0));
    mMorph->SetNormals(true);
    mMorph->SetFrame(0, 1);
    const Vector3 &n = mTarget->Verts()[0].norm;
    // Half of each normal gives (0.5, 0.5, 0), of length 0.7071; dividing by that gives 0.7071 for
    // both parts.
    EXPECT_NEAR(n.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(n.y, 0.70710677f, 1e-6f);
    EXPECT_EQ(mTarget->Verts()[1].norm, Vector3(0, 0, 0)) << "a zero normal stays zero";
}

TEST_F(MorphTest, MessagesRefuseWhatIsNotThere) {
    Send(mMorph, "(set_pose_weight 1 5 0.5)");
    // Frame 2 is set after frame 5 but must come first in the keys.
    Send(mMorph, "(set_pose_weight 1 2 0.1)");
    Send(mMorph, "(set_pose_weight 1 5 0.7)");
    const Keys<float, float> &keys = mMorph->Poses()[1].weightKeys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].frame, 2);
    EXPECT_EQ(keys[1].value, 0.7f) << "a key at that frame is replaced";
    EXPECT_EQ(Send(mMorph, "(pose_mesh 1)").GetObj(), mSecond);
    NoticeCatcher notices;
    Send(mMorph, "(set_pose_weight 2 0 1)");
    Send(mMorph, "(set_pose_mesh -1 base)");
    EXPECT_EQ(Send(mMorph, "(pose_mesh 5)").GetObj(), nullptr);
    Send(mMorph, "(set_num_poses -1)");
    ASSERT_EQ(notices.Notices().size(), 4u);
    EXPECT_EQ(notices.Notices()[0], "main/morph: set_pose_weight: no pose 2 of 2");
    EXPECT_EQ(notices.Notices()[3], "main/morph: set_num_poses -1");
    EXPECT_EQ(mMorph->Poses().size(), 2u);

    // A target among its poses, or not mutable, is not written.
    notices.Clear();
    Send(mMorph, "(set_pose_mesh 1 target)");
    Line(mTarget, 2, 100);
    mMorph->SetFrame(0, 1);
    EXPECT_EQ(mTarget->Verts()[0].pos.x, 100);
    // The valid pose is put back before the target stops being mutable, so the second notice can
    // have only that cause.
    Send(mMorph, "(set_pose_mesh 1 second)");
    mTarget->SetMutable(0);
    mMorph->SetFrame(0, 1);
    EXPECT_EQ(mTarget->Verts()[0].pos.x, 100);
    EXPECT_TRUE(mTarget->mSyncs.empty());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>({"Mesh target is animated but is one of its own poses.\n",
                                                           "Mesh target is animated but not mutable.\n"}));
    Send(mMorph, "(set_num_poses 0)");
    EXPECT_TRUE(mMorph->Poses().empty());
}

TEST_F(MorphTest, Records) {
    mMorph->Poses()[1].weightKeys.push_back(Key<float>(0.5f, 3));
    mMorph->SetNormals(true);
    mMorph->SetIntensity(2);
    RndMorph *back = RoundTrip(mMorph, "back");
    EXPECT_EQ(back->Target(), mTarget);
    ASSERT_EQ(back->Poses().size(), 2u);
    EXPECT_EQ(back->Poses()[1].mesh.Ptr(), mSecond);
    EXPECT_EQ(back->Poses()[1].weightKeys[0].value, 0.5f);
    EXPECT_TRUE(back->Normals());
    EXPECT_EQ(back->Intensity(), 2);
    delete back;

    // Fields arrive with the revisions: two flag bytes at 1, intensity at 3, the object part at 4.
    // Without them the spline stays off and the intensity 1. Revision 5 is too new and leaves the
    // object without poses.
    for (int rev = 0; rev <= 5; rev++) {
        SCOPED_TRACE(rev);
        Image im;
        im.Int(rev);
        if (rev >= 4) im.ObjectPart();
        im.Int(4).Float(0).Int(0);
        im.Int(1).Str("second");
        // The first weight keys carried two more values.
        if (rev < 2) {
            // The two 9s are read and dropped: the value is still 0.25 and the frame 6.
            im.Int(1).Floats({0.25f, 9, 9}).Float(6);
        } else {
            im.Int(1).Float(0.25f).Float(6);
        }
        im.Str("target");
        if (rev >= 1) im.Byte(1).Byte(1);
        if (rev >= 3) im.Float(3);
        RndMorph *old = Make<RndMorph>("old");
        NoticeCatcher notices;
        old->Load(im.Stream());
        if (rev == 5) {
            ASSERT_EQ(notices.Notices().size(), 1u);
            EXPECT_EQ(notices.Notices()[0], "Can't load new Morph");
            EXPECT_TRUE(old->Poses().empty());
        } else {
            EXPECT_TRUE(im.AllRead());
            ASSERT_EQ(old->Poses().size(), 1u);
            EXPECT_EQ(old->Poses()[0].weightKeys[0].value, 0.25f);
            EXPECT_EQ(old->Poses()[0].weightKeys[0].frame, 6);
            EXPECT_EQ(old->Target(), mTarget);
            EXPECT_EQ(old->Spline(), rev >= 1);
            EXPECT_EQ(old->Intensity(), rev >= 3 ? 3 : 1);
        }
        delete old;
    }
}

} // namespace
