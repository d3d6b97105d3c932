/*
 * Checks the clip root predictor, the facing move, the bone saver and the footstep collector
 * against motion simple enough to work out by hand. Clips are written sample by sample into raw
 * channel memory, in a fixed order: set the range, lay out the channels, allocate, write the
 * samples, then sync the facing. The footstep test builds its own set and clip, because it needs
 * toe bones and a fractional start frame.
 */
#include "CharTestSupport.h"
#include "char/CharBone.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "math/Geo.h"
#include "char/CharUtl.h"
#include "math/Trig.h"
#include <cmath>
#include <memory>

namespace {

const float kQuarter = 1.5707964f;

class CharUtlTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        TrigTableTerminate();
        TrigTableInitSize(4096);
    }
    // A clip over frames 0 to 10 whose root walks 1 along y and turns `turn` each frame.
    CharClipSamples *Walk(const char *name, float turn, bool facing = true) {
        CharClipSamples *c = Make<CharClipSamples>(name);
        c->SetRange(0, 10, 30);
        std::vector<Symbol> names{Symbol("bone_facing.pos")};
        if (facing) names.push_back(Symbol("bone_facing.rotz"));
        // Eleven samples cover frames 0 to 10 with both ends included. Leaving out the rotz
        // channel is what makes the last predictor of the first test invalid.
        c->Full().Set(names, 11, false);
        c->One().Set({}, 1, false);
        c->Delta().Set({}, 11, false);
        c->Allocate();
        for (int i = 0; i < 11; i++) {
            char *s = c->Full().RawData() + i * c->Full().TotalSize();
            ((float *)(s + c->Full().FindOffset(Symbol("bone_facing.pos"))))[1] = (float)i;
            if (facing) *(float *)(s + c->Full().FindOffset(Symbol("bone_facing.rotz"))) = turn * i;
        }
        c->SyncFacing();
        return c;
    }
};

TEST_F(CharUtlTest, PredictionFollowsTheRootThereAndBack) {
    const struct {
        float turn, startAngle;
        Vector3 pos;
        float angle;
    } cases[] = {
        {0, 0, Vector3(0, 10, 0), 0},
        // A quarter turn more turns the displacement a quarter counter-clockwise.
        {0, kQuarter, Vector3(-10, 0, 0), kQuarter},
        {0.1f, 0, Vector3(0, 10, 0), 1.0f},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.turn);
        CharClipSamples *clip = Walk(MakeString("walk%d", n++), c.turn);
        ClipPredict p(clip, Vector3(0, 0, 0), c.startAngle);
        ASSERT_TRUE(p.Valid());
        // With a turn of 0.1 the ten frames add up to an angle of 1.0, yet the position is still
        // (0, 10, 0): the start angle turns the displacement, the turning on the way does not.
        p.Predict(0, 10);
        EXPECT_NEAR(Distance(p.mPos, c.pos), 0, 1e-3f);
        EXPECT_NEAR(p.mAng, c.angle, 1e-4f);
        // Going back starts from the pose just reached, so both position and angle must cancel out
        // without a reset in between.
        p.Predict(10, 0);
        EXPECT_NEAR(Length(p.mPos), 0, 1e-3f);
        EXPECT_NEAR(p.mAng, c.startAngle, 1e-4f);
        p.Predict(3, 3);
        EXPECT_NEAR(Length(p.mPos), 0, 1e-3f);
    }
    CharClipSamples *clip = Walk("steps", 0.2f);
    ClipPredict p(clip, Vector3(5, 5, 5), 2);
    // The delta calls give the displacement alone: the start (5, 5, 5) drops out, and the angle of
    // 2 neither turns it nor changes. The next call continues from frame 6, so going to 7 yields
    // 1.
    p.PredictDeltaPos(2, 6);
    EXPECT_NEAR(Distance(p.mPos, Vector3(0, 4, 0)), 0, 1e-4f);
    p.PredictDeltaPosNext(7);
    EXPECT_NEAR(Distance(p.mPos, Vector3(0, 1, 0)), 0, 1e-4f);
    EXPECT_FLOAT_EQ(p.mAng, 2);
    // Without a facing angle nothing moves.
    ClipPredict none(Walk("still", 0, false), Vector3(1, 2, 3), 0.5f);
    EXPECT_FALSE(none.Valid());
    none.Predict(0, 10);
    EXPECT_EQ(none.mPos, Vector3(1, 2, 3));
}

TEST_F(CharUtlTest, MoveToFacingTurnsAboutTheWorldAxis) {
    Transform x;
    x.Reset();
    x.v.Set(1, 0, 0);
    float quarter = kQuarter;
    Vector3 move(0, 0, 2);
    // The quarter turn swings the position (1, 0, 0) to (0, 1, 0) along with the axes, and the
    // move adds z 2. With a null angle just the move is applied, so z becomes 4.
    MoveToFacing(x, &quarter, &move);
    EXPECT_NEAR(Distance(x.v, Vector3(0, 1, 2)), 0, 1e-4f);
    EXPECT_NEAR(Distance(x.m.y, Vector3(-1, 0, 0)), 0, 1e-4f);
    MoveToFacing(x, nullptr, &move);
    EXPECT_NEAR(x.v.z, 4, 1e-5f);
}

TEST_F(CharUtlTest, TheSaverRestoresWhatItSavedAndResetsClearRoots) {
    ObjectDir *dir = Make<ObjectDir>("rig");
    RndTransformable *root = Bone("bone_pelvis.trans", dir, Vector3(1, 2, 3));
    RndTransformable *child = Bone("bone_spine.trans", dir, Vector3(0, 0, 4), root);
    RndTransformable *other = Bone("camera.trans", dir, Vector3(7, 7, 7));
    {
        // The destructor writes the saved transforms back when the block ends, so the checks have
        // to stand after it.
        CharUtlBoneSaver saver(dir);
        Transform x;
        x.Reset();
        root->SetLocalXfm(x);
        other->SetLocalXfm(x);
        // A bone that came meanwhile keeps its own.
        Bone("bone_new.trans", dir, Vector3(9, 9, 9));
    }
    EXPECT_EQ(root->LocalXfm().v, Vector3(1, 2, 3));
    EXPECT_EQ(other->LocalXfm().v, Vector3(0, 0, 0));
    EXPECT_EQ(dir->Find<RndTransformable>("bone_new.trans")->LocalXfm().v, Vector3(9, 9, 9));
    CharUtlResetTransform(dir);
    EXPECT_EQ(root->LocalXfm().v, Vector3(0, 0, 0));
    EXPECT_EQ(child->LocalXfm().v, Vector3(0, 0, 4));
    delete dir;
}

TEST_F(CharUtlTest, FootstepsAlternateByFrameAndSkipMissingBones) {
    CharClipSet *set = new CharClipSet;
    set->SetName("clips.pexa", set);
    set->SetMoveSelf(true);
    for (const char *b : {"bone_L-toe.trans", "bone_R-toe.trans"}) {
        CharBone *bone = Make<CharBone>(b, set);
        Transform x;
        x.Reset();
        x.v.Set(b[5] == 'L' ? -1.0f : 1.0f, 0, 1);
        bone->SetLocalXfm(x);
    }
    CharClipSamples *c = new CharClipSamples;
    c->SetName("walk", set);
    c->SetRange(2.5f, 6, 30);
    c->Full().Set({Symbol("bone_facing.pos"), Symbol("bone_facing.rotz")}, 8, false);
    c->One().Set({}, 1, false);
    c->Delta().Set({}, 8, false);
    c->Allocate();
    // Eight samples span 3.5 frames, half a frame apart, so 0.5 per sample makes y equal to the
    // frame minus 2.5.
    for (int i = 0; i < 8; i++) {
        char *s = c->Full().RawData() + i * c->Full().TotalSize();
        ((float *)(s + c->Full().FindOffset(Symbol("bone_facing.pos"))))[1] = 0.5f * i;
    }
    c->SyncFacing();
    const char *bones[] = {"bone_L-toe", "bone_R-toe", "bone_gone", nullptr};
    // The predictor's pose lives in the set: it goes first.
    auto predictor = std::make_unique<ClipBonePredict>(bones, set);
    ClipBonePredict &p = *predictor;
    EXPECT_EQ(p.Bone(2), nullptr);
    std::vector<Transform> steps;
    // The 1 is the right toe's index in the list, the foot of the first step on frame 3. Frame 6,
    // the end of the range, gives no step.
    EXPECT_EQ(CharUtlFootsteps(p, c, steps), 1);
    ASSERT_EQ(steps.size(), 3u);
    // Frames 3, 4 and 5: right, left, right, carried along by the root.
    const float xs[] = {1, -1, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(steps[i].v.x, xs[i], 1e-4f) << i;
        EXPECT_NEAR(steps[i].v.y, (3 + i) - 2.5f, 1e-3f) << i;
    }
    Transform t;
    EXPECT_FALSE(p.WorldXfm(2, t));
    // The toes are low enough: the extent covers both feet; the ankles are missing, so nothing.
    Box box(Vector3(0, 0, 0), Vector3(0, 0, 0));
    float far = 0;
    CharUtlFootExtent(c, box, far, 1, false);
    EXPECT_FLOAT_EQ(far, 0);
    predictor.reset();
    delete set;
}

} // namespace
