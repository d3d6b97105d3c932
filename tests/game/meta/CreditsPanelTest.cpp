// The credits: each row's shape in the list's slots, the buttons it swallows, the music's fade
// in and out around the scrolling, and a new entry starting over.
#include "FrontEndAudioRig.h"
#include "game/meta/CreditsPanel.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "os/JoypadMsgs.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UITestSupport.h"
#include <memory>

namespace {

const char *kCreditsSynth = "(synth (mics 0) (bank_slots 0) (mute 0) (iop (max_slip 250)))";

// One of each row shape: a heading, a name and role, a name with an empty role, three strings,
// and the rows that are not rows of one to three strings.
const char *kCreditsFile = R"(
("Stand-In Studios")
("Ada" "Audio")
("Bo" "")
("a" "middle" "c")
(1 2)
("one" "two" "three" "four")
plain
()
)";

// Gives the tests a way to hand the panel a directory built in memory, through the inherited mDir.
class TestCredits : public CreditsPanel {
public:
    void SetDir(PanelDir *d) { mDir = d; }
};

class CreditsPanelTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        UseConfig((UITestConfig() + kCreditsSynth).c_str());
        mSynth = new FrontSynth;
        // NewStream reads this count when it creates a stream, so it has to be set before a test
        // calls Enter.
        mSynth->mChannels = 4;
        TheSynth = mSynth;
        mScratch->Write("config/credits.dta", kCreditsFile);
        mDir = new PanelDir;
        mList = new UIList;
        mList->SetName("credits.lst", mDir);
        mPanel.reset(new TestCredits);
        mPanel->SetDir(mDir);
    }
    void TearDown() override {
        // A test that never loaded its panel, or already unloaded it, skips this step. The panel
        // goes before the synth, because it may still hold a stream that the synth handed out.
        if (mPanel->GetState() != UIPanel::kUnloaded) mPanel->Unload();
        mPanel.reset();
        TheSynth = nullptr;
        delete mSynth;
        UITest::TearDown();
    }
    // Load as a screen does: until loaded, then finished.
    void LoadPanel() {
        PanelDir *dir = mDir;
        mPanel->Load();
        // Puts the test's directory back after Load, so that FinishLoad looks for credits.lst
        // there whatever Load left in mDir.
        mPanel->SetDir(dir);
        // The cap of 1000 steps turns a load that never completes into a failed assertion instead
        // of a hang.
        for (int i = 0; i < 1000 && !mPanel->IsLoaded(); i++) AdvanceMs(1);
        ASSERT_TRUE(mPanel->IsLoaded());
        mPanel->FinishLoad();
    }
    void PollFor(float ms) {
        // Time moves in 10 ms steps with one poll after each, as in a frame loop; 200 ms means 20
        // polls. A length that is not a multiple of 10 is rounded up.
        for (float t = 0; t < ms; t += 10) {
            AdvanceMs(10);
            mPanel->Poll();
        }
    }
    // Polls until the panel reaches the state and returns the virtual milliseconds it took, in
    // steps of 10. The state is tested before time moves, so a panel already there gives 0. After
    // 10000 ms without a match the answer is -1, which the callers' range checks then reject.
    float MsUntilState(int state) {
        for (float t = 0; t <= 10000; t += 10) {
            if (mPanel->GetCreditsState() == state) return t;
            AdvanceMs(10);
            mPanel->Poll();
        }
        return -1;
    }
    // The cast holds because FrontSynth creates nothing but FrontStream objects. The result is
    // null once the panel has let go of its stream.
    FrontStream *Stream() { return static_cast<FrontStream *>(mPanel->GetStream()); }
    DataNode Send(const DataNode &a, const DataNode &b) { return mPanel->Handle(Message(ButtonDownMsg::Type(), a, b), false); }

    FrontSynth *mSynth;
    PanelDir *mDir;
    UIList *mList;
    std::unique_ptr<TestCredits> mPanel;
};

TEST_F(CreditsPanelTest, EachRowShapeFillsItsSlots) {
    LoadPanel();
    // All eight entries count as rows, even the malformed ones, so that row numbers match
    // positions in the file.
    ASSERT_EQ(mPanel->NumData(), 8);
    EXPECT_EQ(mPanel->Handle(Message(Symbol("num_lines")), true).Int(), 8);
    struct Row {
        int data;
        const char *slots[4];
    } rows[] = {
        {0, {"", "Stand-In Studios", "", ""}},
        {1, {"Ada", "", "Audio", ""}},
        {2, {"", "", "", ""}},
        {3, {"", "", "", "middle"}},
        {4, {"", "", "", ""}},
        {5, {"", "", "", ""}},
        {6, {"", "", "", ""}},
        {7, {"", "", "", ""}},
        {8, {"", "", "", ""}},
        {-1, {"", "", "", ""}},
    };
    // A single string lands in slot 1, a pair in slots 0 and 2, and of three strings just the
    // middle one shows, in slot 3. An empty role blanks the name too. Rows 8 and -1 lie just past
    // either end and must give empty text.
    for (const Row &r : rows)
        for (int slot = 0; slot < 4; slot++)
            EXPECT_STREQ(mPanel->Text(0, r.data, slot), r.slots[slot]) << "row " << r.data << " slot " << slot;
    EXPECT_STREQ(mPanel->Text(0, 1, 4), "");
}

TEST_F(CreditsPanelTest, EveryButtonButTriangleIsSwallowed) {
    LoadPanel();
    for (int button : {0, 1, 3, 5, 6, 7, 12, 14}) EXPECT_EQ(Send(button, 0).Int(), 1) << button;
    // Button 4 is the one left out of the list above.
    EXPECT_EQ(Send(4, 0).Type(), kDataUnhandled) << "triangle goes on to the panel's own handling";
}

TEST_F(CreditsPanelTest, TheMusicFadesInThenTheListScrollsThenTheFadeOutHoldsTheExit) {
    LoadPanel();
    // The synth copies this flag into the stream when Enter creates it, so it must be cleared
    // first; later changes go to the stream itself.
    mSynth->mReady = false;
    mPanel->Enter();
    EXPECT_EQ(mSynth->mFiles.back(), "sfx/streams/credits");
    // Even channels are panned hard left and odd ones hard right, so four channels form two stereo
    // pairs.
    EXPECT_EQ(Stream()->mPans, (std::map<int, float>{{0, -1.0f}, {1, 1.0f}, {2, -1.0f}, {3, 1.0f}}));
    EXPECT_EQ(Stream()->mVols, (std::map<int, float>{{0, -96.0f}, {1, -96.0f}, {2, -96.0f}, {3, -96.0f}}));
    PollFor(200);
    EXPECT_EQ(mPanel->GetCreditsState(), CreditsPanel::kWaiting) << "a stream not ready keeps it silent";
    Stream()->mReady = true;
    mPanel->Poll();
    ASSERT_EQ(mPanel->GetCreditsState(), CreditsPanel::kFadingIn);
    EXPECT_TRUE(Stream()->IsPlaying());
    // The jump leads from the stream's end back to 0, so the music loops for as long as the
    // credits run.
    EXPECT_EQ(Stream()->mJump, std::make_pair(Stream::kStreamEnd, 0.0f));
    // Channel 0 sits 2 dB below the ramp's -96 dB, but the fade-in runs from -96 dB, not
    // -98: 96 dB in 1920 ms, every channel 2 dB below the ramp's value.
    PollFor(900);
    // After 900 ms the ramp has climbed 45 dB, to -51 dB, and the channel sits 2 dB lower, at
    // about -53 dB.
    EXPECT_NEAR(Stream()->GetVolume(0), -96 + 900 * 0.05f - 2, 1.0f);
    EXPECT_EQ(Stream()->GetVolume(0), Stream()->GetVolume(3));
    EXPECT_EQ(mSynth->mFiles.size(), 1u);
    float rest = MsUntilState(CreditsPanel::kPlaying);
    EXPECT_NEAR(900 + rest, 1920, 20) << "96 dB at 0.05 dB a millisecond";
    EXPECT_EQ(mList->Selected(), 0);
    mPanel->Poll();
    EXPECT_TRUE(mList->IsScrolling() || mList->Selected() == 1) << "the list moves on while the music plays";

    mPanel->Exit();
    EXPECT_EQ(mPanel->GetCreditsState(), CreditsPanel::kFadingOut);
    // Exiting stays true until the fade ends, which keeps the screen from leaving while music is
    // still audible.
    EXPECT_TRUE(mPanel->Exiting());
    float fade = MsUntilState(CreditsPanel::kNoMusic);
    EXPECT_FALSE(mPanel->Exiting());
    // 94 dB at 0.05 dB a millisecond takes 1880 ms.
    EXPECT_NEAR(fade, 1880, 40) << "from channel 0's -2 dB down to -96 dB";
    EXPECT_EQ(mPanel->GetStream(), nullptr);
}

TEST_F(CreditsPanelTest, ANewEntryStartsTheMusicAndTheListOver) {
    LoadPanel();
    mPanel->Enter();
    MsUntilState(CreditsPanel::kPlaying);
    PollFor(100);
    mPanel->Exit();
    MsUntilState(CreditsPanel::kNoMusic);
    // Moves the list off its first row, so that the 0 expected after Enter proves a reset.
    mList->SetSelected(3);
    mPanel->Enter();
    EXPECT_EQ(mList->Selected(), 0);
    // The stream is ready at once here, yet the fade waits for a Poll; Enter alone leaves the
    // panel waiting in silence.
    EXPECT_EQ(mPanel->GetCreditsState(), CreditsPanel::kWaiting);
    EXPECT_EQ(Stream()->GetVolume(0), -96.0f);
    EXPECT_EQ(mSynth->mFiles.size(), 2u);
}

TEST_F(CreditsPanelTest, AMissingListStopsTheLoad) {
    // Deleting the list takes it out of mDir, so the lookup by name finds nothing. LoadPanel can't
    // be used here, as it calls FinishLoad itself, outside the failure check.
    delete mList;
    mPanel->Load();
    mPanel->SetDir(mDir);
    for (int i = 0; i < 1000 && !mPanel->IsLoaded(); i++) AdvanceMs(1);
    EXPECT_FAILS_WITH(mPanel->FinishLoad(), "Could not find credits.lst");
}

} // namespace
