/*
 * Tests a multi-mesh, one mesh drawn at a list of transforms, mainly through the script messages
 * that edit the list. A subclass counts the calls to TransformsInvalidated, so a test can tell an
 * edit that is announced from an append or a refused message. The remaining cases cover drawing
 * and bounds, records, copies, collision and the scoped lock. The list is edited between a lock
 * and an unlock, and it is the unlock that raises the count.
 */
#include "MeshTestSupport.h"
#include "obj/LoadMgr.h"
#include "render/MultiMesh.h"
#include "math/Rot.h"
#include "utl/Rand.h"
#include <algorithm>

namespace {

// Counts the edits it is told of.
class CountingMultiMesh : public RndMultiMesh {
public:
    void TransformsInvalidated() override { mInvalidated++; }
    int mInvalidated = 0;
};

class MultiMeshTest : public MeshTestBase {
protected:
    // A multi-mesh of n instances at (k, 0, 0).
    CountingMultiMesh *Row(int n, const char *name = "mm") {
        // Fills the list through LockTransforms without unlocking, so a new row starts with a
        // count of 0. Tests that expect exact counts depend on this.
        CountingMultiMesh *mm = Make<CountingMultiMesh>(name);
        for (int k = 0; k < n; k++) mm->LockTransforms().push_back(Translation((float)k, 0, 0));
        return mm;
    }
    static std::vector<Vector3> Positions(const RndMultiMesh *mm) {
        std::vector<Vector3> out;
        for (const Transform &t : mm->Instances()) out.push_back(t.v);
        return out;
    }
};

TEST_F(MultiMeshTest, WithoutAMeshNothingIsDrawnOrBounded) {
    CountingMultiMesh *mm = Row(3);
    TakeLog();
    mm->Draw(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Starting(TakeLog(), "mesh").empty());
    EXPECT_EQ(mm->Mat(), nullptr);
    std::list<RndDrawable *> children;
    mm->ListDrawChildren(children);
    EXPECT_TRUE(children.empty());
    // Starts with a radius of 5, so that the 0 below shows the sphere was really written.
    Sphere s(Vector3(1, 1, 1), 5);
    ASSERT_TRUE(mm->MakeWorldSphere(s, true));
    EXPECT_EQ(s.radius, 0);
    EXPECT_EQ(Send(mm, "(mesh)").GetObj(), nullptr);
}

TEST_F(MultiMeshTest, DrawsTheMeshAtEveryInstance) {
    RndMesh *mesh = dynamic_cast<RndMesh *>(Orv::Object::NewObject(Symbol("Mesh")));
    mesh->SetName("box", Main());
    MakeBox(mesh, Vector3(-1, -1, -1), Vector3(1, 1, 1));
    mesh->SetMat(Make<RndMat>("mat"));
    CountingMultiMesh *mm = Row(3);
    Send(mm, "(set_mesh box)");
    EXPECT_EQ(Send(mm, "(mesh)").GetObj(), mesh);
    EXPECT_EQ(mm->Mat(), mesh->Mat());
    std::list<RndDrawable *> children;
    mm->ListDrawChildren(children);
    EXPECT_EQ(children, std::list<RndDrawable *>{mesh});
    TakeLog();
    mm->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(Starting(TakeLog(), "mesh"), (std::vector<std::string>{"mesh \"box\" \"mat\" 0 0 0",
                                                                      "mesh \"box\" \"mat\" 1 0 0",
                                                                      "mesh \"box\" \"mat\" 2 0 0"}));
    // The sphere holds every instance's copy of the mesh's.
    mm->UpdateSphere();
    Sphere s;
    ASSERT_TRUE(mm->MakeWorldSphere(s, false));
    EXPECT_TRUE(Near(s.center, Vector3(1, 0, 0)));
    // The box reaches 1 from its centre along each axis, which gives a corner distance of the
    // square root of 3. The instances lie at x = 0 to 2, so the sphere centred on 1 needs another
    // 1, about 2.73 in all.
    EXPECT_NEAR(s.radius, 1 + std::sqrt(3.0f), 1e-4f);
}

TEST_F(MultiMeshTest, MessagesEditTheInstances) {
    CountingMultiMesh *mm = Row(5);
    struct Case {
        const char *msg;
        std::vector<Vector3> positions;
    };
    // The messages run in order on the same five instances, so a row starts from the result of the
    // row above. Sorting around x = 2 meets the distances 2, 1, 0, 1, 2 and therefore gives 2, 1,
    // 3, 0, 4. A new row in the middle changes what the later ones must expect.
    const Case cases[] = {
        {"(move_xfms 0 1 2)", {{0, 1, 2}, {1, 1, 2}, {2, 1, 2}, {3, 1, 2}, {4, 1, 2}}},
        {"(move_xfms 0 -1 -2)", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}},
        // Nearest first, equal distances in their old order.
        {"(sort_xfms 2 0 0)", {{2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 0, 0}, {4, 0, 0}}},
        {"(set_pos 4 0 0 0)", {{2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"(move_xfms -2 0 0)", {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {-2, 0, 0}, {-2, 0, 0}}},
        {"(remove_xfm 1)", {{0, 0, 0}, {1, 0, 0}, {-2, 0, 0}, {-2, 0, 0}}},
    };
    int edits = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(Send(mm, c.msg).Int(), 0);
        EXPECT_EQ(Positions(mm), c.positions) << c.msg;
        // One message counts as one edit, however many instances it moves.
        EXPECT_EQ(mm->mInvalidated, ++edits) << c.msg;
    }
    EXPECT_EQ(Send(mm, "(num_xfms)").Int(), 4);
    // Appending does not count as an edit.
    Send(mm, "(add_xfms 0)");
    // Two new instances at the origin join the four, and add_xfm then appends a copy of instance 1
    // of the multi-mesh it names, here the same one. That makes 4 + 0 + 2 + 1 = 7.
    Send(mm, "(add_xfms 2)");
    Send(mm, "(add_xfm mm 1)");
    EXPECT_EQ(Positions(mm), (std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {-2, 0, 0}, {-2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(mm->mInvalidated, edits);
    // The variables are set first because get_pos writes its answer into them.
    Run("{set $x 0} {set $y 0} {set $z 0}");
    Send(mm, "(get_pos 1 $x $y $z)");
    EXPECT_EQ(Var("x").Float(), 1);
    Send(mm, "(scale_xfms 2 1 3)");
    const Transform &t = mm->Instances().front();
    // Scaling multiplies the rows of the matrix, here from the identity, and leaves the position
    // alone.
    EXPECT_EQ(t.m.x, Vector3(2, 0, 0));
    EXPECT_EQ(t.m.y, Vector3(0, 1, 0));
    EXPECT_EQ(t.m.z, Vector3(0, 0, 3));
    EXPECT_EQ(t.v, Vector3(0, 0, 0));
}

TEST_F(MultiMeshTest, DistributeLaysTheInstancesOnAGrid) {
    CountingMultiMesh *mm = Make<CountingMultiMesh>("mm");
    Send(mm, "(add_xfms 5)");
    Send(mm, "(distribute 3 2)");
    // Three columns at a spacing of 2: instance 4 falls in column 1 of row 1 and lands on (2, 2,
    // 0).
    EXPECT_EQ(Positions(mm), (std::vector<Vector3>{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {0, 2, 0}, {2, 2, 0}}));
    // The offsets add to where the instances were.
    Send(mm, "(distribute 5 1)");
    // With five columns all instances share row 0, so instance k moves by k along x: instance 4
    // goes from (2, 2, 0) to (6, 2, 0).
    EXPECT_EQ(Positions(mm), (std::vector<Vector3>{{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {3, 2, 0}, {6, 2, 0}}));
}

TEST_F(MultiMeshTest, BadArgumentsChangeNothing) {
    CountingMultiMesh *mm = Row(2);
    // An object that exists but is of the wrong kind, for the add_xfm case that must refuse it.
    Make<RndMesh>("notmm");
    std::vector<Vector3> before = Positions(mm);
    // A marker value: the refused get_pos and get_rot must leave it at 7.
    Run("{set $x 7}");
    const struct {
        const char *msg;
        const char *notice;
    } cases[] = {
        {"(distribute 0 2)", "main/mm: distribute needs at least one column"},
        {"(get_pos 2 $x $x $x)", "main/mm: get_pos of instance 2, which is not one of its 2"},
        {"(get_rot -1 $x $x $x)", "main/mm: get_rot of instance -1, which is not one of its 2"},
        {"(set_pos 5 1 1 1)", "main/mm: set_pos of instance 5, which is not one of its 2"},
        {"(remove_xfm 2)", "main/mm: remove_xfm of instance 2, which is not one of its 2"},
        {"(add_xfm mm 9)", "main/mm: add_xfm of instance 9, which is not one of its 2"},
        {"(add_xfm notmm 0)", "main/mm: add_xfm needs a multi-mesh"},
    };
    for (const auto &c : cases) {
        NoticeCatcher notices;
        EXPECT_EQ(Send(mm, c.msg).Int(), 0);
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{c.notice}) << c.msg;
        EXPECT_EQ(Positions(mm), before) << c.msg;
        EXPECT_EQ(mm->mInvalidated, 0) << c.msg;
    }
    EXPECT_EQ(Var("x").Int(), 7);
}

TEST_F(MultiMeshTest, ShufflesAndRotationsKeepThePositions) {
    CountingMultiMesh *mm = Row(6);
    // Stretches the rows first, so that scrambling has to replace the matrix; merely turning it
    // would keep the lengths of 3 and 0.5.
    for (Transform &t : mm->LockTransforms()) {
        t.m.x *= 3;
        t.m.z *= 0.5f;
    }
    // A fixed seed makes the shuffle repeatable. The check that the order changed needs this,
    // since a random order could by chance be the old one.
    SeedRand(5);
    Send(mm, "(random_xfms)");
    std::vector<Vector3> shuffled = Positions(mm);
    std::vector<Vector3> sorted = shuffled;
    // The x values 0 to 5 are all different, so sorting by x recovers the original row and shows
    // that no instance was lost or doubled.
    std::sort(sorted.begin(), sorted.end(), [](const Vector3 &a, const Vector3 &b) { return a.x < b.x; });
    EXPECT_EQ(sorted, Positions(Row(6, "ref")));
    EXPECT_NE(shuffled, sorted);
    Send(mm, "(scramble_xfms)");
    EXPECT_EQ(Positions(mm), shuffled);
    for (const Transform &t : mm->Instances()) {
        // A pure rotation: unit rows, and its angles read back in degrees.
        EXPECT_NEAR(Length(t.m.x), 1, 1e-2f);
        EXPECT_NEAR(Length(t.m.z), 1, 1e-2f);
        EXPECT_NEAR(Dot(t.m.x, t.m.y), 0, 1e-2f);
    }
    Run("{set $x 0} {set $y 0} {set $z 0}");
    Transform &first = mm->LockTransforms().front();
    // 1.5707964 radians about z is a quarter turn, which get_rot must report as 90 degrees.
    MakeRotMatrix(Vector3(0, 0, 1.5707964f), first.m);
    Send(mm, "(get_rot 0 $x $y $z)");
    EXPECT_NEAR(Var("x").Float(), 0, 1e-3f);
    EXPECT_NEAR(Var("z").Float(), 90, 1e-3f);
}

TEST_F(MultiMeshTest, RecordRoundTripsAndRefusesNewer) {
    RndMesh *mesh = Mesh("box");
    CountingMultiMesh *mm = Row(3);
    mm->SetMesh(mesh);
    // Changes a matrix row of the last instance, so that the round trip has to keep more than
    // positions.
    mm->LockTransforms().back().m.y.Set(0, 2, 0);
    CountingMultiMesh *back = RoundTrip(mm, "back");
    EXPECT_EQ(back->Mesh(), mesh);
    ASSERT_EQ(back->Instances().size(), 3u);
    EXPECT_EQ(back->Instances().back(), mm->Instances().back());
    // Loading replaces the whole list and counts as a single edit.
    EXPECT_EQ(back->mInvalidated, 1);
    EXPECT_EQ(RecordBytes(back), RecordBytes(mm));

    // Revision 0 had no object part.
    Image old;
    // The record ends with the mesh's name, the number of instances and one transform per
    // instance, here just one at (7, 8, 9).
    old.Int(0).Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0).Str("box").Int(1).Xfm(Translation(7, 8, 9));
    CountingMultiMesh *r0 = Make<CountingMultiMesh>("r0");
    r0->Load(old.Stream());
    EXPECT_TRUE(old.AllRead());
    EXPECT_EQ(Positions(r0), std::vector<Vector3>{Vector3(7, 8, 9)});

    NoticeCatcher notices;
    Image newer;
    newer.Int(2).Int(99);
    back->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new MultiMesh"});
    // The refused load leaves the three instances from the round trip in place.
    EXPECT_EQ(back->Instances().size(), 3u);

    // More instances than the record holds.
    Image bad;
    // The record claims 1000 instances but ends right after the count, so the load must fail on
    // the count itself.
    bad.Int(1).ObjectPart().Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0).Str("").Int(1000);
    EXPECT_FAILS_WITH(r0->Load(bad.Stream()), "1000 instances do not fit");
}

TEST_F(MultiMeshTest, CopyKeepsTheMeshUnlessMerging) {
    RndMesh *mesh = Mesh("box");
    CountingMultiMesh *mm = Row(2);
    mm->SetMesh(mesh);
    for (Orv::CopyType type : {Orv::kCopyFull, Orv::kCopyInstance, Orv::kCopyMerge}) {
        CountingMultiMesh *to = Make<CountingMultiMesh>("to");
        to->Copy(mm, type);
        // A merge leaves the target's own mesh, which is null in a new object, yet the instances
        // are copied for all three types.
        EXPECT_EQ(to->Mesh(), type == Orv::kCopyMerge ? nullptr : mesh) << type;
        EXPECT_EQ(Positions(to), Positions(mm)) << type;
        // Deleted in each pass so that the next one can use the name "to" again.
        delete to;
    }
}

TEST_F(MultiMeshTest, InstancesAreHitOnlyInEditMode) {
    RndMesh *mesh = Mesh("box");
    MakeBox(mesh, Vector3(0, 0, 0), Vector3(1, 1, 1));
    CountingMultiMesh *mm = Row(2);
    mm->SetMesh(mesh);
    mm->UpdateSphere();
    std::list<RndDrawable::Collision> hits;
    // The segment runs from y = -1 to y = 2 through the middle of the first instance's unit box,
    // so the empty list is not for want of a crossing.
    mm->CollideList(Segment(Vector3(0.5f, -1, 0.5f), Vector3(0.5f, 2, 0.5f)), hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(MultiMeshTest, LockerAlwaysUnlocks) {
    CountingMultiMesh *mm = Row(1);
    { RndMultiMesh::Locker lock(mm); }
    // An empty scope is announced too: the count follows the unlock and not a change in the list.
    EXPECT_EQ(mm->mInvalidated, 1);
    {
        RndMultiMesh::Locker lock(mm);
        lock.Instances().clear();
    }
    EXPECT_EQ(mm->mInvalidated, 2);
    EXPECT_TRUE(mm->Instances().empty());
}

} // namespace
