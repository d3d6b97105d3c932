/*
 * Checks single camera shots in the fixture's venue: which keyframes apply at a frame, what the
 * script is told while a shot plays, its veto, the hiding and showing of objects, copying, and the
 * shake. The cases build shots with Shot(), change them through properties or a type definition in
 * script form, and drive them directly or through the camera manager. Script calls to world_log
 * land in WorldLog(), which keeps its entries until a test clears it, so a second expectation in
 * the same test needs a clear first.
 */
#include "WorldTestSupport.h"

namespace {

class CamShotTest : public WorldTest {
protected:
    // The key at a frame as "FROM>TO r", keyframes by index, "-" for none.
    std::string Key(CamShot *s, float frame) {
        const CamShotFrame *from, *to;
        float r;
        s->GetKey(frame, from, to, r);
        // The index is the pointer's distance from the first element, so it holds only for
        // keyframes in this shot's own list.
        auto index = [&](const CamShotFrame *k) {
            return k ? std::to_string(k - &s->Keyframes()[0]) : std::string("-");
        };
        return index(from) + ">" + index(to) + MakeString(" %.2f", r);
    }
};

TEST_F(CamShotTest, TheTimelineFindsTheKeyframesAndTheirBlend) {
    // Each keyframe holds for 10 frames and then blends for 5, so they start at 0, 15 and 30 and
    // end at 45. Frame 27 is 2 frames into the blend from 25 to 30, hence 1>2 at 0.40. The last
    // keyframe blends only when looping: 42 is then 2>0 at 0.40 and 52 wraps to 7, inside keyframe
    // 0, while 44 without looping stays on 2.
    CamShot *s = Shot("s", "w", {{10, 5}, {10, 5}, {10, 5}});
    EXPECT_EQ(s->Duration(), 45);
    const struct {
        float frame;
        bool looping;
        const char *key;
    } kCases[] = {
        {-3, false, "->0 1.00"},  {0, false, "->0 1.00"},   {10, false, "->0 1.00"},  {12, false, "0>1 0.40"},
        {15, false, "->1 1.00"},  {27, false, "1>2 0.40"},  {30, false, "->2 1.00"},  {44, false, "->2 1.00"},
        {100, false, "->2 1.00"}, {52, true, "->0 1.00"},   {42, true, "2>0 0.40"},   {40, true, "->2 1.00"},
        {INFINITY, false, "->2 1.00"}, {INFINITY, true, "->0 1.00"}, {NAN, true, "->0 1.00"},
    };
    for (const auto &c : kCases) {
        s->SetProperty(Symbol("looping"), DataNode(c.looping ? 1 : 0));
        EXPECT_EQ(Key(s, c.frame), c.key) << "frame " << c.frame << (c.looping ? " looping" : "");
    }
    // Keyframes that take no time, or spans that are no numbers, keep the search in order.
    CamShot *flat = Shot("flat", "w", {{0, 0}, {0, 0}, {-5, NAN}});
    EXPECT_EQ(flat->Duration(), 0);
    EXPECT_EQ(Key(flat, 7), "->0 1.00");
    // NaN and the negative span count as no time, so keyframe 1 covers frames 0 to 10 and keyframe
    // 2 follows from there.
    CamShot *odd = Shot("odd", "w", {{NAN, -4}, {10, 0}, {10, 0}});
    EXPECT_EQ(Key(odd, 5), "->1 1.00");
    EXPECT_EQ(Key(odd, 15), "->2 1.00");
}

TEST_F(CamShotTest, AShotTellsItsScriptOfItsStartItsFirstFrameAndItsEndOnceEach) {
    CamShot *s = Shot("s", "w", {{30, 0}});
    s->SetTypeDef(Array("((start_shot {world_log start_shot}) (shot_started {world_log shot_started})"
                        " (shot_over {world_log shot_over}))"));
    s->StartAnim();
    // The shot lasts 30 frames, so three of these calls lie at or past its end, yet shot_over may
    // be logged once only.
    for (float f : {0.f, 10.f, 30.f, 31.f, 90.f}) s->SetFrame(f, 1);
    EXPECT_EQ(WorldLog(), (std::vector<std::string>{"start_shot", "shot_started", "shot_over"}));
    // Disabled, the camera stays where it is and nothing is told.
    WorldLog().clear();
    Transform before = mCam->LocalXfm();
    before.v.Set(5, 5, 5);
    mCam->SetLocalXfm(before);
    Msg(s, "(enable 0)");
    // StartAnim still runs start_shot on a disabled shot; what stays away is the two messages that
    // come from SetFrame.
    s->StartAnim();
    s->SetFrame(40, 1);
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"start_shot"});
    EXPECT_EQ(mCam->LocalXfm().v.x, 5);
    Msg(s, "(enable 1)");
    // The frame is the same as in the disabled call, which must not count as already applied.
    s->SetFrame(40, 1);
    EXPECT_EQ(mCam->LocalXfm().v.x, 0);
}

TEST_F(CamShotTest, ShotOkFollowsTheScriptsAnswer) {
    // The script receives the previous shot as $p. No handler or an answer of 1 accepts the shot;
    // 0 or a string refuses it.
    const struct {
        const char *type;
        bool ok;
    } kCases[] = {
        {"()", true},
        {"((shot_ok ($p) 1))", true},
        {"((shot_ok ($p) 0))", false},
        {"((shot_ok ($p) \"too close\"))", false},
        {"((shot_ok ($p) {== $p prev}))", true},
    };
    CamShot *prev = Shot("prev", "w");
    for (const auto &c : kCases) {
        CamShot *s = Shot("s", "w");
        s->SetTypeDef(Array(c.type));
        EXPECT_EQ(s->ShotOk(prev), c.ok) << c.type;
        // The next case reuses the name, so this shot has to go first.
        delete s;
    }
    CamShot *invalid = Shot("invalid", "w");
    invalid->mValid = false;
    EXPECT_FALSE(invalid->ShotOk(nullptr));
}

TEST_F(CamShotTest, TheHideListHidesWhileTheShotIsOnAndTheCrowdIsShown) {
    TestDraw *wall = new TestDraw;
    wall->SetName("wall", mVenue);
    WorldCrowd *front = new WorldCrowd, *back = new WorldCrowd;
    front->SetName("front", mVenue);
    back->SetName("back", mVenue);
    CamShot *s = Shot("s", "w");
    s->SetProperty(Symbol("crowd"), DataNode(front));
    s->InsertProperty(Array("(hide_list 0)"), DataNode(wall));
    mVenue->SyncObjects();
    Mgr().ForceCameraShot(s);
    EXPECT_FALSE(wall->Showing());
    EXPECT_TRUE(front->Showing());
    EXPECT_FALSE(back->Showing());
    EXPECT_EQ(front->ThreeDShot(), s);
    // This shot has no hide list and no crowd, so leaving s must bring the wall back and hide the
    // crowd that s showed.
    Mgr().ForceCameraShot(Shot("t", "w"));
    EXPECT_TRUE(wall->Showing());
    EXPECT_FALSE(front->Showing());
}

TEST_F(CamShotTest, ACopyTakesTheShotsSettingsButNotItsPlayState) {
    CamShot *s = Shot("s", "close", {{10, 5}, {20, 0}}, 3);
    s->SetProperty(Symbol("fade_time"), DataNode(0.5f));
    s->SetProperty(Symbol("looping"), DataNode(1));
    // Changed on the source so that a true in the copy proves the flag was left behind.
    s->mEnabled = false;
    CamShot *c = Make<CamShot>("c", mVenue);
    c->Copy(s, Orv::kCopyFull);
    EXPECT_EQ(c->Category(), Symbol("close"));
    EXPECT_EQ(c->SelectionWeight(), 3);
    EXPECT_EQ(c->FadeTime(), 0.5f);
    EXPECT_TRUE(c->Looping());
    EXPECT_EQ(c->Duration(), 35);
    EXPECT_TRUE(c->mEnabled);
    ASSERT_EQ(c->Keyframes().size(), 2u);
    // The target list must be owned by the copy, not by the shot it came from.
    EXPECT_EQ(c->Keyframes()[1].mTargets.Owner(), static_cast<Orv::Object *>(c));
}

TEST_F(CamShotTest, ShakeReproducesFromTheSeedAndRestsWithoutKicks) {
    CamShot *s = Shot("s", "w");
    // The runs share one shot, so equal results need StartAnim to clear the motion left by the run
    // before, besides the same seed. Five values are stored per call: the offset's x, y and z,
    // then the angles' x and z.
    auto run = [&](int seed, float freq, float amp, Vector2 angle) {
        SeedRand(seed);
        s->StartAnim();
        Vector3 off, ang;
        std::vector<float> out;
        for (int i = 0; i < 50; i++) {
            s->Shake(freq, amp, angle, off, ang);
            out.insert(out.end(), {off.x, off.y, off.z, ang.x, ang.z});
        }
        return out;
    };
    EXPECT_EQ(run(5, 0.5f, 1, Vector2(3, 3)), run(5, 0.5f, 1, Vector2(3, 3)));
    EXPECT_NE(run(5, 0.5f, 1, Vector2(3, 3)), run(6, 0.5f, 1, Vector2(3, 3)));
    for (float v : run(5, 0, 1, Vector2(3, 3))) EXPECT_EQ(v, 0);
    for (float v : run(5, 1, 0, Vector2(0, 0))) EXPECT_EQ(v, 0);
    // Kicks every call stay near the amplitude's sphere; no angles without limits.
    std::vector<float> kicked = run(9, 1, 2, Vector2(0, 0));
    for (size_t i = 0; i < kicked.size(); i += 5) {
        // With five values per call, i is the offset's x, i + 2 its z and i + 3 the angle's x.
        EXPECT_LT(std::fabs(kicked[i]) + std::fabs(kicked[i + 2]), 8.0f);
        EXPECT_EQ(kicked[i + 3], 0);
    }
}

} // namespace
