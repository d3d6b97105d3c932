// rndtool movie: the build's intro played headless, every picture in order and its tone in the
// sound, and a pad timeline's Start ending a movie early.
#include "platform/host/HostVideo.h"
#include "tools/movietool/MovieEncoder.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int RunTool(const std::string &args) {
    std::string cmd = std::string(RNDTOOL_PATH) + " " + args + " > /dev/null 2>&1";
    int status = system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pattern's frame index of each picture the display showed, in order; a picture that is
// black below the index cells (before the movie, after it) is left out.
std::vector<int> ShownIndices(const std::string &dir, int width) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strstr(e->d_name, ".png")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<int> shown;
    for (const std::string &n : names) {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        std::string error;
        if (!HostVideoReadPng((dir + "/" + n).c_str(), px, w, h, error)) {
            ADD_FAILURE() << error;
            continue;
        }
        long sum = 0;
        for (int x = 0; x < width; x++) sum += px[(size_t)24 * w + x] & 0xFF;
        if (sum / width < 20) continue;
        shown.push_back(movie::ReadPattern(px.data(), w, width));
    }
    return shown;
}

// The left side's 16-bit samples of a WAV file of ours (a 44-byte header).
std::vector<int16_t> LeftSamples(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left;
    for (size_t i = 44; i + 4 <= bytes.size(); i += 4) left.push_back((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
    return left;
}

class RndtoolMovieTest : public testing::Test {
protected:
    void SetUp() override {
        mDir = testing::TempDir() + "/rndtool_movie_" + std::to_string(getpid());
        (void)!system(("rm -rf '" + mDir + "'").c_str());
        mkdir(mDir.c_str(), 0777);
    }
    void TearDown() override { (void)!system(("rm -rf '" + mDir + "'").c_str()); }
    std::string mDir;
};

TEST_F(RndtoolMovieTest, TheIntroPlaysEveryPictureInOrderWithItsTone) {
    std::string frames = mDir + "/frames", wav = mDir + "/movie.wav";
    ASSERT_EQ(RunTool("movie videos/intro.pss -video_out " + frames + " -audio_out " + wav), 0);
    std::vector<int> shown = ShownIndices(frames, 640);
    std::vector<int> want(90);
    for (int k = 0; k < 90; k++) want[k] = k;
    EXPECT_EQ(shown, want);
    // A 440 Hz tone: 880 zero crossings over a second of its middle.
    std::vector<int16_t> left = LeftSamples(wav);
    size_t start = 0;
    while (start < left.size() && std::abs(left[start]) < 2000) start++;
    ASSERT_LT(start + 72000, left.size()) << "no tone";
    int crossings = 0, peak = 0;
    for (size_t i = start + 24000; i < start + 72000; i++) {
        crossings += (left[i - 1] < 0) != (left[i] < 0);
        peak = std::max(peak, std::abs((int)left[i]));
    }
    EXPECT_NEAR(crossings, 880, 4);
    EXPECT_GT(peak, 12000);
}

TEST_F(RndtoolMovieTest, StartOnThePadEndsTheMovieEarly) {
    // Three seconds of small pictures, Start pressed two seconds in.
    std::vector<movie::CodedPicture> coded;
    movie::Flags flags;
    for (int k = 0; k < 90; k++) coded.push_back(movie::Encode(movie::PatternFrame(64, 32, k), flags));
    std::vector<uint8_t> pss = movie::ProgramStream(coded, nullptr);
    std::string path = mDir + "/short.pss", timeline = mDir + "/skip.timeline";
    std::ofstream(path, std::ios::binary).write((const char *)pss.data(), (std::streamsize)pss.size());
    std::ofstream(timeline) << "0ms 0.0 plug dualshock2\n2s 0.0 press start\n+100ms 0.0 release start\n";
    std::string frames = mDir + "/frames";
    ASSERT_EQ(RunTool("movie " + path + " -video_out " + frames + " -pad " + timeline), 0);
    std::vector<int> shown = ShownIndices(frames, 64);
    ASSERT_FALSE(shown.empty());
    // In order up to where Start ended it, well short of the end.
    for (size_t i = 0; i < shown.size(); i++) EXPECT_EQ(shown[i], (int)i);
    EXPECT_GT(shown.size(), 40u);
    EXPECT_LT(shown.size(), 70u);
    // A movie that is not there.
    EXPECT_EQ(RunTool("movie " + mDir + "/none.pss"), 1);
}

} // namespace
