// chartool run on the IK test scene the build makes: hands on their targets, feet stepping on
// the beat, the head following its target, and the pictures of it.
#include "support/WorkingFolder.h"
#include "CharTestSupport.h"
#include "ChartoolRun.h"
#include "char/CharIKHand.h"
#include "char/CharIKRod.h"
#include "char/CharServoBone.h"
#include "char/CharTwist.h"
#include "obj/DirLoader.h"
#include "platform/host/HostVideo.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

ChartoolTrace Chartool(const std::string &options) { return ChartoolRunTrace("run char/test/ik_test.pexa " + options); }

TEST(IKSceneTest, TheHandStaysOnItsMovingTarget) {
    auto r = Chartool("-frames 240 -play stand -move hand_target_L 10 20 40 20 20 50 4 -print bone_L-hand.world "
                      "-print hand_target_L.world");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.lines.size(), 480u);
    const auto &hand = r.items["bone_L-hand.world"], &target = r.items["hand_target_L.world"];
    ASSERT_EQ(hand.size(), 240u);
    ASSERT_EQ(target.size(), 240u);
    for (int f = 0; f < 240; f++) EXPECT_LT(Dist(hand[f], target[f]), 0.001f) << f;
    EXPECT_LT(Dist(target[239], {19.9583f, 20, 49.9583f}), 1e-3f);
}

TEST(IKSceneTest, PlantedFeetStepOnTheBeatOneAtATime) {
    auto r = Chartool("-frames 240 -play sway -print bone_L-ankle.world -print bone_R-ankle.world");
    ASSERT_EQ(r.status, 0);
    const char *const ankles[] = {"bone_L-ankle.world", "bone_R-ankle.world"};
    std::vector<bool> moving[2];
    for (int k = 0; k < 2; k++) {
        const auto &a = r.items[ankles[k]];
        ASSERT_EQ(a.size(), 240u);
        moving[k].assign(240, false);
        for (int f = 1; f < 240; f++) moving[k][f] = Dist(a[f], a[f - 1]) > 1e-4f;
    }
    int steps = 0;
    for (int f = 1; f < 240; f++) {
        EXPECT_FALSE(moving[0][f] && moving[1][f]) << f;
        for (int k = 0; k < 2; k++) {
            if (!moving[k][f] || moving[k][f - 1]) continue;
            // A step starts where the beat's integer part changes, 30 frames a beat, and is
            // over within 15 frames and the frame that plants it again.
            EXPECT_EQ(f % 30, 0) << ankles[k] << " " << f;
            int end = f;
            while (end < 240 && moving[k][end]) end++;
            EXPECT_LE(end - f, 16) << ankles[k] << " " << f;
            steps++;
        }
    }
    EXPECT_GE(steps, 3);
}

TEST(IKSceneTest, TheHeadEndsFacingItsTarget) {
    auto r = Chartool("-frames 120 -play stand -move look_target 0 100 65.5 40 100 80 1 -print bone_head.ydir "
                      "-print bone_head.world -print look_target.world");
    ASSERT_EQ(r.status, 0);
    const std::vector<float> &y = r.items["bone_head.ydir"].back(), &head = r.items["bone_head.world"].back(),
                             &target = r.items["look_target.world"].back();
    std::vector<float> d = {target[0] - head[0], target[1] - head[1], target[2] - head[2]};
    float len = Dist(d, {0, 0, 0});
    float c = (y[0] * d[0] + y[1] * d[1] + y[2] * d[2]) / len;
    EXPECT_LT(std::acos(std::fmin(1.0f, c)) * 57.29578f, 1.0f);
}

TEST(IKSceneTest, WhatIsNotThereEndsTheRun) {
    const char *const cases[] = {"-print nobody.world", "-print bone_nothing.quat", "-set nobody weight 0",
                                 "-set hand_L.ik no_such_property 0", "-move nobody 0 0 0 1 1 1 1"};
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        auto r = Chartool(std::string("-frames 1 ") + c);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.lines.empty());
    }
}

// The pixel of a PNG frame: 0xAABBGGRR.
uint32_t PixelAt(const std::string &png, int x, int y) {
    std::vector<uint32_t> rgba;
    int w = 0, h = 0;
    std::string err;
    if (!HostVideoReadPng(png.c_str(), rgba, w, h, err) || x < 0 || y < 0 || x >= w || y >= h) {
        ADD_FAILURE() << png << ": " << err;
        return 0;
    }
    return rgba[(size_t)y * w + x];
}

TEST(IKSceneTest, ThePictureShowsTheForearmReachingOnlyWithWeight) {
    const struct {
        const char *what;
        const char *set;
        bool forearm;
    } cases[] = {{"reaching", "", true}, {"no weight", " -set hand_L.ik weight 0", false}};
    // Where the reaching hand is: the target's pixel, for both runs.
    int x = -1, y = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = ::testing::TempDir() + "ik_video_" + std::to_string(getpid());
        ASSERT_EQ(system(("rm -rf " + out).c_str()), 0);
        // The target ahead of the shoulder, in front of the body; its pixel is printed by --bones.
        auto r = Chartool(std::string("-frames 1 -move hand_target_L -12 -14 50 -12 -14 50 1 --cam chartool.cam ") +
                          "--bones bone_L-hand -video_out " + out + c.set);
        ASSERT_EQ(r.status, 0);
        for (const std::string &l : r.lines) {
            if (!c.forearm || l.compare(0, 24, "0 0.000 bone bone_L-hand") != 0) continue;
            std::istringstream in(l);
            std::vector<std::string> w;
            for (std::string s; in >> s;) w.push_back(s);
            x = atoi(w[w.size() - 2].c_str());
            y = atoi(w.back().c_str());
        }
        std::string frame = out + "/frame_00003.png";
        // The forearm is drawn in the head's red.
        EXPECT_EQ(PixelAt(frame, x, y) == 0xFF2828C8u, c.forearm) << x << " " << y;
        system(("rm -rf " + out).c_str());
    }
}

// The scene loaded as the game loads it: the servo poses the skeleton before any component
// reads it, the hands bend before the rod and the twists read them.
class IKSceneLoadTest : public CharTest {
protected:
    WorkingFolderScope mFolder{DATA_OUT};
};

TEST_F(IKSceneLoadTest, TheComponentsPollAfterTheServoAndTheHandsBeforeTheirReaders) {
    ObjectDir *dir = DirLoader::LoadObjects(FilePath("char/test/ik_test.pexa"), nullptr, nullptr);
    Character *ch = dynamic_cast<Character *>(dir);
    ASSERT_NE(ch, nullptr);
    std::map<std::string, int> at;
    const RndMembers<RndPollable> &polls = ch->Polls();
    for (size_t i = 0; i < polls.size(); i++) at[polls[i].obj->Name()] = (int)i;
    for (const char *name : {"hand_L.ik", "hand_R.ik", "foot_L.ik", "foot_R.ik", "head.lookat", "L-eye.lookat",
                             "R-eye.lookat", "eyes", "guitar.rod", "L-upperTwist", "L-foreTwist", "R-upperTwist",
                             "R-foreTwist"}) {
        ASSERT_TRUE(at.count(name)) << name;
        EXPECT_LT(at["bone.servo"], at[name]) << name;
    }
    EXPECT_LT(at["hand_L.ik"], at["guitar.rod"]);
    EXPECT_LT(at["hand_R.ik"], at["guitar.rod"]);
    EXPECT_LT(at["hand_L.ik"], at["L-foreTwist"]);
    // The rod's offset came from the build's property writes.
    CharIKRod *rod = ch->Find<CharIKRod>("guitar.rod", false);
    ASSERT_NE(rod, nullptr);
    EXPECT_NE(rod->Offset(), Transform(Orv::Matrix3(), Vector3(0, 0, 0)));
    delete dir;
}

} // namespace
