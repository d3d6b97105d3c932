// worldtool: the demo venue's shots as the build made them, and the demo song played through
// the venue, its camera cutting only where the song's cues fall.
#include "ToolTestSupport.h"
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
    for (std::string l; std::getline(lines, l);) n++;
    EXPECT_EQ(n, 9);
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

} // namespace
