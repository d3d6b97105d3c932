/*
 * Checks the built demo clips and stage, first as loaded objects and then through chartool's
 * predict, clip, footsteps, waypoints and run commands. The fixture makes DATA_OUT the working
 * folder, which child processes inherit, so the same relative paths serve both the loader and the
 * tool. Most command tests are tables of arguments with the expected lines and exit status. In
 * those tables 1 answers a well-formed request for something that does not exist, and 2 answers
 * arguments that make no sense. The walking test also compares printed toe positions with pixels
 * of the written frames.
 */
#include "support/WorkingFolder.h"
#include "CharTestSupport.h"
#include "ChartoolRun.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/Waypoint.h"
#include "support/Capture.h"
#include "obj/DirLoader.h"
#include "platform/host/HostVideo.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

const char kClips[] = "char/demo_char/clips.pexa";
const char kDemo[] = "char/demo_char/demo_char.pexa";

// The whole file as a string, binary so that no byte is translated; a file that cannot be opened
// gives an empty one.
std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// chartool with the arguments, its standard output in lines and its status.
std::vector<std::string> Chartool(const std::string &args, int *status = nullptr) {
    // Takes the status when the caller passes no pointer, so ShellLines gets a valid one in both
    // cases.
    int ignored = -1;
    return ShellLines(std::string(CHARTOOL_PATH) + " " + args + " 2>/dev/null", status ? status : &ignored);
}

std::vector<std::string> Words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// The line of a frame and name among chartool run's: "F BEAT bone NAME X Y Z SX SY".
std::vector<std::string> BoneLine(const std::vector<std::string> &lines, int frame, const char *bone) {
    for (const std::string &l : lines) {
        std::vector<std::string> w = Words(l);
        // A line that does not have exactly nine words is passed over, so callers may index up to
        // w[8] once they know the result is not empty.
        if (w.size() == 9 && w[0] == std::to_string(frame) && w[2] == "bone" && w[3] == bone) return w;
    }
    // Empty when the frame or bone was not printed; callers assert on this before they index.
    return {};
}

class DemoClipsTest : public CharTest {
protected:
    // The objects are deleted while the base class's set-up still stands; a null mDir is harmless.
    void TearDown() override {
        delete mDir;
        CharTest::TearDown();
    }
    // Before the set-up and after the tear-down.
    WorkingFolderScope mFolder{DATA_OUT};
    ObjectDir *mDir = nullptr;
};

TEST_F(DemoClipsTest, LoadsAndSavesToTheSameBytes) {
    mDir = DirLoader::LoadObjects(FilePath(kClips), nullptr, nullptr);
    ASSERT_NE(mDir, nullptr);
    for (const char *n : {"idle_a", "play_a", "walk_a", "turn_l90", "turn_r90", "turn_0", "stop_lf_a", "stop_rf_a"}) {
        CharClipSamples *c = mDir->Find<CharClipSamples>(n, false);
        ASSERT_NE(c, nullptr) << n;
        // A quaternion a bone, the pelvis, the root's place and heading.
        EXPECT_EQ(c->Full().Bones().size(), 35u) << n;
        // The root's motion has two channels, place and heading. The 35 above are then 32 bone
        // quaternions, one pelvis position and these two.
        EXPECT_EQ(c->Facing().Bones().size(), 2u) << n;
        // The walk's planner counts its steps in beats: a clip in seconds would leave its walks
        // short and turned.
        EXPECT_FALSE(c->PlayFlags() & CharClip::kPlaySeconds) << n;
    }
    CharClipSamples *walk = mDir->Find<CharClipSamples>("walk_a", false);
    // Exactly one transition leads from the walk to this stop.
    EXPECT_EQ(walk->FindNodes(mDir->Find<CharClip>("stop_rf_a", false)).size(), 1u);
    ASSERT_EQ(walk->FrameEvents().size(), 1u);
    // The byte comparison below thus covers a clip with compressed channels as well.
    EXPECT_NE(mDir->Find<CharClipSamples>("play_a", false)->Full().Compression(), 0);
    // The process number keeps test runs going on side by side from writing the same file.
    std::string again = ::testing::TempDir() + "clips_again_" + std::to_string(getpid()) + ".pexa";
    ASSERT_TRUE(DirLoader::SaveObjects(again.c_str(), mDir));
    EXPECT_TRUE(Bytes(again) == Bytes(kClips));
    // After a failure the saved copy stays, to be compared with the built one.
    if (!HasFailure()) remove(again.c_str());
}

TEST_F(DemoClipsTest, TheSetHoldsItsGroupsBonesAndFilter) {
    NoticeCatcher notices;
    mDir = DirLoader::LoadObjects(FilePath(kClips), nullptr, nullptr);
    // The clip file's top directory is itself the clip set, so a cast is enough to reach it.
    CharClipSet *set = dynamic_cast<CharClipSet *>(mDir);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->MoveSelf());
    EXPECT_EQ(set->Clips().size(), 10u);
    CharClip *idle = set->Find<CharClip>("idle_b");
    // The mask leaves just the loop bits, so other play flags do not disturb the comparison.
    EXPECT_EQ(idle->PlayFlags() & CharClip::kPlayLoopMask, CharClip::kPlayReplay);
    // Four beats make one bar; an idle aligned to this period keeps its place in the bar.
    EXPECT_EQ(idle->BeatAlignPeriod(), 4);
    const struct {
        const char *group;
        int size;
    } groups[] = {{"idle", 2}, {"play", 2}, {"walk_walk", 1}, {"walk_turn", 3}, {"walk_stop", 2}};
    // The sizes add up to 2 + 2 + 1 + 3 + 2 = 10, the number of clips in the set.
    for (const auto &g : groups) {
        CharClipGroup *group = set->Find<CharClipGroup>(g.group);
        ASSERT_NE(group, nullptr) << g.group;
        EXPECT_EQ(group->NumClips(), g.size) << g.group;
    }
    EXPECT_TRUE(set->Find<CharClip>("turn_0")->Match(DataNode(Symbol("walk_turn"))));
    CharBone *pelvis = set->Find<CharBone>("bone_pelvis.trans");
    ASSERT_NE(pelvis, nullptr);
    // Position gives the pelvis its place channel besides the quaternion; this is the one position
    // among the clips' channels that is not the root's.
    EXPECT_TRUE(pelvis->Position());
    EXPECT_EQ(pelvis->Rotation(), CharBones::TYPE_QUAT);
    // What the bones and the root's motion name is what the clips carry, and the root's deltas.
    std::list<Symbol> names;
    set->StuffBones(names);
    // The 35 full channels of a clip and the two deltas of the root, for place and heading.
    EXPECT_EQ(names.size(), 35u + 2u);
    EXPECT_NE(set->Find<CharClipFilter>("clip_filter.ccf"), nullptr);
    EXPECT_FALSE(set->Find<CharClip>("walk_a")->FindNodes(set->Find<CharClip>("walk_a")).empty());
}

TEST_F(DemoClipsTest, TheStageLoadsItsWaypoints) {
    const char kStage[] = "char/demo_char/stage.pexa";
    mDir = DirLoader::LoadObjects(FilePath(kStage), nullptr, nullptr);
    ASSERT_NE(mDir, nullptr);
    Waypoint *a = mDir->Find<Waypoint>("wp_a");
    ASSERT_NE(a, nullptr);
    // The list is static and shared by the whole process, so the count is six only if no waypoints
    // of another directory are alive.
    EXPECT_EQ(Waypoint::sWaypoints.size(), 6u);
    // The angle is held in radians: 30 degrees is about 0.5236.
    EXPECT_NEAR(mDir->Find<Waypoint>("wp_c")->AngRadius(), 30 * 3.1415927f / 180, 1e-5f);
    EXPECT_FLOAT_EQ(mDir->Find<Waypoint>("wp_c")->YRadius(), 5);
    // The two microphone spots are reached in turn.
    std::vector<Waypoint *> first, second;
    // The same query is made twice on purpose: the search remembers which spot it gave last, and
    // the second answer must end at the other one.
    Waypoint::FindPath(a, 1024, 0, first);
    Waypoint::FindPath(a, 1024, 0, second);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first.back(), second.back());
    // The waypoints command prints 67.678 for the same two arguments in a test further down.
    EXPECT_GT(Waypoint::LongestPath(64, 1024), 60);
    std::string again = ::testing::TempDir() + "stage_again_" + std::to_string(getpid()) + ".pexa";
    ASSERT_TRUE(DirLoader::SaveObjects(again.c_str(), mDir));
    EXPECT_TRUE(Bytes(again) == Bytes(kStage));
    if (!HasFailure()) remove(again.c_str());
}

TEST_F(DemoClipsTest, PredictFollowsTheRootFromTheOrigin) {
    // The last line printed is the frame, then x, y, z and the heading in radians. The left turn
    // ends at 1.571, a quarter turn, and eight frames of walk cover 50 units along y. An unknown
    // clip gives status 1, and a range that ends before it starts gives 2.
    const struct {
        const char *args;
        std::string last;
        int status;
    } cases[] = {
        {"turn_l90 0 4", "4 0.000 0.000 0.000 1.571", 0},
        {"walk_a 0 8 --step 4", "8 0.000 50.000 0.000 0.000", 0},
        {"nothing 0 1", "", 1},
        {"walk_a 4 2", "", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        std::vector<std::string> lines = Chartool(std::string("predict ") + kClips + " " + c.args, &status);
        EXPECT_EQ(status, c.status);
        // A run that prints nothing counts as an empty last line, which is what the failing cases
        // expect.
        EXPECT_EQ(lines.empty() ? "" : lines.back(), c.last);
    }
}

TEST_F(DemoClipsTest, ClipPrintsTheRootsPath) {
    int status = -1;
    // The frames are start:end:step with the end included, so 0:8:2 samples 0, 2, 4, 6 and 8, and
    // each sample prints two lines.
    std::vector<std::string> lines =
        Chartool(std::string("clip ") + kClips + " walk_a --frames 0:8:2 --channel bone_facing.pos", &status);
    EXPECT_EQ(status, 0);
    // The walk covers 50 units in 8 frames, so two frames make 12.5. The delta is the motion since
    // the sample before, which is why it is zero at frame 0. Its fourth number is the turn, zero
    // on a straight walk.
    const std::vector<std::string> want = {
        "0 bone_facing.pos 0.000 0.000 0.000",   "0 facing_delta 0.000 0.000 0.000 0.000",
        "2 bone_facing.pos 0.000 12.500 0.000", "2 facing_delta 0.000 12.500 0.000 0.000",
        "4 bone_facing.pos 0.000 25.000 0.000", "4 facing_delta 0.000 12.500 0.000 0.000",
        "6 bone_facing.pos 0.000 37.500 0.000", "6 facing_delta 0.000 12.500 0.000 0.000",
        "8 bone_facing.pos 0.000 50.000 0.000", "8 facing_delta 0.000 12.500 0.000 0.000",
    };
    EXPECT_EQ(lines, want);
    // Turns end a quarter turn round; stops cover 6 units and more before their last frames.
    const struct {
        const char *clip;
        const char *frames;
        const char *channel;
        // The index of the word to read: in "4 bone_facing.rotz 1.571" the heading is word 2,
        // while for a position word 2 is x and word 3 is y.
        int value;
        // NAN means that no exact value is expected and atLeast is used instead.
        float want;
        float atLeast;
    } ends[] = {
        {"turn_l90", "4:4:1", "bone_facing.rotz", 2, 1.571f, 0},
        {"turn_r90", "4:4:1", "bone_facing.rotz", 2, -1.571f, 0},
        {"turn_0", "4:4:1", "bone_facing.rotz", 2, 0, 0},
        {"stop_lf_a", "5.8:5.8:1", "bone_facing.pos", 3, NAN, 6},
        {"stop_rf_a", "5.8:5.8:1", "bone_facing.pos", 3, NAN, 6},
    };
    for (const auto &e : ends) {
        std::vector<std::string> l =
            Chartool(std::string("clip ") + kClips + " " + e.clip + " --frames " + e.frames + " --channel " + e.channel);
        // One sample prints the channel and then facing_delta; the value is taken from the first
        // of the two.
        ASSERT_EQ(l.size(), 2u) << e.clip;
        float v = strtof(Words(l[0])[e.value].c_str(), nullptr);
        // NAN compares unequal even to itself, so isnan is needed to recognise it.
        if (std::isnan(e.want)) {
            EXPECT_GE(v, e.atLeast) << e.clip;
        } else {
            EXPECT_NEAR(v, e.want, 1e-3f) << e.clip;
        }
    }
    Chartool(std::string("clip ") + kClips + " nothing", &status);
    EXPECT_EQ(status, 1);
    // A channel the clip does not carry is an error, not an empty listing.
    Chartool(std::string("clip ") + kClips + " walk_a --channel bone_tail.pos", &status);
    EXPECT_EQ(status, 1);
}

TEST_F(DemoClipsTest, FootstepsAlternateTheToesByFrame) {
    int status = -1;
    std::vector<std::string> lines = Chartool(std::string("footsteps ") + kClips + " walk_a", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 8u);
    float furthest = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        std::vector<std::string> w = Words(lines[i]);
        ASSERT_EQ(w.size(), 5u) << lines[i];
        EXPECT_EQ(w[0], std::to_string(i));
        // Even lines are the right foot's and odd ones the left's, starting with the right.
        bool right = i % 2 == 0;
        EXPECT_EQ(w[1], right ? "bone_R-toe" : "bone_L-toe");
        // The character faces +y, so its right is +x.
        float x = strtof(w[2].c_str(), nullptr);
        EXPECT_TRUE(right ? x > 1 : x < -1) << lines[i];
        // Word 3 is y, the way the walk goes: some step must land more than 20 units ahead.
        furthest = std::max(furthest, strtof(w[3].c_str(), nullptr));
    }
    EXPECT_GT(furthest, 20);
    // A missing clip or clip file gives 1. Leaving out the clip's name, or passing an option that
    // belongs to the waypoints command, gives 2.
    const struct {
        std::string args;
        int status;
    } bad[] = {
        {std::string(kClips) + " nothing", 1},
        {"char/demo_char/none.pexa walk_a", 1},
        {kClips, 2},
        {std::string(kClips) + " walk_a --find 1", 2},
    };
    for (const auto &b : bad) {
        EXPECT_TRUE(Chartool("footsteps " + b.args, &status).empty()) << b.args;
        EXPECT_EQ(status, b.status) << b.args;
    }
}

TEST_F(DemoClipsTest, WaypointsAnswersEachQuery) {
    const char kStage[] = "char/demo_char/stage.pexa";
    // In the --delta case, (0, -50) is 30 from the circle's centre and its radius is 15, so 15 is
    // left to go along y. Facing -y is 3.1416; from 1.5708 that is 1.5708 to turn, less the 0.5236
    // allowed, or 1.047. For the rectangle, x = 20 lies 10 beyond its half width of 10, and a
    // heading off by 0.1 is within the allowance.
    const struct {
        const char *query;
        // Queries are answered in order, a line each, until one fails: with the unknown name in
        // the middle, the first answer is still printed and the third query gives none. Arguments
        // that cannot be read print nothing at all.
        std::vector<std::string> lines;
        int status;
    } cases[] = {
        // Seed 0 puts wp_f before wp_c.
        {"--find 1024 --find 0 --find 4096 --seed 0", {"wp_f", "null", "null"}, 0},
        {"--nearest 0 0 0 1024 --nearest 55 5 0 64 --nearest 0 0 0 0", {"wp_f", "wp_e", "null"}, 0},
        // wp_b is a back spot, so wp_a has no way on past it.
        {"--path wp_a 1024 128 --path wp_c 1024 0", {"null", "wp_d wp_e wp_f"}, 0},
        {"--longest 64 1024 --longest 1024 4096", {"67.678", "0.000"}, 0},
        // Circle wp_f of radius 15 at (0, -20) facing -y; rectangle wp_c 20 by 10 round (0, 30).
        {"--delta wp_f 0 -50 0 1.5708 --delta wp_c 20 30 0 0.1", {"0.000 15.000 0.000 1.047", "-10.000 0.000 0.000 0.000"}, 0},
        {"--find 64 --path nowhere 1 0 --find 64", {"wp_a"}, 1},
        {"--find x", {}, 2},
        {"--nearest 0 0 0", {}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        int status = -1;
        EXPECT_EQ(Chartool(std::string("waypoints ") + kStage + " " + c.query, &status), c.lines);
        EXPECT_EQ(status, c.status);
    }
    // The microphone spots are reached in turn, whichever the seed puts first.
    for (int seed : {0, 1, 2}) {
        // Both paths are asked for in one run, since the turn taken between the spots lives in the
        // process and a second run would start afresh.
        std::vector<std::string> lines =
            Chartool(std::string("waypoints ") + kStage + " --path wp_a 1024 0 --path wp_a 1024 0 --seed " + std::to_string(seed));
        ASSERT_EQ(lines.size(), 2u) << seed;
        std::string ends[2];
        for (int i = 0; i < 2; i++) {
            std::vector<std::string> w = Words(lines[i]);
            ASSERT_FALSE(w.empty());
            // The path leaves out its start: from wp_a the first name is wp_b.
            EXPECT_EQ(w.front(), "wp_b") << lines[i];
            ends[i] = w.back();
        }
        EXPECT_NE(ends[0], ends[1]) << seed;
        EXPECT_TRUE((ends[0] == "wp_c" || ends[0] == "wp_f") && (ends[1] == "wp_c" || ends[1] == "wp_f")) << seed;
    }
}

TEST_F(DemoClipsTest, TheWalkSwingsTheToesAndKeepsThePelvis) {
    // Half a beat a frame: a walk of eight beats takes 16 frames.
    std::string run = std::string("run ") + kDemo + " --clips " + kClips + " --clip walk_a --cam near.cam --bpm 900";
    std::vector<std::string> lines = Chartool(run + " --frames 60 --bones bone_L-toe,bone_R-toe,bone_pelvis");
    // A stride every eight frames: the toes pass each other and part again, in turn.
    float last = 0, widest = 0;
    int crossings = 0;
    for (int f = 0; f < 60; f++) {
        std::vector<std::string> l = BoneLine(lines, f, "bone_L-toe"), r = BoneLine(lines, f, "bone_R-toe"),
                                 p = BoneLine(lines, f, "bone_pelvis");
        ASSERT_FALSE(l.empty() || r.empty() || p.empty()) << f;
        // Word 5 is y, so this is how far the left toe is ahead of the right, negative when it is
        // behind.
        float apart = strtof(l[5].c_str(), nullptr) - strtof(r[5].c_str(), nullptr);
        widest = std::max(widest, std::fabs(apart));
        // Without a stage the walk plays on the spot: the pelvis keeps x and y at zero while the
        // legs swing.
        EXPECT_EQ(p[4] + " " + p[5], "0.000 0.000") << f;
        // Toes almost level have no clear sign, so last keeps the one before. For 5, 0, -5 the
        // middle frame is skipped and 5 * -5 counts one crossing; storing the 0 would lose it.
        if (std::fabs(apart) < 0.01f) continue;
        if (last * apart < 0) crossings++;
        last = apart;
    }
    EXPECT_GT(widest, 20);
    EXPECT_GE(crossings, 3);
    // On the console: the foot is blue at the toe's pixel at both ends of the stride.
    std::string out = ::testing::TempDir() + "demo_walk_video_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf " + out).c_str()), 0);
    int status = -1;
    lines = Chartool(run + " --frames 25 --bones bone_L-toe --rnd ps2 --video_out " + out, &status);
    ASSERT_EQ(status, 0);
    int xy[2][2];
    // At half a beat a frame these are beats 2 and 6 of the eight-beat walk, where the stride is
    // widest one way and the other.
    const int extremes[2] = {4, 12};
    for (int i = 0; i < 2; i++) {
        std::vector<std::string> w = BoneLine(lines, extremes[i], "bone_L-toe");
        ASSERT_FALSE(w.empty());
        xy[i][0] = atoi(w[7].c_str());
        xy[i][1] = atoi(w[8].c_str());
        char name[64];
        // Shown two swaps after it was drawn.
        snprintf(name, sizeof(name), "/frame_%05d.png", extremes[i] + 3);
        std::vector<uint32_t> rgba;
        int width = 0, height = 0;
        std::string err;
        ASSERT_TRUE(HostVideoReadPng((out + name).c_str(), rgba, width, height, err)) << err;
        // The toe must be on the screen before its position is used as an index.
        ASSERT_TRUE(xy[i][0] >= 0 && xy[i][1] >= 0 && xy[i][0] < width && xy[i][1] < height);
        // In 0xAABBGGRR this is blue 200, with green and red 40.
        EXPECT_EQ(rgba[(size_t)xy[i][1] * width + xy[i][0]], 0xFFC82828u) << extremes[i];
    }
    // The two pixels must lie well apart, or a still picture could pass both colour checks.
    EXPECT_GE(std::hypot(xy[0][0] - xy[1][0], xy[0][1] - xy[1][1]), 10);
    system(("rm -rf " + out).c_str());
}

} // namespace
