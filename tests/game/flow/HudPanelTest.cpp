// The HUD: the streak lights, the meters fed from the performers, messages per player and
// shared, the star-power prompt's delays, the meters' and masks' showing.
#include "game/play/PlayTestSupport.h"
#include "beatmatch/TestSongs.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/CrowdMeter.h"
#include "game/flow/HudPanel.h"
#include "game/play/PerformerGroup.h"
#include "obj/DataFile.h"
#include "obj/Locale.h"
#include "obj/Msg.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "ui/PanelDir.h"

namespace {

TEST(HudStreakLightsTest, TheLightsCountTheStreaksTens) {
    struct Case {
        int streak, lights;
    } kCases[] = {{0, 0}, {1, 1}, {7, 7}, {10, 10}, {20, 10}, {25, 5}, {29, 9}, {30, 10}, {31, 10}, {95, 10}};
    for (const Case &c : kCases) EXPECT_EQ(HudStreakLights(c.streak), c.lights) << c.streak;
}

class HudPanelTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        std::string text = MatcherConfig(kPlayBeatmatcher) + kPlaySections + kOptionsSound +
                           "(hud (message_show_time 2) (sp_deploy_msg_delay 1) (sp_deploy_repeat_delay 5))"
                           "(locale lang.dta)";
        mScratch.Write("config/root.dta", text.c_str());
        mScratch.Write("config/lang.dta", "(deploy_star \"Deploy now\") (hello \"Hello\")");
        DataArray *root = DataReadFile("config/root.dta");
        ASSERT_TRUE(root);
        SetSystemConfig(root);
        root->Release();
        TheLocale.Init();
        TheTaskMgr.SetSecondsBeat(0, 0);
        // A text draws through a mesh of its own.
        Orv::Object::RegisterFactory(RndMesh::StaticClassName(), RndMesh::NewObject);
    }
    void TearDown() override {
        mHud.reset();
        delete mDir;
        mDir = nullptr;
        TheLocale.Terminate();
        PlayTest::TearDown();
    }
    template <class T> T *Add(const char *name) {
        T *o = new T;
        o->SetName(name, mDir);
        return o;
    }
    // The HUD's scene for the mode's players: three score displays (players 0, 1 and the band),
    // a streak display, a star meter for player 2, a crowd meter, the message texts (player 1's
    // with an anim), the win mesh, two masks and the extras.
    void MakeHud(const char *mode) {
        SetMode(mode);
        StartSong(ChartToolSong(), "(guitar)");
        mDir = new PanelDir;
        for (int p : {0, 1, -1}) Add<BandScoreDisplay>(MakeString("score%d", p + 1))->SetPlayer(p);
        Add<BandStreakDisplay>("streak")->SetPlayer(0);
        Add<BandStarMeter>("star")->SetPlayer(1);
        Add<CrowdMeter>("crowd");
        for (const char *t : {"message0.txt", "message1.txt", "message_shared.txt"}) Add<RndText>(t);
        Add<RndGroup>("message1.tnm");
        Add<RndMesh>("youwin.mesh");
        Add<RndMesh>("mask_left.mesh");
        Add<RndMesh>("mask_right.mesh");
        Add<RndGroup>("meter_extras.grp");
        mHud.reset(new HudPanel);
        mHud->Collect(mDir);
        mHud->Reset();
    }
    RndText *Text(const char *name) const { return mDir->Find<RndText>(name); }
    void At(float seconds) {
        TheTaskMgr.SetSecondsBeat(seconds, 0);
        mHud->Poll();
    }

    ScratchDir mScratch{"hud_panel"};
    PanelDir *mDir = nullptr;
    std::unique_ptr<HudPanel> mHud;
};

TEST_F(HudPanelTest, TheMetersFollowTheirPerformers) {
    MakeHud("quickplay");
    EXPECT_EQ(TheHudDir, mDir);
    EXPECT_FALSE(mDir->Find<RndMesh>("youwin.mesh")->Showing()) << "the win mesh starts hidden";
    Player *p = P(0);
    p->SetCrowdRating(0.25f);
    At(1);
    EXPECT_FLOAT_EQ(mDir->Find<CrowdMeter>("crowd")->Value(), 0.25f);
    EXPECT_FLOAT_EQ(mDir->Find<CrowdMeter>("crowd")->WarningLevel(), 0.3f);
    // One player: the second player's star meter and score display show player 0 and the band.
    EXPECT_FLOAT_EQ(mDir->Find<BandStarMeter>("star")->Value(), p->GetStarPower());
    EXPECT_FLOAT_EQ(mDir->Find<BandStarMeter>("star")->ReadyLevel(), 0.5f);
    for (const char *s : {"score1", "score2", "score0"})
        EXPECT_EQ(mDir->Find<BandScoreDisplay>(s)->Score(), mGroup->MainPerformer()->GetScore()) << s;
    EXPECT_EQ(mDir->Find<BandStreakDisplay>("streak")->Multiplier(), p->GetMultiplier());
    // Hidden and shown again together, the masks with them.
    ASSERT_EQ(mHud->Masks().size(), 2u);
    mHud->Handle(Message(Symbol("set_meters_showing"), DataNode(0)), true);
    EXPECT_FALSE(mDir->Find<BandStarMeter>("star")->Showing());
    EXPECT_FALSE(mDir->Find<RndGroup>("meter_extras.grp")->Showing());
    EXPECT_FALSE(mHud->MasksShowing());
    mHud->Handle(Message(Symbol("toggle_masks")), true);
    EXPECT_TRUE(mHud->MasksShowing());
    mHud->Handle(Message(Symbol("toggle_masks")), true);
    EXPECT_FALSE(mHud->MasksShowing());
    mHud->Handle(Message(Symbol("set_win_showing"), DataNode(1)), true);
    EXPECT_TRUE(mDir->Find<RndMesh>("youwin.mesh")->Showing());
}

TEST_F(HudPanelTest, AMessageShowsForItsTimeUnlessAnAnimHidesIt) {
    MakeHud("multi_faceoff");
    At(10);
    mHud->Handle(Message(Symbol("show_message"), DataNode(0), DataNode(Symbol("hello"))), true);
    mHud->Handle(Message(Symbol("show_message"), DataNode(1), DataNode(Symbol("hello"))), true);
    EXPECT_STREQ(Text("message0.txt")->Text(), "Hello");
    EXPECT_TRUE(Text("message0.txt")->Showing());
    At(11.9f);
    EXPECT_TRUE(Text("message0.txt")->Showing());
    At(12.1f);
    EXPECT_FALSE(Text("message0.txt")->Showing());
    // Player 1's has an anim: the poll leaves it up.
    EXPECT_TRUE(Text("message1.txt")->Showing());
    // Outside co-op the shared message is player 0's.
    mHud->ShowMessage(-2, Symbol("hello"));
    EXPECT_TRUE(Text("message0.txt")->Showing());
    EXPECT_EQ(mHud->SharedMessage(), nullptr);
    EXPECT_EQ(mHud->Prompt(), nullptr);
}

TEST_F(HudPanelTest, InCoopTheSharedMessageHidesThePlayersAndThePromptWaits) {
    MakeHud("multi_coop");
    ASSERT_TRUE(mHud->SharedMessage());
    ASSERT_TRUE(mHud->Prompt());
    mHud->ShowMessage(0, Symbol("hello"));
    mHud->ShowMessage(-2, Symbol("hello"));
    EXPECT_FALSE(Text("message0.txt")->Showing());
    EXPECT_TRUE(Text("message_shared.txt")->Showing());
    // Player 0 engages at 10 s: player 1 is told to deploy a second later.
    At(10);
    TheHudDir->Export(Message(Symbol("sp_engage"), DataNode(0), DataNode(1)));
    At(10.9f);
    EXPECT_FALSE(Text("message1.txt")->Showing());
    At(11.1f);
    EXPECT_TRUE(Text("message1.txt")->Showing());
    EXPECT_STREQ(Text("message1.txt")->Text(), "Deploy now");
    struct Case {
        float at;
        int player, engaging;
        float pending;
    } kCases[] = {
        // Within the repeat delay after a prompt: none scheduled.
        {14, 1, 1, 0},
        // After it: scheduled for the partner; a second engage cancels it, and so does a disengage.
        {17, 1, 1, 18},
        {17.5f, 1, 1, 0},
        {20, 1, 1, 21},
        {20.5f, 1, 0, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.at);
        TheTaskMgr.SetSecondsBeat(c.at, 0);
        TheHudDir->Export(Message(Symbol("sp_engage"), DataNode(c.player), DataNode(c.engaging)));
        EXPECT_FLOAT_EQ(mHud->Prompt()->Pending(), c.pending);
    }
    EXPECT_EQ(mHud->Prompt()->Player(), 0);
    // The end of the game cancels a pending prompt and hides the meters.
    TheHudDir->Export(Message(Symbol("sp_engage"), DataNode(0), DataNode(1)));
    mHud->Handle(Message(Symbol("on_game_over")), true);
    EXPECT_FLOAT_EQ(mHud->Prompt()->Pending(), 0);
    EXPECT_FALSE(mDir->Find<BandScoreDisplay>("score1")->Showing());
}

TEST_F(HudPanelTest, AMessageSlotWithoutItsTextFails) {
    mDir = new PanelDir;
    mHud.reset(new HudPanel);
    EXPECT_FAILS_WITH(mHud->Collect(mDir), "Could not find message0.txt");
}

} // namespace
