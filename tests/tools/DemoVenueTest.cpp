// The demo venue's content as the build made it: its fans playing their clips when the
// crowd's scripts ask.
#include "ToolTestSupport.h"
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

} // namespace
