// Controllers turning pad messages into the matcher's calls, and the tilt filters.
#include "MatcherRig.h"
#include "beatmatch/BeatMatchControllerSink.h"
#include "beatmatch/DebugOverlay.h"
#include "beatmatch/GuitarController.h"
#include "beatmatch/JoypadGuitarController.h"
#include "beatmatch/MercurySwitchFilter.h"

namespace {

// Every call a controller makes, as a line.
class ControllerCalls : public BeatMatchControllerSink {
public:
    // The suffix has its own leading space, so a plain button swing logs "Swing 1" and a strum
    // logs "Swing 2 strum".
    void Swing(int slot, bool strum) override { Add("Swing %d%s", slot, strum ? " strum" : ""); }
    void NonStrumSwing(int slot, bool press) override { Add("NonStrum %d %s", slot, press ? "press" : "release"); }
    void MercurySwitch(bool on) override { Add("Tilt %d", on); }
    void ForceMercurySwitch(bool on) override { Add("ForceTilt %d", on); }
    void ChangeTrack(int delta) override { Add("ChangeTrack %d", delta); }
    void FretButtonDown(int slot) override { Add("Down %d", slot); }
    void FretButtonUp(int slot) override { Add("Up %d", slot); }
    // Kept out of the log: the pointer is stored instead, so a test can check that a new
    // controller registered itself with its sink.
    void SetController(BeatMatchController *c) override { mController = c; }

    // Formats that use only the number still receive b, which printf-style functions allow:
    // surplus arguments are ignored. snprintf cuts a line at 63 characters, so a longer format
    // needs a larger buffer.
    void Add(const char *fmt, int a, const char *b = "") {
        char buf[64];
        snprintf(buf, sizeof(buf), fmt, a, b);
        mCalls.push_back(buf);
    }
    // Kept in call order, because the tests compare the whole list and not just its contents.
    std::vector<std::string> mCalls;
    BeatMatchController *mController = nullptr;
};

// One row of the table: a controller type, the messages sent to it and the log that must result.
// An empty calls list means that the messages must cause no call at all.
struct ControllerCase {
    const char *what;
    // The type name from which ControllerConfig builds the configuration for NewController.
    const char *type;
    // "d B" a button down, "u B" up, "p N" the messages' player.
    std::vector<std::string> messages;
    std::vector<std::string> calls;
};

// googletest finds this by argument-dependent lookup and prints the sentence when a case fails, in
// place of a dump of the struct's bytes.
void PrintTo(const ControllerCase &c, std::ostream *os) { *os << c.what; }

// Guitar buttons: R2 1 is slot 0, circle 5 slot 1, triangle 4 slot 2, cross 6 slot 3, square 7
// slot 4; 12 and 14 strum; 0 tilts; select 8 forces the tilt.
const std::vector<ControllerCase> kControllerCases = {
    {"guitar: a fret above the held ones is a hammer-on attempt", "guitar",
     {"d 6", "d 5", "d 7"},
     {"Down 3", "NonStrum 3 press", "Down 1", "Down 4", "NonStrum 4 press"}},
    {"guitar: releasing the highest fret onto a lower one is a pull-off attempt", "guitar",
     {"d 5", "d 6", "u 6", "d 6", "u 5", "u 6"},
     {"Down 1", "NonStrum 1 press", "Down 3", "NonStrum 3 press", "Up 3", "NonStrum 1 release", "Down 3",
      "NonStrum 3 press", "Up 1", "Up 3"}},
    {"guitar: the strum bar swings on the highest held fret", "guitar",
     {"d 12", "u 12", "d 5", "d 4", "d 14", "u 14"},
     {"Swing -1 strum", "Down 1", "NonStrum 1 press", "Down 2", "NonStrum 2 press", "Swing 2 strum"}},
    {"guitar: tilt and forced tilt", "guitar",
     {"d 0", "u 0", "d 8", "u 8"},
     {"Tilt 1", "Tilt 0", "ForceTilt 1", "ForceTilt 0"}},
    {"guitar: another player's messages and unmapped buttons are ignored", "guitar",
     {"p 1", "d 5", "d 12", "p 0", "d 11", "u 11"},
     {}},
    {"pad: buttons swing on their slots, releases let go of them", "joypad",
     {"d 2", "u 2", "d 6", "u 6"},
     {"Swing 1", "Up 1", "Swing 4", "Up 4"}},
    {"pad: left and right change tracks while navigation is on", "joypad",
     {"d 15", "d 13", "u 13", "d 8", "u 8"},
     {"ChangeTrack -1", "ChangeTrack 1", "ForceTilt 1", "ForceTilt 0"}},
    {"pad: the client passes only its player's messages", "joypad",
     {"p 2", "d 2", "p 0", "d 0"},
     {"Swing 0"}},
    {"pad: the virtual d-pad turns the left stick into track changes", "joypad",
     {"d 19", "d 17"},
     {"ChangeTrack -1", "ChangeTrack 1"}},
    {"drums: without navigation left and right are just buttons", "drums",
     {"d 15", "d 13", "d 7"},
     {"Swing 0"}},
    {"pad guitar: a fret press is a fret and a swing", "joypad_guitar",
     {"d 3", "u 3"},
     {"Down 2", "Swing 2", "Up 2"}},
    {"pad guitar: select forces the tilt, its release lets go", "joypad_guitar",
     {"d 8", "u 8", "d 13"},
     {"ForceTilt 1", "ForceTilt 0", "ChangeTrack 1"}},
    {"left-handed pad guitar: mirrored frets; select's release only when it is the tilt button",
     "lefty_joypad_guitar",
     {"d 6", "d 0", "d 8", "u 8", "d 9", "u 9", "d 13"},
     {"Down 0", "Swing 0", "Down 4", "Swing 4", "ForceTilt 1", "ForceTilt 0"}},
};

class ControllerCaseTest : public MatcherTest, public testing::WithParamInterface<ControllerCase> {};

} // namespace

TEST_P(ControllerCaseTest, SendsExactlyTheseCalls) {
    const ControllerCase &c = GetParam();
    ControllerCalls sink;
    // The last argument says whether the controller starts disabled. It must be false here, since
    // a disabled controller ignores messages.
    std::unique_ptr<BeatMatchController> controller(NewController(0, ControllerConfig(c.type), &sink, false));
    EXPECT_EQ(sink.mController, controller.get());
    // Drops whatever construction logged, so the expected lists hold only the answers to the
    // messages.
    sink.mCalls.clear();
    // A JoypadController takes its input through its client, which does the filtering by player,
    // so messages for it go to the client. Other controllers handle the messages themselves.
    Orv::Object *to = controller.get();
    if (JoypadController *pad = dynamic_cast<JoypadController *>(to)) to = pad->Client();
    // A "p" entry stays in force until the next one. In {"p 1", "d 5", "d 12", "p 0", "d 11"} the
    // presses of 5 and 12 carry player 1 and are ignored by the controller, which was made for
    // player 0.
    int player = 0;
    for (const std::string &m : c.messages) {
        // Skips the letter and the space, so "d 12" gives 12.
        int n = atoi(m.c_str() + 2);
        if (m[0] == 'p') player = n;
        else if (m[0] == 'd') to->Handle(ButtonDownMsg(n, player), true);
        else to->Handle(ButtonUpMsg(n, player), true);
    }
    EXPECT_EQ(sink.mCalls, c.calls) << c.what;
}

// Each row of the table becomes a test of its own, named after its sentence.
INSTANTIATE_TEST_SUITE_P(Messages, ControllerCaseTest, testing::ValuesIn(kControllerCases),
                         [](const testing::TestParamInfo<ControllerCase> &info) {
                             std::string name;
                             // googletest accepts only letters, digits and underscores here, so
                             // "guitar: tilt" becomes "guitar__tilt". Names must also be unique,
                             // so two sentences may not differ in punctuation alone. The cast is
                             // needed because isalnum is undefined for negative char values.
                             for (const char *p = info.param.what; *p; p++)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

using ControllerTest = MatcherTest;

TEST_F(ControllerTest, EnablingReconcilesTheFretsWithThePad) {
    ControllerCalls sink;
    // Circle (slot 1) and tilt held on the pad before the controller exists.
    gJoypadData[0].mButtons = (1 << 5) | (1 << 0);
    // Built disabled, the controller must report nothing yet, even though a fret is already held
    // on the pad.
    std::unique_ptr<BeatMatchController> guitar(NewController(0, ControllerConfig("guitar"), &sink, true));
    EXPECT_EQ(sink.mCalls, std::vector<std::string>{});
    // Disabled: messages are ignored.
    guitar->Handle(ButtonDownMsg(4, 0), false);
    // Enabling reads the pad's current buttons rather than waiting for messages. Bit 5 is slot 1,
    // hence "Down 1" and the fret mask 0x2; the forced tilt is let go before the real tilt is
    // reported.
    guitar->Disable(false);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(sink.mCalls, (std::vector<std::string>{"Down 1", "ForceTilt 0", "Tilt 1"}));
    EXPECT_EQ(guitar->GetFretButtons(), 0x2);
    sink.mCalls.clear();
    // Now only cross, slot 3, is held. A second Disable(false) on an enabled controller compares
    // again: slot 1 goes up, slot 3 goes down, and the tilt is reported as off.
    gJoypadData[0].mButtons = 1 << 6;
    guitar->Disable(false);
    EXPECT_EQ(sink.mCalls, (std::vector<std::string>{"Up 1", "Down 3", "ForceTilt 0", "Tilt 0"}));
    sink.mCalls.clear();
    // Disabling releases the frets the controller counts as held, so the sink is not left with
    // slot 3 down. The pad still holds the button, but the mask goes to 0.
    guitar->Disable(true);
    EXPECT_EQ(sink.mCalls, std::vector<std::string>{"Up 3"});
    EXPECT_EQ(guitar->GetFretButtons(), 0);
    EXPECT_TRUE(guitar->IsDisabled());
}

TEST_F(ControllerTest, TheWhammyBarReadsOneSideOfAStick) {
    ControllerCalls sink;
    std::unique_ptr<BeatMatchController> ps2(NewController(0, ControllerConfig("guitar"), &sink, false));
    // All three controllers read player 0's pad data, so one pair of stick values exercises them
    // together.
    std::unique_ptr<BeatMatchController> xbox(NewController(0, ControllerConfig("qv_guitar_xbox"), &sink, false));
    std::unique_ptr<BeatMatchController> pad(NewController(0, ControllerConfig("joypad"), &sink, false));
    // The "guitar" and "joypad" types read stick 0, axis 1 as it is. The "qv_guitar_xbox" type
    // reads stick 1, axis 0 with its sign turned, so 0.5 comes out as -0.5.
    gJoypadData[0].mSticks[0][1] = -0.75f;
    gJoypadData[0].mSticks[1][0] = 0.5f;
    EXPECT_EQ(ps2->GetWhammyBar(), -0.75f);
    EXPECT_EQ(xbox->GetWhammyBar(), -0.5f);
    EXPECT_EQ(pad->GetWhammyBar(), -0.75f);
    // The other side of each axis counts as a bar at rest: 0.75 and the turned -0.5 are both
    // positive and give 0, so results stay at or below zero.
    gJoypadData[0].mSticks[0][1] = 0.75f;
    gJoypadData[0].mSticks[1][0] = -0.5f;
    EXPECT_EQ(ps2->GetWhammyBar(), 0.0f);
    EXPECT_EQ(xbox->GetWhammyBar(), 0.0f);
    EXPECT_EQ(pad->GetFretButtons(), 0);
}

TEST_F(ControllerTest, ThePadControllerSetsUpItsClient) {
    ControllerCalls sink;
    std::unique_ptr<BeatMatchController> pad(NewController(0, ControllerConfig("joypad"), &sink, false));
    // The cast is unchecked and relies on the "joypad" type making a JoypadController.
    JoypadClient *client = static_cast<JoypadController *>(pad.get())->Client();
    // 0xA000 is bits 15 and 13, the two buttons that change tracks in the table above.
    EXPECT_EQ(client->RepeatMask(), 0xA000);
    EXPECT_EQ(client->RepeatMs(), 120.0f);
    EXPECT_EQ(client->HoldMs(), 400.0f);
}

TEST_F(ControllerTest, UnknownTypesAndStylesFail) {
    ControllerCalls sink;
    // Each configuration breaks one thing: the platform, the type name, the whammy style or the
    // slots list. The last has a known type, so it fails only on the missing list.
    struct Case {
        const char *cfg;
        const char *failure;
    } cases[] = {
        {"(midi_drums (slots))", "New Controller: midi_drums only available on PC"},
        {"(banjo (slots))", "NewController: Bad controller type banjo"},
        {"(guitar (slots) (whammy_bar_style wii))", "Bad whammy bar style wii"},
        {"(guitar)", "Couldn't find 'slots'"},
    };
    for (const Case &c : cases) {
        // Parse returns an array around the parsed text, and element 0 is the parenthesised
        // configuration itself.
        DataArray *cfg = Parse(c.cfg)->Array(0);
        // The delete is reached only if construction wrongly succeeds, and then frees the
        // controller.
        EXPECT_FAILS_WITH(delete NewController(0, cfg, &sink, false), c.failure);
    }
}

TEST_F(ControllerTest, LowPassFilterSmoothsTheSwitchWithHysteresis) {
    DataArray *cfg = Parse("(low_pass_filter (sensitivity 0.5) (on_threshold 0.7) (off_threshold 0.3))")->Array(0);
    std::unique_ptr<MercurySwitchFilter> filter(NewMercurySwitchFilter(cfg));
    // Average is not part of the filter interface, so the test needs the concrete type.
    LowPassMercurySwitchFilter *lp = static_cast<LowPassMercurySwitchFilter *>(filter.get());
    // 34 ms: two steps of 17, past the on threshold.
    EXPECT_TRUE(filter->Poll(34, true));
    EXPECT_EQ(lp->Average(), 0.75f);
    // One step down: still above the off threshold.
    EXPECT_TRUE(filter->Poll(40, false));
    EXPECT_EQ(lp->Average(), 0.375f);
    // At most six steps however long the gap.
    EXPECT_FALSE(filter->Poll(1040, false));
    EXPECT_FLOAT_EQ(lp->Average(), 0.375f / 64);
    // Reset forgets the time only: a poll at 10 is one step.
    filter->Reset();
    // The average of about 0.503 is above the off threshold, yet the filter stays off, because
    // turning on takes more than 0.7.
    EXPECT_FALSE(filter->Poll(10, true));
    EXPECT_FLOAT_EQ(lp->Average(), 0.375f / 128 + 0.5f);
}

TEST_F(ControllerTest, AnySignFilterHoldsForAWindowAfterEnoughPollsOn) {
    // The window is in seconds and the poll times in milliseconds, so 0.5 means 500.
    DataArray *cfg = Parse("(any_sign_filter (window 0.5) (num_frames 3))")->Array(0);
    std::unique_ptr<MercurySwitchFilter> filter(NewMercurySwitchFilter(cfg));
    EXPECT_FALSE(filter->Poll(0, true));
    EXPECT_FALSE(filter->Poll(10, true));
    // The third poll on in a row reaches num_frames and turns the filter on.
    EXPECT_TRUE(filter->Poll(20, true));
    EXPECT_TRUE(filter->Poll(30, true));
    EXPECT_TRUE(filter->Poll(40, false));
    // The window runs from the last poll that was on, at 30, not from the first success at 20: 529
    // is still inside and 530 is just out.
    EXPECT_TRUE(filter->Poll(529, false));
    EXPECT_FALSE(filter->Poll(530, false));
    filter->Reset();
    // After Reset a single poll on is again short of the three needed.
    EXPECT_FALSE(filter->Poll(531, true));
}

TEST_F(ControllerTest, FilterConfigurationsMustBeComplete) {
    EXPECT_FAILS_WITH(NewMercurySwitchFilter(Parse("(median_filter)")->Array(0)),
                      "no mercury switch filter called median_filter");
    EXPECT_FAILS_WITH(NewMercurySwitchFilter(Parse("(any_sign_filter (window 0.5))")->Array(0)),
                      "Couldn't find 'num_frames'");
}

namespace {
class TestOverlay : public DebugOverlay {
public:
    void Print(const char *s) override { mText += s; }
    bool Showing() const override { return mShowing; }
    std::string mText;
    bool mShowing = false;
};
TestOverlay gGuitarOverlay;
// Answers only to "guitar", so a filter that asks for another name gets no overlay.
DebugOverlay *FindOverlay(Symbol name) { return name == Symbol("guitar") ? &gGuitarOverlay : nullptr; }
} // namespace

TEST_F(ControllerTest, FiltersPrintToTheGuitarOverlayWhileItShows) {
    gFindDebugOverlay = FindOverlay;
    DataArray *cfg = Parse("(any_sign_filter (window 0.5) (num_frames 1))")->Array(0);
    std::unique_ptr<MercurySwitchFilter> filter(NewMercurySwitchFilter(cfg));
    // Cleared before the first poll, yet the filter still prints: it looks the overlay up when it
    // is built, not at each poll. Clearing also keeps the hook from reaching other tests.
    gFindDebugOverlay = nullptr;
    filter->Poll(10, true);
    gGuitarOverlay.mShowing = true;
    filter->Poll(20, true);
    filter->Poll(30, false);
    // Each line shows the run of polls on, then the result. The poll at 10 printed nothing but was
    // counted, hence 2 at time 20. At 30 the run is 0 and the window keeps the result at 1.
    EXPECT_EQ(gGuitarOverlay.mText, "    2 -> 1\n    0 -> 1\n");
}
