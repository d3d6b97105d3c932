/*
 * Checks a panel that covers the screen with a coloured rectangle whose alpha follows the UI
 * clock, and that can fade the synth's master volume with it. A test starts a fade through a
 * script command, moves the clock and then looks at the panel's progress, the rectangles caught by
 * a recording renderer and the master fader. The picture runs on UI seconds, while the sound is
 * advanced apart from it in milliseconds. The fixture swaps the global renderer and has to put the
 * old one back.
 */
#include "audio/SoundTestSupport.h"
#include "audio/Fader.h"
#include "game/flow/FadePanel.h"
#include "game/flow/Options.h"
#include "math/Rect.h"
#include "obj/Msg.h"
#include "render/NullRnd.h"
#include "support/PlayRig.h"

namespace {

// The rectangles drawn, with their colours.
class RectRnd : public NullRnd {
public:
    void DrawRect(const Orv::Rect &rect, const Orv::Color &color, RndMat *mat, const Orv::Color *, const Orv::Color *) override {
        mRects.push_back(rect);
        mColors.push_back(color);
        mMats.push_back(mat);
    }
    std::vector<Orv::Rect> mRects;
    std::vector<Orv::Color> mColors;
    std::vector<RndMat *> mMats;
};

class FadePanelTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        UseConfig((std::string(kSynthTestConfig) + kOptionsSound).c_str());
        TheTaskMgr.Init();
        TheTaskMgr.SetUISeconds(0);
        SynthInit();
        mOldRnd = TheRnd;
        TheRnd = &mRnd;
        OptionsInit();
        mPanel.reset(new FadePanel);
        LoadAndEnter();
    }
    // Loading, finishing the load and entering go in this order; the last test repeats them to
    // show that a finished fade does not survive a new entry.
    void LoadAndEnter() {
        mPanel->Load();
        mPanel->FinishLoad();
        mPanel->Enter();
    }
    void TearDown() override {
        mPanel.reset();
        delete TheOptions;
        TheRnd = mOldRnd;
        if (TheSynth) SynthTerminate();
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        SynthTest::TearDown();
    }
    // The UI clock at s seconds, the panel polled and drawn.
    float At(float s) {
        // The clock is set before the poll, because the poll works out the progress from it. The
        // rectangles are cleared so that only this draw is counted.
        TheTaskMgr.SetUISeconds(s);
        mPanel->Poll();
        mRnd.mRects.clear();
        mRnd.mColors.clear();
        mPanel->Draw();
        return mPanel->Progress();
    }
    void Fade(const char *args) {
        DataArray *msg = DataReadString(MakeString("(fade start_fade %s)", args));
        DataArray *cmd = msg->Array(0);
        // The command is parsed from text, and its first node, a placeholder, is replaced by the
        // panel itself. The command lies inside msg, so msg is released only after it is handled.
        cmd->Node(0) = DataNode((Orv::Object *)mPanel.get());
        mPanel->Handle(cmd, true);
        msg->Release();
    }
    RectRnd mRnd;
    Rnd *mOldRnd = nullptr;
    std::unique_ptr<FadePanel> mPanel;
};

TEST_F(FadePanelTest, AFadeOutCoversTheScreenAndFadesTheSound) {
    At(0);
    EXPECT_TRUE(mRnd.mRects.empty()) << "nothing drawn before a fade";
    TheTaskMgr.SetUISeconds(2);
    Fade("1.5");
    EXPECT_TRUE(TheSynth->MasterFader()->Fading());
    struct Case {
        float at, alpha;
    } cases[] = {{2, 0}, {2.75f, 0.5f}, {3.5f, 1}, {10, 1}};
    // The fade starts at 2 and lasts 1.5 seconds: at 2.75 it is 0.75 / 1.5 = 0.5 done. At 10 it
    // stays at 1, so the screen remains covered after the end.
    for (const Case &c : cases) {
        EXPECT_NEAR(At(c.at), c.alpha, 1e-5f) << c.at;
        ASSERT_EQ(mRnd.mRects.size(), 1u);
        EXPECT_EQ(mRnd.mRects[0], Orv::Rect(0, 0, mRnd.ScreenWidth(), mRnd.ScreenHeight()));
        EXPECT_EQ(mRnd.mColors[0], Orv::Color(0, 0, 0, c.alpha));
        EXPECT_EQ(mRnd.mMats[0], nullptr);
    }
    // The sound went to silence with the picture; unloading brings the options' volume back.
    for (int i = 0; i < 200 && TheSynth->MasterFader()->Fading(); i++) {
        // Up to 200 steps of 10 ms make 2 seconds, enough for the 1.5 second fade, and the bound
        // ends the loop if the fader never finishes.
        AdvanceMs(10);
        FaderTask::PollAll();
    }
    EXPECT_FLOAT_EQ(TheSynth->GetMasterVolume(), -96);
    mPanel->Unload();
    EXPECT_FLOAT_EQ(TheSynth->GetMasterVolume(), TheOptions->GetMasterVolume());
}

TEST_F(FadePanelTest, AFadeInUncoversTheScreenInItsColour) {
    TheSynth->SetMasterVolume(-2);
    Fade("1 (fade_out 0) (color 1 0.5 0.25 1) (fade_synth 0)");
    EXPECT_FALSE(TheSynth->MasterFader()->Fading());
    // With fade_out 0 the alpha runs down from 1, so a quarter of the way through one second
    // leaves 0.75. It replaces the alpha of the given colour.
    EXPECT_NEAR(At(0), 1, 1e-5f);
    EXPECT_NEAR(At(0.25f), 0.75f, 1e-5f);
    EXPECT_EQ(mRnd.mColors[0], Orv::Color(1, 0.5f, 0.25f, 0.75f));
    // Transparent and still drawn once done.
    EXPECT_NEAR(At(3), 0, 1e-5f);
    EXPECT_EQ(mRnd.mRects.size(), 1u);
    mPanel->Unload();
    EXPECT_FLOAT_EQ(TheSynth->GetMasterVolume(), -2) << "the sound was not faded: nothing to bring back";
    // Entered again: nothing drawn until the next fade.
    LoadAndEnter();
    At(4);
    EXPECT_TRUE(mRnd.mRects.empty());
}

} // namespace
