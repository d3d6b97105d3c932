/*
 * Drives the video and DMA dump outputs from end to end: pixels go into GS memory, sceGsSyncV
 * passes a vertical blank, and the picture is looked for as a PNG or in a window. The outputs are
 * set up directly or through the machine's command line, whose notes and errors are checked too.
 * The GS, the machine, the outputs and the environment are shared by the whole process, so a test
 * that changes them has to close or restore them.
 */
#include "GraphicsTestSupport.h"
#include "platform/Machine.h"
#include "platform/gs/DmaDumpControl.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/GsLib.h"
#include "platform/host/HostVideo.h"
#include "support/FileLimits.h"
#include "support/FolderSnapshot.h"
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string TempDir(const char *name) {
    std::string d = testing::TempDir() + "/video_" + std::to_string(getpid()) + "_" + name;
    mkdir(d.c_str(), 0777);
    return d;
}

// Names starting with a dot are left out, and a folder that cannot be opened gives an empty list.
// Sorting is needed because readdir promises no order.
std::vector<std::string> Files(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Goes one level deep: rmdir takes an empty subfolder and fails on a file, which unlink then
// removes. A subfolder with files in it would stay, so tests empty "frames" before its parent.
void RemoveAll(const std::string &dir) {
    for (const std::string &f : Files(dir)) {
        std::string p = dir + "/" + f;
        if (rmdir(p.c_str()) != 0) unlink(p.c_str());
    }
    rmdir(dir.c_str());
}

class HostVideoTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD);
        sceGsDispEnv env;
        // A display of 64 by 4 pixels from address 0. The tests write with a buffer width of 1,
        // which is 64 pixels, so their x and y are the picture's own.
        sceGsSetDefDispEnv(&env, SCE_GS_PSMCT32, 64, 4, 0, 0);
        sceGsPutDispEnv(&env);
    }
    void TearDown() override {
        // Runs even when an ASSERT left the test early, and before the base class takes its part
        // down.
        HostVideoClose();
        GraphicsTest::TearDown();
    }
};
GRAPHICS_TEST_P(HostVideoTest);

TEST_P(HostVideoTest, VideoOutWritesEachNewPictureAsAPngNamedByItsVerticalBlank) {
    std::string dir = TempDir("out");
    std::string error;
    ASSERT_TRUE(HostVideoSetOutputDir((dir + "/frames").c_str(), error)) << error;
    TheGs().Mem().WritePixel(PSMCT32, 0, 1, 1, 1, 0x80112233);
    // The first blank has a new picture and writes frame_00001; the second and third find it
    // unchanged and write nothing. The pixel changed after them comes out at the fourth blank,
    // hence frame_00004.
    for (int i = 0; i < 3; i++) sceGsSyncV(0);
    TheGs().Mem().WritePixel(PSMCT32, 0, 1, 2, 2, 0x80445566);
    sceGsSyncV(0);
    EXPECT_EQ(Files(dir + "/frames"), (std::vector<std::string>{"frame_00001.png", "frame_00004.png"}));
    GsFrame now;
    GsReadDisplay(now);
    std::vector<uint32_t> png;
    int w, h;
    ASSERT_TRUE(HostVideoReadPng((dir + "/frames/frame_00004.png").c_str(), png, w, h, error)) << error;
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(png, now.rgba);
    // Row 2, column 2 of a 64-wide picture is index 130. The GS alpha of 0x80 comes out as 0xFF,
    // fully opaque, and the colour is kept.
    EXPECT_EQ(png[2 * 64 + 2], 0xFF445566u);
    HostVideoClose();
    RemoveAll(dir + "/frames");
    RemoveAll(dir);
}

TEST_P(HostVideoTest, AFailedPngWriteKeepsTheOldFile) {
    std::string dir = TempDir("keep");
    std::string path = dir + "/frame.png", error;
    uint32_t px[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    ASSERT_TRUE(HostVideoWritePng(path.c_str(), px, 2, 2, error)) << error;
    const struct {
        const char *what;
        bool noDescriptor;
        // The limit in bytes. At 20 the write must fail even for four pixels, since a PNG's
        // signature and header chunk alone take 8 + 25 = 33.
        rlim_t fileSize;
        const char *error;
    } kCases[] = {
        {"the temporary file cannot be made", true, RLIM_INFINITY, "cannot create"},
        {"the disc fills up", false, 20, "cannot write"},
    };
    uint32_t other[4] = {};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        bool written;
        {
            // Both limits end with this block, because reading the old file back below needs a
            // free descriptor.
            std::unique_ptr<NoFreeDescriptors> none(c.noDescriptor ? new NoFreeDescriptors : nullptr);
            FileSizeLimit limit(c.fileSize);
            written = HostVideoWritePng(path.c_str(), other, 2, 2, error);
        }
        EXPECT_FALSE(written);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        std::vector<uint32_t> back;
        int w, h;
        ASSERT_TRUE(HostVideoReadPng(path.c_str(), back, w, h, error)) << error;
        EXPECT_EQ(back, std::vector<uint32_t>(px, px + 4));
        // Files would pass over a temporary whose name starts with a dot, so the folder's snapshot
        // is counted instead.
        EXPECT_EQ(FolderSnapshot(dir).size(), 1u) << "the temporary file is removed";
    }
    RemoveAll(dir);
}

TEST_P(HostVideoTest, AWindowWithoutADisplayStaysHeadless) {
    const char *vars[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char *v : vars) {
        // The value is copied before unsetenv, which may end the life of getenv's pointer. Only
        // variables that were set are saved, so the others stay unset afterwards.
        if (const char *s = getenv(v)) saved.push_back({v, s});
        unsetenv(v);
    }
    std::string reason;
    EXPECT_FALSE(HostVideoOpenWindow(reason));
    EXPECT_FALSE(reason.empty());
    for (auto &s : saved) setenv(s.first.c_str(), s.second.c_str(), 1);
}

TEST_P(HostVideoTest, AWindowOnAHeadlessDriverShowsThePictures) {
    const char *old = getenv("SDL_VIDEODRIVER");
    // Copied because setenv may invalidate the pointer. Later the pointer is only tested for null,
    // which tells an unset variable from an empty one.
    std::string keep = old ? old : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string reason;
    bool open = HostVideoOpenWindow(reason);
    // Only a missing SDL2 skips the test; any other reason for not opening fails it below.
    if (!open && reason.find("no SDL2") != std::string::npos) GTEST_SKIP() << reason;
    ASSERT_TRUE(open) << reason;
    TheGs().Mem().WritePixel(PSMCT32, 0, 1, 1, 1, 0x80112233);
    sceGsSyncV(0);
    // The window has a thread of its own; it shows the picture in its own time.
    for (int i = 0; i < 200 && HostVideoWindowFrames() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 200 times 10 ms, two seconds. One blank with one new picture
    // must count as exactly one frame.
    EXPECT_EQ(HostVideoWindowFrames(), 1);
    HostVideoClose();
    if (old) setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
}

TEST_P(HostVideoTest, TheCommandLineOptionsReachTheStandIns) {
    std::string dir = TempDir("options");
    std::string dump = dir + "/chain.dmad";
    std::string option = dump + "@2";
    // The arguments point into the strings themselves, so those must stay alive and unchanged in
    // length while the arguments are used.
    std::vector<char *> args = {(char *)"prog", (char *)"-video_out", &dir[0], (char *)"-dma_dump", &option[0]};
    int argc = (int)args.size();
    std::vector<MachineNote> notes;
    TheMachine().StartOutputs(argc, args.data(), notes);
    // Both options and their values are taken out of the five arguments, leaving the program's
    // name.
    EXPECT_EQ(argc, 1);
    EXPECT_TRUE(notes.empty());
    sceGsSyncV(0);
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"frame_00001.png"}));
    // The second VIF1 chain is the one saved.
    for (int mark : {1, 2}) {
        Quads q(2);
        q.Tag(kTagEnd, 1);
        q.Put(VifCode(kVifMark, 0, mark), 0, 0, 0);
        StartChain(kDmaVif1, q.Addr(0));
        // Waiting here keeps the quads alive until the transfer is over, and finishes chain 1
        // before chain 2 starts.
        ASSERT_TRUE(Wait(kDmaVif1));
    }
    DmaDump d;
    std::string error;
    ASSERT_TRUE(DmaDumpRead(dump.c_str(), d, error)) << error;
    ASSERT_EQ(d.ranges.size(), 1u);
    // The tag fills bytes 0 to 15, so byte 16 is the low byte of the mark code, which holds the
    // mark's number: 2 for the second chain.
    EXPECT_EQ(d.ranges[0].bytes[16], 2);
    DmaDumpRequest("", error);
    RemoveAll(dir);
}

}

TEST_P(HostVideoTest, TheMachineSaysWhichOutputsAreMissingOrIncomplete) {
    std::string dir = TempDir("incomplete");
    std::string frames = dir + "/frames", option = dir + "/chain.dmad@5";
    std::vector<char *> args = {(char *)"prog", (char *)"-video_out", &frames[0], (char *)"-dma_dump", &option[0]};
    int argc = (int)args.size();
    std::vector<MachineNote> notes;
    TheMachine().StartOutputs(argc, args.data(), notes);
    ASSERT_TRUE(notes.empty());
    // The disc fills up before the first picture is out: its write's own reason.
    {
        FileSizeLimit limit(20);
        TheGs().Mem().WritePixel(PSMCT32, 0, 1, 1, 1, 0x80112233);
        sceGsSyncV(0);
    }
    std::vector<std::string> errors;
    EXPECT_FALSE(TheMachine().StopOutputs(errors));
    ASSERT_EQ(errors.size(), 2u);
    // rfind from position 0 that returns 0 is a test for a prefix; the system's reason follows it
    // and is checked next.
    EXPECT_EQ(errors[0].rfind("-video_out: cannot write " + frames + "/frame_00001.png: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("File too large"), std::string::npos) << errors[0];
    // No VIF1 chain went at all.
    EXPECT_EQ(errors[1], "-dma_dump " + option + ": the program sent 0 VIF1 chains, not 5");
    // Stopped, nothing more is asked: a second stop has nothing to say.
    errors.clear();
    EXPECT_TRUE(TheMachine().StopOutputs(errors));
    RemoveAll(frames);
    RemoveAll(dir);
}

TEST_P(HostVideoTest, AnOutputThatCannotBeHadIsAnErrorAtTheStart) {
    std::string dir = TempDir("unusable");
    // Both paths lead through a plain file as if it were a folder, so neither output can be made
    // there.
    std::string file = dir + "/file", frames = file + "/frames", dump = file + "/chain.dmad";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    // Each option is started alone, so exactly one note is expected each time.
    for (const char *option : {"-video_out", "-dma_dump"}) {
        std::string value = strcmp(option, "-video_out") == 0 ? frames : dump;
        std::vector<char *> args = {(char *)"prog", (char *)option, &value[0]};
        int argc = (int)args.size();
        std::vector<MachineNote> notes;
        TheMachine().StartOutputs(argc, args.data(), notes);
        ASSERT_EQ(notes.size(), 1u) << option;
        EXPECT_EQ(notes[0].kind, MachineNote::kError) << option;
        EXPECT_NE(notes[0].text.find(file + " is not a folder"), std::string::npos) << notes[0].text;
    }
    std::vector<std::string> errors;
    TheMachine().StopOutputs(errors);
    unlink(file.c_str());
    RemoveAll(dir);
}
