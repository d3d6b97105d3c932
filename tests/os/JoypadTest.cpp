// Pads read through the pad driver into the input messages, from scripted timelines.
#include "JoypadTestSupport.h"
#include "os/JoypadDriver.h"
#include "support/Capture.h"
#include "support/Failure.h"

using Msgs = std::vector<std::string>;

// Recorded connect entries hold player, connected flag and pad type; down and up entries hold
// button and player. A hold line names everything that is down, so an empty one releases all
// buttons.
TEST_F(JoypadTest, ATimelineDrivesMessagesPerPlayerThroughBothPorts) {
    Play("0ms 0.0 plug dualshock2\n"
         "0ms 1.0 plug dualshock\n"
         "500ms 0.0 press cross\n"
         "600ms 0.0 release cross\n"
         "700ms 1.0 press circle start\n"
         "800ms 1.0 hold\n");
    Seconds(1);
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 1 1 2", "connect 0 1 3", "down 6 0", "up 6 0", "down 5 1", "down 11 1",
                                    "up 5 1", "up 11 1"}));
    EXPECT_TRUE(JoypadGetData(0)->mConnected);
    EXPECT_EQ(JoypadGetData(0)->mType, 3);
    EXPECT_EQ(JoypadGetData(1)->mType, 2);
    // Without a multitap, player 1 is on pad 4, because pads 0 to 3 are the slots of port zero.
    EXPECT_EQ(GetPlayersPadNum(1), 4);
}

TEST_F(JoypadTest, AControllerIsConnectedOnlyOnceItsDetectionIsStable) {
    Play("0ms 0.0 plug dualshock2\n");
    int frames = 0;
    // The frame limit turns a pad that never connects into a failed check instead of an endless
    // loop.
    while (mRecorder.mGot.empty() && frames < 60) {
        Frame();
        frames++;
        // Checked again after the frame, since detection may become stable in the very frame that
        // sends the connect message.
        if (mRecorder.mGot.empty()) {
            EXPECT_FALSE(JoypadDetectionIsStable(0)) << "frame " << frames;
        }
    }
    EXPECT_TRUE(JoypadDetectionIsStable(0));
    // Found, locked in analog mode, motors aligned, pressure sensing on: a few frames.
    EXPECT_GT(frames, 3);
    EXPECT_LT(frames, 20);
    // A controller plugged in already in analog mode is found as well.
    Play("0ms 1.0 plug dualshock analog\n");
    Seconds(0.5);
    EXPECT_EQ(mRecorder.mGot.back(), "connect 1 1 2");
}

TEST_F(JoypadTest, APluggedGuitarReportsFromItsFirstPoll) {
    // What the timeline holds at the plug's own time reaches the first poll.
    Play("0ms 0.0 plug guitar\n"
         "0ms 0.0 hold r2 down\n");
    Frame();
    // The guitar skips the several frames of set-up a pad needs, so its connection and the buttons
    // already held (1 is r2, 14 is down) come in one frame.
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 0 1 2", "down 1 0", "down 14 0"}));
    EXPECT_TRUE(JoypadDetectionIsStable(0));
    EXPECT_TRUE(JoypadIsGuitar(0));
}

TEST_F(JoypadTest, UnpluggingAHeldPadReleasesItsButtonsThenDisconnects) {
    Play("0ms 0.0 plug dualshock2\n"
         "500ms 0.0 press l1 square\n"
         "700ms 0.0 unplug\n"
         "900ms 0.0 plug dualshock2\n");
    // Stops between the unplugging at 700 ms and the new plug at 900 ms.
    Seconds(0.8);
    // Releases come in button order and before the disconnect, so a listener is not left with a
    // button that seems held on a missing pad.
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 0 1 3", "down 2 0", "down 7 0", "up 2 0", "up 7 0", "connect 0 0 0"}));
    EXPECT_FALSE(JoypadGetData(0)->mConnected);
    EXPECT_EQ(JoypadGetData(0)->mType, 0);
    Seconds(0.5);
    EXPECT_EQ(mRecorder.mGot.back(), "connect 0 1 3");
}

TEST_F(JoypadTest, AFailedReadIsADisconnectionForThatFrame) {
    Play("0ms 0.0 plug dualshock2\n"
         "500ms 0.0 press triangle\n"
         "600ms 0.0 fail 1\n");
    Seconds(0.7);
    // Triangle is held throughout. One failed read still gives the full sequence of release and
    // disconnect, and the next good read connects at once and reports the press anew.
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 0 1 3", "down 4 0", "up 4 0", "connect 0 0 0", "connect 0 1 3", "down 4 0"}));
}

TEST_F(JoypadTest, ADigitalOnlyControllerNeverConnects) {
    Play("0ms 0.0 plug digital\n"
         "300ms 0.0 press cross\n");
    Seconds(1);
    EXPECT_TRUE(mRecorder.mGot.empty());
    EXPECT_FALSE(JoypadGetData(0)->mConnected);
}

TEST_F(JoypadTest, TheDetectionRulesTellAGuitarFromAPad) {
    Play("0ms 0.0 plug guitar\n"
         "0ms 1.0 plug dualshock2\n"
         "500ms 1.0 press triangle\n");
    Seconds(1);
    EXPECT_TRUE(JoypadIsGuitar(0));
    EXPECT_FALSE(JoypadIsGuitar(1));
    EXPECT_STREQ(JoypadControllerType(0).Str(), "zb_guitar");
    // The `or` rule matches through its second list once triangle is held.
    EXPECT_STREQ(JoypadControllerType(1).Str(), "either");
    // Several rules can fit one pad: this one matches dualshock2 while the type reported for it is
    // still "either".
    EXPECT_TRUE(JoypadIsControllerType(1, Symbol("dualshock2")));
    EXPECT_FALSE(JoypadIsControllerType(1, Symbol("nosuch")));
    Play("0ms 1.0 hold\n");
    Frame();
    EXPECT_STREQ(JoypadControllerType(1).Str(), "dualshock2");
}

TEST_F(JoypadTest, AGuitarsWhammyBarIsItsLeftStickYAndLeavesItAGuitar) {
    Play("0ms 0.0 plug guitar\n"
         "300ms 0.0 stick left 0.5 -1\n"
         "400ms 0.0 stick left 0 -0.5\n"
         "500ms 0.0 stick left 0 0\n");
    // Each step samples between two changes of the timeline, at 0.25, 0.35, 0.45 and 0.55 seconds.
    // With a deadzone of 20, a half press of about 64 becomes (64 - 20) * 127 / 107 = 52, and 52 /
    // 127 is 0.41.
    struct Step {
        double seconds;
        float whammy;
    // Half pressed reads less than half past the deadzone.
    } steps[] = {{0.25, 0}, {0.1, -1}, {0.1, -0.41f}, {0.1, 0}};
    for (const Step &s : steps) {
        Seconds(s.seconds);
        SCOPED_TRACE(s.whammy);
        EXPECT_NEAR(JoypadGetData(0)->mSticks[0][1], s.whammy, 0.01f);
        // Its X stays pinned far left, where the detection rule looks.
        EXPECT_FLOAT_EQ(JoypadGetData(0)->mSticks[0][0], -1);
        EXPECT_TRUE(JoypadIsGuitar(0));
    }
    // The whammy presses no stick directions.
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 0 1 2"}));
}

TEST_F(JoypadTest, AGuitarsDirectionLeftSendsNoPressButItsRelease) {
    Play("0ms 0.0 plug guitar\n"
         "400ms 0.0 stick right 1 0\n"
         "500ms 0.0 press r2\n"
         "600ms 0.0 unplug\n");
    // Button 15 is released on unplugging without ever having been reported as pressed, so a
    // listener cannot count on pairing each up with a down.
    Seconds(1);
    // The guitar holds direction-left from the start; its right stick gives no bits.
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 0 1 2", "down 1 0", "up 1 0", "up 15 0", "connect 0 0 0"}));
}

TEST_F(JoypadTest, SticksPastTheThresholdPressTheirDirections) {
    struct Case {
        const char *stick;
        unsigned bits;
    } cases[] = {
        {"stick left 0 0", 0},
        {"stick left 1 0", 1u << kJoypadLStickRight},
        {"stick left -1 -1", 1u << kJoypadLStickLeft | 1u << kJoypadLStickUp},
        {"stick right 0 1", 1u << kJoypadRStickDown},
        {"stick right -1 0", 1u << kJoypadRStickLeft},
        // Deflections inside the deadzone read as centred.
        {"stick left 0.1 -0.1", 0},
    };
    Play("0ms 0.0 plug dualshock2\n");
    Seconds(0.5);
    for (const Case &c : cases) {
        std::string line = std::string("0ms 0.0 ") + c.stick + "\n";
        // Both sticks return to the centre for a frame first. The check below compares the whole
        // button word, so a direction left from the previous case would fail it.
        Play("0ms 0.0 stick left 0 0\n0ms 0.0 stick right 0 0\n");
        Frame();
        Play(line.c_str());
        Frame();
        EXPECT_EQ(JoypadGetData(0)->mButtons, c.bits) << c.stick;
    }
}

TEST_F(JoypadTest, AStickExactlyAtTheThresholdSetsNoBit) {
    Play("0ms 0.0 plug dualshock2\n");
    Seconds(0.5);
    JoypadData *pad = JoypadGetData(0);
    // The threshold compares with the stick value itself.
    Play("0ms 0.0 stick left 1 0\n");
    Frame();
    // Takes the stick's own value as the threshold, which shows that the comparison is strict: an
    // equal value sets no bit, while a threshold 0.001 lower does.
    pad->mThreshold = pad->mSticks[0][0];
    Frame();
    EXPECT_EQ(pad->mButtons & (1u << kJoypadLStickRight), 0u);
    pad->mThreshold = pad->mSticks[0][0] - 0.001f;
    Frame();
    EXPECT_NE(pad->mButtons & (1u << kJoypadLStickRight), 0u);
    pad->mThreshold = 0.5f;
}

TEST_F(JoypadTest, TheMultitapGivesEachPlayerASlotOfPortZero) {
    Play("0ms mtap0 plug\n"
         "0ms 0.0 plug dualshock2\n0ms 0.1 plug dualshock2\n0ms 0.2 plug dualshock2\n0ms 0.3 plug dualshock2\n"
         "500ms 0.3 press cross\n"
         "600ms 0.1 press circle\n");
    Seconds(1);
    EXPECT_TRUE(MtapIsConnected());
    // With the multitap in place each player's number is also the pad number; player 1 moves from
    // pad 4 to pad 1.
    for (int player = 0; player < 4; player++) EXPECT_EQ(GetPlayersPadNum(player), player);
    // Only the presses are compared, which leaves the order of the four connect messages open.
    Msgs presses;
    for (const std::string &m : mRecorder.mGot)
        if (m.compare(0, 4, "down") == 0) presses.push_back(m);
    EXPECT_EQ(presses, (Msgs{"down 6 3", "down 5 1"}));
}

TEST_F(JoypadTest, PullingTheMultitapReleasesAndDisconnectsThePadsItTakesAway) {
    Play("0ms mtap0 plug\n"
         "0ms 0.0 plug dualshock2\n0ms 0.1 plug dualshock2\n"
         "500ms 0.1 press circle triangle\n"
         "500ms 0.0 press cross\n"
         "700ms mtap0 unplug\n");
    Seconds(0.6);
    ASSERT_EQ(GetPlayersPadNum(1), 1);
    // Drops the connects and presses so far, so that only what pulling the multitap causes is
    // compared.
    mRecorder.mGot.clear();
    Seconds(0.4);
    EXPECT_FALSE(MtapIsConnected());
    // Player 1's pad goes as a failed read would take it; player 0 keeps his, held.
    EXPECT_EQ(mRecorder.mGot, (Msgs{"up 4 1", "up 5 1", "connect 1 0 0"}));
    // Reads pad 1 directly: JoypadGetData looks up by player, and player 1 no longer belongs to
    // this pad.
    EXPECT_FALSE(gJoypadData[1].mConnected);
    EXPECT_EQ(gJoypadData[1].mButtons, 0u);
    EXPECT_EQ(JoypadGetData(0)->mButtons, 1u << 6);
}

TEST_F(JoypadTest, WithAMultitapOnPortOneOnlyPlayerOneHasNoPad) {
    Play("0ms mtap1 plug\n"
         "0ms 0.0 plug dualshock2\n0ms 1.0 plug dualshock2\n"
         "500ms 1.0 press cross\n");
    Seconds(1);
    EXPECT_FALSE(MtapIsConnected());
    // Pad 4 is the first slot of port one. With no player assigned, neither its connection nor its
    // press of cross is reported.
    EXPECT_EQ(gJoypadData[4].mPlayer, -1);
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 0 1 3"}));
}

TEST_F(JoypadTest, IgnoredPadsAreNeverRead) {
    SetSystemConfig(nullptr);
    std::string text = kJoypadTestConfig;
    // Pad 4 is player 1's without a multitap. If the test configuration stopped containing
    // "(ignore)", find would return npos and replace would throw.
    text.replace(text.find("(ignore)"), 8, "(ignore 4)");
    DataArray *config = DataReadString(text.c_str());
    SetSystemConfig(config);
    config->Release();
    // The library is set up again so that the ignore list comes from the new configuration.
    JoypadInit();
    Play("0ms 0.0 plug dualshock2\n0ms 1.0 plug dualshock2\n");
    Seconds(1);
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 0 1 3"}));
}

TEST_F(JoypadTest, TheDeadzoneMapsStickBytes) {
    // The range outside the deadzone is stretched back to full scale: 74 with a deadzone of 20
    // gives (74 - 20) * 127 / 107 = 64. A value equal to the deadzone still maps to 0, and -128 is
    // limited to -127 so that both directions reach equally far.
    struct Case {
        int value;
        int deadzone;
        int mapped;
    } cases[] = {
        {-128, 0, -127}, {127, 0, 127}, {0, 0, 0}, {19, 20, 0}, {-19, 20, 0},
        {20, 20, 0},     {127, 20, 127}, {-128, 20, -127}, {74, 20, 64},
    };
    for (const Case &c : cases) {
        VantroPadInit(7, 1, 3, c.deadzone);
        EXPECT_EQ(MapToDeadzone(c.value, c.deadzone), c.mapped) << c.value << " deadzone " << c.deadzone;
    }
    VantroPadInit(7, 1, 3, 20);
}

TEST_F(JoypadTest, WaitingForAButtonSendsNothingAndReturnsTheNewPress) {
    Play("0ms 0.0 plug dualshock2\n"
         "300ms 0.0 press up\n"
         "600ms 0.0 press r1\n");
    Seconds(0.2);
    mRecorder.mGot.clear();
    // Direction presses do not end the wait; a new non-directional one does.
    int held = JoypadWaitForButton(0);
    // The wait moves the timeline on by itself, from 200 ms past the press of up to the press of
    // r1 at 600 ms. The result holds everything down at that moment, so up is in it as well.
    EXPECT_EQ(held, (1 << kJoypadDUp) | (1 << kJoypadR1));
    EXPECT_TRUE(mRecorder.mGot.empty());
    // Messages flow again after the wait.
    Play("0ms 0.0 hold\n");
    Frame();
    // Only releases are seen: both presses fell inside the wait and are not sent afterwards.
    EXPECT_EQ(mRecorder.mGot, (Msgs{"up 3 0", "up 12 0"}));
}

TEST_F(JoypadTest, AButtonBoxWaitsOnlyForAPersonAtAPad) {
    Play("0ms 0.0 plug dualshock2\n");
    Seconds(0.5);
    // A scripted timeline is not a person: a notice in a headless run never waits.
    EXPECT_FALSE(JoypadCanWaitForButton());
    uint64_t before = ClockCycles();
    CaptureDebug out;
    bool fail = false;
    char text[Debug::kTextSize] = "a notice";
    DebugModal(fail, text);
    // An unchanged clock shows that no frame passed in waiting, although the text still asks for a
    // button.
    EXPECT_EQ(ClockCycles(), before);
    EXPECT_NE(out.Text().find("Press any button"), std::string::npos);
}

TEST_F(JoypadTest, VibrationIsAPreferenceAndTheMotorsFollowTheirBytes) {
    Play("0ms 0.0 plug dualshock2\n");
    Seconds(0.5);
    EXPECT_TRUE(JoypadVibrate(0));
    JoypadSetActuatorsImp(0, 5, 200);
    int small, large;
    PadMotors(0, 0, small, large);
    // The small motor is only on or off, so any 5 becomes 1, while the large one keeps its
    // strength of 200.
    EXPECT_EQ(small, 1);
    EXPECT_EQ(large, 200);
    DataArray *script = DataReadString("{joypad_set_vibrate 0 0} {joypad_vibrate 0}");
    // RunCommands gives the value of the last command, here the preference just switched off.
    EXPECT_EQ(script->RunCommands(0).Int(), 0);
    script->Release();
    EXPECT_FALSE(JoypadVibrate(0));
    PadMotors(0, 0, small, large);
    // Switching the preference off also stops motors that were already running.
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 0);
    // The preference outlives the joypad library, so the next test gets it back as it was.
    JoypadSetVibrate(0, true);
}

TEST_F(JoypadTest, AFakePlayerOneTakesPadZero) {
    Play("0ms 0.0 plug dualshock2\n"
         "500ms 0.0 press cross\n");
    DataArray *script = DataReadString("{set_fake_player1 2} {fake_player1}");
    // Player 2 now stands in for the first player, so pad zero's messages carry 2 as their player.
    EXPECT_EQ(script->RunCommands(0).Int(), 2);
    script->Release();
    Seconds(1);
    EXPECT_EQ(GetPlayersPadNum(2), 0);
    EXPECT_EQ(mRecorder.mGot, (Msgs{"connect 2 1 3", "down 6 2"}));
    // Zero ends the substitution, and player 0 has pad zero again.
    script = DataReadString("{set_fake_player1 0}");
    script->RunCommands(0);
    script->Release();
    EXPECT_EQ(GetPlayersPadNum(0), 0);
}

TEST_F(JoypadTest, APadTimelineDrivesAScriptObject) {
    DataArray *script = DataReadString("{new Object watcher pad_watcher}");
    script->RunCommands(0);
    script->Release();
    Orv::Object *watcher = ObjectDir::sMainDir->FindObject("watcher", false);
    ASSERT_TRUE(watcher);
    JoypadSubscribe(watcher);
    Play("0ms 0.0 plug dualshock2\n"
         "500ms 0.0 press start\n"
         "550ms 0.0 release start\n"
         "600ms 0.0 press square\n");
    Seconds(1);
    // Unsubscribed before the results are read, so the counts can no longer change.
    JoypadUnsubscribe(watcher);
    DataArray *q = DataReadString("{watcher get presses} {watcher get releases} {watcher get last_button}");
    // Start and square make two presses. Only start is let go, so there is one release, and
    // square, still held at the end, is the last button.
    EXPECT_EQ(q->Node(0).Evaluate().Int(), 2);
    EXPECT_EQ(q->Node(1).Evaluate().Int(), 1);
    EXPECT_EQ(q->Node(2).Evaluate().Int(), kJoypadSquare);
    q->Release();
}
