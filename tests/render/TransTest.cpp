/*
 * Builds small transform trees and checks the world transforms, dirty flags, notices and records
 * that come out of them. The fixture makes named objects with a given local transform; a test then
 * changes a parent, a constraint or a local transform and reads WorldXfm, which recomputes what
 * has gone stale. The later tests write records of revisions 0 to 9 field by field through
 * OldTrans and load them, which pins how old constraint codes and parent fields map onto the
 * present ones. The current camera, the shadow plane and the proxy flag are globals, so the tests
 * about them set them first.
 */
#include "RndTestSupport.h"
#include "math/Rot.h"
#include "obj/DataUtl.h"

namespace {

// Counts its recomputations (those without a dynamic constraint).
class CountingTrans : public RndTransformable {
public:
    // Runs once for each recomputation of the world transform, so the counter shows whether a read
    // of WorldXfm did work or used the stored result.
    virtual void UpdatedWorldXfm() { mUpdates++; }
    int mUpdates = 0;
};

class TransTest : public RndTest {
protected:
    // Makes an object under the given name and places it. The name matters where a test refers to
    // the object by it, as scripts, notices and the parent fields of records do.
    template <class T = RndTransformable> T *Trans(const char *name, const Transform &local) {
        T *t = Make<T>(name);
        t->SetLocalXfm(local);
        return t;
    }
    // A camera at the origin looking along +y, made current.
    RndCam *CurrentCam(const Vector3 &pos = Vector3(0, 0, 0)) {
        RndCam *cam = Make<RndCam>("cam");
        cam->SetLocalXfm(Translation(pos.x, pos.y, pos.z));
        // Camera constraints work from the selected camera, so placing it is not enough.
        cam->Select();
        return cam;
    }
};

TEST_F(TransTest, MovingTheRootRecomputesEachDirtyNodeOnce) {
    CountingTrans *root = Trans<CountingTrans>("root", Translation(1, 0, 0));
    CountingTrans *a = Trans<CountingTrans>("a", Translation(0, 2, 0));
    CountingTrans *b = Trans<CountingTrans>("b", Translation(0, 0, 3));
    a->SetTransParent(root, false);
    b->SetTransParent(a, false);
    // Reading the leaf first brings all three up to date. The counters are zeroed only afterwards,
    // so they count the work caused by the one change below.
    b->WorldXfm();
    root->mUpdates = a->mUpdates = b->mUpdates = 0;

    // The write goes straight into the stored transform; the SetDirty after it is what has to
    // reach b by way of a.
    root->LocalXfm().v.Set(10, 0, 0);
    root->SetDirty();
    EXPECT_TRUE(a->Dirty());
    EXPECT_TRUE(b->Dirty());
    // 10 comes from the root, 2 from a and 3 from b. This one read has to refresh root, a and b,
    // so the two reads after it find nothing stale and each counter stays at 1.
    EXPECT_TRUE(Near(b->WorldXfm().v, Vector3(10, 2, 3)));
    b->WorldXfm();
    a->WorldXfm();
    EXPECT_EQ(root->mUpdates, 1);
    EXPECT_EQ(a->mUpdates, 1);
    EXPECT_EQ(b->mUpdates, 1);
}

TEST_F(TransTest, DeepChainsNeedNoDeepStack) {
    // Far deeper than the stack would allow one frame a level.
    const int kDepth = 200000;
    std::vector<RndTransformable *> chain;
    for (int i = 0; i < kDepth; i++) {
        // Made with plain new instead of Make, so the test deletes them itself at the end.
        RndTransformable *t = new RndTransformable;
        t->LocalXfm().v.Set(1, 0, 0);
        if (!chain.empty()) t->SetTransParent(chain.back(), false);
        chain.push_back(t);
    }
    // Each level adds 1 along x without turning, so the last lands on 200000, a whole number a
    // float still holds exactly.
    EXPECT_FLOAT_EQ(chain.back()->WorldXfm().v.x, (float)kDepth);
    chain.front()->LocalXfm().v.Set(2, 0, 0);
    // Marking dirty has to travel down all the levels, just as the read has to travel up, and
    // neither may recurse once a level.
    chain.front()->SetDirty();
    EXPECT_TRUE(chain.back()->Dirty());
    // The first link now gives 2 and the other 199999 give 1 each: 200001.
    EXPECT_FLOAT_EQ(chain.back()->WorldXfm().v.x, (float)kDepth + 1);
    // Deleted from the leaf up, so that no object still has children when it goes.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) delete *it;
}

TEST_F(TransTest, PlainConstraintsFollowTheParent) {
    Transform parentXfm;
    MakeRotMatrix(Vector3(0, 0, 1.5707964f), parentXfm.m);
    parentXfm.v.Set(5, 0, 0);
    // Expected results for a child at local (1, 0, 0). Passed through the parent's turn it becomes
    // (0, 1, 0), and adding the parent's (5, 0, 0) gives (5, 1, 0). Following the position only,
    // the child keeps its own axes; following the world, its local transform is ignored and it
    // sits exactly on the parent.
    struct Case {
        RndTransformable::Constraint c;
        Vector3 pos;
        Vector3 xRow;
    };
    // The parent turns a quarter about z: its x axis becomes (0, 1, 0).
    const Case cases[] = {
        {RndTransformable::kConstraintNone, Vector3(5, 1, 0), Vector3(0, 1, 0)},
        {RndTransformable::kFollowParentPosition, Vector3(5, 1, 0), Vector3(1, 0, 0)},
        {RndTransformable::kFollowParentWorld, Vector3(5, 0, 0), Vector3(0, 1, 0)},
        // Without a target these are plain.
        {RndTransformable::kPointAtTarget, Vector3(5, 1, 0), Vector3(0, 1, 0)},
        {RndTransformable::kTargetShadow, Vector3(5, 1, 0), Vector3(0, 1, 0)},
    };
    RndTransformable *parent = Trans("parent", parentXfm);
    for (const Case &c : cases) {
        RndTransformable *child = Trans("child", Translation(1, 0, 0));
        child->SetTransParent(parent, false);
        child->SetTransConstraint(c.c, nullptr, false);
        // A constraint that needs a target counts as dynamic only once it has one, so with the
        // null target above even the last two cases must report false.
        EXPECT_FALSE(child->DynamicConstraint()) << c.c;
        EXPECT_TRUE(Near(child->WorldXfm().v, c.pos)) << c.c;
        EXPECT_TRUE(Near(child->WorldXfm().m.x, c.xRow)) << c.c;
        // Removed each round, so the next child is again the only one under the parent.
        delete child;
    }
}

TEST_F(TransTest, CameraConstraintsFaceTheCurrentCamera) {
    // The camera at the origin is turned about y: its z row is (0.6, 0, 0.8). The object at
    // (0, 10, 5) starts unturned, its z row (0, 0, 1).
    RndCam *cam = CurrentCam();
    Transform camXfm;
    // Turning the camera makes its z row differ from the object's. Without that, facing the camera
    // with the object's up and with the camera's up would give the same answer.
    camXfm.m.x.Set(0.8f, 0, -0.6f);
    camXfm.m.y.Set(0, 1, 0);
    camXfm.m.z.Set(0.6f, 0, 0.8f);
    cam->SetLocalXfm(camXfm);
    // The direction from the camera to the object: (0, 10, 5) divided by its length, about 11.18.
    const Vector3 sight(0, 0.8944272f, 0.4472136f);
    const Vector3 up(0, 0, 1);
    // Relies on the camera constraints being consecutive enum values. One added between these two
    // would fall into the default case and be checked as a copy of the camera's rotation.
    for (int c = RndTransformable::kFaceCameraAroundZ; c <= RndTransformable::kCopyCameraRotation; c++) {
        RndTransformable *t = Trans("t", Translation(0, 10, 5));
        t->SetTransConstraint((RndTransformable::Constraint)c, nullptr, false);
        const Transform &w = t->WorldXfm();
        EXPECT_TRUE(Near(w.v, Vector3(0, 10, 5))) << c;
        switch (c) {
        case RndTransformable::kFaceCameraAroundZ:
            // Turned about its own z only.
            EXPECT_TRUE(Near(w.m.z, up)) << c;
            // With z held fixed, y cannot tip up to the sight line. The most a turn about z can do
            // is to bring x square to it.
            EXPECT_NEAR(Dot(w.m.x, sight), 0, 1e-5f) << c;
            break;
        case RndTransformable::kFaceCamera:
            EXPECT_TRUE(Near(w.m.y, sight)) << c;
            // Here y lies fully on the sight line, so z has to give way; x stays square to the old
            // up, which means there is no roll.
            EXPECT_NEAR(Dot(w.m.x, up), 0, 1e-5f) << c;
            break;
        case RndTransformable::kFaceCameraWithCameraUp:
            EXPECT_TRUE(Near(w.m.y, sight)) << c;
            // The same as the case above, with the camera's z row (0.6, 0, 0.8) in place of the
            // object's own up.
            EXPECT_NEAR(Dot(w.m.x, camXfm.m.z), 0, 1e-5f) << c;
            break;
        default:
            // Compared exactly, without a tolerance: the camera's rotation has to come through
            // unrounded.
            EXPECT_TRUE(w.m == camXfm.m) << c;
            break;
        }
        // Dynamic: recomputed at every call.
        EXPECT_TRUE(t->Dirty()) << c;
        delete t;
    }
}

TEST_F(TransTest, FaceCameraKeepsScaleWhenAsked) {
    // From (0, -10, 0) the object at the origin is seen along +y, where its y axis already points.
    // No turn is needed, and only the row lengths can change.
    CurrentCam(Vector3(0, -10, 0));
    Transform local;
    local.Reset();
    local.m.x.Set(2, 0, 0);
    local.m.y.Set(0, 3, 0);
    local.m.z.Set(0, 0, 4);
    RndTransformable *t = Trans("t", local);
    t->SetTransConstraint(RndTransformable::kFaceCamera, nullptr, true);
    Vector3 scale;
    MakeScale(t->WorldXfm().m, scale);
    EXPECT_TRUE(Near(scale, Vector3(2, 3, 4)));
    // The constraint stays the same and only the scale flag changes, which still has to take
    // effect: the rows go from lengths 2, 3 and 4 to length 1.
    t->SetTransConstraint(RndTransformable::kFaceCamera, nullptr, false);
    MakeScale(t->WorldXfm().m, scale);
    EXPECT_TRUE(Near(scale, Vector3(1, 1, 1)));
}

TEST_F(TransTest, CameraConstraintsWaitForACamera) {
    RndCam::sCurrent = nullptr;
    Transform local = Translation(1, 2, 3);
    // The stretched x row shows up a constraint that still rebuilds the matrix with unit rows when
    // there is no camera.
    local.m.x.Set(2, 0, 0);
    RndTransformable *t = Trans("t", local);
    for (int c = RndTransformable::kFaceCameraAroundZ; c <= RndTransformable::kCopyCameraRotation; c++) {
        t->SetTransConstraint((RndTransformable::Constraint)c, nullptr, false);
        EXPECT_TRUE(t->WorldXfm() == local) << c;
    }
}

TEST_F(TransTest, PointAtTargetTurnsYTowardsIt) {
    CurrentCam();
    RndTransformable *target = Trans("target", Translation(10, 0, 0));
    RndTransformable *t = Trans("t", Translation(0, 0, 0));
    t->SetTransConstraint(RndTransformable::kPointAtTarget, target, false);
    EXPECT_TRUE(Near(t->WorldXfm().m.y, Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(t->WorldXfm().m.z, Vector3(0, 0, 1)));
    // Nothing marks t dirty here. Having a target makes its constraint dynamic, so the next read
    // has to pick up the move by itself. The new direction is parallel to the old z axis, and only
    // y is checked.
    target->SetLocalXfm(Translation(0, 0, -10));
    EXPECT_TRUE(Near(t->WorldXfm().m.y, Vector3(0, 0, -1)));
}

TEST_F(TransTest, TargetShadowFlattensOntoThePlane) {
    // The plane z = 0. It is a static member shared by all objects, not a setting of the shadow
    // object.
    RndTransformable::sShadowPlane = Plane(0, 0, 1, 0);
    // A light above, looking straight down: its y axis is -z.
    Transform lightXfm;
    lightXfm.m.x.Set(1, 0, 0);
    lightXfm.m.y.Set(0, 0, -1);
    lightXfm.m.z.Set(0, 1, 0);
    lightXfm.v.Set(0, 0, 20);
    RndTransformable *light = Trans("light", lightXfm);
    RndTransformable *shadow = Trans("shadow", Translation(3, 4, 5));
    shadow->SetTransConstraint(RndTransformable::kTargetShadow, light, false);
    // The object slides along the light's y axis, (0, 0, -1), until it meets the plane: from (3,
    // 4, 5) that takes 5 units and ends at (3, 4, 0).
    EXPECT_TRUE(Near(shadow->WorldXfm().v, Vector3(3, 4, 0)));
    // Flattened: the z row of the matrix is gone.
    EXPECT_TRUE(Near(shadow->WorldXfm().m.z, Vector3(0, 0, 0)));

    // A light looking along the plane has no point of it to move along: left unflattened,
    // never divided by zero.
    light->SetLocalXfm(Translation(0, 0, 20));
    const Transform &w = shadow->WorldXfm();
    EXPECT_TRUE(Near(w.v, Vector3(3, 4, 5)));
    EXPECT_TRUE(std::isfinite(w.m.x.x) && std::isfinite(w.m.y.y) && std::isfinite(w.m.z.z));
}

TEST_F(TransTest, ReparentingKeepsTheWorldOnlyWithRecalc) {
    // Both parents are turned, and each has one row scaled, so keeping the world position takes a
    // real inverse of the new parent and not just a difference of positions.
    Transform p1;
    MakeRotMatrix(Vector3(0.3f, 0.2f, 1.1f), p1.m);
    p1.m.x *= 2;
    p1.v.Set(4, -2, 7);
    Transform p2;
    MakeRotMatrix(Vector3(-0.7f, 0, 0.4f), p2.m);
    p2.m.z *= 0.5f;
    p2.v.Set(-3, 5, 1);
    RndTransformable *a = Trans("a", p1);
    RndTransformable *b = Trans("b", p2);
    RndTransformable *child = Trans("child", Translation(1, 2, 3));
    child->SetTransParent(a, false);
    Vector3 before = child->WorldXfm().v;
    // With recalc the local transform is rewritten to suit b, so the child stays where it was in
    // the world. It also has to leave a's list of children as it enters b's.
    child->SetTransParent(b, true);
    EXPECT_TRUE(Near(child->WorldXfm().v, before, 1e-3f));
    EXPECT_EQ(child->TransParent(), b);
    ASSERT_EQ(b->TransChildren().size(), 1u);
    EXPECT_TRUE(a->TransChildren().empty());

    Transform local = child->LocalXfm();
    // Without recalc the local transform stays as it was worked out for b. Read through a, it puts
    // the child somewhere else.
    child->SetTransParent(a, false);
    EXPECT_TRUE(child->LocalXfm() == local);
    EXPECT_FALSE(Near(child->WorldXfm().v, before, 1e-3f));

    // To the parent it already has: only marked dirty.
    child->WorldXfm();
    child->SetTransParent(a, true);
    EXPECT_TRUE(child->LocalXfm() == local);
    EXPECT_TRUE(child->Dirty());
    EXPECT_EQ(a->TransChildren().size(), 1u);
}

TEST_F(TransTest, DynamicConstraintsKeepObjectsChildless) {
    NoticeCatcher notices;
    CurrentCam();
    RndTransformable *facing = Trans("facing", Translation(0, 5, 0));
    RndTransformable *parent = Trans("parent", Translation(0, 0, 0));
    RndTransformable *child = Trans("child", Translation(0, 0, 0));
    facing->SetTransConstraint(RndTransformable::kFaceCamera, nullptr, false);
    // Refused from the child's side: facing already has a dynamic constraint, so the child stays a
    // root and a notice is given.
    child->SetTransParent(facing, false);
    EXPECT_EQ(child->TransParent(), nullptr);
    child->SetTransParent(parent, false);
    // The same rule from the other side: parent already has a child, so the constraint is turned
    // down and the former one stays in force.
    parent->SetTransConstraint(RndTransformable::kCopyCameraRotation, nullptr, false);
    EXPECT_EQ(parent->TransConstraint(), RndTransformable::kConstraintNone);
    // Point-at without a target is not dynamic.
    parent->SetTransConstraint(RndTransformable::kPointAtTarget, nullptr, false);
    EXPECT_EQ(parent->TransConstraint(), RndTransformable::kPointAtTarget);
    // One notice for each refusal, in call order. The point-at call in between is allowed and must
    // add none.
    ASSERT_EQ(notices.Notices().size(), 2u) << notices.Notices()[0];
    EXPECT_EQ(notices.Notices()[0], "Parent facing has dynamic constraint and can't have trans children");
    EXPECT_EQ(notices.Notices()[1], "Parent parent has trans children and can't have dynamic constraint");
}

TEST_F(TransTest, ParentLoopsAreRefused) {
    NoticeCatcher notices;
    RndTransformable *a = Trans("a", Translation(1, 0, 0));
    RndTransformable *b = Trans("b", Translation(1, 0, 0));
    RndTransformable *c = Trans("c", Translation(1, 0, 0));
    b->SetTransParent(a, false);
    c->SetTransParent(b, false);
    // Would close the loop a, c, b, a. The next two calls try the shortest loop, a under itself,
    // and the same long loop again through the property, which has to pass the same check.
    a->SetTransParent(c, false);
    a->SetTransParent(a, false);
    a->SetProperty(Symbol("trans_parent"), DataNode(c));
    EXPECT_EQ(a->TransParent(), nullptr);
    ASSERT_EQ(notices.Notices().size(), 3u);
    EXPECT_EQ(notices.Notices()[0], "main/a can't have main/c as trans parent: the parents would loop");
    // The chain that was there before is untouched: 1 + 1 + 1.
    EXPECT_FLOAT_EQ(c->WorldXfm().v.x, 3);
}

TEST_F(TransTest, DeletingAParentLeavesRootsAtTheirLocalTransforms) {
    RndTransformable *parent = Trans("parent", Translation(5, 0, 0));
    RndTransformable *child = Trans("child", Translation(1, 0, 0));
    child->SetTransParent(parent, false);
    EXPECT_FLOAT_EQ(child->WorldXfm().v.x, 6);
    // The child keeps its local transform and becomes a root, so its x drops from 5 + 1 to 1; the
    // world position is not preserved.
    delete parent;
    EXPECT_EQ(child->TransParent(), nullptr);
    EXPECT_FLOAT_EQ(child->WorldXfm().v.x, 1);
    RndTransformable *other = Trans("other", Translation(0, 0, 0));
    child->SetTransParent(other, false);
    // The other direction: a child that is deleted has to take itself off its parent's list, or
    // the parent would be left with a dangling pointer.
    delete child;
    EXPECT_TRUE(other->TransChildren().empty());
}

TEST_F(TransTest, CopiedDynamicParentsStillReachTheirChildren) {
    CurrentCam();
    RndTransformable *source = Trans("source", Translation(0, 0, 0));
    source->SetTransConstraint(RndTransformable::kFaceCamera, nullptr, false);
    RndTransformable *parent = Trans("parent", Translation(1, 0, 0));
    RndTransformable *child = Trans("child", Translation(0, 0, 1));
    child->SetTransParent(parent, false);
    // Copying sets the constraint without the childless check.
    parent->Copy(source, Orv::kCopyFull);
    EXPECT_TRUE(parent->DynamicConstraint());
    child->WorldXfm();
    EXPECT_FALSE(child->Dirty());
    parent->LocalXfm().v.Set(9, 0, 0);
    // A parent with a dynamic constraint is dirty even before this call. If SetDirty stopped at an
    // object already marked, the child, which is up to date, would keep its stale world transform.
    parent->SetDirty();
    EXPECT_TRUE(child->Dirty());
    // The camera at the origin sees the parent along +x, so the parent turns about z only. The
    // child's offset (0, 0, 1) stays upright and adds nothing to x.
    EXPECT_FLOAT_EQ(child->WorldXfm().v.x, 9);
}

TEST_F(TransTest, ForcedWorldHoldsUntilDirty) {
    RndTransformable *parent = Trans("parent", Translation(0, 0, 0));
    RndTransformable *child = Trans("child", Translation(1, 0, 0));
    child->SetTransParent(parent, false);
    child->WorldXfm();
    // Overrides the world transform and leaves the local one alone. The parent counts as up to
    // date, while the child is made to follow: 7 + 1 = 8.
    parent->SetWorldXfm(Translation(7, 0, 0));
    EXPECT_FALSE(parent->Dirty());
    EXPECT_FLOAT_EQ(child->WorldXfm().v.x, 8);
    // Drops the forced value; the next read works from the local transform again, which still
    // stands at 0.
    parent->SetDirty();
    EXPECT_FLOAT_EQ(parent->WorldXfm().v.x, 0);
}

TEST_F(TransTest, LocalMessages) {
    RndTransformable *t = Trans("t", Translation(0, 0, 0));
    Send(t, "(set_local_pos 1 2 3)");
    EXPECT_TRUE(Near(t->WorldXfm().v, Vector3(1, 2, 3)));
    // Angles go through the table sine.
    Send(t, "(set_local_rot 0 0 90)");
    EXPECT_TRUE(Near(t->WorldXfm().m.x, Vector3(0, 1, 0), 0.01f));
    Send(t, "(get_local_rot $x $y $z)");
    EXPECT_NEAR(Var("z").Float(), 90, 0.5f);
    // Forward is the y row. A quarter turn about z takes x to (0, 1, 0) and y to (-1, 0, 0), hence
    // the -1.
    Send(t, "(get_world_forward $x $y $z)");
    EXPECT_NEAR(Var("x").Float(), -1, 0.01f);
    Send(t, "(set_local_scale 2 3 4)");
    Send(t, "(get_local_scale $x $y $z)");
    EXPECT_NEAR(Var("x").Float(), 2, 1e-4f);
    EXPECT_NEAR(Var("z").Float(), 4, 1e-4f);
    Send(t, "(get_local_pos $x $y $z)");
    // The y set at the start is still there: neither the rotation nor the scale message may touch
    // the position.
    EXPECT_FLOAT_EQ(Var("y").Float(), 2);
    RndTransformable *other = Trans("other", Translation(0, 0, 0));
    Send(t, "(copy_local_to (other t))");
    EXPECT_TRUE(other->WorldXfm() == t->LocalXfm());
    // Created only now, so that the count below covers just the unknown message. The return type
    // is checked in every build, the notice only where ORV_DEBUG is defined.
    NoticeCatcher notices;
    EXPECT_EQ(Send(t, "(no_such_message)").Type(), kDataUnhandled);
#ifdef ORV_DEBUG
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Unhandled msg: no_such_message");
#endif
}

TEST_F(TransTest, LocalScaleKeepsTheYDirection) {
    Transform sheared;
    sheared.Reset();
    // The x and y rows have a dot product of 2, so the axes are not square to each other at the
    // start.
    sheared.m.x.Set(3, 1, 0);
    sheared.m.y.Set(0, 2, 2);
    sheared.m.z.Set(0, 0, 5);
    RndTransformable *t = Trans("t", sheared);
    SetLocalScale(t, Vector3(1, 2, 3));
    const Orv::Matrix3 &m = t->LocalXfm().m;
    // The y row keeps its direction (0, 1, 1) and gets length 2, which makes both parts 2 /
    // 1.4142. The x and z rows are then squared up to it, so they may change direction as well as
    // length.
    EXPECT_TRUE(Near(m.y, Vector3(0, 1.4142135f, 1.4142135f)));
    EXPECT_NEAR(Dot(m.x, m.y), 0, 1e-5f);
    EXPECT_NEAR(Dot(m.z, m.y), 0, 1e-5f);
    Vector3 scale;
    MakeScale(m, scale);
    EXPECT_TRUE(Near(scale, Vector3(1, 2, 3)));
    EXPECT_TRUE(t->Dirty());
}

TEST_F(TransTest, RecordRoundTrip) {
    RndTransformable *parent = Trans("parent", Translation(0, 0, 0));
    RndTransformable *target = Trans("target", Translation(0, 0, 0));
    Transform local = Translation(1, 2, 3);
    local.m.y.Set(0, 2, 0);
    RndTransformable *t = Trans("t", local);
    t->SetTransParent(parent, false);
    t->SetTransConstraint(RndTransformable::kPointAtTarget, nullptr, true);
    // Copying an object onto itself must not lose its parent, constraint or scale flag, all of
    // which are checked after the round trip.
    t->Copy(t, Orv::kCopyFull);
    RndTransformable *back = RoundTrip(t, "back");
    EXPECT_TRUE(back->LocalXfm() == local);
    EXPECT_EQ(back->TransParent(), parent);
    EXPECT_EQ(back->TransConstraint(), RndTransformable::kPointAtTarget);
    EXPECT_TRUE(back->PreserveScale());
    EXPECT_EQ(back->Target(), nullptr);
    (void)target;
}

TEST_F(TransTest, RecordsHoldTheWorldTransformAsItStands) {
    RndTransformable *parent = Trans("parent", Translation(0, 0, 0));
    RndTransformable *t = Trans("t", Translation(1, 2, 3));
    t->SetTransParent(parent, false);
    t->WorldXfm();
    // Moving the parent leaves the child's world transform to be recomputed when next read.
    parent->SetLocalXfm(Translation(10, 0, 0));
    MemStream dirty, clean;
    // Saved while the child's world transform is stale, then again after a read has brought it to
    // (11, 2, 3). The bytes have to agree, so a record cannot depend on whether somebody happened
    // to read the world transform first.
    t->Save(dirty);
    EXPECT_TRUE(t->WorldXfm().v == Vector3(11, 2, 3));
    t->Save(clean);
    // Built with explicit lengths, because the records may contain zero bytes, which would end a
    // plain C string early.
    EXPECT_EQ(std::string(dirty.Buffer(), dirty.BufferSize()), std::string(clean.Buffer(), clean.BufferSize()));
}

// A transformable record of any revision, field by field, for an object of class "Trans".
struct OldTrans {
    int rev;
    int code = 0;
    std::vector<const char *> children;
    float origin = 0;
    const char *target = "";
    unsigned char preserve = 0;
    const char *parent = "";
    Sphere sphere;
    // Only the class "Trans" itself has an object part here.
    bool objectPart = true;

    // Writes the fields in record order, each under the revisions that have it. Revision 6, for
    // instance, has the child list, code, origin, sphere and target; revision 9 has only code,
    // target, scale flag and parent after the transforms. A wrong condition shifts all that
    // follows it.
    void Write(Image &im) const {
        im.Int(rev);
        if (objectPart) im.ObjectPart();
        // The local transform comes first. The two differ, so a loader that swapped them would
        // fail the check for (1, 0, 0).
        im.Xfm(Translation(1, 0, 0)).Xfm(Translation(0, 0, 0));
        if (rev < 9) {
            im.Int((int)children.size());
            for (const char *c : children) im.Str(c);
        }
        if (rev > 0) im.Int(code);
        if (rev >= 1 && rev <= 6) im.Floats({origin, 0, 0});
        if (rev >= 2 && rev <= 4) im.Byte(0);
        if (rev == 6 || rev == 7) im.Floats({sphere.center.x, sphere.center.y, sphere.center.z, sphere.radius});
        if (rev >= 6) im.Str(target);
        if (rev >= 7) im.Byte(preserve).Str(parent);
    }
};

TEST_F(TransTest, OldConstraintCodes) {
    // What a code means depends on the revision: 4 is kFaceCamera in revision 1, kPointAtTarget in
    // 6 and no constraint in 8. In the rows for revisions 4 and 5, the bit 0x80 goes with a
    // preserved scale. Revision 0 has no code field, so its 99 is not written at all.
    struct Case {
        int rev;
        int code;
        RndTransformable::Constraint c;
        bool preserve;
    };
    const Case cases[] = {
        {0, 99, RndTransformable::kConstraintNone, false},
        {1, 3, RndTransformable::kFaceCameraAroundZ, false},
        {1, 4, RndTransformable::kFaceCamera, false},
        {2, 5, RndTransformable::kFaceCameraWithCameraUp, false},
        {1, 7, RndTransformable::kConstraintNone, false},
        {3, 0x40, RndTransformable::kFollowParentPosition, false},
        {4, 0x84, RndTransformable::kFaceCameraAroundZ, true},
        {4, 0x88, RndTransformable::kFaceCamera, true},
        {5, 0x10, RndTransformable::kFaceCameraWithCameraUp, false},
        {5, 0xA0, RndTransformable::kCopyCameraRotation, true},
        {5, 0x02, RndTransformable::kConstraintNone, false},
        {6, 12, RndTransformable::kFaceCameraWithCameraUp, true},
        {6, 10, RndTransformable::kFaceCameraAroundZ, true},
        {6, 4, RndTransformable::kPointAtTarget, false},
        {6, 1, RndTransformable::kFollowParentPosition, false},
        {7, 2, RndTransformable::kPointAtTarget, false},
        {7, 3, RndTransformable::kTargetShadow, false},
        {8, 4, RndTransformable::kConstraintNone, false},
        {8, 6, RndTransformable::kFaceCamera, false},
        {9, 8, RndTransformable::kCopyCameraRotation, false},
    };
    for (const Case &c : cases) {
        OldTrans rec{c.rev};
        rec.code = c.code;
        // Revisions 7 and 8 name their old parent; naming itself keeps the constraint.
        rec.parent = c.rev == 7 || c.rev == 8 ? "t" : "";
        Image im;
        rec.Write(im);
        RndTransformable *t = Make<RndTransformable>("t");
        t->Load(im.Stream());
        // Catches a loader that gets the constraint right but skips or misjudges a later field of
        // that revision.
        EXPECT_TRUE(im.AllRead()) << c.rev << " " << c.code;
        EXPECT_EQ(t->TransConstraint(), c.c) << c.rev << " " << c.code;
        EXPECT_EQ(t->PreserveScale(), c.preserve) << c.rev << " " << c.code;
        EXPECT_TRUE(t->LocalXfm() == Translation(1, 0, 0));
        delete t;
    }
}

TEST_F(TransTest, OldParentFields) {
    RndTransformable *p = Make<RndTransformable>("p");
    RndTransformable *kid = Make<RndTransformable>("kid");
    // Loads a record into a new object named "t" and hands it to the caller, who deletes it before
    // the next load uses the name again.
    auto load = [&](const OldTrans &rec) {
        Image im;
        rec.Write(im);
        RndTransformable *t = Make<RndTransformable>("t");
        t->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << rec.rev;
        return t;
    };
    // Revision 8 with an empty old parent: a root following its (absent) parent's world.
    OldTrans r8{8};
    r8.code = 1;
    RndTransformable *t = load(r8);
    EXPECT_EQ(t->TransParent(), nullptr);
    EXPECT_EQ(t->TransConstraint(), RndTransformable::kFollowParentWorld);
    delete t;
    // Revision 7 naming a parent.
    OldTrans r7{7};
    // The code is left at 0; naming a parent other than the object itself is what brings in
    // kFollowParentWorld.
    r7.parent = "p";
    t = load(r7);
    EXPECT_EQ(t->TransParent(), p);
    EXPECT_EQ(t->TransConstraint(), RndTransformable::kFollowParentWorld);
    delete t;
    // Revision 6 with constraint 2 takes its target as parent.
    OldTrans r6{6};
    r6.code = 2;
    r6.target = "p";
    t = load(r6);
    EXPECT_EQ(t->TransParent(), p);
    EXPECT_EQ(t->Target(), p);
    delete t;
    // Older records list the children; one listing itself skips itself.
    OldTrans r5{5};
    // The link is made from the parent's side here: loading t has to change kid, which was there
    // before.
    r5.children = {"kid", "t"};
    t = load(r5);
    EXPECT_EQ(kid->TransParent(), t);
    EXPECT_EQ(t->TransParent(), nullptr);
    ASSERT_EQ(t->TransChildren().size(), 1u);
    delete t;
    // Revision 9 naming itself as parent is refused, not followed round for ever.
    NoticeCatcher notices;
    OldTrans r9{9};
    r9.parent = "t";
    t = load(r9);
    EXPECT_EQ(t->TransParent(), nullptr);
    EXPECT_EQ(notices.Notices().size(), 1u);
    delete t;
}

TEST_F(TransTest, OldOriginAndSphere) {
    CaptureDebug capture;
    OldTrans r3{3};
    r3.origin = 2;
    Image im;
    r3.Write(im);
    RndTransformable *t = Make<RndTransformable>("t");
    t->Load(im.Stream());
    EXPECT_EQ(capture.Text(), "Transform origin no longer supported\n");

    OldTrans r7{7};
    r7.sphere = Sphere(Vector3(1, 2, 3), 4);
    r7.parent = "d";
    // The object is a TestDraw and only its transformable part is loaded, by the qualified call
    // below, so the record must not hold the object part. The sphere ends up in the drawable side
    // of the same object.
    r7.objectPart = false;
    Image im7;
    r7.Write(im7);
    TestDraw *d = Make<TestDraw>("d");
    d->RndTransformable::Load(im7.Stream());
    EXPECT_TRUE(im7.AllRead());
    EXPECT_EQ(d->GetSphere().radius, 4);
    EXPECT_TRUE(Near(d->GetSphere().center, Vector3(1, 2, 3)));
}

TEST_F(TransTest, NewerRecordsAreFatal) {
    Image im;
    // Only the revision number is written: the load has to give up on it before reading anything
    // else.
    im.Int(RndTransformable::TRANS_REV + 1);
    RndTransformable *t = Make<RndTransformable>("t");
    EXPECT_FAILS_WITH(t->Load(im.Stream()), "Can't load new Transformable");
}

TEST_F(TransTest, ProxyLoadsKeepTheOwnersPlacement) {
    RndTransformable *p = Make<RndTransformable>("p");
    OldTrans r9{9};
    r9.parent = "p";
    Image im;
    r9.Write(im);
    RndTransformable *t = Make<RndTransformable>("t");
    t->SetLocalXfm(Translation(0, 0, 9));
    // Set only around the load and cleared straight after, as the flag is global and would change
    // every later load. The record's position (1, 0, 0) and its parent "p" must both be ignored.
    gLoadingProxy = true;
    t->Load(im.Stream());
    gLoadingProxy = false;
    EXPECT_TRUE(t->LocalXfm() == Translation(0, 0, 9));
    EXPECT_EQ(t->TransParent(), nullptr);
    (void)p;
}

} // namespace
