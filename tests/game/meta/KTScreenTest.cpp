// The game's screens: the previous-screen chain and going back with Triangle, the one-player
// in-game pad filter, the camera move and fade of every change, the screen's help texts.
#include "game/flow/GameConfig.h"
#include "game/meta/KTScreen.h"
#include "obj/TaskMgr.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/TransAnim.h"
#include "ui/UITestSupport.h"

namespace {

// Builds screens from script definitions and puts a Catcher in front as the UI's first handler, so
// a test can tell whether a Triangle press really went back.
class KTScreenTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Orv::Object::RegisterFactory(KTScreen::StaticClassName(), KTScreen::NewObject);
        mCatcher.mSeen.clear();
        TheUI.SetFirstHandler(&mCatcher);
    }
    void TearDown() override {
        // The catcher is a member of the fixture, so the UI has to let go of it before the fixture
        // is destroyed.
        TheUI.SetFirstHandler(nullptr);
        KTScreen::Terminate();
        UITest::TearDown();
    }
    // Hides the base class's template of the same name, so objects of other types are made with
    // UITest::Make spelled out.
    KTScreen *Make(const char *name, const char *def) {
        KTScreen *s = UITest::Make<KTScreen>(name);
        s->SetTypeDef(Parse(def)->Array(0));
        return s;
    }
    // What reaches the UI besides the screens' own messages.
    struct Catcher : public Orv::Object {
        virtual DataNode Handle(DataArray *msg, bool) {
            if (msg->Sym(1) == Symbol("screen_back")) mSeen.push_back("screen_back");
            // Answers unhandled so that messages go on to whoever would have had them without the
            // catcher.
            return DataNode(kDataUnhandled, 0);
        }
        std::vector<std::string> mSeen;
    } mCatcher;
};

} // namespace

TEST_F(KTScreenTest, PreviousScreensChainAndTriangleGoesBack) {
    const char *still = "((animate_transition 0))";
    KTScreen *a = Make("a", still), *b = Make("b", still), *c = Make("c", still);
    KTScreen *closed = Make("closed", "((animate_transition 0) (allow_back 0))");
    TheUI.GotoScreen(a, false, false);
    Settle();
    TheUI.GotoScreen(b, false, false);
    Settle();
    TheUI.GotoScreen(c, false, false);
    Settle();
    EXPECT_EQ(c->PreviousScreen(), b);
    EXPECT_EQ(b->PreviousScreen(), a);
    // IsPrevious follows the whole chain, here c to b to a, not just one step.
    EXPECT_TRUE(c->IsPrevious(a));
    EXPECT_FALSE(a->IsPrevious(c));

    // A type that handles Triangle itself keeps the screen.
    c->SetTypeDef(Parse("((animate_transition 0) (button_down ($button $player) {if_else {== $button 4} 1 kDataUnhandled}))")->Array(0));
    // Going back also answers 1, so the result alone does not tell the two apart; the current
    // screen and the empty catcher do.
    EXPECT_EQ(Press(kJoypadTriangle, 0).Int(), 1);
    Settle();
    EXPECT_EQ(TheUI.CurrentScreen(), c);
    EXPECT_TRUE(mCatcher.mSeen.empty());

    // Back twice along the chain; going back records nothing new.
    c->SetTypeDef(Parse(still)->Array(0));
    EXPECT_EQ(Press(kJoypadTriangle, 0).Int(), 1);
    Settle();
    EXPECT_EQ(TheUI.CurrentScreen(), b);
    EXPECT_EQ(mCatcher.mSeen, std::vector<std::string>{"screen_back"});
    // Still a, not c: had going back been recorded, Triangle would bounce between b and c.
    EXPECT_EQ(b->PreviousScreen(), a);
    Press(kJoypadTriangle, 0);
    Settle();
    EXPECT_EQ(TheUI.CurrentScreen(), a);
    EXPECT_EQ(a->PreviousScreen(), nullptr);
    // A screen that does not allow back is never recorded, and breaks the chain past it.
    TheUI.GotoScreen(closed, false, false);
    Settle();
    TheUI.GotoScreen(c, false, false);
    Settle();
    // c was entered from closed, yet keeps the b recorded on its earlier visit.
    EXPECT_EQ(c->PreviousScreen(), b) << "closed is never a previous screen";
    DataNode off(0);
    b->SyncProperty(Parse("(allow_back)")->Array(0), off, kPropSet);
    EXPECT_TRUE(c->IsPrevious(b));
    // The walk reaches b and stops there, because b no longer allows back.
    EXPECT_FALSE(c->IsPrevious(a));
}

TEST_F(KTScreenTest, InGameScreensOfOnePlayerHearPadZeroOnly) {
    GameConfig config;
    KTScreen *s = Make("game", "((animate_transition 0) (in_game 1) (button_down ($button $player) {ui_log $this pressed $button} kDataUnhandled))");
    TheUI.GotoScreen(s, false, false);
    Settle();
    TakeScriptLog();
    const struct {
        int players;
        int pad;
        bool heard;
    } kCases[] = {{1, 0, true}, {1, 1, false}, {2, 1, true}};
    for (const auto &c : kCases) {
        config.SetNumPlayers(c.players);
        DataNode r = Press(kJoypadCross, c.pad);
        // The script handler logs and returns kDataUnhandled, so a press that is heard comes back
        // unhandled, while a filtered one counts as handled and leaves no log line.
        EXPECT_EQ(r.Type() == kDataUnhandled, c.heard) << c.players << " " << c.pad;
        EXPECT_EQ(TakeScriptLog().size(), c.heard ? 1u : 0u) << c.players << " " << c.pad;
    }
}

TEST_F(KTScreenTest, AChangeMovesTheCameraAndFadesOverHalfASecond) {
    RndDir *backdrop = UITest::Make<RndDir>("metacam");
    for (const char *name : {"meta_cam_right_in.tnm", "meta_cam_right_out.tnm", "meta_cam_pause_right_out.tnm"})
        UITest::Make<RndTransAnim>(name, backdrop);
    UITest::Make<RndEnviron>("ui.env", backdrop);
    UITest::Make<RndEnvAnim>("ui.enm", backdrop);
    // Takes the backdrop already filled, so the animations and the environment are made before
    // this call.
    KTScreen::InitFrom(backdrop);
    KTScreen *s = Make("s", "()");
    // Set before Enter so that the fade is timed from the entry at 10 and not from 0.
    TheTaskMgr.SetUISeconds(10);
    s->Enter(nullptr);
    EXPECT_TRUE(s->Entering());
    // An ambient of 1 is black and 0 is clear. A quarter second into the half-second fade gives 1
    // - 0.25 / 0.5 = 0.5, and after the end it stays at 0.
    const struct {
        float at;
        float ambient;
    } kFade[] = {{10, 1}, {10.25f, 0.5f}, {10.5f, 0}, {11, 0}};
    for (const auto &c : kFade) {
        TheTaskMgr.SetUISeconds(c.at);
        // The fade moves on in Draw, so each new time needs a draw before the ambient is read.
        s->Draw();
        EXPECT_NEAR(s->Ambient(), c.ambient, 1e-4) << c.at;
    }
    EXPECT_FALSE(s->Entering());
    // Exiting fades to black and holds the change until the fade has ended.
    TheTaskMgr.SetUISeconds(20);
    KTScreen *next = Make("next", "()");
    s->Exit(next);
    s->Draw();
    EXPECT_TRUE(s->Exiting());
    TheTaskMgr.SetUISeconds(20.5f);
    s->Draw();
    EXPECT_FLOAT_EQ(s->Ambient(), 1);
    // Black stays until the ambient is reset.
    s->Handle(Parse("(x reset_ambient)")->Array(0), true);
    EXPECT_FLOAT_EQ(s->Ambient(), 0);
    // Turning the ambient off means 1, full black, and is read after a draw; the reset above shows
    // at once.
    s->Handle(Parse("(x turn_off_ambient)")->Array(0), true);
    s->Draw();
    EXPECT_FLOAT_EQ(s->Ambient(), 1);
    // Without the move a change is at once.
    KTScreen *still = Make("still", "((animate_transition 0))");
    still->Enter(nullptr);
    EXPECT_FALSE(still->Entering());
}

TEST_F(KTScreenTest, HelpTextsAndProperties) {
    // animate_transition is read as the screen enters and exits.
    KTScreen *s = Make("s", "((animate_transition 0) (helpbar (play (\"Play\" select)) (default (\"Back\" back))))");
    s->UpdateHelpText(Symbol("play"));
    ASSERT_NE(s->HelpText(), nullptr);
    EXPECT_STREQ(s->HelpText()->Str(0), "Play");
    // A name without its own entry falls back to default.
    s->UpdateHelpText(Symbol("other"));
    EXPECT_STREQ(s->HelpText()->Str(0), "Back");
    // animate_transition still reads 1 although the definition says 0, because this screen has not
    // been entered.
    const struct {
        const char *prop;
        int value;
    } kProps[] = {{"allow_back", 1}, {"in_game", 0}, {"animate_transition", 1}};
    for (const auto &p : kProps) {
        DataNode v;
        ASSERT_TRUE(s->SyncProperty(Parse((std::string("(") + p.prop + ")").c_str())->Array(0), v, kPropGet));
        EXPECT_EQ(v.Int(), p.value) << p.prop;
        // Each property is a 0 or 1 flag, so 1 - value flips it; reading it back shows that the
        // set was stored.
        DataNode set(1 - p.value);
        s->SyncProperty(Parse((std::string("(") + p.prop + ")").c_str())->Array(0), set, kPropSet);
        s->SyncProperty(Parse((std::string("(") + p.prop + ")").c_str())->Array(0), v, kPropGet);
        EXPECT_EQ(v.Int(), 1 - p.value) << p.prop;
    }
}
