// How the tools start: from any folder they find the configuration and the data, they never stop
// at a console prompt, files are taken as written, and the pads are played the same way in every
// tool that plays.
#include "ToolTestSupport.h"

namespace {

class StartingTest : public ToolTest {};

} // namespace

TEST_F(StartingTest, ToolsFindTheConfigurationFromAFolderWithoutOne) {
    ToolResult boot = Run("boottest", {"--frames", "3"});
    EXPECT_EQ(boot.code, 0) << boot.err;
    EXPECT_NE((boot.out + boot.err).find("boottest: 3 frames"), std::string::npos) << boot.out << boot.err;
    ToolResult draw = Run("rndtool", {"draw", "--frames", "2"});
    EXPECT_EQ(draw.code, 0) << draw.err;
    // A folder asked for, and a configuration that is not there.
    ToolResult data = Run("boottest", {"--data", ORV_TEST_DATA_DIR, "--frames", "1"});
    EXPECT_EQ(data.code, 0) << data.err;
    EXPECT_RUN(Run("boottest", {"--config", Path("none.dta")}), 1, "cannot read the configuration " + Path("none.dta"));
}

TEST_F(StartingTest, ANoticeNeverWaitsForAButton) {
#ifndef ORV_DEBUG
    GTEST_SKIP() << "scripts notify only in the debug configuration";
#endif
    ASSERT_EQ(system(("cp -r '" ORV_TEST_DATA_DIR "/config' '" + Path("config") + "'").c_str()), 0);
    // The start-up script of either configuration notifies first.
    std::string root = ToolReadAll(Path("config/kt2.dta"));
    int inits = 0;
    for (size_t at = root.find("(init {"); at != std::string::npos; at = root.find("(init {", at + 1), inits++)
        root.insert(at + 6, "{notify \"from the configuration\"} ");
    ASSERT_EQ(inits, 2);
    WriteText(Path("config/kt2.dta"), root);
    ToolRunOptions options;
    options.openInput = true;
    options.timeoutSeconds = 60;
    ToolResult r = Run("boottest", {"--frames", "1"}, options);
    EXPECT_RUN(r, 0, "NOTIFY: from the configuration");
    EXPECT_EQ((r.out + r.err).find("Press any button"), std::string::npos);
}

TEST_F(StartingTest, StreamplayTakesTheStreamAsItsFileIsNamed) {
    ASSERT_EQ(Run("sndtool", {"vgs", Path("short.vgs"), ORV_TEST_BUILT_DATA_DIR "/sfx/wav/chime.wav"}).code, 0);
    for (const char *name : {"short.vgs", "short"}) {
        ToolResult r = Run("streamplay", {name});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_NE(r.out.find(", 1 channels"), std::string::npos) << name << ": " << r.out;
    }
}

TEST_F(StartingTest, ThePadsArePlayedFromATimelineOrTheHostsControllersInSongtool) {
    ASSERT_EQ(Run("midibuild", {ORV_CHART_SOURCE, Path("chart.mid")}).code, 0);
    std::string timeline = std::string(ORV_CHART_SOURCE);
    timeline = timeline.substr(0, timeline.rfind('/')) + "/misses.timeline";
    // The timeline's times are song times either way: notes four and five left out.
    for (const char *option : {"--input", "-pad"}) {
        ToolResult r = Run("songtool", {"play", Path("chart.mid"), option, timeline});
        EXPECT_EQ(r.code, 0) << option << ": " << r.err;
        EXPECT_EQ(r.out, "player 0 score 500 streak 7 hit 10 missed 2 deployed 0\nresult won\n") << option;
    }
    // No controller on this host: said, instead of a song lost with nobody playing.
    ToolResult host = Run("songtool", {"play", Path("chart.mid"), "-pad", "sdl"});
    EXPECT_RUN(host, 1, "sdl: ");
    EXPECT_EQ(host.out, "");
}
