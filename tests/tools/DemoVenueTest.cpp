// The demo venue's content as the build made it: its fans playing their clips when the
// crowd's scripts ask.
#include "ToolTestSupport.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

class DemoVenueTest : public ToolTest {};

const std::string kData = ORV_TEST_BUILT_DATA_DIR;

// chartool run's line of a frame and kind ("drv", "bone") naming NAME, split in words.
std::vector<std::string> RunLine(const std::string &out, int frame, const char *kind, const char *name) {
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
        std::istringstream in(l);
        std::vector<std::string> w;
        for (std::string s; in >> s;) w.push_back(s);
        if (w.size() > 4 && w[0] == std::to_string(frame) && w[2] == kind && w[3] == name) return w;
    }
    return {};
}

float Z(const std::vector<std::string> &bone) { return bone.size() > 6 ? strtof(bone[6].c_str(), nullptr) : -1e9f; }

TEST_F(DemoVenueTest, AFanAskedToCheerOrIdlePlaysItsOwnClip) {
    struct Case {
        const char *fan, *msg, *clip;
        bool handsUp;
    };
    // A beat in (frame 30 at 60 beats a minute): the cheer's arms are over the head, the idle's
    // at the sides, the pelvis near the 6-unit fan's own height (not the demo character's 72).
    for (const Case &c : {Case{"fan_red", "crowd_cheer", "cheer", true}, Case{"fan_green", "crowd_idle", "idle", false},
                          Case{"fan_green", "crowd_cheer", "cheer", true}}) {
        SCOPED_TRACE(std::string(c.fan) + " " + c.msg);
        ToolResult r = Run("chartool", {"run", std::string("world/demo_venue/") + c.fan + ".pexa", "-c", "config/kt2.dta",
                                        "-msg", "0", c.fan, std::string("(") + c.msg + ")", "--frames", "31", "--bones",
                                        "bone_L-hand,bone_R-hand,bone_head,bone_pelvis", "--log", "drv"},
                           {kData});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> drv = RunLine(r.out, 30, "drv", "main.drv");
        ASSERT_GT(drv.size(), 4u) << r.out.substr(0, 2000);
        EXPECT_EQ(drv[4], c.clip);
        float head = Z(RunLine(r.out, 30, "bone", "bone_head"));
        for (const char *hand : {"bone_L-hand", "bone_R-hand"})
            EXPECT_EQ(Z(RunLine(r.out, 30, "bone", hand)) > head, c.handsUp) << hand;
        EXPECT_NEAR(Z(RunLine(r.out, 30, "bone", "bone_pelvis")), 3.18f, 0.5f);
    }
}

// The guitarist's walks between its stage spots, upstage as well as down: each is planned (the
// walker walking) and ends at rest on the spot, facing the audience as the spots do. A spot
// behind the guitarist is reached only by a stop that turns about on its way.
TEST_F(DemoVenueTest, TheGuitaristWalksBetweenItsSpotsAndStopsFacingTheAudience) {
    struct Spot {
        const char *name;
        float x, y;
    };
    const Spot home{"gtr_home", -20, 24}, front{"gtr_front", -20, 10}, solo{"gtr_solo", -6, 8}, end{"gtr_end", -12, 34};
    const std::pair<Spot, Spot> kWalks[] = {{home, solo}, {solo, home}, {home, front}, {front, home}, {solo, front},
                                            {front, solo}, {solo, end}, {front, end}, {home, end}};
    for (const auto &w : kWalks) {
        SCOPED_TRACE(std::string(w.first.name) + " to " + w.second.name);
        ToolResult r = Run("chartool", {"run", "char/demo_guitarist/og/demo_guitarist.pexa", "-c", "config/kt2.dta",
                                        "--walk", std::string(w.first.name) + "," + w.second.name, "--stage",
                                        "world/demo_venue/demo_venue.rnd", "--play", "idle_0", "--idle", "idle_0",
                                        "--log", "walk", "--frames", "400", "--rnd", "null"},
                           {kData});
        ASSERT_EQ(r.code, 0) << r.err;
        // "F BEAT walk STATE SEGMENT X Y ANGLE"
        std::istringstream lines(r.out);
        bool walked = false;
        int state = -1;
        float x = 0, y = 0, angle = 0;
        for (std::string l; std::getline(lines, l);) {
            int f = 0;
            float beat = 0;
            int seg = 0;
            if (sscanf(l.c_str(), "%d %f walk %d %d %f %f %f", &f, &beat, &state, &seg, &x, &y, &angle) != 7) continue;
            walked = walked || state == 1;
        }
        EXPECT_TRUE(walked) << "the walk was not planned";
        EXPECT_EQ(state, 0) << "still walking at the end";
        EXPECT_LT(std::hypot(x - w.second.x, y - w.second.y), 3.0f) << x << " " << y;
        EXPECT_LT(std::fabs(std::fabs(angle) - 180), 20.0f) << angle;
    }
}

} // namespace
