/*
 * Checks how the camera manager chooses and switches shots: random picks by category, weight,
 * filter and script veto, forced shots, timed sequences, cycling and the free camera. Requests go
 * either as script messages to the venue, through Pick, Force and Msg, or straight to the manager
 * through Mgr(). Shots meant to be picked are created first and then made known with SyncObjects,
 * whereas ForceCameraShot also takes a shot that has not been synced. The manager's choice depends
 * on each shot's mShown flag and on the shot now on screen, so several tests set the flag or force
 * another shot between picks.
 */
#include "WorldTestSupport.h"
#include <map>
#include <set>

namespace {

class CameraManagerTest : public WorldTest {
protected:
    // Gives null when the answer holds no camera shot, which is how the tests recognise a refused
    // pick.
    CamShot *Pick(const char *msg) {
        DataNode r = Msg(mVenue, msg);
        return dynamic_cast<CamShot *>(r.GetObj());
    }
    // The message answers 1 even when a locked sequence ignores the shot, so a caller that cares
    // must look at CurrentShot() as well.
    void Force(CamShot *s) { EXPECT_EQ(mVenue->Handle(Message(Symbol("force_shot"), DataNode(s)), true).Int(), 1); }
};

TEST_F(CameraManagerTest, EachShotOfACategoryShowsOnceBeforeAnyShowsAgain) {
    CamShot *a = Shot("a", "wide"), *b = Shot("b", "wide"), *c = Shot("c", "wide");
    Shot("other", "close");
    mVenue->SyncObjects();
    SeedRand(7);
    // Several rounds are needed to see the shown flags start over: once a, b and c have been
    // taken, the fourth pick must open a new full round.
    for (int round = 0; round < 4; round++) {
        std::set<CamShot *> seen;
        for (int i = 0; i < 3; i++) {
            CamShot *s = Pick("(pick_shot wide)");
            ASSERT_TRUE(s == a || s == b || s == c);
            seen.insert(s);
            // The next pick is a cut: the shot on screen is taken only when none other is left.
            Mgr().ForceCameraShot(Shot(MakeString("spacer%d_%d", round, i), "spacer"));
            mVenue->SyncObjects();
        }
        EXPECT_EQ(seen.size(), 3u) << "round " << round;
    }
}

TEST_F(CameraManagerTest, AVetoedOrFilteredShotIsNeverTakenAndKeepsItsShownFlag) {
    CamShot *ok = Shot("ok", "wide");
    CamShot *vetoed = Shot("vetoed", "wide");
    CamShot *filtered = Shot("filtered", "wide");
    vetoed->SetTypeDef(Array("((shot_ok ($p) \"no\"))"));
    filtered->SetProperty(Symbol("selection_weight"), DataNode(5.0f));
    mVenue->SyncObjects();
    // With one acceptable shot, the flags have to be reset again and again over the six picks. The
    // reset must pass over shots that were refused, so this true has to survive it, just as the
    // filtered shot's false must not turn true.
    vetoed->mShown = true;
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(Pick("(pick_shot wide ((selection_weight 1)))"), ok);
        mVenue->GetCameraManager().ForceCameraShot(Shot(MakeString("s%d", i), "x"));
    }
    EXPECT_TRUE(vetoed->mShown);
    EXPECT_FALSE(filtered->mShown);
    // A filter's wanted value may be an array of values.
    EXPECT_EQ(Pick("(pick_shot wide ((selection_weight (5 7))))"), filtered);
}

TEST_F(CameraManagerTest, WeightsShareThePicksAndAllZeroTakesTheFirst) {
    // The weights add up to 4, so c should take 2/4 of the picks and a 1/4.
    CamShot *a = Shot("a", "w", {{30, 0}}, 1), *b = Shot("b", "w", {{30, 0}}, 1), *c = Shot("c", "w", {{30, 0}}, 2);
    mVenue->SyncObjects();
    SeedRand(1234);
    std::map<CamShot *, int> firsts;
    for (int i = 0; i < 400; i++) {
        // Clearing the flags makes every round a first pick; otherwise the shots would take turns
        // and the weights would hardly show.
        for (CamShot *s : {a, b, c}) s->mShown = false;
        firsts[Mgr().FindCameraShot(Symbol("w"), nullptr)]++;
    }
    EXPECT_NEAR(firsts[c] / 400.0, 0.5, 0.08);
    EXPECT_NEAR(firsts[a] / 400.0, 0.25, 0.08);
    Shot("z1", "zero", {{30, 0}}, 0);
    Shot("z2", "zero", {{30, 0}}, 0);
    mVenue->SyncObjects();
    CamShot *first = nullptr;
    // Directory order decides which shot is first, so it is looked up here instead of being
    // assumed from the order of creation.
    for (ObjDirItr<CamShot> it(mVenue, true); it && !first; ++it) {
        CamShot *s = it;
        if (s->Category() == Symbol("zero")) first = s;
    }
    EXPECT_EQ(Mgr().FindCameraShot(Symbol("zero"), nullptr), first);
}

TEST_F(CameraManagerTest, ThePickGoesOnTheForcedShotRestartsAndDisabledPickingPicksNothing) {
    CamShot *only = Shot("only", "solo", {{30, 0}});
    only->SetTypeDef(Array("((start_shot {world_log start $this}))"));
    mVenue->SyncObjects();
    EXPECT_EQ(Pick("(pick_shot solo)"), only);
    // Picking the shot that is already on screen returns it without a restart, so start_shot has
    // been logged just once.
    EXPECT_EQ(Pick("(pick_shot solo)"), only);
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"start only"});
    Force(only);
    EXPECT_EQ(WorldLog().size(), 2u);
    Msg(mVenue, "(toggle_pick_shot)");
    // Cleared so that the later check can tell that a disabled pick leaves the flag alone.
    only->mShown = false;
    NoticeCatcher notices;
    EXPECT_EQ(Pick("(pick_shot solo)"), nullptr);
    EXPECT_TRUE(notices.Notices().empty());
    EXPECT_FALSE(only->mShown);
    Msg(mVenue, "(toggle_pick_shot)");
    // An empty category list considers every category.
    EXPECT_EQ(Pick("(pick_shot ())"), only);
}

TEST_F(CameraManagerTest, AShotDeletedOrMovedOutOfTheVenueIsNeverChosen) {
    CamShot *a = Shot("a", "w");
    CamShot *b = Shot("b", "w");
    mVenue->SyncObjects();
    // No SyncObjects follows, so the manager must drop the deleted shot from its candidates
    // without being told.
    delete a;
    for (int i = 0; i < 4; i++) EXPECT_EQ(Mgr().FindCameraShot(Symbol("w"), nullptr), b);
    // Renaming into the main directory takes the shot out of the venue while it stays alive. The
    // pick must then fail with exactly one notice.
    b->SetName("b", ObjectDir::sMainDir);
    NoticeCatcher notices;
    EXPECT_EQ(Pick("(pick_shot w)"), nullptr);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Couldn't find an acceptable camera shot!"), std::string::npos);
    delete b;
}

TEST_F(CameraManagerTest, AShotDeletedByAnotherShotsVetoDuringThePickIsNeverChosen) {
    // The shot asked first is a candidate when the others' vetoes delete it; its weight would
    // take nearly every pick.
    for (int i = 0; i < 4; i++) Shot(MakeString("s%d", i), "w");
    mVenue->SyncObjects();
    // The first shot in directory order is the one that is asked first, which makes it a candidate
    // before the vetoes run.
    CamShot *gone = *ObjDirItr<CamShot>(mVenue, true);
    gone->SetProperty(Symbol("selection_weight"), DataNode(1000.0f));
    // The first veto to run deletes the shot and sets $gone to 0, so later vetoes, and the later
    // seeds, skip the delete. The vetoes answer 1 and keep their own shots acceptable.
    for (ObjDirItr<CamShot> it(mVenue, true); it; ++it)
        if (it != gone) it->SetTypeDef(Array("((shot_ok ($p) {if $gone {delete $gone} {set $gone 0}} 1))"));
    *DataVariable(Symbol("gone")) = DataNode(static_cast<Orv::Object *>(gone));
    // The address is saved as a number before the delete, so the comparison below does not use a
    // dangling pointer.
    uintptr_t goneAt = reinterpret_cast<uintptr_t>(gone);
    for (int seed = 0; seed < 4; seed++) {
        SeedRand(seed);
        CamShot *s = Mgr().FindCameraShot(Symbol("w"), nullptr);
        EXPECT_EQ(DataVariable(Symbol("gone"))->Int(), 0);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(reinterpret_cast<uintptr_t>(s), goneAt);
    }
}

TEST_F(CameraManagerTest, MoreThan127CategoriesAreCutToTheFirst127WithANotice) {
    // Counting from c0, c126 is the 127th category and the last one kept; c127 is the first to be
    // cut.
    CamShot *last = Shot("last", "c126");
    Shot("past", "c127");
    mVenue->SyncObjects();
    std::string msg = "(pick_shot (";
    for (int i = 0; i < 200; i++) msg += MakeString(" c%d", i);
    msg += "))";
    NoticeCatcher notices;
    EXPECT_EQ(Pick(msg.c_str()), last);
    ASSERT_FALSE(notices.Notices().empty());
    EXPECT_NE(notices.Notices()[0].find("200 categories"), std::string::npos);
}

TEST_F(CameraManagerTest, SequencesCutOnTheirShotsClockAndLockOutPicks) {
    CamShot *a = Shot("a", "w", {{60, 0}});
    CamShot *b = Shot("b", "w", {{90, 0}});
    CamShot *c = Shot("c", "close");
    mVenue->SyncObjects();
    // The message only queues the list, and the first entry starts at the next poll. The 1 at the
    // end locks the sequence.
    Msg(mVenue, "(play_camera_sequence ((shot a) {world_log cmd} (shot b 60) (category close 0)) 1)");
    EXPECT_EQ(Mgr().CurrentShot(), nullptr);
    mVenue->Poll();
    EXPECT_EQ(Mgr().CurrentShot(), a);
    EXPECT_TRUE(WorldLog().empty());
    // Locked: picks and forced shots are ignored.
    EXPECT_EQ(Pick("(pick_shot close)"), nullptr);
    Force(c);
    EXPECT_EQ(Mgr().CurrentShot(), a);
    // a's own duration, 60 frames: two seconds. The command runs with the entry after it.
    Clock(1.99f, 0);
    mVenue->Poll();
    EXPECT_EQ(Mgr().CurrentShot(), a);
    Clock(2.0f, 0);
    mVenue->Poll();
    EXPECT_EQ(Mgr().CurrentShot(), b);
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"cmd"});
    // The entry's own 60 frames.
    Clock(4.0f, 0);
    mVenue->Poll();
    EXPECT_EQ(Mgr().CurrentShot(), c);
    // A length of 0 stays.
    Clock(1000.0f, 0);
    mVenue->Poll();
    EXPECT_EQ(Mgr().CurrentShot(), c);
    EXPECT_TRUE(Mgr().SequencePlaying());
    EXPECT_EQ(Pick("(pick_shot w)"), nullptr);
    // An unlocked sequence is dropped by a pick.
    Msg(mVenue, "(play_camera_sequence ((shot a)))");
    // Starting a new sequence replaces the locked one, even though picks and forced shots could
    // not.
    mVenue->Poll();
    EXPECT_EQ(Mgr().CurrentShot(), a);
    EXPECT_NE(Pick("(pick_shot close)"), nullptr);
    EXPECT_FALSE(Mgr().SequencePlaying());
}

// Entries are checked when they are reached, so the play message goes through and the poll is what
// fails.
TEST_F(CameraManagerTest, BadSequenceEntriesFailNamingTheirFault) {
    Shot("a", "w");
    mVenue->SyncObjects();
    Msg(mVenue, "(play_camera_sequence ((shot nowhere)))");
    EXPECT_FAILS_WITH(mVenue->Poll(), "Could not find nowhere");
    Msg(mVenue, "(play_camera_sequence ((camera a)))");
    EXPECT_FAILS_WITH(mVenue->Poll(), "Expected 'shot' or 'category'");
}

TEST_F(CameraManagerTest, CyclingForcesTheNextShotInOrderAndWraps) {
    std::vector<CamShot *> order;
    Shot("s1", "a");
    Shot("s2", "b");
    Shot("s3", "c");
    for (ObjDirItr<CamShot> it(mVenue, true); it; ++it) order.push_back(it);
    mVenue->SyncObjects();
    // Twice round the list: with three shots, the fourth message must land on the first one again.
    // With no shot on screen, cycling starts at the first.
    for (size_t i = 0; i < order.size() * 2; i++) {
        Msg(mVenue, "(cycle_shot)");
        EXPECT_EQ(Mgr().CurrentShot(), order[i % order.size()]);
    }
}

TEST_F(CameraManagerTest, TheFreeCameraTakesOverAndGivesBack) {
    CamShot *a = Shot("a", "w");
    mVenue->SyncObjects();
    Force(a);
    // The toggle steps through three states, answering 1 for active, 1 for held and 0 for off.
    // Turning it on drops the current shot, and picks give nothing until it is off.
    EXPECT_EQ(Msg(mVenue, "(toggle_free_cam 1)").Int(), 1);
    EXPECT_EQ(Msg(mVenue, "(free_cam_active)").Int(), 1);
    EXPECT_EQ(Mgr().CurrentShot(), nullptr);
    EXPECT_EQ(Pick("(pick_shot w)"), nullptr);
    // Active and held, then off.
    EXPECT_EQ(Msg(mVenue, "(toggle_free_cam 1)").Int(), 1);
    EXPECT_EQ(Msg(mVenue, "(toggle_free_cam 1)").Int(), 0);
    EXPECT_EQ(Pick("(pick_shot w)"), a);
}

} // namespace
