// streamplay on stream files whose headers are refused: the program stops with the reader's
// message, never hanging in the synth's shutdown.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A VGS header: the magic, the version and one channel's rate and block count.
std::string Header(const char *magic, int32_t version, int32_t rate) {
    std::string h(128, '\0');
    h.replace(0, 4, magic, 4);
    auto put = [&h](size_t at, int32_t v) {
        for (int i = 0; i < 4; i++) h[at + i] = (char)(v >> (8 * i));
    };
    put(4, version);
    put(8, rate);
    put(12, 1);
    return h + std::string(16, '\0');
}

TEST(StreamPlayRefusalTest, ARefusedHeaderStopsTheProgramWithItsMessage) {
    const struct {
        const char *what;
        std::string bytes;
        const char *text;
    } cases[] = {
        {"empty", "", "is no stream file"},
        {"version 3", Header("VgS!", 3, 44100), "unknown VGS version."},
        {"no magic", std::string(200, 'x'), "is no stream file: no VGS magic"},
        {"rate 0", Header("VgS!", 2, 0), "is no stream file: its header names no channel"},
    };
    std::string dir = testing::TempDir() + "/streamplay_refused_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    for (const auto &c : cases) {
        std::ofstream(dir + "/song.vgs", std::ios::binary) << c.bytes;
        // A hang fails the case rather than the run.
        std::string cmd = "timeout 60 " + std::string(ORV_STREAMPLAY) + " -data " + ORV_DATA_DIR + " '" + dir +
                          "/song' 2>&1";
        std::string out;
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
        int rc = pclose(p);
        ASSERT_TRUE(WIFEXITED(rc)) << c.what;
        EXPECT_EQ(WEXITSTATUS(rc), 1) << c.what << ":\n" << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.what << ":\n" << out;
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
