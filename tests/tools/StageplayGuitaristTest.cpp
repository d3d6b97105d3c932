// The guitarist seen on stage: in the console renderer's frames of the demo venue, the guitar's
// sea green stands where the figure is, and it has moved between a walk's start and its end.
#include "PngPicture.h"
#include "ToolTestSupport.h"
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The built data, linked rather than copied, with the venue's cuts held on the wide shot from
// the stage's right: it sees every stage spot beside the highway, where the song's own cuts
// show the first walk in the guitar close-up (the figure behind its marker) and a wide shot
// whose highway covers the solo spot. The intro still plays, as the song screen needs it.
void DataOnTheRightWideShot(const std::string &to) {
    const fs::path screen = fs::path("config") / "song_screen.dta";
    DataWithout(to, screen.string());
    std::ifstream in(fs::path(ORV_TEST_BUILT_DATA_DIR) / screen, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string ask = "(shot_ok ($prev) {cam_shot_ok $this})";
    size_t at = text.find(ask);
    ASSERT_NE(at, std::string::npos) << "the venue's shots no longer ask cam_shot_ok";
    text.replace(at, ask.size(),
                 "(shot_ok ($prev) {find_elem (INTRO.shot INTRO_ENCORE.shot wide3.shot) {symbol {$this name}}})");
    WriteText((fs::path(to) / screen).string(), text);
}

// The demo guitarist's guitar (packed 11587632 in its scene), below the HUD's meters (a meter's
// fill passes near its colour). A spotlight over the stage adds to every channel alike, so the
// colour is told by green and blue over red, which no gem, lamp or wall of the song screen has.
struct Patch {
    int pixels = 0;
    double x = 0, y = 0;
};
Patch GuitarPatch(const Picture &p) {
    static const int kGreenOverRed = 208 - 48, kBlueOverRed = 176 - 48;
    Patch patch;
    for (int y = 110; y < p.h; y++) {
        for (int x = 0; x < p.w; x++) {
            const unsigned char *px = p.Px(x, y);
            if (abs(px[1] - px[0] - kGreenOverRed) >= 30 || abs(px[2] - px[0] - kBlueOverRed) >= 30) continue;
            patch.pixels++;
            patch.x += x;
            patch.y += y;
        }
    }
    if (patch.pixels) {
        patch.x /= patch.pixels;
        patch.y /= patch.pixels;
    }
    return patch;
}

// The -band_trace lines of the guitarist, as (frame, line), in order.
std::vector<std::pair<int, std::string>> Guitarist(const std::string &out) {
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream in(out);
    const std::string who = "guitar guitarist0 ";
    for (std::string l; std::getline(in, l);) {
        size_t sp = l.find(' ');
        if (sp == std::string::npos || l.compare(sp + 1, who.size(), who) != 0) continue;
        lines.push_back({atoi(l.c_str()), l.substr(sp + 1 + who.size())});
    }
    return lines;
}

int FirstFrom(const std::vector<std::pair<int, std::string>> &lines, size_t from, const std::string &prefix) {
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i].second.compare(0, prefix.size(), prefix) == 0) return (int)i;
    return -1;
}

class StageplayGuitaristTest : public ToolTest {};

// Where the null renderer drew the guitar (its world position) first after each trace line
// that begins with one of `marks`, in order: the trace line's frame and words, and the draw's x
// and y.
struct Drawn {
    int frame;
    std::string line;
    float x, y;
};
std::vector<Drawn> GuitarDrawnAfter(const std::string &out, const std::vector<std::string> &marks) {
    std::vector<Drawn> found;
    std::istringstream in(out);
    const std::string who = "guitar guitarist0 ", mesh = "mesh \"guitar.mesh\" ";
    size_t waiting = 0;
    for (std::string l; std::getline(in, l);) {
        size_t sp = l.find(' ');
        if (sp != std::string::npos && l.compare(sp + 1, who.size(), who) == 0) {
            std::string what = l.substr(sp + 1 + who.size());
            for (const std::string &m : marks) {
                if (what.compare(0, m.size(), m) != 0) continue;
                found.push_back({atoi(l.c_str()), what, 0, 0});
            }
        } else if (waiting < found.size() && l.compare(0, mesh.size(), mesh) == 0) {
            size_t mat = l.find('"', mesh.size() + 1);
            float x, y, z;
            if (mat == std::string::npos || sscanf(l.c_str() + mat + 1, "%f %f %f", &x, &y, &z) != 3) continue;
            for (; waiting < found.size(); waiting++) {
                found[waiting].x = x;
                found[waiting].y = y;
            }
        }
    }
    return found;
}

// The figure is drawn where the venue puts the character and where its walks take it: the
// guitar stands at the home spot as the walk starts and at the spot walked to as it ends.
TEST_F(StageplayGuitaristTest, TheGuitarIsDrawnAtTheSpotsAWalkGoesBetween) {
    ToolRunOptions options;
    options.keepOutLine = [](const std::string &l) {
        return l.find(" guitar guitarist0 ") != std::string::npos || l.rfind("mesh \"guitar.mesh\" ", 0) == 0;
    };
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-song", "demo", "-autoplay",
                                     "-frames", "1100", "-band_trace"},
                       options);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<Drawn> d = GuitarDrawnAfter(r.out, {"task start walk ", "walk ", "task end walk "});
    ASSERT_GE(d.size(), 3u) << r.out.substr(0, 4000);
    ASSERT_EQ(d[1].line.compare(0, 14, "walk gtr_home "), 0) << d[1].line;
    // The stage spots of world/demo_venue/band.dta, on the floor's plane.
    const struct {
        const char *name;
        float x, y;
    } kSpots[] = {{"gtr_home", -20, 24}, {"gtr_front", -20, 10}, {"gtr_solo", -6, 8}};
    std::string to = d[1].line.substr(14);
    auto spot = [&](const std::string &name) {
        for (const auto &s : kSpots)
            if (name == s.name) return &s;
        return (decltype(&kSpots[0]))nullptr;
    };
    ASSERT_NE(spot(to), nullptr) << d[1].line;
    // The guitar hangs in front of the chest, some 1.3 units off the figure's feet.
    EXPECT_LT(std::hypot(d[0].x - kSpots[0].x, d[0].y - kSpots[0].y), 2) << d[0].x << " " << d[0].y;
    EXPECT_EQ(d[2].line.compare(0, 14, "task end walk "), 0) << d[2].line;
    EXPECT_LT(std::hypot(d[2].x - spot(to)->x, d[2].y - spot(to)->y), 3.5) << to << ": " << d[2].x << " " << d[2].y;
}

TEST_F(StageplayGuitaristTest, TheGuitarsColourMovesOnScreenBetweenAWalksStartAndEnd) {
    DataOnTheRightWideShot(Path("data"));
    if (HasFatalFailure()) return;
    // The song's first walk ends about 16 s in (some 1000 frames); each frame drawn on the
    // console's renderer and written: about a minute in the debug build, several under the
    // sanitisers.
    ToolRunOptions options;
    options.timeoutSeconds = 1200;
    options.keepOutLine = [](const std::string &l) { return l.find(" guitar guitarist0 ") != std::string::npos; };
    const int frames = 1000;
    ToolResult r = Run("stageplay", {"-data", Path("data"), "-song", "demo", "-autoplay", "-frames",
                                     std::to_string(frames), "-band_trace", "-video_out", Path("band")},
                       options);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::pair<int, std::string>> g = Guitarist(r.out);
    std::string all;
    for (const auto &l : g) all += std::to_string(l.first) + " " + l.second + "\n";
    int start = FirstFrom(g, 0, "task start walk ");
    ASSERT_GE(start, 0) << all;
    ASSERT_EQ(FirstFrom(g, start, "walk gtr_home "), start + 1) << all;
    int end = FirstFrom(g, start, "task end walk ");
    ASSERT_GT(end, start) << "the walk did not end by frame " << frames << "\n" << all;

    // The files are named by the display's count, which runs ahead of the loop's frames by
    // the start-up's blanks; the last one is the last frame's picture.
    int last = LastFrameNumber(Path("band"));
    int offset = last - (frames - 1);
    ASSERT_GE(offset, 0);
    // A picture the same as the one before is not written again: the latest one by then.
    auto frame = [&](int f) {
        for (int n = f + offset; n > f + offset - 10; n--) {
            char name[64];
            snprintf(name, sizeof(name), "band/frame_%05d.png", n);
            if (Exists(Path(name))) return ReadPng(Path(name));
        }
        return Picture();
    };
    Picture before = frame(g[start].first), after = frame(g[end].first);
    ASSERT_EQ(before.w, 640);
    ASSERT_EQ(after.w, 640);
    Patch from = GuitarPatch(before), to = GuitarPatch(after);
    EXPECT_GE(from.pixels, 30) << "no guitar at the walk's start, frame " << g[start].first;
    EXPECT_GE(to.pixels, 30) << "no guitar at the walk's end, frame " << g[end].first;
    // From the home spot to the front or the solo spot: nearer the audience and further left,
    // seen from the right; well beyond what the figure's turns and poses move the guitar.
    double moved = std::hypot(to.x - from.x, to.y - from.y);
    EXPECT_GT(moved, 30) << "(" << from.x << ", " << from.y << ") to (" << to.x << ", " << to.y << ")\n" << all;
    EXPECT_LT(to.x, from.x) << all;
}

} // namespace
