// Joypad clients between the pad messages and one sink: player filters, the virtual d-pad and
// auto-repeat at the configured hold and repeat times.
#include "JoypadTestSupport.h"
#include "support/Capture.h"
#include <algorithm>

using Msgs = std::vector<std::string>;

// Plugs a pad into each port and lets both settle before a test makes its client. Times in a
// timeline count from the call to Play, so each test starts again at 0ms.
class JoypadClientTest : public JoypadTest {
protected:
    void SetUp() override {
        JoypadTest::SetUp();
        Play("0ms 0.0 plug dualshock2\n0ms 1.0 plug dualshock2\n");
        Seconds(0.5);
    }
    int Count(const std::string &what) const { return (int)std::count(mSink.mGot.begin(), mSink.mGot.end(), what); }
    InputRecorder mSink;
};

TEST_F(JoypadClientTest, TheConfiguredTimesRepeatAHeldButton) {
    JoypadClient client(&mSink);
    EXPECT_EQ(client.HoldMs(), 500);
    EXPECT_EQ(client.RepeatMs(), 100);
    client.SetRepeatMask(1 << kJoypadCross);
    Play("0ms 0.0 press cross\n1000ms 0.0 release cross\n");
    Seconds(1.5);
    int downs = Count("down 6 0");
    // One press, then a repeat after 500 ms and every 100 ms until the release.
    EXPECT_GE(downs, 1 + 5);
    // Repeats fall at 500, 600, 700, 800 and 900 ms; the one due at 1000 ms competes with the
    // release, hence five or six.
    EXPECT_LE(downs, 1 + 6);
    EXPECT_EQ(mSink.mGot.back(), "up 6 0");
}

TEST_F(JoypadClientTest, AClientForOnePlayerIgnoresTheOthers) {
    JoypadClient client(1, &mSink);
    client.SetRepeatMask(~0);
    Play("0ms 0.0 press cross\n100ms 1.0 press circle\n1000ms 0.0 release cross\n");
    Seconds(1.2);
    EXPECT_EQ(Count("down 6 0"), 0);
    EXPECT_EQ(Count("up 6 0"), 0);
    // Circle stays down from 100 ms to the end, so repeats begin at about 600 ms.
    EXPECT_GE(Count("down 5 1"), 2);
}

TEST_F(JoypadClientTest, TheVirtualDpadTurnsTheLeftStickIntoDirections) {
    JoypadClient client(&mSink);
    client.SetVirtualDpad(true);
    client.SetRepeatMask(1 << kJoypadDUp);
    Play("0ms 0.0 stick left 0 -1\n800ms 0.0 stick left 0 0\n");
    Seconds(1);
    EXPECT_EQ(Count("down 16 0"), 0);
    // Button 12 is the d-pad's up, sent in place of the stick's own button 16. The press plus
    // repeats at 500, 600 and 700 ms give at least three.
    EXPECT_GE(Count("down 12 0"), 3);
    EXPECT_EQ(mSink.mGot.back(), "up 12 0");
}

TEST_F(JoypadClientTest, RepeatsFollowTheMaskAndTheLastRepeatableButton) {
    JoypadClient client(&mSink);
    client.SetRepeatMask(1 << kJoypadCross | 1 << kJoypadCircle);
    client.SetHoldMs(200);
    client.SetRepeatMs(100);
    // Square is outside the mask; releasing it leaves cross repeating; circle takes over.
    Play("0ms 0.0 press cross square\n"
         "300ms 0.0 release square\n"
         "600ms 0.0 press circle\n"
         "1500ms 0.0 hold\n");
    // Cross goes down at 0 and repeats from 200 ms every 100 ms, which gives at least four by now.
    // Circle then takes the repeat over although cross is still held, so the count for cross must
    // stand still.
    Seconds(0.6);
    EXPECT_EQ(Count("down 7 0"), 1);
    int crossAt600 = Count("down 6 0");
    EXPECT_GE(crossAt600, 4);
    Seconds(0.9);
    EXPECT_EQ(Count("down 6 0"), crossAt600);
    EXPECT_GE(Count("down 5 0"), 5);
}

TEST_F(JoypadClientTest, OtherMessagesGoToTheSinkAndUnhandledOnesAreNoticed) {
    class Quiet : public Orv::Object {
    public:
        // A message carries its name at index 1. Returning kDataUnhandled is how a sink says it
        // did not know the message.
        virtual DataNode Handle(DataArray *msg, bool warn) {
            if (msg->Sym(1) == Symbol("ping")) return DataNode(5);
            return DataNode(kDataUnhandled, 0);
        }
    } quiet;
    JoypadClient client(&quiet);
    DataArray *ping = DataReadString("(0 ping)");
    EXPECT_EQ(client.Handle(ping->Array(0), true).Int(), 5);
    ping->Release();
    // Created after the ping, so the single notice must come from the other message.
    NoticeCatcher notices;
    DataArray *other = DataReadString("(0 other)");
    EXPECT_EQ(client.Handle(other->Array(0), true).Type(), kDataUnhandled);
    other->Release();
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Unhandled msg: other"), std::string::npos);
}
