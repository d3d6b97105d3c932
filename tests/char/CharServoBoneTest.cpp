/*
 * Poses bones from a block of named channels through a servo, which also decides whether the
 * pelvis or the character carries the facing. Tests lay out the block with Channels, write values
 * through the pointer helpers and call Poll, which applies them and zeroes the delta channels.
 * With move-self off, the facing is composed into the pelvis; with it on, the facing deltas move
 * the character instead. The first Poll after a mode change hands the facing over, so tests that
 * need a steady mode spend one Poll on it. Regulate is tested apart, as a gradual pull toward a
 * waypoint timed by the clip driver's queue.
 */
#include "CharTestSupport.h"
#include "char/CharClipSamples.h"
#include "char/CharServoBone.h"
#include "char/Waypoint.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "obj/TaskMgr.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <cmath>

namespace {

const float kHalfPi = 1.5707964f;

class CharServoBoneTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        TrigTableTerminate();
        TrigTableInitSize(4096);
        mChar = Make<Character>("dude");
        mPelvis = Bone("bone_pelvis.trans", mChar, Vector3(0, 0, 0), mChar);
        mServo = Make<CharServoBone>("bone.servo", mChar);
    }
    // The servo's block: the pelvis's own channels, then the given ones.
    void Channels(std::initializer_list<const char *> names) {
        std::vector<Symbol> v{Symbol("bone_pelvis.pos"), Symbol("bone_pelvis.quat")};
        for (const char *n : names) v.push_back(Symbol(n));
        // The block is laid out anew here, so channel values must be written after this call, and
        // the identity rotation has to be set again before a Poll.
        mServo->ClearBones();
        mServo->AddBones(v);
        *Quat("bone_pelvis.quat") = Orv::Quat(0, 0, 0, 1);
    }
    // These helpers look the channel up on each call, so no pointer is kept across a new layout.
    // The name must be in the block, as callers write through the result without a null check.
    Vector3 *Vec(const char *name) { return (Vector3 *)mServo->FindPtr(Symbol(name)); }
    float *Float(const char *name) { return (float *)mServo->FindPtr(Symbol(name)); }
    Orv::Quat *Quat(const char *name) { return (Orv::Quat *)mServo->FindPtr(Symbol(name)); }
    void Facing(float rotz, const Vector3 &pos) {
        *Float("bone_facing.rotz") = rotz;
        *Vec("bone_facing.pos") = pos;
    }
    // Sets an absolute heading: the matrix starts from identity, so repeated calls do not add up,
    // and the position is carried over.
    void Turn(RndTransformable *t, float angle) {
        Transform x;
        x.Reset();
        RotateAboutZ(x.m, angle, x.m);
        x.v = t->LocalXfm().v;
        t->SetLocalXfm(x);
    }
    static bool NearXfm(const Transform &a, const Transform &b) {
        return Near(a.v, b.v, 1e-3f) && Near(a.m.x, b.m.x, 1e-3f) && Near(a.m.y, b.m.y, 1e-3f) &&
               Near(a.m.z, b.m.z, 1e-3f);
    }
    static constexpr const char *kFacing[] = {"bone_facing.pos", "bone_facing.rotz", "bone_facing_delta.pos",
                                              "bone_facing_delta.rotz"};

    Character *mChar = nullptr;
    RndTransformable *mPelvis = nullptr;
    CharServoBone *mServo = nullptr;
};

TEST_F(CharServoBoneTest, WithoutFacingChannelsOnlyPoses) {
    Channels({"bone_spine.drotz"});
    EXPECT_FALSE(mServo->Facing());
    *Vec("bone_pelvis.pos") = Vector3(0, 0, 30);
    *Float("bone_spine.drotz") = 0.5f;
    // Move-self is on and the character stands off the origin, yet it must stay put because the
    // block has no facing channels. The spine delta is cleared all the same.
    mChar->LocalXfm().v.Set(7, 0, 0);
    mServo->SetMoveSelf(true);
    mServo->Poll();
    EXPECT_TRUE(Near(mPelvis->LocalXfm().v, Vector3(0, 0, 30)));
    EXPECT_TRUE(Near(mChar->LocalXfm().v, Vector3(7, 0, 0)));
    EXPECT_FLOAT_EQ(*Float("bone_spine.drotz"), 0);
}

TEST_F(CharServoBoneTest, FacingGoesToThePelvisOrMovesTheCharacter) {
    const struct {
        const char *what;
        bool moveSelf;
        float charTurn, rotz, drotz;
        Vector3 pos, dpos;
        Vector3 pelvisAt, pelvisY, charAt, charY;
    } cases[] = {
        // Pelvis facing: the facing is the pelvis's parent; the character stays.
        {"pelvis", false, 0, kHalfPi, 0.3f, Vector3(1, 0, 0), Vector3(0, 5, 0), Vector3(1, 0, 0), Vector3(-1, 0, 0),
         Vector3(0, 0, 0), Vector3(0, 1, 0)},
        // Move-self: the deltas move the character in its own frame; the facing is not used.
        {"move self", true, kHalfPi, kHalfPi, 0, Vector3(9, 9, 0), Vector3(0, 1, 0), Vector3(0, 0, 0),
         Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(-1, 0, 0)},
        {"move self turning", true, 0, 0, kHalfPi, Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 0),
         Vector3(0, 1, 0), Vector3(0, 2, 0), Vector3(-1, 0, 0)},
    };
    // In the last case the step (0, 2, 0) is taken before the quarter turn, so the character ends
    // at (0, 2, 0); turning first would have sent it to (-2, 0, 0).
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Channels({"bone_facing.pos", "bone_facing.rotz", "bone_facing_delta.pos", "bone_facing_delta.rotz"});
        // Enter turns move-self on when the delta channel is present, so the pelvis case counts as
        // a mode change and the other two do not.
        mServo->Enter();
        mServo->SetMoveSelf(c.moveSelf);
        // Entered with the delta channel the servo is already moving itself: no transfer.
        EXPECT_FALSE(mServo->MoveSelfChanged() && c.moveSelf);
        mChar->SetLocalXfm(Transform());
        mChar->LocalXfm().Reset();
        Turn(mChar, c.charTurn);
        mPelvis->LocalXfm().Reset();
        if (!c.moveSelf) mServo->Poll();  // the transfer frame
        // The transfer Poll may have moved the character, so its placement is rebuilt before the
        // measured frame.
        mChar->LocalXfm().Reset();
        Turn(mChar, c.charTurn);
        Facing(c.rotz, c.pos);
        *Vec("bone_pelvis.pos") = Vector3(0, 0, 0);
        *Vec("bone_facing_delta.pos") = c.dpos;
        *Float("bone_facing_delta.rotz") = c.drotz;
        mServo->Poll();
        EXPECT_TRUE(Near(mPelvis->LocalXfm().v, c.pelvisAt, 1e-3f));
        EXPECT_TRUE(Near(mPelvis->LocalXfm().m.y, c.pelvisY, 1e-3f));
        EXPECT_TRUE(Near(mChar->LocalXfm().v, c.charAt, 1e-3f));
        EXPECT_TRUE(Near(mChar->LocalXfm().m.y, c.charY, 1e-3f));
        // The deltas are summed afresh each frame.
        EXPECT_TRUE(Near(*Vec("bone_facing_delta.pos"), Vector3(0, 0, 0)));
        EXPECT_FLOAT_EQ(*Float("bone_facing_delta.rotz"), 0);
    }
}

TEST_F(CharServoBoneTest, SwitchingModesKeepsThePelvisWherePlaced) {
    Channels({"bone_facing.pos", "bone_facing.rotz", "bone_facing_delta.pos", "bone_facing_delta.rotz"});
    mServo->Enter();
    EXPECT_TRUE(mServo->MoveSelf());
    EXPECT_FALSE(mServo->MoveSelfChanged());
    mServo->SetMoveSelf(false);
    // Uses up the transfer caused by the switch, so the next Poll is a plain pelvis-facing frame.
    mServo->Poll();
    mChar->LocalXfm().v.Set(3, 4, 0);
    mChar->SetDirty();
    Turn(mChar, 0.7f);
    Facing(kHalfPi, Vector3(1, 2, 0));
    *Vec("bone_pelvis.pos") = Vector3(0, 0, 30);
    mServo->Poll();
    // The pelvis's local position is now (1, 2, 30), the facing offset plus its own height. This
    // copy of its world transform is what both switches must preserve.
    Transform before = mPelvis->WorldXfm();
    // On: the facing moves into the character.
    mServo->SetMoveSelf(true);
    EXPECT_TRUE(mServo->MoveSelfChanged());
    mServo->Poll();
    EXPECT_FALSE(mServo->MoveSelfChanged());
    EXPECT_TRUE(NearXfm(mPelvis->WorldXfm(), before));
    EXPECT_TRUE(Near(mPelvis->LocalXfm().v, Vector3(0, 0, 30)));
    // Off again: back into the pelvis, the character keeping the difference.
    mServo->SetMoveSelf(false);
    mServo->Poll();
    EXPECT_TRUE(NearXfm(mPelvis->WorldXfm(), before));
    EXPECT_TRUE(Near(mPelvis->LocalXfm().v, Vector3(1, 2, 30)));
}

TEST_F(CharServoBoneTest, DeltaWithoutFacingOrPelvisIsOneNoticeAndNoFacing) {
    NoticeCatcher notices;
    // The pelvis must be gone before Channels, since the notice is raised while the block is laid
    // out.
    delete mPelvis;
    Channels({"bone_facing.pos", "bone_facing_delta.pos"});
    EXPECT_EQ(notices.Notices().size(), 1u);
    EXPECT_FALSE(mServo->Facing());
    // With a pelvis back in place, the next notice comes from the delta channel having no facing
    // channel beside it.
    Bone("bone_pelvis.trans", mChar, Vector3(0, 0, 0), mChar);
    notices.Clear();
    Channels({"bone_facing_delta.pos"});
    EXPECT_EQ(notices.Notices().size(), 1u);
    EXPECT_FALSE(mServo->Facing());
    mServo->SetMoveSelf(true);
    mServo->Poll();
    EXPECT_TRUE(Near(mChar->LocalXfm().v, Vector3(0, 0, 0)));
}

TEST_F(CharServoBoneTest, RegulateSpreadsTheErrorOverTheStepsLeft) {
    CharDriver *drv = Make<CharDriver>("main.drv", mChar);
    drv->SetBones(mServo);
    CharClip *a = Make<CharClipSamples>("a", mChar);
    a->SetRange(0, 100, 30);
    CharClip *b = Make<CharClipSamples>("b", mChar);
    b->SetRange(0, 100, 30);
    Waypoint *wp = Make<Waypoint>("wp", mChar);
    Transform x;
    x.Reset();
    x.v.Set(10, 0, 0);
    wp->SetLocalXfm(x);
    wp->SetRadius(0);
    Waypoint *other = Make<Waypoint>("other", mChar);
    x.v.Set(0, 10, 0);
    other->SetLocalXfm(x);
    other->SetRadius(0);
    // Two clock settings make a step from beat 0 to beat 1, which the character picks up in Poll.
    // The step counts in the table depend on that delta being 1, hence the assertion.
    TheTaskMgr.SetSecondsBeat(0, 0);
    TheTaskMgr.SetSecondsBeat(1, 1);
    mChar->Poll();
    ASSERT_FLOAT_EQ(mChar->DeltaBeat(), 1);

    const struct {
        const char *what;
        float delay;  // of the queued clip; < 0: only one entry
        float overrideFrame;  // 0: no override
        Vector3 moved;
    } cases[] = {
        {"one entry", -1, 0, Vector3(0, 0, 0)},
        {"not waiting", 0, 0, Vector3(0, 0, 0)},
        // 3 frames: at least 2 steps; 30 frames: 20 steps.
        {"delay 3", 3, 0, Vector3(5, 0, 0)},
        {"delay 30", 30, 0, Vector3(0.5f, 0, 0)},
        // The override steers onto its own waypoint by its frame, 15 frames on: 10 steps.
        {"override", 30, 15, Vector3(0, 1, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        drv->Enter();
        mServo->SetRegulate(wp);
        mServo->RegulateOverride(nullptr, 0, nullptr, nullptr);
        if (c.overrideFrame > 0) mServo->RegulateOverride(a, c.overrideFrame, other, "");
        mChar->LocalXfm().Reset();
        drv->Play(a, 0, CharClipDriver::kNoStart, 0);
        if (c.delay >= 0) drv->Play(b, 0, 0, c.delay);
        // Called directly so the correction is seen without Poll's other effects. The move is
        // error / steps: 10 / 20 = 0.5 for a delay of 30, while the override's 15 frames give 10 /
        // 10 = 1 along y and nothing toward the first waypoint.
        mServo->Regulate();
        EXPECT_TRUE(Near(mChar->LocalXfm().v, c.moved, 1e-4f));
    }
}

TEST_F(CharServoBoneTest, MessagesPropertiesAndRecord) {
    Waypoint *wp = Make<Waypoint>("wp");
    EXPECT_EQ(Send(mServo, "(set regulate wp)").Int(), 0);
    EXPECT_EQ(mServo->RegulateWaypoint(), wp);
    Send(mServo, "(set move_self 1)");
    EXPECT_TRUE(mServo->MoveSelf());
    EXPECT_EQ(Send(mServo, "(regulate_override wp 3.0 wp \"\")").Int(), 0);
    EXPECT_TRUE(Near(mServo->OverrideOffset(), Vector3(0, 0, 0)));
    // The record does not carry move-self, while Copy does. Copy in turn leaves the regulate
    // waypoint behind.
    CharServoBone *back = RoundTrip(mServo, "back.servo");
    EXPECT_FALSE(back->MoveSelf());
    back->Copy(mServo, Orv::kCopyFull);
    EXPECT_TRUE(back->MoveSelf());
    EXPECT_EQ(back->RegulateWaypoint(), nullptr);
}

}
