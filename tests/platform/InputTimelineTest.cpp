// The input timeline text: what each line becomes, and the lines that are refused.
#include "platform/ee/Clock.h"
#include "platform/host/HostInput.h"
#include "platform/input/InputTimeline.h"
#include "platform/pad/PadDevice.h"
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Hands back whatever events the parser left, also after a refusal, so a test can check that a bad
// text yields none. On success `*error` becomes an empty string, which is how callers tell the two
// apart; without the pointer a refusal shows just in the events. The length comes from strlen, so
// a text with a NUL inside can't go through here.
std::vector<InputEvent> Parse(const char *text, std::string *error = nullptr) {
    std::vector<InputEvent> events;
    std::string err;
    bool ok = InputTimelineParse(text, strlen(text), events, err);
    if (error) *error = ok ? "" : err;
    return events;
}

} // namespace

TEST(InputTimelineTest, LinesBecomeEventsInTimeOrder) {
    std::string err;
    // The lines are out of order on purpose. "+3f" counts from the line before it in the text: 500
    // ms plus three frames of a 60 Hz picture is 550 ms. Sorted, the times are 0, 500, 550, 1000
    // and 2000 ms, so the last line, which ends in a carriage return as well, must come out as
    // e[0].
    std::vector<InputEvent> e = Parse("# a comment\n"
                                      "1s 1.2 plug guitar   # trailing\n"
                                      "500ms 0.0 press cross l1\n"
                                      "+3f 0.0 stick right -1 1\n"
                                      "2s kbd key a shift\n"
                                      "\n"
                                      "0ms mtap1 plug\r\n",
                                      &err);
    ASSERT_EQ(err, "");
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].target, InputEvent::kMultitap);
    EXPECT_EQ(e[0].port, 1);
    EXPECT_EQ(e[1].op, InputEvent::kPress);
    // Cross is bit 6 and L1 bit 2, the same bit numbers the pad and guitar tests below expect.
    EXPECT_EQ(e[1].buttons, (1u << 6) | (1u << 2));
    EXPECT_EQ(e[1].cycle, ClockMsToCycles(500));
    EXPECT_EQ(e[2].op, InputEvent::kStick);
    EXPECT_EQ(e[2].cycle, ClockMsToCycles(550));
    // The range from -1 to 1 lands on 1 to 255 around a centre of 128: 128 - 127 = 1 and 128 + 127
    // = 255. A stick pushed fully by a timeline therefore gives 1 and not 0 at its low end.
    EXPECT_EQ(e[2].x, 1);
    EXPECT_EQ(e[2].y, 255);
    EXPECT_EQ(e[3].model, kPadModelGuitar);
    EXPECT_EQ(e[3].slot, 2);
    EXPECT_EQ(e[4].target, InputEvent::kKeyboard);
    // The word "shift" goes into the modifiers and takes no place in the key list, which holds
    // just the usage of A.
    EXPECT_EQ(e[4].keys, std::vector<int>{4});
    EXPECT_EQ(e[4].modifiers, InputEvent::kShift);
    EXPECT_EQ(Parse("0ms kbd key A")[0].modifiers, InputEvent::kShift) << "a capital is its key with shift";
}

TEST(InputTimelineTest, BadLinesAreRefusedWithTheirLineNumber) {
    // `error` is a part of the message, so a case can check the line number or leave it out. The
    // times include texts that a C number parser accepts but that are no usable time: "nan"
    // compares false with any limit, and 1e400 overflows a double to infinity.
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"0ms 0.0 press cross\nsoon 0.0 press cross", "line 2: bad time 'soon'"},
        {"-5ms 0.0 unplug", "bad time"},
        {"nanms 0.0 unplug", "bad time"},
        {"1e400s 0.0 unplug", "bad time"},
        {"999999999s 0.0 unplug", "beyond a week"},
        {"0ms 2.0 unplug", "unknown target '2.0'"},
        {"0ms 0.4 unplug", "unknown target"},
        {"0ms 0.0 press", "needs a button"},
        {"0ms 0.0 press jump", "unknown button 'jump'"},
        {"0ms 0.0 plug keytar", "unknown controller model 'keytar'"},
        {"0ms 0.0 stick left 2 0", "from -1 to 1"},
        {"0ms 0.0 stick middle 0 0", "unknown stick"},
        {"0ms 0.0 fail 0", "a count from 1"},
        {"0ms 0.0", "TIME TARGET COMMAND"},
        {"0ms kbd key", "needs a key"},
        {"0ms kbd key nokey", "unknown key 'nokey'"},
        {"0ms kbd key a b c d e f g", "at most six keys"},
        {"0ms mtap0 press cross", "plugged or unplugged"},
        {"0ms 0.0 dance", "unknown pad command"},
    };
    for (const Case &c : cases) {
        std::string err;
        std::vector<InputEvent> e = Parse(c.text, &err);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << ": " << err;
        // One bad line refuses the whole text. The first case has a good line before the bad one,
        // and its event must not come back either.
        EXPECT_TRUE(e.empty()) << c.text;
    }
    std::string nul("0ms 0.0 unplug\n0ms\0 0.0 unplug", 30);
    std::vector<InputEvent> e;
    std::string err;
    EXPECT_FALSE(InputTimelineParse(nul.data(), nul.size(), e, err));
    EXPECT_EQ(err, "line 2: a NUL byte");
    // One byte over the limit, and nothing but spaces, so there is no command in it that could be
    // refused instead of the size.
    std::string huge(kInputTimelineMaxBytes + 1, ' ');
    EXPECT_FALSE(InputTimelineParse(huge.data(), huge.size(), e, err));
}

TEST(InputTimelineTest, KeysGiveTheirUsageAndCharacter) {
    // The usages are those of the USB keyboard page: letters run from 4 to 29, digits from 1 at 30
    // to 0 at 39, since 0 comes after 9. A character of 0 means that the key types nothing.
    // "usage:N" reaches a key by its number when it has no name here.
    struct Case {
        const char *name;
        int usage;
        int plain, shifted;
    } cases[] = {
        {"a", 4, 'a', 'A'},       {"z", 29, 'z', 'Z'},     {"1", 30, '1', '!'},  {"0", 39, '0', ')'},
        {"enter", 40, '\n', '\n'}, {"escape", 41, 0, 0},   {"tab", 43, '\t', '\t'}, {"/", 56, '/', '?'},
        {"f1", 58, 0, 0},          {"f12", 69, 0, 0},      {"down", 81, 0, 0},   {"usage:104", 104, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(InputKeyUsage(c.name), c.usage) << c.name;
        EXPECT_EQ(InputKeyChar(c.usage, false), c.plain) << c.name;
        EXPECT_EQ(InputKeyChar(c.usage, true), c.shifted) << c.name;
    }
    // The named function keys end at f12, and a number given as "usage:" must be in range too;
    // both refusals are -1, which is no usage.
    EXPECT_EQ(InputKeyUsage("f13"), -1);
    EXPECT_EQ(InputKeyUsage("usage:300"), -1);
}

TEST(HostInputTest, AHostControllerReadsAsThePadsBitsAndSticks) {
    HostPadState s;
    s.buttons[HostPadState::kA] = true;
    s.buttons[HostPadState::kY] = true;
    s.buttons[HostPadState::kDpadLeft] = true;
    s.buttons[HostPadState::kBack] = true;
    // The triggers are axes on the host but buttons on the pad. 30000 counts as pressed and gives
    // bit 1, while 1000 is too little travel, so bit 0 must stay clear in the expected value.
    s.axes[HostPadState::kTriggerRight] = 30000;
    s.axes[HostPadState::kTriggerLeft] = 1000;
    s.axes[HostPadState::kLeftX] = -32768;
    s.axes[HostPadState::kRightY] = 32767;
    unsigned buttons;
    int sticks[4];
    HostPadMap(s, buttons, sticks);
    EXPECT_EQ(buttons, (1u << 6) | (1u << 4) | (1u << 15) | (1u << 8) | (1u << 1));
    // A signed 16-bit axis becomes a byte with 128 at rest: -32768 gives 0, an untouched axis 128,
    // and 32767 gives 255. The order is left X, left Y, right X, right Y.
    EXPECT_EQ(sticks[0], 0);
    EXPECT_EQ(sticks[1], 128);
    EXPECT_EQ(sticks[3], 255);
    // Three modifier bits go in and three come out at other positions: 0x281 becomes 0x52.
    EXPECT_EQ(HostKeyModifiers(0x1 | 0x80 | 0x200), 0x02 | 0x10 | 0x40);
}

TEST(HostKeysTest, TheKeyboardPlaysTheGuitarInItsOwnButtonBits) {
    // The first case holds no key and fixes the resting values: no buttons, and the whammy at 128.
    // The cases with two keys check that bits are combined, so that a fret and a strum can be down
    // together.
    const struct {
        std::vector<int> keys;
        unsigned buttons;
        int whammy;
    } kCases[] = {
        {{}, 0, 128},
        // Frets 1 to 5: green R2, red circle, yellow triangle, blue cross, orange square.
        {{kHostKey1}, 1u << 1, 128},
        {{kHostKey1 + 1, kHostKey1 + 2}, 1u << 5 | 1u << 4, 128},
        {{kHostKey1 + 3, kHostKey5}, 1u << 6 | 1u << 7, 128},
        // Strum up and down, start, select, the tilt switch on L2, the whammy.
        {{kHostKeyUp}, 1u << 12, 128},
        {{kHostKeyDown, kHostKey1}, 1u << 14 | 1u << 1, 128},
        {{kHostKeyReturn, kHostKeyBackspace}, 1u << 11 | 1u << 8, 128},
        {{kHostKeyT}, 1u << 0, 128},
        {{kHostKeyW}, 0, 255},
    };
    for (const auto &c : kCases) {
        // Indexed by key usage, with a fresh array per case so that no key stays down from the
        // case before.
        bool held[kHostKeyUsages] = {};
        for (int k : c.keys) held[k] = true;
        // Neither 99 nor -1 is expected by a case, so a mapping that leaves one of its outputs
        // unwritten fails.
        unsigned buttons = 99;
        int whammy = -1;
        HostKeysMap(held, buttons, whammy);
        EXPECT_EQ(buttons, c.buttons) << c.keys.size();
        EXPECT_EQ(whammy, c.whammy) << c.keys.size();
    }
}

namespace {

// The program's clock as the timeline sees it, in cycles. It is signed because a clock may stand
// before its own start, and global because the player takes a plain function, which can carry no
// state.
int64_t gTimelineNow = 0;
int64_t TimelineNow() { return gTimelineNow; }

} // namespace

// A timeline on the program's clock plays its lines as that clock reaches them, whatever the
// machine's clock does, and nothing before the clock's start.
TEST(InputTimelineTest, ATimelineOnAClockPlaysOnThatClock) {
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the six
    // X characters.
    char path[] = "/tmp/timeline_clockXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "0ms 0.0 plug guitar\n500ms 0.0 press cross\n2s 0.0 hold\n";
    // The terminating NUL stays out of the file, since the parser refuses a text with a NUL byte
    // in it.
    ASSERT_EQ(write(fd, text, sizeof text - 1), (ssize_t)(sizeof text - 1));
    close(fd);
    PadReset();
    // The clock begins 100 ms before its start, so even the line at 0 ms is still to come when the
    // timeline is set playing.
    gTimelineNow = -(int64_t)ClockMsToCycles(100);
    std::string err;
    ASSERT_TRUE(PadPlayTimelineOnClock(path, TimelineNow, err)) << err;
    // The name is gone before the first step, so the player can't go back to the path for later
    // lines.
    unlink(path);
    // The steps sit on both sides of a line's time: at 499 ms cross is up and at 500 ms it is
    // down, so a line plays at its own cycle and not after it. The jump from 1999 to 60000 ms
    // passes the "hold" at 2 s, which names no button and so releases cross, while the guitar
    // stays plugged.
    const struct {
        int64_t ms;
        PadModel model;
        unsigned buttons;
    } kSteps[] = {
        {-100, kPadModelNone, 0}, {0, kPadModelGuitar, 0}, {499, kPadModelGuitar, 0},
        {500, kPadModelGuitar, 1u << 6}, {1999, kPadModelGuitar, 1u << 6}, {60000, kPadModelGuitar, 0},
    };
    for (const auto &s : kSteps) {
        gTimelineNow = s.ms < 0 ? -(int64_t)ClockMsToCycles(-s.ms) : (int64_t)ClockMsToCycles(s.ms);
        // Moving the clock changes nothing by itself; the pads take up the lines that are due in
        // this call, so it must come before the two reads.
        PadUpdateSources();
        EXPECT_EQ(PadModelAt(0, 0), s.model) << s.ms;
        EXPECT_EQ(PadButtons(0, 0), s.buttons) << s.ms;
    }
    std::string missing;
    EXPECT_FALSE(PadPlayTimelineOnClock("/nonexistent/pads.timeline", TimelineNow, missing));
    EXPECT_FALSE(missing.empty());
    // Takes the timeline off the pads, so that it doesn't play on into the tests that follow.
    PadReset();
}

// A "quit" line ends the run once its time has come, and only a line of its own says so.
TEST(InputTimelineTest, AQuitLineEndsTheRunOnceItsTimeComes) {
    // The second time is relative: 1 s plus 2 s gives the 3000 ms checked below. The line names no
    // target, and the parser gives it the program as one.
    std::vector<InputEvent> e = Parse("1s 0.0 press cross\n+2s quit\n");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].target, InputEvent::kProgram);
    EXPECT_EQ(e[1].op, InputEvent::kQuit);
    EXPECT_EQ(e[1].cycle, ClockMsToCycles(3000));
    // A word after it, a pad before it or the keyboard before it makes the line an error, so
    // "quit" can't be taken for a pad or keyboard command.
    for (const char *bad : {"0ms quit now", "0ms 0.0 quit", "0ms kbd quit"}) {
        std::string err;
        EXPECT_TRUE(Parse(bad, &err).empty()) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }

    char path[] = "/tmp/timeline_quitXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "0ms 0.0 plug dualshock2\n2s quit\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), (ssize_t)(sizeof text - 1));
    close(fd);
    PadReset();
    gTimelineNow = 0;
    std::string err;
    ASSERT_TRUE(PadPlayTimelineOnClock(path, TimelineNow, err)) << err;
    unlink(path);
    // One millisecond before its time the line must not count yet; at exactly 2000 ms, below, it
    // must.
    for (int64_t ms : {0, 1999}) {
        gTimelineNow = (int64_t)ClockMsToCycles(ms);
        PadUpdateSources();
        EXPECT_FALSE(PadTimelineQuit()) << ms;
    }
    gTimelineNow = (int64_t)ClockMsToCycles(2000);
    PadUpdateSources();
    EXPECT_TRUE(PadTimelineQuit());
    EXPECT_EQ(PadModelAt(0, 0), kPadModelDualShock2) << "the pads stay as they were";
    PadReset();
    EXPECT_FALSE(PadTimelineQuit()) << "a new run starts";
}
