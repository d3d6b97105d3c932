// rndtool draw on the console back end: frames through the anti-alias read-out as PNG files.
#include "platform/host/HostVideo.h"
#include "tools/movietool/MovieEncoder.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int RunTool(const std::string &args) {
    std::string cmd = std::string(RNDTOOL_PATH) + " " + args + " > /dev/null 2>&1";
    int status = system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every pixel of a PNG, or an empty picture when it cannot be read.
std::vector<uint32_t> Pixels(const std::string &path, int &w, int &h) {
    std::vector<uint32_t> rgba;
    std::string error;
    w = h = 0;
    if (!HostVideoReadPng(path.c_str(), rgba, w, h, error)) ADD_FAILURE() << error;
    return rgba;
}

class RndtoolPs2Test : public testing::Test {
protected:
    void SetUp() override {
        mDir = testing::TempDir() + "/rndtool_ps2_" + std::to_string(getpid());
        (void)!system(("rm -rf '" + mDir + "'").c_str());
        mkdir(mDir.c_str(), 0777);
    }
    void TearDown() override { (void)!system(("rm -rf '" + mDir + "'").c_str()); }
    // The configuration tree copied with another clear colour.
    std::string ConfigWithClear(const char *rgb) {
        std::string conf = mDir + "/config";
        std::string from = std::string(DATA_CONFIG);
        from = from.substr(0, from.rfind('/'));
        EXPECT_EQ(system(("rm -rf '" + conf + "' && cp -r '" + from + "' '" + conf + "'").c_str()), 0);
        std::ifstream in(conf + "/rnd.dta");
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        size_t at = s.find("(clear_color 0 0 0)");
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) s.replace(at, 19, std::string("(clear_color ") + rgb + ")");
        std::ofstream(conf + "/rnd.dta") << s;
        return conf + "/kt2.dta";
    }
    std::string mDir;
};

TEST_F(RndtoolPs2Test, ThreeFramesComeOutAsThreePngsOfTheClearColour) {
    std::string out = mDir + "/out";
    ASSERT_EQ(RunTool("draw --ps2 --frames 3 -video_out " + out + " -c " + ConfigWithClear("0.2 0.4 0.6")), 0);
    // 0.2 x 255 = 51, 0.4 x 255 = 102, 0.6 x 255 = 153, blended by the two circuits.
    const uint32_t clear = 0xFF000000u | 153u << 16 | 102u << 8 | 51u;
    for (const char *name : {"frame_00001.png", "frame_00002.png", "frame_00003.png"}) {
        int w, h;
        std::vector<uint32_t> px = Pixels(out + "/" + name, w, h);
        ASSERT_EQ(w, 640) << name;
        ASSERT_EQ(h, 448) << name;
        int wrong = 0;
        // The last line is circuit 1's alone (circuit 2 is a line shorter) over the background,
        // and the last column mixes in what lies past the buffer's width.
        for (int y = 0; y < 447; y++)
            for (int x = 0; x < 639; x++) wrong += px[y * 640 + x] != clear;
        EXPECT_EQ(wrong, 0) << name << " pixel 0 is " << std::hex << px[0];
    }
    EXPECT_NE(access((out + "/frame_00004.png").c_str(), F_OK), 0);
}

TEST_F(RndtoolPs2Test, PngWritesTheLastFramesReadOutAndImpliesTheConsole) {
    std::string png = mDir + "/last.png";
    ASSERT_EQ(RunTool("draw --frames 2 --png " + png + " -c " + ConfigWithClear("1 0 0")), 0);
    int w, h;
    std::vector<uint32_t> px = Pixels(png, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 448);
    EXPECT_EQ(px[100 * 640 + 100], 0xFF0000FFu);
    // A missing folder is made; a file it cannot write fails the run.
    EXPECT_EQ(RunTool("draw --frames 1 --png " + mDir + "/missing/dir/last.png -c " + ConfigWithClear("1 0 0")), 0);
    EXPECT_EQ(access((mDir + "/missing/dir/last.png").c_str(), F_OK), 0);
    EXPECT_EQ(RunTool("draw --frames 1 --png " + png + "/last.png -c " + ConfigWithClear("1 0 0")), 1);
}

// The demo scene's sixtieth frame: regions of the picture, each checked by the colours its
// pixels must hold (a count of at least `least` pixels of the kind), so that a part missing,
// drawn as a solid block or in the wrong colour shows.
TEST_F(RndtoolPs2Test, TheDemoScenesPictureShowsItsParts) {
    std::string png = mDir + "/rnddemo.png";
    ASSERT_EQ(RunTool(std::string("draw ") + DATA_OUT + "/out/rnddemo.kr --frames 60 --png " + png + " --data " + DATA_OUT), 0);
    int w, h;
    std::vector<uint32_t> px = Pixels(png, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 448);
    auto r = [](uint32_t p) { return (int)(p & 0xFF); };
    auto g = [](uint32_t p) { return (int)(p >> 8 & 0xFF); };
    auto b = [](uint32_t p) { return (int)(p >> 16 & 0xFF); };
    struct Kind {
        const char *what;
        std::function<bool(uint32_t)> is;
    };
    const Kind white{"white", [&](uint32_t p) { return r(p) > 200 && g(p) > 200 && b(p) > 200; }};
    const Kind blue{"checker blue", [&](uint32_t p) { return b(p) > 120 && r(p) < 110 && g(p) < 110; }};
    const Kind orange{"orange", [&](uint32_t p) { return r(p) > 200 && g(p) > 130 && g(p) < 230 && b(p) < 110; }};
    const Kind yellow{"yellow", [&](uint32_t p) { return r(p) > 220 && g(p) > 220 && b(p) < 60; }};
    const Kind clear{"clear", [&](uint32_t p) { return (p & 0xFFFFFF) == 0; }};
    const Kind lilac{"lilac", [&](uint32_t p) { return r(p) > 150 && b(p) > 150 && g(p) < r(p) - 20; }};
    struct Case {
        const char *part;
        int x0, y0, x1, y1;
        const Kind &kind;
        int least;
    };
    const Case cases[] = {
        // The title's white glyphs, with clear colour between them (no solid cells), and the
        // word its markup colours.
        {"title", 130, 85, 260, 125, white, 400},
        {"title", 130, 85, 260, 125, clear, 1500},
        {"title's coloured word", 278, 90, 336, 125, orange, 300},
        {"title's coloured word", 278, 90, 336, 125, white, 0},
        // The checkered box: both colours of its texture.
        {"box", 190, 226, 262, 292, blue, 1200},
        {"box", 190, 226, 262, 292, white, 1200},
        {"line", 110, 140, 530, 190, yellow, 4000},
        {"sphere", 395, 243, 420, 268, lilac, 300},
        {"fountain", 430, 255, 488, 278, white, 300},
        {"clear colour above the scene", 0, 0, 640, 60, clear, 640 * 60},
    };
    for (const Case &c : cases) {
        int n = 0;
        for (int y = c.y0; y < c.y1; y++)
            for (int x = c.x0; x < c.x1; x++) n += c.kind.is(px[y * 640 + x]);
        if (c.least) EXPECT_GE(n, c.least) << c.part << ": " << c.kind.what;
        else EXPECT_EQ(n, 0) << c.part << ": " << c.kind.what;
    }
    // The screen mask darkens the bottom fifth: the ground runs on into it, darker there.
    auto sum = [&](int y) {
        int s = 0;
        for (int x = 0; x < 640; x++) s += g(px[y * 640 + x]);
        return s;
    };
    EXPECT_LT(sum(400), sum(340) / 2 + 1);
}

// The crowd scene's sixtieth frame with the stats overlay and the debug shapes: the crowd's
// orange boxes (halved under the fade on the left), the fountain's white sprites, the yellow
// sphere lines, the fountain's red x axis and, in the debug build, the overlay's white text.
TEST_F(RndtoolPs2Test, TheCrowdScenesPictureShowsTheCrowdTheFadeAndTheDebugShapes) {
    std::string png = mDir + "/crowd.png";
    ASSERT_EQ(RunTool(std::string("draw ") + DATA_OUT + "/scenes/crowd_scene.kr --frames 60 --show stats --debug --png " +
                      png + " --data " + DATA_OUT),
              0);
    int w, h;
    std::vector<uint32_t> px = Pixels(png, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 448);
    auto r = [](uint32_t p) { return (int)(p & 0xFF); };
    auto g = [](uint32_t p) { return (int)(p >> 8 & 0xFF); };
    auto b = [](uint32_t p) { return (int)(p >> 16 & 0xFF); };
    // Lines are a pixel wide, so the read-out's blend of two lines spreads them at partial
    // strength: they are told by their hue.
    auto exactly = [](uint32_t rgb) { return [rgb](uint32_t p) { return (p & 0xFFFFFF) == rgb; }; };
    auto yellowish = [&](uint32_t p) { return r(p) >= 64 && r(p) == g(p) && b(p) == 0; };
    auto reddish = [&](uint32_t p) { return r(p) >= 100 && g(p) == 0 && b(p) == 0; };
    [[maybe_unused]] auto greyish = [&](uint32_t p) { return r(p) >= 64 && r(p) == g(p) && g(p) == b(p); };
    // The boxes' colour, packed 0xBBGGRR: (255, 102, 0), and half of it under the fade.
    const uint32_t orange = 0x0066FF, faded = 0x00337F;
    struct Case {
        const char *what;
        int x0, y0, x1, y1;
        std::function<bool(uint32_t)> is;
        int least;
    };
    const Case cases[] = {
        {"the crowd", 230, 255, 580, 290, exactly(orange), 6000},
        {"the crowd under the fade", 60, 265, 220, 290, exactly(faded), 2000},
        {"no crowd unfaded under the fade", 0, 0, 224, 448, exactly(orange), 0},
        {"the fountain", 405, 305, 470, 360, exactly(0xFFFFFF), 500},
        {"the spheres", 0, 0, 640, 448, yellowish, 3000},
        {"the fountain's x axis", 455, 340, 500, 360, reddish, 40},
#ifdef ORV_DEBUG
        {"the stats overlay", 0, 15, 200, 150, greyish, 3000},
#endif
    };
    for (const Case &c : cases) {
        int n = 0;
        for (int y = c.y0; y < c.y1; y++)
            for (int x = c.x0; x < c.x1; x++) n += c.is(px[y * 640 + x]);
        if (c.least) EXPECT_GE(n, c.least) << c.what;
        else EXPECT_EQ(n, 0) << c.what;
    }
}

// The movie scene: scenes/pattern.ipu (eight frames, frame k carrying k) played from frame 0
// into the texture that a screen rectangle shows texel for pixel at the top-left corner. A
// movie moves on one frame each frame it is posed and a frame decoded shows in a later frame
// drawn: the pictures the display shows run through the movie's frames one a picture, in
// order, a few pictures behind, and then, not looping, hold its last frame.
TEST_F(RndtoolPs2Test, TheMovieScenesTextureShowsEachFrameOfTheMovie) {
    std::string out = mDir + "/movie";
    const int pictures = 14;
    ASSERT_EQ(RunTool(std::string("draw ") + DATA_OUT + "/scenes/movie_scene.kr --frames " + std::to_string(pictures) +
                      " -video_out " + out + " --data " + DATA_OUT),
              0);
    std::vector<int> shown;
    for (int n = 1; n <= pictures; n++) {
        char name[32];
        snprintf(name, sizeof(name), "/frame_%05d.png", n);
        int w, h;
        std::vector<uint32_t> px = Pixels(out + name, w, h);
        ASSERT_EQ(w, 640) << name;
        shown.push_back(movie::ReadPattern(px.data(), w, 64));
    }
    // Frame 1 first shows at some picture; from there each picture shows the next frame.
    auto first = std::find(shown.begin(), shown.end(), 1);
    ASSERT_NE(first, shown.end()) << "frame 1 never shown";
    int at = (int)(first - shown.begin());
    EXPECT_LE(at, 4) << "frame 1 shown late";
    for (int n = 0; n < pictures; n++) EXPECT_EQ(shown[n], std::max(0, std::min(7, n - at + 1))) << "picture " << n + 1;
    EXPECT_EQ(shown.back(), 7);
}

// The lit scene: a checkered box whose left, top and front faces each face one of three
// directional lights (red, green, blue), and a sphere in a group whose environment holds a
// white point light above and right of it. Each face takes its light's colour over both
// checker colours; the sphere is grey, never the main environment's colours, and bright
// towards its light, dark away from it.
TEST_F(RndtoolPs2Test, TheLitScenesMeshesTakeTheirEnvironmentsLights) {
    std::string png = mDir + "/lit.png";
    ASSERT_EQ(RunTool(std::string("draw ") + DATA_OUT + "/scenes/lit_scene.kr --frames 3 --png " + png + " --data " + DATA_OUT), 0);
    int w, h;
    std::vector<uint32_t> px = Pixels(png, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 448);
    auto r = [](uint32_t p) { return (int)(p & 0xFF); };
    auto g = [](uint32_t p) { return (int)(p >> 8 & 0xFF); };
    auto b = [](uint32_t p) { return (int)(p >> 16 & 0xFF); };
    struct Case {
        const char *what;
        int x0, y0, x1, y1;
        std::function<bool(uint32_t)> is;
        int least;
    };
    const Case cases[] = {
        {"the left face red", 166, 240, 176, 290, [&](uint32_t p) { return r(p) > 2 * g(p) && r(p) > 2 * b(p); }, 450},
        {"its bright squares", 166, 240, 176, 290, [&](uint32_t p) { return r(p) > 150; }, 100},
        {"its dark squares", 166, 240, 176, 290, [&](uint32_t p) { return r(p) < 110; }, 100},
        {"the top face blue", 200, 216, 250, 228, [&](uint32_t p) { return b(p) > r(p) + 50 && b(p) > g(p) + 50; }, 500},
        {"the front face red and green", 200, 255, 255, 300,
         [&](uint32_t p) { return r(p) > b(p) * 3 && g(p) > b(p) * 2 && r(p) > g(p); }, 2000},
        {"the sphere grey", 395, 225, 470, 295, [&](uint32_t p) { return (p & 0xFFFFFF) && r(p) == g(p) && g(p) == b(p); }, 3000},
        {"the sphere in no colour", 395, 225, 470, 295, [&](uint32_t p) { return std::abs(r(p) - g(p)) > 8 || std::abs(g(p) - b(p)) > 8; }, 0},
        {"the sphere bright by its light", 440, 230, 455, 245, [&](uint32_t p) { return r(p) > 100; }, 150},
        {"the sphere dark away from it", 405, 270, 415, 282, [&](uint32_t p) { return r(p) < 20; }, 100},
    };
    for (const Case &c : cases) {
        int n = 0;
        for (int y = c.y0; y < c.y1; y++)
            for (int x = c.x0; x < c.x1; x++) n += c.is(px[y * 640 + x]);
        if (c.least) EXPECT_GE(n, c.least) << c.what;
        else EXPECT_EQ(n, 0) << c.what;
    }
    // The skinned column between them: its foot on the base bone, its top on the tip bone set
    // one unit to the right (some 39 pixels at its depth), so its white leans right.
    auto meanX = [&](int y0, int y1) {
        long n = 0, sum = 0;
        for (int y = y0; y < y1; y++)
            for (int x = 285; x < 390; x++)
                if (r(px[y * 640 + x]) > 200 && g(px[y * 640 + x]) > 200 && b(px[y * 640 + x]) > 200) n++, sum += x;
        return n > 50 ? (double)sum / n : -1.0;
    };
    double foot = meanX(290, 305), top = meanX(222, 237);
    ASSERT_GT(foot, 0) << "the column's foot";
    ASSERT_GT(top, 0) << "the column's top";
    EXPECT_NEAR(foot, 320, 15);
    EXPECT_GT(top - foot, 25);
}

}

