// worldtool: the demo venue's shots as the build made them, and the demo song played through
// the venue, its camera cutting and its lighting changing only where the song's cues fall.
#include "PngPicture.h"
#include "ToolTestSupport.h"
#include <algorithm>
#include <dirent.h>
#include <set>
#include <sstream>

namespace {

const std::string kVenue = std::string(ORV_TEST_BUILT_DATA_DIR) + "/world/demo_venue/demo_venue.rnd";

class WorldToolTest : public ToolTest {};

TEST_F(WorldToolTest, ShotsListsTheVenuesShotsAndRefusesWhatIsNoVenue) {
    ToolResult r = Run("worldtool", {"shots", kVenue});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("INTRO INTRO.shot frames 120 units 0 weight 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wide wide3.shot frames 1920 units 1 weight 2\n"), std::string::npos) << r.out;
    std::istringstream lines(r.out);
    int n = 0;
    // A line a shot; the venue's pictures may first be cached for the console, which is said too.
    for (std::string l; std::getline(lines, l);) n += l.find(" frames ") != std::string::npos;
    EXPECT_EQ(n, 9) << r.out;
    WriteText(Path("junk.rnd"), "not a scene");
    EXPECT_RUN(Run("worldtool", {"shots", Path("junk.rnd")}), 1, "worldtool: ");
}

TEST_F(WorldToolTest, PlayCutsOnTheSongsCuesAndShowsEveryWideShotBeforeRepeatingOne) {
    ToolResult r = Run("worldtool", {"play", kVenue, "-song", "demo", "-autoplay", "-frames", "3600", "-rnd", "null"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The demo song's cues, by measure; its measures are 4 beats, 3 from measure 20 to 22.
    const int kCueMeasures[] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
    std::vector<float> cues;
    for (int m : kCueMeasures) cues.push_back(m <= 20 ? 4.0f * m : m <= 22 ? 80 + 3.0f * (m - 20) : 86 + 4.0f * (m - 22));
    std::istringstream lines(r.out);
    std::string prevShot;
    float prevBeat = -1e9f;
    int frames = 0, cuts = 0;
    std::set<std::string> wides;
    for (std::string l; std::getline(lines, l); frames++) {
        std::istringstream in(l);
        long f;
        float beat;
        std::string shotWord, shot, category;
        in >> f >> beat >> shotWord >> shot >> category;
        ASSERT_EQ(shotWord, "shot") << l;
        EXPECT_EQ(f, frames);
        if (shot != prevShot) {
            bool onCue = false;
            for (float c : cues) onCue = onCue || (prevBeat < c + 0.01f && c <= beat + 0.01f);
            EXPECT_TRUE(onCue) << "a cut off the cues at " << l;
            cuts++;
            if (category == "wide") {
                if (wides.size() == 3) wides.clear();
                EXPECT_TRUE(wides.insert(shot).second) << "a wide shot again before the others: " << l;
            }
        }
        prevShot = shot;
        prevBeat = beat;
    }
    EXPECT_EQ(frames, 3600);
    EXPECT_EQ(cuts, 16);
}

// A play's light fields, frame by frame.
struct LightLine {
    float beat;
    std::string preset;
    int key;
    float weight;
};

std::vector<LightLine> LightLines(const std::string &out) {
    std::vector<LightLine> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        size_t at = l.find(" light ");
        if (at == std::string::npos) continue;
        std::istringstream head(l), tail(l.substr(at + 7));
        long f;
        LightLine line;
        std::string key, weight;
        head >> f >> line.beat;
        tail >> line.preset >> key >> weight;
        line.key = key == "-" ? -1 : atoi(key.c_str());
        line.weight = weight == "-" ? -1 : (float)atof(weight.c_str());
        lines.push_back(line);
    }
    return lines;
}

TEST_F(WorldToolTest, PlayLightsTheVenueOnTheSongsLightingCues) {
    ToolResult r = Run("worldtool", {"play", kVenue, "-song", "demo", "-autoplay", "-frames", "3600", "-rnd", "null"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<LightLine> lines = LightLines(r.out);
    ASSERT_EQ(lines.size(), 3600u);
    // Each cued preset fades in from 0 to 1 over its fade_in (480 frames a beat) and is full on
    // the cue's beat: the verses' at beats 16, 64 and 86, the choruses' at 48 and 94.
    struct Cue {
        const char *preset;
        float beat;
        float fadeBeats;
    } kCues[] = {{"verse_cool", 16, 1}, {"chorus_warm", 48, 2}, {"verse_cool", 64, 1},
                 {"verse_cool", 86, 1}, {"chorus_warm", 94, 2}};
    for (const Cue &c : kCues) {
        SCOPED_TRACE(std::string(c.preset) + " at beat " + std::to_string(c.beat));
        size_t start = 0;
        while (start < lines.size() && !(lines[start].preset == c.preset && lines[start].beat > c.beat - c.fadeBeats - 0.1f))
            start++;
        ASSERT_LT(start, lines.size());
        EXPECT_NEAR(lines[start].beat, c.beat - c.fadeBeats, 0.1f);
        EXPECT_LT(lines[start].weight, 0.2f);
        size_t full = start;
        for (; full < lines.size() && lines[full].weight < 1; full++) {
            EXPECT_EQ(lines[full].preset, c.preset);
            if (full > start) {
                EXPECT_GE(lines[full].weight, lines[full - 1].weight);
            }
        }
        ASSERT_LT(full, lines.size());
        EXPECT_NEAR(lines[full].beat, c.beat, 0.1f);
    }
    // The bridge's manual preset steps one keyframe a bar while it is on show.
    std::vector<float> steps;
    int key = -1;
    for (const LightLine &l : lines) {
        if (l.preset != "bridge_manual") continue;
        if (key >= 0 && l.key != key) {
            EXPECT_EQ(l.key, key + 1);
            steps.push_back(l.beat);
        }
        key = l.key;
    }
    ASSERT_GE(steps.size(), 3u);
    for (size_t i = 1; i < steps.size(); i++) EXPECT_NEAR(steps[i] - steps[i - 1], 4, 0.1f);
    EXPECT_EQ(lines.back().preset, "outro_red");
}

TEST_F(WorldToolTest, PlayDrawsTheShotsItCutsToInTheirLighting) {
    // On the console's renderer, which under the sanitisers takes many minutes: into the first
    // chorus.
    ToolRunOptions options;
    options.timeoutSeconds = 2400;
    const int kFrames = 1460;
    ToolResult r = Run("worldtool", {"play", kVenue, "-song", "demo", "-autoplay", "-frames", std::to_string(kFrames),
                                     "-video_out", Path("out")},
                       options);
    ASSERT_EQ(r.code, 0) << r.err;
    // The last pictures are the play's frames: a wide shot at frame 100, the guitar close-up
    // (from beat 16) at frame 519.
    std::istringstream lines(r.out);
    std::vector<std::string> shots, categories;
    for (std::string l; std::getline(lines, l);) {
        std::istringstream in(l);
        std::string f, beat, word, shot, category;
        in >> f >> beat >> word >> shot >> category;
        shots.push_back(shot);
        categories.push_back(category);
    }
    std::vector<LightLine> light = LightLines(r.out);
    ASSERT_EQ(categories.size(), (size_t)kFrames);
    ASSERT_EQ(light.size(), (size_t)kFrames);
    EXPECT_EQ(categories[100], "wide");
    EXPECT_EQ(categories[519], "guitar");
    int last = LastFrameNumber(Path("out"));
    ASSERT_GT(last, 0);
    auto frame = [&](int f) {
        char name[64];
        snprintf(name, sizeof(name), "out/frame_%05d.png", last - (kFrames - 1) + f);
        return Path(name);
    };
    // The stage's grey low in the middle of the wide shot.
    std::vector<int> stage = PixelAt(frame(100), 320, 400);
    ASSERT_EQ(stage.size(), 3u);
    for (int c : stage) EXPECT_NEAR(c, 128, 12);
    // The guitarist's red marker where the close-up's screen offset puts it, left of the middle.
    std::vector<int> marker = PixelAt(frame(519), 224, 224);
    ASSERT_EQ(marker.size(), 3u);
    EXPECT_GT(marker[0], 200);
    EXPECT_LT(marker[1], 80);
    EXPECT_LT(marker[2], 80);
    // The audience a second into the crowd shot: across the floor in front of the stage the
    // billboards of both kinds, red shirts and green ones, where the floor is grey.
    int crowdShot = 0;
    while (crowdShot < kFrames && categories[crowdShot] != "crowd") crowdShot++;
    ASSERT_LT(crowdShot + 60, kFrames);
    Picture audience = ReadPng(frame(crowdShot + 60));
    ASSERT_EQ(audience.w, 640);
    int red = 0, green = 0;
    for (int y : {270, 290, 310}) {
        for (int x = 210; x < 590; x += 4) {
            std::vector<int> c = audience.At(x, y);
            red += c[0] > c[1] + 60 && c[0] > c[2] + 60;
            green += c[1] > c[0] + 60 && c[1] > c[2] + 60;
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 20);
    // The back wall, lit by the stage's environment, in a wide shot of a verse and of a chorus:
    // blue above the rest in verse_cool, red in chorus_warm.
    // The middle of the first run of such frames, away from the cut.
    auto wideIn = [&](const char *preset, const char *shot) {
        auto ok = [&](int f) {
            return categories[f] == "wide" && (!shot || shots[f] == shot) && light[f].preset == preset &&
                   light[f].weight == 1;
        };
        int first = 0;
        while (first < kFrames && !ok(first)) first++;
        int end = first;
        while (end < kFrames && ok(end)) end++;
        return first < kFrames ? (first + end) / 2 : -1;
    };
    int verse = wideIn("verse_cool", nullptr), chorus = wideIn("chorus_warm", nullptr);
    ASSERT_GE(verse, 0);
    ASSERT_GE(chorus, 0);
    std::vector<int> cool = PixelAt(frame(verse), 320, 120), warm = PixelAt(frame(chorus), 320, 120);
    ASSERT_EQ(cool.size(), 3u);
    ASSERT_EQ(warm.size(), 3u);
    EXPECT_GT(cool[2], cool[0] + 60);
    EXPECT_GT(cool[2], cool[1] + 60);
    EXPECT_GT(warm[0], warm[1] + 60);
    EXPECT_GT(warm[0], warm[2] + 60);
    // The bassist's cone over the grey stage from the right: brighter than the stage beside it.
    std::vector<int> beam = PixelAt(frame(verse), 560, 260), floor = PixelAt(frame(verse), 100, 300);
    ASSERT_EQ(beam.size(), 3u);
    ASSERT_EQ(floor.size(), 3u);
    for (int c = 0; c < 3; c++) EXPECT_GT(beam[c], floor[c] + 60) << c;
    // The guitarist's white lamp's floor spot left of the red marker: white, not the colour of
    // another lamp drawn before it.
    std::vector<int> spot = PixelAt(frame(verse), 40, 230);
    ASSERT_EQ(spot.size(), 3u);
    for (int c = 0; c < 3; c++) EXPECT_GT(spot[c], floor[c] + 40) << c;
    EXPECT_NEAR(spot[2], spot[0], 8);
    EXPECT_NEAR(spot[2], spot[1], 8);
}

// A play's crowd fields: the frame and its shot's category, then the crowd's name, fullness,
// billboards and members drawn whole ("-" without one).
struct CrowdLine {
    long frame;
    std::string name;
    float fullness;
    int bill;
    int whole;
    std::string category;
};

std::vector<CrowdLine> CrowdLines(const std::string &out) {
    std::vector<CrowdLine> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        // The last field: "crowd" is a shot's category too.
        size_t at = l.rfind(" crowd ");
        if (at == std::string::npos) continue;
        std::istringstream head(l), tail(l.substr(at + 7));
        CrowdLine line;
        std::string beat, word, shot, full, bill, whole;
        head >> line.frame >> beat >> word >> shot >> line.category;
        tail >> line.name >> full >> bill >> whole;
        line.fullness = full == "-" ? -1 : (float)atof(full.c_str());
        line.bill = bill == "-" ? -1 : atoi(bill.c_str());
        line.whole = whole == "-" ? -1 : atoi(whole.c_str());
        lines.push_back(line);
    }
    return lines;
}

TEST_F(WorldToolTest, PlayFillsTheAudienceAsTheExcitementSays) {
    ToolResult r = Run("worldtool", {"play", kVenue, "-song", "demo", "-autoplay", "-frames", "3600", "-rnd", "null",
                                     "-excitement", "0:2,20:0,30:4"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<CrowdLine> lines = CrowdLines(r.out);
    ASSERT_EQ(lines.size(), 3600u);
    // Sixty frames a second; a level's handler runs on the frame its time is reached.
    const struct {
        float from, to;
        float fullness;
    } kLevels[] = {{0.5f, 19.5f, 0.7f}, {20.5f, 29.5f, 0.4f}, {30.5f, 60, 1.0f}};
    for (const auto &level : kLevels) {
        SCOPED_TRACE(level.fullness);
        int inCrowdShots = 0, wholeInCrowdShots = -1;
        for (const CrowdLine &l : lines) {
            float t = l.frame / 60.0f;
            if (t < level.from || t > level.to) continue;
            // Named with what the scripts set in every shot; drawn only where a shot shows it.
            EXPECT_EQ(l.name, "audience") << l.frame;
            EXPECT_FLOAT_EQ(l.fullness, level.fullness) << l.frame;
            if (l.category != "crowd") {
                EXPECT_EQ(l.bill, 0) << l.frame;
                EXPECT_EQ(l.whole, 0) << l.frame;
                continue;
            }
            inCrowdShots++;
            // Each kind's billboards cut down to the fullness; a few fans are drawn whole instead.
            EXPECT_LE(l.bill, 300 * level.fullness + 0.5f) << l.frame;
            EXPECT_GE(l.bill, 300 * level.fullness - 20) << l.frame;
            wholeInCrowdShots = std::max(wholeInCrowdShots, l.whole);
        }
        if (level.fullness == 1.0f) {
            // Every fan the crowd shot picks, against a share of them at the first level's.
            ASSERT_GT(inCrowdShots, 0);
            EXPECT_EQ(wholeInCrowdShots, 12);
        } else if (level.fullness == 0.7f) {
            ASSERT_GT(inCrowdShots, 0);
            EXPECT_GT(wholeInCrowdShots, 0);
            EXPECT_LT(wholeInCrowdShots, 12);
        }
    }
}

} // namespace
