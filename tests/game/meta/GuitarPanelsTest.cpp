// The guitar panels: stepping round a player's guitars or a guitar's skins, the skin kept when
// the next guitar has it, the pads each panel serves, the instrument names; the display's one
// load per skin, the guitar shown only once loaded and skinned, the turn round 240 frames, and
// a request from the enter script dropped.
#include "ChoosingRig.h"
#include "game/meta/GuitarPanels.h"
#include "obj/DataUtl.h"
#include "render/Mat.h"

namespace {

class GuitarPanelsTest : public ChoosingTest {
protected:
    void SetUp() override {
        ChoosingTest::SetUp();
        DataSetMacro(Symbol("TRACK_SYMBOLS"), Parse("(bass rhythm guitar)")->Array(0));
        for (int p = 0; p < 2; p++) {
            Player(p)->SetTrackType(Symbol("guitar"));
            Player(p)->SetGuitar(Symbol("plain"), Symbol("red"));
        }
    }
    void TearDown() override {
        DataSetMacro(Symbol("TRACK_SYMBOLS"), nullptr);
        ChoosingTest::TearDown();
    }
    static PlayerConfig *Player(int i) { return TheGameConfig->GetPlayerConfig(i); }
    template <class P> P *Up(const char *name, const char *def) {
        P *p = Make<P>(name);
        p->SetTypeDef(Parse(def)->Array(0));
        p->CheckLoad();
        p->CheckIsLoaded();
        p->Enter();
        mCatcher.Take();
        return p;
    }
    static std::string Choice(GuitarSelectPanel *p, int player) {
        return std::string(p->Data(player).mGuitar.Str()) + "/" + p->Data(player).mSkin.Str();
    }
    // char/og/guitars/NAME.pexa: guitar.mesh and the skins' materials.
    void WriteGuitar(const char *name) {
        mkdir("char", 0777);
        mkdir("char/og", 0777);
        mkdir("char/og/guitars", 0777);
        RndDir *dir = new RndDir;
        dir->SetName(MakeString("%s.pexa", name), dir);
        Square("guitar.mesh", dir, 3);
        for (const char *mat : {"blue.mat", "red.mat"}) Orv::Object::New<RndMat>()->SetName(mat, dir);
        ASSERT_TRUE(DirLoader::SaveObjects(MakeString("char/og/guitars/%s.pexa", name), dir));
        delete dir;
    }
};

} // namespace

TEST_F(GuitarPanelsTest, GuitarsAndSkinsStepRoundAndTheSkinStaysWhereItCan) {
    GuitarSelectPanel *p = Up<GuitarSelectPanel>("guitars", "()");
    EXPECT_EQ(Choice(p, 0), "plain/red");
    const struct {
        const char *verb;  // a verb sent first, or ""
        int button;
        int pad;
        const char *choice;
        Lines told;
    } kSteps[] = {
        // Any pad is player 0's on a one-player panel.
        {"", kJoypadDDown, 1, "flyer/red", {"update_display 1"}},
        {"", kJoypadDDown, 0, "solo/solo_only", {"update_display 1"}},
        {"", kJoypadDDown, 0, "plain/plain_blue", {"update_display 1"}},
        {"", kJoypadDUp, 0, "solo/solo_only", {"update_display 1"}},
        // Skin mode: a guitar of one skin does not move.
        {"(set_skin_select 0 1)", kJoypadDDown, 0, "solo/solo_only", {}},
        {"(set_skin_select 0 0)", kJoypadDDown, 0, "plain/plain_blue", {"update_display 1"}},
        {"(set_skin_select 0 1)", kJoypadDUp, 0, "plain/red", {"update_display 1"}},
        {"", kJoypadDDown, 0, "plain/plain_blue", {"update_display 1"}},
        {"", kJoypadCross, 0, "plain/plain_blue", {"guitar_selected 0"}},
    };
    for (const auto &c : kSteps) {
        SCOPED_TRACE(MakeString("%s button %d", c.verb, c.button));
        if (*c.verb) Send(p, c.verb);
        EXPECT_EQ(p->Handle(ButtonDownMsg(c.button, c.pad), false).Int(), 1);
        EXPECT_EQ(Choice(p, 0), c.choice);
        EXPECT_EQ(mCatcher.Take(), c.told);
    }
    EXPECT_STREQ(Send(p, "(get_selected_guitar 0)").Str(), "plain");
    EXPECT_STREQ(Send(p, "(get_selected_skin 0)").Str(), "plain_blue");
    EXPECT_EQ(Send(p, "(get_num_guitars 0)").Int(), 3);
    EXPECT_EQ(Send(p, "(get_num_skins 0 plain)").Int(), 2);
    // Nothing here writes the choice back.
    EXPECT_STREQ(Player(0)->GetGuitarSkin().Str(), "red");
    // A player who is done passes every press on.
    Send(p, "(set_select_done 0 1)");
    EXPECT_EQ(Send(p, "(is_select_done 0)").Int(), 1);
    EXPECT_EQ(p->Handle(ButtonDownMsg(kJoypadDDown, 0), false).Type(), kDataUnhandled);
    EXPECT_EQ(Choice(p, 0), "plain/plain_blue");
    // Out of range: told, nothing done.
    NoticeCatcher notices;
    EXPECT_EQ(Send(p, "(set_skin_select 1 1)").Int(), 0);
    EXPECT_EQ(notices.Notices().size(), 1u);
}

TEST_F(GuitarPanelsTest, TwoPlayersRouteByPadAndBassPlayersBrowseBasses) {
    Player(1)->SetTrackType(Symbol("bass"));
    Player(1)->UseGuitarList(Symbol("bass"));
    Player(1)->SetGuitar(Symbol("thumper"), Symbol("default"));
    GuitarSelectPanel *p = Up<GuitarSelectPanel>("guitars2", "((multiplayer 1))");
    EXPECT_EQ(p->NumPlayers(), 2);
    EXPECT_EQ(Choice(p, 1), "thumper/thumper_grey");
    EXPECT_EQ(Send(p, "(get_num_guitars 1)").Int(), 1);
    // One bass: a step goes round to it again, and nothing is told.
    EXPECT_EQ(p->Handle(ButtonDownMsg(kJoypadDDown, 1), false).Int(), 1);
    EXPECT_EQ(Choice(p, 1), "thumper/thumper_grey");
    EXPECT_TRUE(mCatcher.Take().empty());
    p->Handle(ButtonDownMsg(kJoypadDDown, 0), false);
    EXPECT_EQ(Choice(p, 0), "flyer/red");
    EXPECT_EQ(p->Handle(ButtonDownMsg(kJoypadDDown, 2), false).Type(), kDataUnhandled);
    // An empty list changes nothing.
    Player(0)->GetGuitarProvider()->SetType(Symbol("keytar"));
    Player(0)->GetGuitarProvider()->InitData();
    EXPECT_EQ(p->Scroll(1, 0, false), -1);
    EXPECT_EQ(Choice(p, 0), "flyer/red");
}

TEST_F(GuitarPanelsTest, TheInstrumentNameFollowsBothPlayersTracks) {
    GuitarSelectPanel *p = Up<GuitarSelectPanel>("guitars", "()");
    const struct {
        int players;
        const char *track0, *track1;
        const char *type;
    } kCases[] = {
        {1, "bass", "rhythm", "sg_bass"}, {1, "rhythm", "guitar", "sg_rhythm"}, {2, "guitar", "rhythm", "sg_lead"},
        {1, "guitar", "rhythm", "sg_guitar"}, {2, "guitar", "bass", "sg_guitar"},
    };
    for (const auto &c : kCases) {
        TheGameConfig->SetNumPlayers(c.players);
        Player(0)->SetTrackType(Symbol(c.track0));
        Player(1)->SetTrackType(Symbol(c.track1));
        EXPECT_STREQ(Send(p, "(get_instrument_type 0)").Str(), c.type) << c.track0 << " " << c.track1;
    }
}

TEST_F(GuitarPanelsTest, TheDisplayShowsAGuitarSkinnedOnceLoadedAndTurnsIt) {
    WriteGuitar("plain");
    WriteGuitar("flyer");
    UIProxy *proxy = Make<UIProxy>("guitar.proxy");
    TestAnim *anim = Make<TestAnim>("turn.anim");
    // A guitar asked for by the enter script is dropped when the panel empties its elements.
    GuitarDisplayPanel *p = Up<GuitarDisplayPanel>(
        "display", "((config store) (enter {$this show_guitar 0 flyer red guitar.proxy turn.anim}))");
    EXPECT_EQ(p->NumElements(), 1);
    EXPECT_EQ(p->Element(0).mSkin, nullptr);
    Send(p, "(show_guitar 0 plain red guitar.proxy turn.anim)");
    Send(p, "(show_guitar 1 flyer red guitar.proxy turn.anim)");
    Send(p, "(show_guitar 0 \"\" red guitar.proxy turn.anim)");
    EXPECT_FALSE(proxy->Showing()) << "hidden until skinned";
    float t = 0;
    auto Frame = [&](float secs) {
        t += secs;
        TheTaskMgr.SetUISeconds(t);
        TheLoadMgr.Poll();
        proxy->Poll();
        p->Poll();
    };
    for (int i = 0; i < 50 && !proxy->Dir(); i++) Frame(0);
    ASSERT_NE(proxy->Dir(), nullptr);
    EXPECT_STREQ(proxy->Dir()->Name(), "plain.pexa");
    EXPECT_TRUE(proxy->Showing());
    EXPECT_STREQ(proxy->Dir()->Find<RndMesh>("guitar.mesh")->Mat()->Name(), "red.mat");
    // 30 frames a UI second, round 240.
    anim->SetFrame(235, 1);
    Frame(0.5f);
    EXPECT_NEAR(anim->Frame(), 10, 1e-3f);
    Frame(1);
    EXPECT_NEAR(anim->Frame(), 40, 1e-3f);
    // The same skin again loads nothing.
    RndDir *loaded = proxy->Dir();
    Send(p, "(show_guitar 0 plain red guitar.proxy turn.anim)");
    EXPECT_EQ(proxy->Dir(), loaded);
    EXPECT_TRUE(proxy->Showing());
    // Hidden, the guitars stop turning.
    Send(p, "(set_showing 0)");
    EXPECT_FALSE(proxy->Showing());
    Frame(1);
    EXPECT_NEAR(anim->Frame(), 40, 1e-3f);
}
