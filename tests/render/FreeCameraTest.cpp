// The free camera driven by pad 0 from a timeline, a frame of 1/60 s at a time.
#include "RndTestSupport.h"
#include "math/Rot.h"
#include "os/Joypad.h"
#include "platform/ee/ClockControl.h"
#include "platform/pad/PadDevice.h"
#include "render/FreeCamera.h"

namespace {

// Plays a scripted pad against hand-stepped time and checks where the camera ends up. The tests
// call Pad, then Settle, then activate a FreeCamera and hand it to Frames, so the stick is already
// steady in each measured frame.
class FreeCameraTest : public RndTest {
protected:
    static constexpr uint64_t kFrame = kEeClockHz / 60;

    void SetUp() override {
        RndTest::SetUp();
        PadReset();
        MtapInit();
        JoypadInit();
        mCam = Make<NullCam>("cam");
        // Near 1, far 1000 and a field of view of 1 radian are the values the last test expects
        // back once the camera is off.
        mCam->SetFrustum(1, 1000, 1.0f);
        mOverlay = RndOverlay::Find(Symbol("free_camera"), true);
    }
    void TearDown() override {
        PadReset();
        // These frames poll the joypad with the timeline gone, so they have to run before
        // MtapTerminate.
        Frames(2, nullptr);
        MtapTerminate();
        RndTest::TearDown();
    }
    // Plugs an analog pad 0 and plays the lines after it; returns once it reads as connected.
    void Pad(const std::string &lines) {
        std::string err;
        std::string timeline = "0ms 0.0 plug dualshock2 analog\n" + lines;
        ASSERT_TRUE(PadPlayTimelineText(timeline.c_str(), err)) << err;
        for (int i = 0; i < 120 && !JoypadGetData(0)->mConnected; i++) Frames(1, nullptr);
        ASSERT_TRUE(JoypadGetData(0)->mConnected);
    }
    // Frames of `ms` milliseconds of UI time each, the free camera polled in each.
    void Frames(int n, FreeCamera *fc, float ms = 1000.0f / 60) {
        // The clock moves by kFrame whatever `ms` is; only UI time follows `ms`. It is set before
        // Poll, so the camera sees the new time in the same frame.
        for (int i = 0; i < n; i++) {
            JoypadPoll();
            ClockAdvance(kFrame);
            mUITime += ms / 1000;
            TheTaskMgr.SetUISeconds(mUITime);
            if (fc) fc->Poll();
        }
    }
    // Frames until the stick reads what the timeline holds, the camera not polled.
    void Settle() { Frames(6, nullptr); }

    NullCam *mCam;
    RndOverlay *mOverlay;
    // Grows through the whole test, so later cases in a loop start from a nonzero time.
    float mUITime = 0;
};

TEST_F(FreeCameraTest, TheLeftStickTurnsBySquaredDeflection) {
    struct Case {
        const char *stick;
        float yawPerSecond;
        float pitchPerSecond;
    } cases[] = {
        {"1 0", -1, 0},
        {"-1 0", 1, 0},
        {"0.5 0", -0.25f, 0},
        // Pulling down tilts up.
        {"0 1", 0, 1},
    };
    for (const Case &c : cases) {
        PadReset();
        Pad(std::string("0ms 0.0 stick left ") + c.stick + "\n");
        Settle();
        // At 0.001 radians a millisecond, 60 frames of 1000/60 ms turn a fully deflected stick
        // into 1 radian.
        FreeCamera fc(mCam, 0.001f, 0.2f, 0);
        fc.SetActive(true);
        // Read once settled, because a half push need not read as exactly 0.5. Only the -0.25 case
        // uses it: a reading of 0.5 would give -0.5 * 0.5 = -0.25.
        float lx = JoypadGetData(0)->mSticks[0][0];
        Frames(60, &fc);
        // The pad's own reading of a half deflection, squared with its sign.
        float want = c.yawPerSecond == -0.25f ? -lx * std::fabs(lx) : c.yawPerSecond;
        EXPECT_NEAR(fc.Rotation().z, want, 2e-3f) << c.stick;
        EXPECT_NEAR(fc.Rotation().x, c.pitchPerSecond, 2e-3f) << c.stick;
        EXPECT_EQ(fc.Rotation().y, 0);
        fc.SetActive(false);
    }
}

TEST_F(FreeCameraTest, YawWrapsPastPi) {
    Pad("0ms 0.0 stick left -1 0\n");
    Settle();
    Transform start;
    start.Reset();
    MakeRotMatrix(Vector3(0, 0, 3.13159274f), start.m);
    mCam->SetLocalXfm(start);
    FreeCamera fc(mCam, 0.001f, 0.2f, 0);
    fc.SetActive(true);
    ASSERT_NEAR(fc.Rotation().z, 3.13159274f, 1e-4f);
    // The start is pi - 0.01 and 20 ms at 0.001 adds 0.02, giving pi + 0.01, which wraps to -pi +
    // 0.01.
    Frames(1, &fc, 20);
    EXPECT_NEAR(fc.Rotation().z, -3.13159274f, 1e-3f);
}

TEST_F(FreeCameraTest, TheRightStickMovesAlongTheCamerasAxes) {
    // With l1 held the same push climbs along z, and with l2 it goes at a tenth of the speed, 20
    // units instead of 200.
    struct Case {
        const char *lines;
        Vector3 move;
    } cases[] = {
        // Pushing up goes forward along y, 0.2 units a millisecond at full deflection.
        {"0ms 0.0 stick right 0 -1\n", Vector3(0, 200, 0)},
        {"0ms 0.0 stick right 0 -1\n0ms 0.0 press l1\n", Vector3(0, 0, 200)},
        {"0ms 0.0 stick right 0 -1\n0ms 0.0 press l2\n", Vector3(0, 20, 0)},
        // Sideways at half the rate.
        {"0ms 0.0 stick right 1 0\n", Vector3(100, 0, 0)},
    };
    for (const Case &c : cases) {
        PadReset();
        // From the origin and unturned, the camera's axes match the world's and its final position
        // is the distance moved.
        mCam->SetLocalXfm(Translation(0, 0, 0));
        Pad(c.lines);
        Settle();
        FreeCamera fc(mCam, 0.001f, 0.2f, 0);
        fc.SetActive(true);
        Frames(60, &fc);
        EXPECT_TRUE(Near(mCam->LocalXfm().v, c.move, 0.5f)) << c.lines << mCam->LocalXfm().v.x << " "
                                                             << mCam->LocalXfm().v.y << " " << mCam->LocalXfm().v.z;
        fc.SetActive(false);
    }
}

TEST_F(FreeCameraTest, FrozenItOnlyWidensAndOffItRestoresTheCamera) {
    Transform start = Translation(4, 5, 6);
    MakeRotMatrix(Vector3(0.1f, 0, 0.3f), start.m);
    mCam->SetLocalXfm(start);
    Pad("0ms 0.0 stick left 1 0\n0ms 0.0 stick right 0 -1\n0ms 0.0 press up\n");
    Settle();
    FreeCamera fc(mCam, 0.001f, 0.2f, 0);
    EXPECT_FALSE(mOverlay->Showing());
    // Each AdvanceState goes one step round: off, active, frozen, off.
    fc.AdvanceState();
    EXPECT_TRUE(fc.Active());
    EXPECT_TRUE(mOverlay->Showing());
    fc.AdvanceState();
    EXPECT_TRUE(fc.Frozen());
    Vector3 rot = fc.Rotation();
    // Both sticks are held over, so without the freeze these frames would turn the camera by about
    // 0.17 radians and move it about 33 units.
    Frames(10, &fc);
    EXPECT_TRUE(Near(mCam->LocalXfm().v, Vector3(4, 5, 6)));
    EXPECT_NEAR(fc.Rotation().z, rot.z, 1e-5f);
    // Holding up adds 0.001 radians a frame, 0.01 over the ten.
    EXPECT_NEAR(mCam->YFov(), 1.01f, 1e-4f);
    EXPECT_EQ(std::string(mOverlay->Lines().front().c_str()).compare(0, 24, "pos=(4.00, 5.00, 6.00) r"), 0)
        << mOverlay->Lines().front().c_str();
    // The overlay shows degrees: 1.01 radians is 57.87, printed as 57.9.
    EXPECT_NE(std::string(mOverlay->Lines().front().c_str()).find("fov=57.9"), std::string::npos)
        << mOverlay->Lines().front().c_str();

    fc.AdvanceState();
    EXPECT_FALSE(fc.Active());
    EXPECT_FALSE(mOverlay->Showing());
    EXPECT_EQ(mCam->YFov(), 1.0f);
    EXPECT_EQ(mCam->NearPlane(), 1);
    EXPECT_EQ(mCam->FarPlane(), 1000);
    const Transform &now = mCam->LocalXfm();
    EXPECT_TRUE(Near(now.v, start.v));
    EXPECT_TRUE(Near(now.m.x, start.m.x) && Near(now.m.y, start.m.y) && Near(now.m.z, start.m.z));
    // Off, polling does nothing.
    Frames(5, &fc);
    // The right stick is still pushed, so an active camera would have moved about 17 units in
    // these five frames.
    EXPECT_TRUE(Near(mCam->LocalXfm().v, start.v));
}

}
