// worldtool: the demo venue's shots as the build made them, and the demo song played through
// the venue, its camera cutting only where the song's cues fall.
#include "ToolTestSupport.h"
#include <dirent.h>
#include <png.h>
#include <set>
#include <sstream>

namespace {

const std::string kVenue = std::string(ORV_TEST_BUILT_DATA_DIR) + "/world/demo_venue/demo_venue.rnd";

class WorldToolTest : public ToolTest {};

// A frame's pixel as red, green and blue; empty when the file does not read.
std::vector<int> PixelAt(const std::string &path, int x, int y) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    const unsigned char *p = &rgb[((size_t)y * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}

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

TEST_F(WorldToolTest, PlayDrawsTheShotsItCutsTo) {
    // On the console's renderer, which under the sanitisers takes minutes.
    ToolRunOptions options;
    options.timeoutSeconds = 900;
    ToolResult r = Run("worldtool", {"play", kVenue, "-song", "demo", "-autoplay", "-frames", "520", "-video_out", Path("out")},
                       options);
    ASSERT_EQ(r.code, 0) << r.err;
    // The last 520 pictures are the play's frames: a wide shot at frame 100, the guitar close-up
    // (from beat 16) at the last.
    std::istringstream lines(r.out);
    std::vector<std::string> shots;
    for (std::string l; std::getline(lines, l);) {
        std::istringstream in(l);
        std::string f, beat, word, shot, category;
        in >> f >> beat >> word >> shot >> category;
        shots.push_back(category);
    }
    ASSERT_EQ(shots.size(), 520u);
    EXPECT_EQ(shots[100], "wide");
    EXPECT_EQ(shots[519], "guitar");
    int last = 0;
    DIR *d = opendir(Path("out").c_str());
    ASSERT_TRUE(d);
    while (dirent *e = readdir(d)) {
        int n;
        if (sscanf(e->d_name, "frame_%d.png", &n) == 1 && n > last) last = n;
    }
    closedir(d);
    auto frame = [&](int f) {
        char name[64];
        snprintf(name, sizeof(name), "out/frame_%05d.png", last - 519 + f);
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
}

} // namespace
