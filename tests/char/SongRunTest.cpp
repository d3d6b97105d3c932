// chartool run with the demo song: the character moved by the song's clocks and MIDI parsers,
// as songtool plays the song (autoplay, headless, virtual time).
#include "ChartoolRun.h"
#include "platform/host/HostVideo.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

ChartoolTrace Chartool(const std::string &command, const std::string &scene, const std::string &options) {
    return ChartoolRunTrace(command + " " + scene + " " + options);
}

const char kBand[] = "char/test/band_test.pexa";
const char kBandPrints[] = "-print bone_hair05.world -print bone_R-hand.world -print spot_high.world "
                           "-print bone_head.world --bones bone_head";

TEST(BandSongRunTest, TheHandHoldsSpotHighFromEachCuesEndToTheNext) {
    auto r = Chartool("run", kBand, std::string("-song demo -frames 1800 ") + kBandPrints);
    ASSERT_EQ(r.status, 0);
    const auto &hand = r.items["bone_R-hand.world"], &spot = r.items["spot_high.world"];
    ASSERT_EQ(hand.size(), 1800u);
    ASSERT_EQ(spot.size(), 1800u);
    ASSERT_EQ(r.beats.size(), 1800u);
    // The song's spot_high cues (a beat long) and the beat of the cue after each.
    const struct {
        float reached, next;
    } holds[] = {{5, 8}, {19, 24}, {29, 32}, {41, 48}, {55, 60}};
    for (const auto &h : holds) {
        int held = 0;
        for (size_t f = 0; f < hand.size(); f++) {
            if (r.beats[f] < h.reached + 0.05f || r.beats[f] > h.next - 0.05f) continue;
            EXPECT_LT(Dist(hand[f], spot[f]), 0.02f) << "frame " << f << " beat " << r.beats[f];
            held++;
        }
        EXPECT_GT(held, 30) << h.reached;
        // Before the cue's end the hand is still on its way or elsewhere.
        for (size_t f = 0; f < hand.size(); f++) {
            if (r.beats[f] > h.reached - 0.6f && r.beats[f] < h.reached - 0.4f) {
                EXPECT_GT(Dist(hand[f], spot[f]), 0.5f) << "frame " << f;
            }
        }
    }
}

TEST(BandSongRunTest, TheHairLagsTheSwayingHeadThenSettlesAndWithoutSimulationFollowsIt) {
    auto sim = Chartool("run", kBand, std::string("-song demo -frames 1200 ") + kBandPrints);
    auto still = Chartool("run", kBand, std::string("-song demo -frames 1200 -set hair simulate 0 ") + kBandPrints);
    ASSERT_EQ(sim.status, 0);
    ASSERT_EQ(still.status, 0);
    const auto &tip = sim.items["bone_hair05.world"], &posed = still.items["bone_hair05.world"];
    const auto &head = still.items["bone_head.world"];
    ASSERT_EQ(tip.size(), 1200u);
    ASSERT_EQ(posed.size(), 1200u);
    ASSERT_EQ(head.size(), 1200u);
    // Unsimulated, the tip keeps its animated place on the head through the sway.
    for (size_t f = 1; f < posed.size(); f++) {
        for (int a = 0; a < 2; a++)
            EXPECT_NEAR(posed[f][a] - head[f][a], posed[0][a] - head[0][a], 1e-3f) << "frame " << f;
    }
    // Swaying (the intro's idle, beats 0 to 16) the simulated tip trails the posed one.
    float lag = 0;
    for (size_t f = 0; f < tip.size(); f++) {
        if (sim.beats[f] > 4 && sim.beats[f] < 15) lag = std::max(lag, std::fabs(tip[f][0] - posed[f][0]));
    }
    EXPECT_GT(lag, 1.0f);
    // Standing still from beat 16 on, it comes to rest.
    for (size_t f = 1; f < tip.size(); f++) {
        if (sim.beats[f] > 28) {
            EXPECT_LT(Dist(tip[f], tip[f - 1]), 0.01f) << "frame " << f;
        }
    }
}

// The arm driver's clips on the left arm, and the mirror's copy of them on the right: at rest
// through the intro's idle, raised and punching from the first play cue (beat 16, in by 17).
// Its reach clip fades the left hand onto spot_reach over that cue's beat.
TEST(BandSongRunTest, TheRightArmMirrorsTheLeftArmsClipAndTheLeftHandReachesWithIt) {
    ChartoolTrace r = Chartool("run", kBand,
                           "-song demo -frames 1200 --bones bone_head -print bone_L-hand.world -print spot_reach.world "
                           "-print bone_L-upperArm.quat -print bone_R-upperArm.quat -print bone_L-forearm.quat "
                           "-print bone_R-forearm.quat");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.beats.size(), 1200u);
    const struct {
        const char *left, *right;
    } arms[] = {{"bone_L-upperArm.quat", "bone_R-upperArm.quat"}, {"bone_L-forearm.quat", "bone_R-forearm.quat"}};
    for (const auto &a : arms) {
        const auto &l = r.items[a.left], &m = r.items[a.right];
        ASSERT_EQ(l.size(), 1200u) << a.left;
        ASSERT_EQ(m.size(), 1200u) << a.right;
        for (size_t f = 0; f < l.size(); f++) {
            // "xy": x and y negated, or the same turn with every sign flipped.
            const std::vector<float> want = {-l[f][0], -l[f][1], l[f][2], l[f][3]};
            const std::vector<float> flipped = {l[f][0], l[f][1], -l[f][2], -l[f][3]};
            float d = std::min(Dist(m[f], want) + std::fabs(m[f][3] - want[3]),
                               Dist(m[f], flipped) + std::fabs(m[f][3] - flipped[3]));
            EXPECT_LT(d, 2e-3f) << a.right << " frame " << f;
        }
    }
    // The left upper arm is the clip's, not the main driver's: still at rest, then raised and
    // punching on the beat.
    const auto &upper = r.items["bone_L-upperArm.quat"];
    float lo = 1, hi = 0;
    for (size_t f = 0; f < upper.size(); f++) {
        if (r.beats[f] > 1 && r.beats[f] < 15) {
            EXPECT_NEAR(upper[f][3], 1, 1e-3f) << "frame " << f;
        }
        if (r.beats[f] > 18) {
            lo = std::min(lo, upper[f][1]);
            hi = std::max(hi, upper[f][1]);
        }
    }
    EXPECT_GT(lo, 0.4f);
    EXPECT_GT(hi - lo, 0.1f);

    // The reach: off the spot while the rest plays, faded on over the cue's beat, then on it.
    const auto &hand = r.items["bone_L-hand.world"], &spot = r.items["spot_reach.world"];
    ASSERT_EQ(hand.size(), 1200u);
    ASSERT_EQ(spot.size(), 1200u);
    std::vector<float> fading;
    for (size_t f = 0; f < hand.size(); f++) {
        float b = r.beats[f], d = Dist(hand[f], spot[f]);
        if (b > 1 && b < 15) {
            EXPECT_GT(d, 5) << "frame " << f;
        }
        if (b > 17.1f) {
            EXPECT_LT(d, 0.02f) << "frame " << f;
        }
        if (b > 16.1f && b < 16.9f) fading.push_back(d);
    }
    ASSERT_GT(fading.size(), 10u);
    EXPECT_GT(fading.front(), 1);
    EXPECT_LT(fading.back(), fading.front() / 2);
    for (size_t i = 1; i < fading.size(); i++) EXPECT_LE(fading[i], fading[i - 1] + 1e-3f) << i;
}

// The outfit loader's state: one line per category, then what was merged.
TEST(BandSongRunTest, TheCapShowsShortHairAndComesOnTheHead) {
    auto r = Chartool("outfits", kBand, "-outfit hat cap");
    ASSERT_EQ(r.status, 0);
    auto has = [&](const std::string &prefix) {
        for (const std::string &l : r.lines)
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("hat selected cap shown cap "));
    EXPECT_TRUE(has("hair selected long shown short "));
    EXPECT_TRUE(has("loaded hat cap_mesh"));
    EXPECT_NE(Chartool("outfits", kBand, "-outfit hat crown").status, 0);
    EXPECT_NE(Chartool("outfits", kBand, "-outfit shoes cap").status, 0);
    EXPECT_NE(Chartool("run", kBand, "-outfit hat crown").status, 0);

    // The cap's yellow shows round the top of the head, and only when it is worn.
    for (bool worn : {true, false}) {
        SCOPED_TRACE(worn ? "the cap" : "no outfit");
        std::string out = ::testing::TempDir() + "band_outfits_" + std::to_string(getpid());
        ASSERT_EQ(system(("rm -rf " + out).c_str()), 0);
        auto v = Chartool("run", kBand, std::string(worn ? "-outfit hat cap " : "") + "-frames 1 --bones bone_head -video_out " + out);
        ASSERT_EQ(v.status, 0);
        int x = -1, y = -1;
        for (const std::string &l : v.lines) {
            std::istringstream in(l);
            std::vector<std::string> w;
            for (std::string s; in >> s;) w.push_back(s);
            if (w.size() == 9 && w[2] == "bone" && w[3] == "bone_head") x = atoi(w[7].c_str()), y = atoi(w[8].c_str());
        }
        ASSERT_GE(x, 0);
        std::vector<uint32_t> rgba;
        int width = 0, height = 0;
        std::string err;
        ASSERT_TRUE(HostVideoReadPng((out + "/frame_00003.png").c_str(), rgba, width, height, err)) << err;
        int yellow = 0;
        for (int dy = 0; dy < 40 && y - dy >= 0; dy++) {
            for (int dx = -25; dx <= 25 && x + dx >= 0 && x + dx < width; dx++) {
                uint32_t p = rgba[(size_t)(y - dy) * width + x + dx];
                int red = p & 0xFF, green = (p >> 8) & 0xFF, blue = (p >> 16) & 0xFF;
                if (red > 0x80 && green > 0x80 && blue < 0x40) yellow++;
            }
        }
        if (worn) {
            EXPECT_GT(yellow, 0);
        } else {
            EXPECT_EQ(yellow, 0);
        }
        system(("rm -rf " + out).c_str());
    }
}

const char kDemo[] = "char/demo_char/demo_char.pexa --clips char/demo_char/clips.pexa";

// "F BEAT drv NAME CLIP FRAME BLEND W" of a driver, newest first within a frame.
struct DrvLine {
    int frame;
    float beat;
    std::string clip;
    float clipFrame, weight;
};

// The newest entry of each frame with at least that weight.
std::vector<DrvLine> Newest(const ChartoolTrace &r, const std::string &driver, float minWeight = 0) {
    std::vector<DrvLine> out;
    for (const std::string &l : r.lines) {
        std::istringstream in(l);
        DrvLine d;
        std::string kind, name;
        float blend;
        if (!(in >> d.frame >> d.beat >> kind >> name >> d.clip >> d.clipFrame >> blend >> d.weight)) continue;
        if (kind != "drv" || name != driver || d.weight < minWeight) continue;
        if (!out.empty() && out.back().frame == d.frame) continue;
        out.push_back(d);
    }
    return out;
}

TEST(DemoSongRunTest, TheIdleFollowsTheSongsBeat) {
    auto r = Chartool("run", kDemo, "--song demo --play idle --frames 600 --log drv");
    ASSERT_EQ(r.status, 0);
    // The entry that plays: a replay queued behind it shows at weight 0.
    std::vector<DrvLine> lines = Newest(r, "main.drv", 0.5f);
    ASSERT_GT(lines.size(), 590u);
    int checked = 0;
    for (const DrvLine &d : lines) {
        if (d.beat < 4) continue;
        EXPECT_EQ(d.clip.compare(0, 5, "idle_"), 0) << d.frame;
        float diff = std::fmod(d.clipFrame, 4.0f) - std::fmod(d.beat, 4.0f);
        diff -= 4 * std::round(diff / 4);
        EXPECT_LT(std::fabs(diff), 0.05f) << "frame " << d.frame << " beat " << d.beat;
        checked++;
    }
    EXPECT_GT(checked, 400);
}

TEST(DemoSongRunTest, TheMidiDriverPlaysTheCharacterTrack) {
    auto r = Chartool("run", kDemo, "--song demo --midi char_anim_parser --frames 3700 --log drv");
    ASSERT_EQ(r.status, 0);
    std::vector<DrvLine> lines = Newest(r, "midi.drv");
    ASSERT_EQ(lines.size(), 3700u);
    // Each cue a beat long from its bar: [play] at beat 16, [idle] at 118 (bar 30, the outro, past two bars of 3).
    const struct {
        float cue;
        const char *before, *after;
    } cues[] = {{16, "idle_", "play_"}, {118, "play_", "idle_"}};
    for (const auto &c : cues) {
        bool sawBefore = false, sawAfter = false;
        for (const DrvLine &d : lines) {
            if (d.beat > c.cue - 1 && d.beat < c.cue - 0.1f) {
                EXPECT_EQ(d.clip.compare(0, 5, c.before), 0) << d.frame;
                sawBefore = true;
            }
            // Within a beat of the cue's end, at full weight.
            if (d.beat > c.cue + 2 && d.beat < c.cue + 3) {
                EXPECT_EQ(d.clip.compare(0, 5, c.after), 0) << d.frame;
                EXPECT_FLOAT_EQ(d.weight, 1) << d.frame;
                sawAfter = true;
            }
        }
        EXPECT_TRUE(sawBefore && sawAfter) << c.cue;
    }
    // Another parser than the song's is refused before the first frame.
    EXPECT_NE(Chartool("run", kDemo, "--song demo --midi no_such_parser --frames 10").status, 0);
}

TEST(DemoSongRunTest, TheSongsMixIsWrittenAsSongtoolWritesIt) {
    std::string wav = ::testing::TempDir() + "demo_char_song_" + std::to_string(getpid()) + ".wav";
    unlink(wav.c_str());
    auto r = Chartool("run", kDemo, "--song demo --play idle --frames 120 --log drv -audio_out " + wav);
    EXPECT_EQ(r.status, 0);
    FILE *f = fopen(wav.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char riff[4] = {};
    EXPECT_EQ(fread(riff, 1, 4, f), 4u);
    fseek(f, 0, SEEK_END);
    // Two seconds of 48 kHz stereo 16-bit, near enough.
    EXPECT_GT(ftell(f), 300000);
    fclose(f);
    EXPECT_EQ(std::string(riff, 4), "RIFF");
    unlink(wav.c_str());
    // Without a song there is no mix to write.
    EXPECT_EQ(Chartool("run", kDemo, "--play idle --frames 1 -audio_out " + wav).status, 2);
}

} // namespace
