// The game in a real window on a virtual display: stageplay -video sdl -pad keys -audio sdl under
// xvfb-run, its keys pressed with xdotool and its window read back with xwd, beside the frames
// and the sound it writes to files. Skipped where the virtual display's tools are not installed.
#include "ToolTestSupport.h"
#include "platform/host/HostVideo.h"
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sstream>
#include <thread>

namespace {

// The program's path on PATH, or empty.
std::string Which(const char *name) {
    const char *path = getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string p = dir + "/" + name;
        if (!dir.empty() && access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;
    // Red in the lowest byte, alpha dropped.
    uint32_t At(int x, int y) const { return rgba[(size_t)y * width + x] & 0xffffff; }
};

uint32_t Rgb(int r, int g, int b) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16; }

uint32_t Be32(const std::string &s, size_t at) {
    const unsigned char *p = (const unsigned char *)s.data() + at;
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// An xwd dump of a true-colour window of 32 bits a pixel; false when it is not one.
bool ReadXwd(const std::string &path, Picture &pic, std::string &why) {
    std::string s = ToolReadAll(path);
    if (s.size() < 100) return why = "no xwd header", false;
    uint32_t headerSize = Be32(s, 0), width = Be32(s, 16), height = Be32(s, 20), order = Be32(s, 28),
             bpp = Be32(s, 44), stride = Be32(s, 48), red = Be32(s, 56), green = Be32(s, 60), blue = Be32(s, 64),
             colours = Be32(s, 76);
    size_t at = (size_t)headerSize + (size_t)colours * 12;
    if (bpp != 32 || width == 0 || width > 4096 || height > 4096 || stride < width * 4 ||
        at + (size_t)stride * height > s.size())
        return why = "not a 32-bit picture of its size", false;
    auto shift = [](uint32_t mask) {
        int n = 0;
        while (mask && !(mask & 1)) mask >>= 1, n++;
        return n;
    };
    pic.width = (int)width;
    pic.height = (int)height;
    pic.rgba.resize((size_t)width * height);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            const unsigned char *p = (const unsigned char *)s.data() + at + (size_t)y * stride + x * 4;
            uint32_t v = order ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
                               : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
            pic.rgba[(size_t)y * width + x] =
                Rgb((v & red) >> shift(red), (v & green) >> shift(green), (v & blue) >> shift(blue));
        }
    return true;
}

// The 16-bit stereo frames from `at` on (`frames` of them at most) that are not silence, in
// order: the device plays silence where nothing was queued. Read a piece at a time, as the
// files of a slow run are large.
std::vector<uint32_t> Sounding(FILE *f, long at, size_t frames = SIZE_MAX) {
    std::vector<uint32_t> out, piece(16384);
    if (fseek(f, at, SEEK_SET) != 0) return out;
    while (frames > 0) {
        size_t n = fread(piece.data(), 4, std::min(piece.size(), frames), f);
        if (n == 0) break;
        for (size_t i = 0; i < n; i++)
            if (piece[i]) out.push_back(piece[i]);
        frames -= n;
    }
    return out;
}

// The frames of a WAV file's data chunk that are not silence; false when it has none.
bool WavSounding(const std::string &path, std::vector<uint32_t> &out, size_t &frames) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[8];
    bool found = false;
    for (long at = 12; fseek(f, at, SEEK_SET) == 0 && fread(head, 1, 8, f) == 8;) {
        uint32_t size;
        memcpy(&size, head + 4, 4);
        if (memcmp(head, "data", 4) == 0) {
            frames = size / 4;
            out = Sounding(f, at + 8, frames);
            found = true;
            break;
        }
        at += 8 + (long)size + (size & 1);
    }
    fclose(f);
    return found;
}

class StageplayWindowTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        for (const char *tool : {"xvfb-run", "xdotool", "xwd"}) {
            mTools[tool] = Which(tool);
            if (mTools[tool].empty()) GTEST_SKIP() << tool << " is not installed";
        }
    }
    void TearDown() override {
        // A run that went wrong: the program ends, and the virtual display with it.
        std::string pid = ToolReadAll(Path("pid"));
        if (mGame.joinable()) {
            if (!mDone && !pid.empty()) kill(atoi(pid.c_str()), SIGKILL);
            mGame.join();
        }
        ToolTest::TearDown();
    }
    // The newest frame written, and its vertical blank; false when there is none yet.
    bool NewestFrame(Picture &pic, std::string &name) {
        DIR *d = opendir(Path("frames").c_str());
        if (!d) return false;
        name.clear();
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.rfind("frame_", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0 && n > name) name = n;
        }
        closedir(d);
        std::string error;
        return !name.empty() && HostVideoReadPng(Path("frames/" + name).c_str(), pic.rgba, pic.width, pic.height, error);
    }
    // Waits until the newest frame shows `rgb` at (x, y).
    bool WaitForFrame(int x, int y, uint32_t rgb, Picture &pic, std::string &name) {
        for (int i = 0; i < 3000 * kToolSlowdown; i++) {
            if (NewestFrame(pic, name) && x < pic.width && y < pic.height && pic.At(x, y) == rgb) return true;
            if (mDone) return false;
            Pause(50);
        }
        return false;
    }
    // An X tool on the virtual display.
    ToolResult X(const char *tool, std::vector<std::string> args) {
        args.insert(args.begin(), {"DISPLAY=" + mDisplay, "XAUTHORITY=" + mAuthority, mTools[tool]});
        return ToolRun("/usr/bin/env", args);
    }
    std::map<std::string, std::string> mTools;
    std::thread mGame;
    ToolResult mResult;
    std::atomic<bool> mDone{false};
    std::string mDisplay, mAuthority;
};

TEST_F(StageplayWindowTest, TheWindowShowsTheFramesTheKeysPlayTheGuitarAndTheSoundIsTheWavs) {
    // The display's name is known only inside xvfb-run; the program's id lets a failed run end.
    // The host's X and D-Bus libraries that SDL's window loads keep memory to the end, which the
    // sanitisers' leak check would count against the program: not checked in this run.
    std::string script = "echo \"$DISPLAY\" > display; echo \"$XAUTHORITY\" > authority; echo $$ > pid; "
                         "exec env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                         "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sdl.raw \"$0\" -data \"$1\" -video sdl "
                         "-pad keys -audio sdl -video_out frames -audio_out out.wav -ui_trace -frames 240";
    mGame = std::thread([&] {
        ToolRunOptions options;
        options.cwd = mDir;
        options.timeoutSeconds = 900;
        mResult = ToolRun(mTools["xvfb-run"], {"-a", "-s", "-screen 0 800x600x24", "/bin/sh", "-c", script,
                                               Tool("stageplay"), ORV_TEST_BUILT_DATA_DIR},
                          options);
        mDone = true;
    });
    Picture frame;
    std::string name;
    // The front screen: its dark blue-grey under the orange bar.
    // (20, 400): the front screen's background left of the checker picture.
    ASSERT_TRUE(WaitForFrame(20, 400, Rgb(32, 32, 48), frame, name)) << "no front screen";
    EXPECT_EQ(frame.At(40, 30), Rgb(255, 128, 0)) << name;
    mDisplay = ToolReadAll(Path("display"));
    mAuthority = ToolReadAll(Path("authority"));
    mDisplay.erase(mDisplay.find_last_not_of('\n') + 1);
    mAuthority.erase(mAuthority.find_last_not_of('\n') + 1);
    ToolResult found = X("xdotool", {"search", "--name", "^stageplay$"});
    ASSERT_EQ(found.code, 0) << found.err;
    std::string window = found.out.substr(0, found.out.find('\n'));
    ASSERT_EQ(X("xdotool", {"windowfocus", "--sync", window}).code, 0);
    // The green fret, which the UI takes as Cross, pressed until the second screen shows (the
    // screen drops input while it slides in).
    bool second = false;
    for (int i = 0; i < 100 && !second && !mDone; i++) {
        ASSERT_EQ(X("xdotool", {"keydown", "1"}).code, 0);
        Pause(200);
        X("xdotool", {"keyup", "1"});
        for (int j = 0; j < 5 && !second; j++, Pause(100))
            second = NewestFrame(frame, name) && frame.At(40, 400) == Rgb(0, 64, 64);
    }
    ASSERT_TRUE(second) << "no second screen";
    // The second screen holds still: the window shows the newest frame.
    Pause(500);
    ASSERT_EQ(X("xwd", {"-id", window, "-out", Path("window.xwd")}).code, 0);
    ASSERT_TRUE(NewestFrame(frame, name));
    Picture shown;
    std::string why;
    ASSERT_TRUE(ReadXwd(Path("window.xwd"), shown, why)) << why;
    ASSERT_EQ(shown.width, frame.width);
    ASSERT_EQ(shown.height, frame.height);
    int differ = 0;
    for (int y = 0; y < frame.height; y++)
        for (int x = 0; x < frame.width; x++) differ += shown.At(x, y) != frame.At(x, y);
    EXPECT_EQ(differ, 0) << "pixels of the window unlike " << name;

    mGame.join();
    ASSERT_FALSE(mResult.timedOut);
    ASSERT_EQ(mResult.code, 0) << mResult.err;
    EXPECT_NE(mResult.out.find(" ui component_select_start play 6 0\n"), std::string::npos) << mResult.out;
    EXPECT_NE(mResult.out.find(" ui screen_change second_screen front_screen 0\n"), std::string::npos) << mResult.out;
    // What the device played, less the silence it played while nothing was queued, is the WAV's
    // sound; the last of it may still have been queued when the device closed.
    std::vector<uint32_t> sound;
    size_t frames = 0;
    ASSERT_TRUE(WavSounding(Path("out.wav"), sound, frames));
    ASSERT_GT(frames, 0u);
    FILE *raw = fopen(Path("sdl.raw").c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    std::vector<uint32_t> heard = Sounding(raw, 0);
    fseek(raw, 0, SEEK_END);
    EXPECT_GT(ftell(raw), 0);
    fclose(raw);
    ASSERT_LE(heard.size(), sound.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), sound.begin()));
    EXPECT_LE(sound.size() - heard.size(), 48000u);
}

} // namespace
