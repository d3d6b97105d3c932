/*
 * Checks the track's settings and the helpers that fetch its graphics: where slots lie, how speed
 * becomes spacing, which gems are in range, and how materials and copies are found by name. Each
 * test makes its own TrackConfig, so a setter called in one never reaches another. The expected
 * values rest on the configuration and objects that TrackTest sets up. Names that cannot be found
 * are tested by the failure message.
 */
#include "TrackTestSupport.h"
#include "render/Cam.h"

// The base fixture is enough as it is; the alias gives these tests a suite name of their own.
typedef TrackTest TrackConfigTest;

TEST_F(TrackConfigTest, SlotsLieFourUnitsApartMirroredForLefties) {
    struct Case {
        bool lefty;
        float centers[5];
    } cases[] = {{false, {-8, -4, 0, 4, 8}}, {true, {8, 4, 0, -4, -8}}};
    for (const Case &c : cases) {
        TrackConfig config(0, Symbol("guitar"), nullptr);
        config.SetLefty(c.lefty);
        for (int s = 0; s < kNumSlots; s++) {
            EXPECT_EQ(config.GetSlotCenter(s), c.centers[s]) << c.lefty << " slot " << s;
            // The raw centre is (slot - 2) * 4 for either hand, so slot 0 stays at -8 where the
            // lefty centre is 8.
            EXPECT_EQ(config.GetRawSlotCenter(s), (s - 2) * 4.0f);
        }
    }
}

TEST_F(TrackConfigTest, SpacingFollowsTheSpeedFactor) {
    struct Case {
        float speed;
        float spacing;
        float at1000;
    } cases[] = {{1.0f, 0.06f, 60}, {1.5f, 0.09f, 90}, {0.5f, 0.03f, 30}};
    // Spacing is 0.06 units a millisecond times the speed: 1.5 gives 0.09, so a gem at 1000 ms
    // lies 90 units along.
    for (const Case &c : cases) {
        TrackConfig config(1, Symbol("bass"), nullptr);
        config.SetGemSpacing(c.speed);
        EXPECT_FLOAT_EQ(config.TrackSpeed(), c.speed);
        EXPECT_FLOAT_EQ(config.GemSpacing(), c.spacing);
        EXPECT_FLOAT_EQ(1000 * config.GemSpacing(), c.at1000);
    }
}

TEST_F(TrackConfigTest, TheGemsRangeIncludesItsBeginOnly) {
    TrackConfig config(0, Symbol("guitar"), nullptr);
    // Until a range is set nothing is inside, not even 0.
    EXPECT_FALSE(config.InsideGemsRange(0));
    config.SetGemsRange(480, 960);
    EXPECT_TRUE(config.InsideGemsRange(480));
    EXPECT_TRUE(config.InsideGemsRange(959));
    EXPECT_FALSE(config.InsideGemsRange(960));
    EXPECT_FALSE(config.InsideGemsRange(479));
    EXPECT_TRUE(config.IsDualPerspective());
#ifdef ORV_DEBUG
    // Only a build with ORV_DEBUG makes this check, and the message holds the failed condition.
    EXPECT_FAILS_WITH(config.SetTrackNum(-1), "trackNum >= 0");
#endif
}

TEST_F(TrackConfigTest, SlotMaterialsAreNamedByFormatAndColour) {
    TrackConfig config(0, Symbol("guitar"), nullptr);
    struct Case {
        int slot;
        const char *mat;
    } cases[] = {{0, "tail_green.mat"}, {4, "tail_orange.mat"}};
    for (const Case &c : cases) EXPECT_EQ(config.GetSlotMat("tail_%s", c.slot), Find<RndMat>(c.mat));
    EXPECT_STREQ(config.GetSlotColor(2), "yellow");
    // Slot 5 is the star-power material.
    EXPECT_EQ(config.GetSlotMat("tail_%s", 5), Find<RndMat>("tail_star.mat"));
    // The colour of slot 1 is filled in before the search, so the message has the full name.
    EXPECT_FAILS_WITH(config.GetSlotMat("nothing_%s", 1), "Could not find nothing_red.mat");
}

TEST_F(TrackConfigTest, EachTrackCameraTakesItsStripOfTheScreen) {
    RndCam *cam = Orv::Object::New<RndCam>();
    // Strip 1 of 2 starts at half the width and is half as wide; a lone track gets the full
    // screen.
    TrackPerspective().SetCam(1, 2, *cam);
    EXPECT_EQ(cam->ScreenRect(), Orv::Rect(0.5f, 0, 0.5f, 1));
    TrackPerspective().SetCam(0, 1, *cam);
    EXPECT_EQ(cam->ScreenRect(), Orv::Rect(0, 0, 1, 1));
    delete cam;
}

TEST_F(TrackConfigTest, CopiesOfTemplatesAreIndependent) {
    RndMesh *a = NewRndCopyTrack<RndMesh>("body.mesh", false);
    RndMesh *b = NewRndCopyTrack<RndMesh>("body.mesh", false);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Dir(), nullptr);
    // A change to one copy reaches neither the other copy nor the template.
    a->SetMat(Find<RndMat>("tail_red.mat"));
    EXPECT_EQ(b->Mat(), nullptr);
    EXPECT_EQ(Find<RndMesh>("body.mesh")->Mat(), nullptr);
    delete a;
    delete b;
    EXPECT_FAILS_WITH(NewRndCopyTrack<RndMesh>("nothing.mesh", false), "Could not find nothing.mesh");
    // Of another class is as missing.
    EXPECT_FAILS_WITH(NewRndCopyTrack<RndMat>("body.mesh", false), "Could not find body.mesh");
    EXPECT_FAILS_WITH(GetTrackMat("gone"), "Could not find gone.mat");
}

TEST_F(TrackConfigTest, DetachingATemplateTakesItOutOfItsGroupsOnce) {
    RndMesh *head = Find<RndMesh>("green_head.mesh");
    RndGroup *view = Find<RndGroup>("gem_template.view");
    // MakeScene already put the head into gem_template.view. With a second group and a transform
    // parent added, the copy has to undo all three ties.
    Find<RndGroup>("combo1.view")->AddObject(head, nullptr);
    head->SetTransParent(view, false);
    RndMesh *copy = NewRndCopyTrack<RndMesh>("green_head.mesh", true);
    EXPECT_EQ(GroupOwner(head), nullptr);
    EXPECT_EQ(head->TransParent(), nullptr);
    delete copy;
    // Now the template is in no group, and asking for it to be detached again must do no harm.
    copy = NewRndCopyTrack<RndMesh>("green_head.mesh", true);
    EXPECT_EQ(GroupOwner(head), nullptr);
    delete copy;
}
