/*
 * Drives a NowBar through hits, misses, polls and resets, and reads the outcome from group
 * membership, animation frames and the renderer's log. A view counts as on when its group has been
 * put into the smash's group, so most checks ask who owns a group. The bar is built at the first
 * Bar() call, which lets a test first put a template into a scene and then see what building does
 * to it. Times are in milliseconds and animations run at 0.03 frames a millisecond, so 100 ms
 * after a start means frame 3.
 */
#include "TrackTestSupport.h"
#include "game/track/NowBar.h"
#include "game/track/PartView.h"
#include "game/track/SlotViews.h"
#include "game/track/SmashFX.h"
#include "render/Part.h"
#include <memory>

class NowBarTest : public TrackTest {
protected:
    // The base set-up comes first, as it makes the renderer and the track directory from which the
    // bar takes its templates. TheSongDB points at a member of the fixture, and the base TearDown
    // clears it.
    void SetUp() override {
        TrackTest::SetUp();
        mGroup = Orv::Object::New<RndGroup>();
        mConfig.reset(new TrackConfig(0, Symbol("guitar"), nullptr));
        TheSongDB = &mSongDB;
    }
    // The bar goes first: it was built on mGroup and holds copies that must be gone before the
    // base deletes the directory and shuts the renderer down.
    void TearDown() override {
        mBar.reset();
        delete mGroup;
        TrackTest::TearDown();
    }
    NowBar &Bar() {
        if (!mBar) mBar.reset(new NowBar(mGroup, *mConfig));
        return *mBar;
    }
    // Gem index of a new song gem.
    int SongGem(int slots, float ms, bool ignoreDuration = false) {
        // The slots are a bit mask, bit 0 for slot 0: 0b00101 is a chord of slots 0 and 2. Each
        // gem lasts 500 ms unless its duration is to be ignored, so by default a gem is a held
        // note.
        MultiGemInfo info;
        info.slots = slots;
        info.ms = ms;
        info.duration_ms = 500;
        info.ignore_duration = ignoreDuration;
        mSongDB.mGems.push_back(GameGem(info));
        // An index, not a reference, is handed out, since a later push_back can move the gems.
        return (int)mSongDB.mGems.size() - 1;
    }
    bool InSmash(PartView *view) { return GroupOwner(view->Group()) == Bar().Smash()->Group(); }
    // A smasher takes into its group just the animation it plays: number 1 after a hit, number 0
    // after a miss or a pop.
    bool Playing(GemSmasher *s, int anim) { return GroupOwner(s->Anim(anim)) == s->Group(); }

    RndGroup *mGroup = nullptr;
    std::unique_ptr<TrackConfig> mConfig;
    std::unique_ptr<NowBar> mBar;
    TrackSongDB mSongDB;
};

TEST_F(NowBarTest, SmashersSitOnTheSlotsAndGlowWhileTheirFretIsHeld) {
    RndGroup *scene = Orv::Object::New<RndGroup>();
    // The template is put into a scene before the first Bar() call, so that the check on its owner
    // at the end shows that building the bar took it out.
    scene->AddObject(Find<RndGroup>("gem_smasher.view"), nullptr);
    for (int s = 0; s < kNumSlots; s++) {
        GemSmasher *smasher = Bar().FindSmasher(s);
        ASSERT_TRUE(smasher);
        EXPECT_FLOAT_EQ(smasher->Group()->LocalXfm().v.x, mConfig->GetSlotCenter(s));
        EXPECT_EQ(GroupOwner(smasher->Group()), mGroup);
        EXPECT_EQ(smasher->Rim()->Mat(), Find<RndMat>(MakeString("rim_%s.mat", mConfig->GetSlotColor(s))));
        EXPECT_EQ(smasher->Smasher()->Mat(), Find<RndMat>("smasher.mat"));
        EXPECT_EQ(smasher->Smasher()->TransParent(), smasher->Group());
    }
    EXPECT_EQ(Bar().FindSmasher(5), nullptr);
    Bar().SetSmasherGlowing(1, true);
    EXPECT_EQ(Bar().FindSmasher(1)->Smasher()->Mat(), Find<RndMat>("smasher_red.mat"));
    EXPECT_EQ(Bar().FindSmasher(0)->Smasher()->Mat(), Find<RndMat>("smasher.mat"));
    // Slot -1 stands for the whole bar; slot 4, not touched before, shows it.
    Bar().SetSmasherGlowing(-1, true);
    EXPECT_EQ(Bar().FindSmasher(4)->Smasher()->Mat(), Find<RndMat>("smasher_orange.mat"));
    Bar().SetSmasherGlowing(-1, false);
    EXPECT_EQ(Bar().FindSmasher(1)->Smasher()->Mat(), Find<RndMat>("smasher.mat"));
    // The template view is never drawn with the copies.
    EXPECT_EQ(GroupOwner(Find<RndGroup>("gem_smasher.view")), nullptr);
    delete scene;
}

TEST_F(NowBarTest, AHitOrMissPlaysThatSlotsAnimationFromItsTime) {
    int chord = SongGem(0b00101, 1000);
    Bar().Hit(1000, chord, false, kPhraseNone);
    for (int s = 0; s < kNumSlots; s++) {
        bool inChord = s == 0 || s == 2;
        EXPECT_EQ(Playing(Bar().FindSmasher(s), 1), inChord) << s;
        EXPECT_EQ(Bar().FindSmasher(s)->Animating(), inChord) << s;
    }
    Bar().Poll(1100, false);
    // 100 ms after the hit at 1000, times 0.03, is frame 3.
    EXPECT_FLOAT_EQ(Bar().FindSmasher(0)->Group()->Frame(), 3);
    // No upper bound: the last frame holds until the next reset.
    Bar().Poll(100000, false);
    EXPECT_FLOAT_EQ(Bar().FindSmasher(2)->Group()->Frame(), 99000 * 0.03f);
    Bar().Miss(2000, 2);
    EXPECT_TRUE(Playing(Bar().FindSmasher(2), 0));
    EXPECT_FALSE(Playing(Bar().FindSmasher(2), 1));
    // PopSmasher is given no time and starts from the task clock. Set to 3 seconds, the clock
    // makes the poll at 3100 land on frame 3 in every slot.
    TheTaskMgr.SetSecondsBeat(3, 0);
    Bar().PopSmasher(-1);
    Bar().Poll(3100, false);
    for (int s = 0; s < kNumSlots; s++) {
        EXPECT_TRUE(Playing(Bar().FindSmasher(s), 0)) << s;
        EXPECT_FLOAT_EQ(Bar().FindSmasher(s)->Group()->Frame(), 3) << s;
    }
    // A reset takes the animation out of the smasher's group and also winds the frame back to 0.
    Bar().Reset();
    EXPECT_FALSE(Playing(Bar().FindSmasher(0), 0));
    EXPECT_FLOAT_EQ(Bar().FindSmasher(0)->Group()->Frame(), 0);
}

TEST_F(NowBarTest, ASlotOffTheBarIsANoticeOnly) {
    // Built ahead of the catcher, so that the count of three covers the three calls below and
    // nothing from the construction.
    Bar();
    NoticeCatcher notices;
    Bar().Miss(10, 5);
    Bar().PopSmasher(7);
    // Only -1 means all slots; -2 is reported like any other slot off the bar.
    Bar().SetSmasherGlowing(-2, true);
    ASSERT_EQ(notices.Notices().size(), 3u);
    EXPECT_NE(notices.Notices()[0].find("slot 5 is outside 0 to 4"), std::string::npos) << notices.Notices()[0];
    for (int s = 0; s < kNumSlots; s++) EXPECT_FALSE(Bar().FindSmasher(s)->Animating());
}

TEST_F(NowBarTest, TheSmashLookFollowsStarPhraseAndStarPower) {
    // Star power wins over a phrase in progress, and a missed phrase looks like no phrase at all.
    struct Case {
        bool bonus;
        PhraseState phrase;
        int view;
    } cases[] = {
        {false, kPhraseNone, SmashFX::kNormal},    {false, kPhraseMissed, SmashFX::kNormal},
        {false, kPhraseCapturing, SmashFX::kStar}, {false, kPhraseCaptured, SmashFX::kStar},
        {true, kPhraseNone, SmashFX::kBonus},      {true, kPhraseCapturing, SmashFX::kBonus},
    };
    float ms = 1000;
    for (const Case &c : cases) {
        // Every case gets a new gem 100 ms later, because the slot views do not start again for a
        // gem they have already shown.
        int gem = SongGem(0b1, ms);
        Bar().Hit(ms, gem, c.bonus, c.phrase);
        // Going over all the views also proves that the look of the case before was taken out.
        for (int v = 0; v < SmashFX::kNumViews; v++) {
            EXPECT_EQ(InSmash(Bar().Smash()->View(v)), v == c.view) << c.bonus << c.phrase << " view " << v;
        }
        EXPECT_EQ(Bar().SmashViews()->Instance(0), Bar().Smash()->Group());
        ms += 100;
    }
}

TEST_F(NowBarTest, AHeldNoteBurnsUntilItIsReleased) {
    int held = SongGem(0b10, 1000);
    int tap = SongGem(0b10, 2000, true);
    PartView *burn = Bar().Smash()->Burn()->View();
    Bar().Hit(1000, held, false, kPhraseNone);
    EXPECT_TRUE(InSmash(burn));
    EXPECT_EQ(Bar().BurningGem(), held);
    // The release names a gem, and one that is not burning changes nothing, even though tap lies
    // in the same slot.
    Bar().StopBurning(tap);
    EXPECT_TRUE(InSmash(burn));
    Bar().StopBurning(held);
    EXPECT_FALSE(InSmash(burn));
    // The release leaves the normal look out of the smash as well, but BurningGem keeps its index;
    // only the miss further down sets it to -1.
    EXPECT_FALSE(InSmash(Bar().Smash()->View(SmashFX::kNormal)));
    EXPECT_EQ(Bar().BurningGem(), held);
    // A short note does not burn.
    Bar().Hit(2000, tap, false, kPhraseNone);
    EXPECT_FALSE(InSmash(burn));
    // A miss ends the burn and forgets the gem, so its later release is ignored.
    Bar().Hit(2500, held, false, kPhraseNone);
    Bar().Miss(2600, 1);
    EXPECT_FALSE(InSmash(burn));
    EXPECT_EQ(Bar().BurningGem(), -1);
}

TEST_F(NowBarTest, TheBurnShowsWhammyOverStarPower) {
    // The animation stands in no group. Its frame is a choice, not a time: 0 normal, 1 bonus, 2
    // whammy, as the burn section of kTrackGraphics has it.
    RndAnimatable *state = Bar().Smash()->Burn()->StateAnim();
    ASSERT_TRUE(state);
    EXPECT_EQ(GroupOwner(state), nullptr);
    struct Case {
        bool whammy, bonus;
        float frame;
    } cases[] = {{false, false, 0}, {false, true, 1}, {true, true, 2}, {false, true, 1}, {true, false, 2}};
    // One bar runs through all the cases in turn, so the fourth also shows the frame falling back
    // from 2 to 1 when the whammy stops.
    for (const Case &c : cases) {
        Bar().SetBonus(c.bonus);
        Bar().Poll(0, c.whammy);
        EXPECT_FLOAT_EQ(state->Frame(), c.frame) << c.whammy << c.bonus;
    }
}

TEST_F(NowBarTest, SlotViewsStartOncePerGem) {
    int chord = SongGem(0b011, 1000);
    int next = SongGem(0b001, 1500);
    SlotViews *views = Bar().SmashViews();
    Bar().Hit(1000, chord, false, kPhraseNone);
    Bar().Hit(1050, chord, false, kPhraseNone);
    // The second hit of the same gem does not restart the animation.
    EXPECT_FLOAT_EQ(views->StartTime(0), 1000);
    Bar().Poll(1100, false);
    // Counted from 1000 this is frame 3; a restart at 1050 would have given 1.5.
    EXPECT_FLOAT_EQ(views->Instance(1)->Frame(), 3);
    // A slot outside the next chord is cleared, as it was started for another gem.
    Bar().Hit(1500, next, false, kPhraseNone);
    EXPECT_EQ(views->Instance(1), nullptr);
    EXPECT_EQ(views->Instance(0), Bar().Smash()->Group());
    // A reset slot keeps its gem: the same gem does not start it again.
    views->Reset(0);
    // The call carries 1500, the time of the gem already shown in slot 0, so the later start of
    // 1600 does not bring the slot back.
    views->StartInstance(0, Bar().Smash()->Group(), 1600, 1500, 0);
    EXPECT_EQ(views->Instance(0), nullptr);
}

TEST_F(NowBarTest, CapturingAStarPhraseStartsThreeEffectsPerSlot) {
    int gem = SongGem(0b11000, 1000);
    Bar().Hit(1000, gem, false, kPhraseCaptured);
    for (int s : {3, 4}) {
        EXPECT_EQ(Bar().SmashViews()->Instance(s), Bar().Smash()->Group());
        EXPECT_EQ(Bar().Combo1Views()->Instance(s), Bar().Combo1()->Group());
        EXPECT_EQ(Bar().Combo2Views()->Instance(s), Bar().Combo2());
    }
    EXPECT_EQ(Bar().Combo2Views()->Instance(0), nullptr);
    // combo2 clears itself once past its end frame (10); combo1 stays until reset.
    Bar().Poll(1000 + 10 / 0.03f - 5, false);
    EXPECT_EQ(Bar().Combo2Views()->Instance(3), Bar().Combo2());
    Bar().Poll(1000 + 10 / 0.03f + 5, false);
    EXPECT_EQ(Bar().Combo2Views()->Instance(3), nullptr);
    EXPECT_EQ(Bar().Combo1Views()->Instance(3), Bar().Combo1()->Group());
    Bar().Reset();
    EXPECT_EQ(Bar().Combo1Views()->Instance(3), nullptr);
}

TEST_F(NowBarTest, SlotViewsDrawTheOneGroupAtEachSlot) {
    SlotViews *views = Bar().SmashViews();
    int gem = SongGem(0b10001, 1000);
    Bar().Hit(1000, gem, false, kPhraseNone);
    views->DrawShowing(RndDrawable::kDrawNormal);
    std::vector<std::string> lines = Starting(TakeLog(), "particles");
    // The smash and the burn, at each of the two slots.
    EXPECT_EQ(lines.size(), 4u);
    // Slots 4 down to 0; the fan is straight at angle 0.
    EXPECT_FLOAT_EQ(Bar().Smash()->Group()->WorldXfm().v.x, -8);
    for (bool lefty : {false, true}) {
        mConfig->SetLefty(lefty);
        // A new fan is made after each SetLefty. Slots turn by 0.1 for each step from the middle,
        // so slot 0 is at 2 * 0.1 = 0.2, with the sign turned for lefties, and slot 2 stays
        // straight.
        SlotViews fan(nullptr, *mConfig, 0.1f);
        float sin0 = fan.Placement(0)->LocalXfm().m.x.z;
        EXPECT_NEAR(sin0, lefty ? -std::sin(0.2f) : std::sin(0.2f), 1e-3) << lefty;
        EXPECT_FLOAT_EQ(fan.Placement(0)->LocalXfm().v.x, lefty ? 8 : -8);
        EXPECT_FLOAT_EQ(fan.Placement(2)->LocalXfm().m.x.z, 0);
    }
}

TEST_F(NowBarTest, PartViewsAreIndependentCopiesFoundByTag) {
    PartView view("burn_tail.view");
    ASSERT_TRUE(view.Group());
    EXPECT_NE(view.Group(), Find<RndGroup>("burn_tail.view"));
    EXPECT_EQ(view.Group()->Dir(), nullptr);
    RndAnimatable *anim = view.GetAnim("state");
    ASSERT_TRUE(anim);
    EXPECT_NE(anim, Find<RndAnimatable>("burn_tail_state.tnm"));
    // The copy goes down to the members: the animation belongs to the new group, not to the
    // template's.
    EXPECT_EQ(GroupOwner(anim), view.Group());
    EXPECT_FAILS_WITH(view.GetAnim("nothing"), "GetObject: tag 'nothing' not found");
    // Out of no group, it stays as it was.
    view.Remove(nullptr);
    EXPECT_EQ(GroupOwner(view.Group()), nullptr);
    view.AddTo(mGroup);
    // Joining a group also makes it the transform parent, so the view moves with it.
    EXPECT_EQ(view.Group()->TransParent(), mGroup);
    view.Remove(mGroup);
    EXPECT_EQ(GroupOwner(view.Group()), nullptr);
    EXPECT_FAILS_WITH(PartView("gone.view"), "Could not find gone.view");
}

TEST_F(NowBarTest, EffectsShrinkWithTwoPlayers) {
    RndParticleSys *src = Find<RndParticleSys>("smash.part");
    src->mStartSize.Set(2, 4);
    src->mDeltaSize.Set(1, 3);
    struct Case {
        const char *mode;
        float scale;
    } cases[] = {{"quickplay", 1}, {"multi_faceoff", 0.5f}};
    for (const Case &c : cases) {
        // The mode has to be set before the view is made, as the sizes are scaled while copying.
        // In the face-off, start sizes 2 and 4 become 1 and 2.
        SetMode(c.mode);
        PartView view("smash.view");
        RndParticleSys *part = nullptr;
        for (Orv::Object *o : view.Group()->Objects()) part = part ? part : dynamic_cast<RndParticleSys *>(o);
        ASSERT_TRUE(part);
        EXPECT_FLOAT_EQ(part->mStartSize.x, 2 * c.scale) << c.mode;
        EXPECT_FLOAT_EQ(part->mStartSize.y, 4 * c.scale) << c.mode;
        EXPECT_FLOAT_EQ(part->mDeltaSize.y, 3 * c.scale) << c.mode;
        EXPECT_FLOAT_EQ(part->RelativeMotion(), 1);
    }
    // The template keeps its own size, so the next copy is not scaled twice.
    EXPECT_FLOAT_EQ(src->mStartSize.x, 2);
}

TEST_F(NowBarTest, ASecondPlayersStarPhraseEffectIsAPrivateClone) {
    RndGroup *scene = Orv::Object::New<RndGroup>();
    scene->AddObject(Find<RndGroup>("combo2.view"), nullptr);
    // The first player's bar uses the template itself and takes it out of the scene; the bar on
    // track 1 has to clone it, since one group cannot play for both.
    EXPECT_EQ(Bar().Combo2(), Find<RndGroup>("combo2.view"));
    EXPECT_EQ(GroupOwner(Bar().Combo2()), nullptr);
    TrackConfig second(1, Symbol("guitar"), nullptr);
    NowBar other(mGroup, second);
    ASSERT_TRUE(other.Combo2());
    EXPECT_NE(other.Combo2(), Find<RndGroup>("combo2.view"));
    EXPECT_EQ(other.Combo2()->Dir(), nullptr);
    EXPECT_EQ(other.Combo2()->Objects().size(), Find<RndGroup>("combo2.view")->Objects().size());
    // An end frame of 10 shows that the clone has the animation's keys too, not just as many
    // members.
    EXPECT_FLOAT_EQ(other.Combo2()->EndFrame(), 10);
    delete scene;
}
