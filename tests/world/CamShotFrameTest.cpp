/*
 * Plays camera shots with one keyframe and checks the pose and lens they give the camera. A test
 * sets up the keyframe's offset, targets or parent, calls StartAnim and then SetFrame, and reads
 * the result from mCam or from the keyframe. StartAnim comes before the first SetFrame of a shot.
 * The cases cover aiming, filtering, paths, clamping, values that are not finite, capturing the
 * camera's pose and the polling of a character the camera follows.
 */
#include "WorldTestSupport.h"
#include "char/Character.h"

namespace {

class CamShotFrameTest : public WorldTest {
protected:
    // A shot of one keyframe from (0, -20, 0) aimed at a target, with the target's screen point.
    CamShot *Aimed(const char *name, RndTransformable *target, Vector2 offset, float filter) {
        CamShot *s = Shot(name, "w", {{30, 0}});
        s->SetProperty(Symbol("filter"), DataNode(filter));
        // A reference into the shot's own keyframe, so the settings below change the shot itself.
        CamShotFrame &k = s->Keyframes()[0];
        k.mOffsetXfm.v.Set(0, -20, 0);
        k.mScreenOffset = offset;
        k.mTargets.Resize(1);
        k.mTargets[0].mEntity = target;
        return s;
    }
    Vector2 OnScreen(const Vector3 &p) {
        // The two transform calls come before the projection for their effect on the camera; their
        // results are not used.
        mCam->WorldXfm();
        mCam->UpdatedWorldXfm();
        Vector2 s;
        mCam->WorldToScreen(p, s);
        return s;
    }
};

TEST_F(CamShotFrameTest, AnAimedKeyframePutsItsTargetAtItsScreenOffset) {
    const Vector2 kOffsets[] = {Vector2(0, 0), Vector2(-0.3f, 0), Vector2(0.4f, 0.25f)};
    RndTransformable *t = Marker("t", Vector3(4, 10, 2));
    for (const Vector2 &o : kOffsets) {
        CamShot *s = Aimed("s", t, o, 0);
        s->StartAnim();
        s->SetFrame(0, 1);
        Vector2 at = OnScreen(t->WorldXfm().v);
        // A screen offset has 0 in the middle and y pointing up, while WorldToScreen gives 0 to 1
        // with y pointing down. The offset (0.4, 0.25) therefore lands at (0.7, 0.375).
        EXPECT_NEAR(at.x, (o.x + 1) * 0.5f, 1e-3) << o.x << " " << o.y;
        EXPECT_NEAR(at.y, (1 - o.y) * 0.5f, 1e-3) << o.x << " " << o.y;
        // Each round makes a new shot with the same name, so the old one is removed first.
        delete s;
    }
}

TEST_F(CamShotFrameTest, TheFilterFollowsAMovingTargetByItsScreenError) {
    RndTransformable *t = Marker("t", Vector3(0, 10, 0));
    CamShot *s = Aimed("s", t, Vector2(0, 0), 0.9f);
    s->StartAnim();
    s->SetFrame(0, 1);
    // The first frame sets the starting position that the filter works from.
    Vector3 first = s->Keyframes()[0].mTargetPos;
    // On its wanted point the target error is 0: the filtered position stays.
    s->SetFrame(1, 1);
    EXPECT_EQ(s->Keyframes()[0].mTargetPos.x, first.x);
    Transform moved = t->LocalXfm();
    moved.v.Set(6, 10, 0);
    t->SetLocalXfm(moved);
    s->SetFrame(2, 1);
    float x = s->Keyframes()[0].mTargetPos.x;
    // With a filter of 0.9 one frame covers part of the way from 0 to 6, neither staying nor
    // arriving.
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 6);
    // Without filtering it snaps.
    s->SetProperty(Symbol("filter"), DataNode(0.0f));
    s->SetFrame(3, 1);
    EXPECT_EQ(s->Keyframes()[0].mTargetPos.x, 6);
}

TEST_F(CamShotFrameTest, ATargetAtTheCameraOrStraightUpLeavesTheAxesAsTheyWere) {
    // The first target is at the camera's own position, so there is no direction to aim along. The
    // second is 30 straight above it, so the direction is parallel to the up axis and gives no
    // sideways axis. Normalizing either zero vector would put values that are not finite into the
    // matrix.
    const Vector3 kTargets[] = {Vector3(0, -20, 0), Vector3(0, -20, 30)};
    for (const Vector3 &p : kTargets) {
        RndTransformable *t = Marker("t", p);
        CamShot *s = Aimed("s", t, Vector2(0, 0), 0);
        s->StartAnim();
        s->SetFrame(0, 1);
        const Transform &x = mCam->LocalXfm();
        for (float v : {x.m.x.x, x.m.x.y, x.m.x.z, x.m.y.x, x.m.y.y, x.m.y.z, x.m.z.x, x.m.z.y, x.m.z.z, x.v.x, x.v.y,
                        x.v.z})
            EXPECT_TRUE(std::isfinite(v)) << p.z;
        // The y axis keeps its old direction.
        EXPECT_FLOAT_EQ(x.m.y.y, 1) << p.z;
        delete s;
        delete t;
    }
}

TEST_F(CamShotFrameTest, APoseOrLensThatIsNoNumberLeavesTheCameraAsItWas) {
    mCam->SetLocalXfm(Translation(1, 2, 3));
    mCam->SetFrustum(1, 1000, 1.0f);
    CamShot *s = Shot("s", "w", {{30, 0}});
    // The bad number is in the rotation, but the check below reads the position: a pose with any
    // bad part is refused as a whole. The lens is tested separately by an infinite field of view.
    s->Keyframes()[0].mOffsetXfm.m.x.x = NAN;
    s->Keyframes()[0].mFieldOfView = INFINITY;
    s->StartAnim();
    s->SetFrame(0, 1);
    EXPECT_EQ(mCam->LocalXfm().v.y, 2);
    EXPECT_EQ(mCam->YFov(), 1.0f);
}

TEST_F(CamShotFrameTest, APathIsRiddenOverTheShotAndAParentedCameraIsClampedAboveItsTarget) {
    RndTransAnim *path = new RndTransAnim;
    path->SetName("path", mVenue);
    path->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
    path->TransKeys().push_back(Key<Vector3>(Vector3(10, 0, 0), 10));
    CamShot *s = Shot("s", "w", {{30, 0}});
    s->SetProperty(Symbol("path"), DataNode(path));
    s->StartAnim();
    // Frame 15 is half of the 30-frame shot, so the path of length 10 is read at 5, where x is 5.
    // The path is stretched over the shot, not read at frame 15, which lies past its last key.
    s->SetFrame(15, 1);
    EXPECT_NEAR(mCam->LocalXfm().v.x, 5, 1e-4);
    // clamp_height 2 over a target at height 1: a camera at 0.5 + parent 2 goes up to 3.
    RndTransformable *target = Marker("target", Vector3(0, 10, 1));
    RndTransformable *parent = Marker("parent", Vector3(0, 0, 2));
    CamShot *c = Aimed("c", target, Vector2(0, 0), 0);
    c->SetProperty(Symbol("clamp_height"), DataNode(2.0f));
    c->Keyframes()[0].mOffsetXfm.v.Set(0, -20, 0.5f);
    c->Keyframes()[0].mParent.mEntity = parent;
    c->StartAnim();
    c->SetFrame(0, 1);
    EXPECT_NEAR(mCam->LocalXfm().v.z, 3, 1e-4);
}

TEST_F(CamShotFrameTest, FieldOfViewSpeaksDegreesAndSetPosCapturesTheCamera) {
    CamShot *s = Shot("s", "w", {{30, 0}});
    // The property takes and returns degrees, while the field holds radians: 90 degrees is stored
    // as 1.5708.
    s->SetProperty(Array("(keyframes 0 field_of_view)"), DataNode(90.0f));
    EXPECT_NEAR(s->Keyframes()[0].mFieldOfView, 1.5708f, 1e-4);
    EXPECT_NEAR(s->Property(Array("(keyframes 0 field_of_view)"))->Float(), 90, 1e-3);
    RndTransformable *t = Marker("t", Vector3(3, 10, 1));
    s->Keyframes()[0].mTargets.Resize(1);
    s->Keyframes()[0].mTargets[0].mEntity = t;
    Transform at;
    at.Reset();
    at.v.Set(0, -10, 0);
    // The camera is posed by hand, and set_pos then has to work back from this pose to the
    // keyframe's values.
    mCam->SetLocalXfm(at);
    mCam->SetFrustum(1, 1000, 1.0f);
    Msg(s, "(set_pos 0)");
    Vector2 before = OnScreen(t->WorldXfm().v);
    const CamShotFrame &k = s->Keyframes()[0];
    EXPECT_NEAR(k.mFieldOfView, 1.0f, 1e-5);
    // The reverse of the mapping used for aiming: a screen x of 0.7 gives (0.7 - 0.5) * 2 = 0.4.
    EXPECT_NEAR(k.mScreenOffset.x, (before.x - 0.5f) * 2, 1e-4);
    // Played back, the target lands where it was.
    s->StartAnim();
    // The camera is now placed from the captured keyframe, so the target's screen point shows
    // whether the capture was complete.
    s->SetFrame(0, 1);
    Vector2 after = OnScreen(t->WorldXfm().v);
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
}

TEST_F(CamShotFrameTest, ACharacterParentIsPolledAheadAndItsOwnPollThisFrameSkipped) {
    // The camera follows the character itself, or one of its bones.
    float t = 0;
    for (bool byBone : {false, true}) {
        SCOPED_TRACE(byBone ? "bone" : "character");
        Character *guy = new Character;
        guy->SetName("guy", mVenue);
        RndTransformable *bone = new RndTransformable;
        // The bone is named inside the character, which is how mSubpart can refer to it by name.
        bone->SetName("bone_head.trans", guy);
        CamShot *s = Shot("s", "w", {{30, 0}});
        CamShotFrame &k = s->Keyframes()[0];
        k.mParent.mEntity = guy;
        if (byBone) k.mParent.mSubpart = Symbol("bone_head.trans");
        // The second argument is the beat that the character takes over when it is polled, so Beat
        // tells which poll last had an effect.
        Clock(t + 1, t + 2);
        s->StartAnim();
        s->SetFrame(0, 1);
        // Posed for this frame before the camera was placed.
        EXPECT_EQ(guy->Beat(), t + 2);
        EXPECT_TRUE(guy->SkippingNextPoll());
        // Its regular poll later this frame does nothing once; the next frame's polls again.
        Clock(t + 2, t + 3);
        // The clock already stands at t + 3, but this poll is the one to skip, so the beat stays
        // at t + 2 and the flag is cleared. The next call polls normally.
        guy->Poll();
        EXPECT_EQ(guy->Beat(), t + 2);
        EXPECT_FALSE(guy->SkippingNextPoll());
        guy->Poll();
        EXPECT_EQ(guy->Beat(), t + 3);
        // Switched off, it is not polled at all.
        guy->SetPollSwitch(0);
        Clock(t + 3, t + 4);
        guy->Poll();
        EXPECT_EQ(guy->Beat(), t + 3);
        // Moves the second round's clock past the t + 4 reached in the first, so time does not run
        // backwards.
        t += 10;
        // The shot goes first, because its keyframe refers to the character.
        delete s;
        delete guy;
    }
}

} // namespace
