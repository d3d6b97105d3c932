/*
 * Checks the built demo character in two ways: by loading it in process, where it must save back
 * to the same bytes, and by running chartool on it as a child process and reading what that
 * prints. The fixture works from DATA_OUT, so its paths are relative; the chartool tests use no
 * fixture and put DATA_OUT in front of the path. In the picture test, pixel positions printed by
 * chartool are looked up in the PNG frames it writes, so text and image are held against each
 * other.
 */
#include "support/WorkingFolder.h"
#include "CharTestSupport.h"
#include "char/CharUtl.h"
#include "obj/DirLoader.h"
#include "obj/ObjDirItr.h"
#include "platform/host/HostVideo.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

std::string FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo character the build makes, read from the built data as the game reads its scenes.
class DemoCharTest : public CharTest {
protected:
    // The directory goes before the base class tears down; after a failed load mDir is null and
    // the delete does nothing.
    void TearDown() override {
        delete mDir;
        CharTest::TearDown();
    }
    // Before the set-up and after the tear-down.
    WorkingFolderScope mFolder{DATA_OUT};
    ObjectDir *mDir = nullptr;
};

const char kDemo[] = "char/demo_char/demo_char.pexa";

TEST_F(DemoCharTest, LoadsAndSavesToTheSameBytes) {
    mDir = DirLoader::LoadObjects(FilePath(kDemo), nullptr, nullptr);
    Character *ch = dynamic_cast<Character *>(mDir);
    ASSERT_NE(ch, nullptr);
    int bones = 0;
    for (ObjDirItr<RndTransformable> it(ch, true); it != nullptr; ++it) {
        if (strncmp(it->Name(), "bone_", 5) == 0) bones++;
    }
    EXPECT_EQ(bones, 32);
    for (const char *b : {"bone_pelvis", "bone_head", "bone_L-clavicle", "bone_R-toe", "bone_L-hand"}) {
        EXPECT_NE(CharUtlFindBone(b, ch), nullptr) << b;
    }
    ASSERT_EQ(ch->Lods().size(), 2u);
    EXPECT_STREQ(ch->Lods()[1].Group()->Name(), "lod1.grp");
    EXPECT_TRUE(ch->SelfShadow());
    ASSERT_NE(ch->Shadow(), nullptr);
    EXPECT_GT(ch->GetSphere().radius, 30);
    std::string again = ::testing::TempDir() + "demo_char_again_" + std::to_string(getpid()) + ".pexa";
    ASSERT_TRUE(DirLoader::SaveObjects(again.c_str(), ch));
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files.
    EXPECT_TRUE(FileBytes(again) == FileBytes(kDemo));
    if (!HasFailure()) remove(again.c_str());
}

} // namespace

namespace {

struct ToolRun {
    int status;
    std::vector<std::string> lines;
};

// chartool run on the demo character with the options, its standard output as lines.
ToolRun RunChartool(const std::string &options) {
    std::string cmd = std::string(CHARTOOL_PATH) + " run " + DATA_OUT + "/" + kDemo + " " + options + " 2>/dev/null";
    ToolRun r;
    FILE *p = popen(cmd.c_str(), "r");
    // No test expects -1, so a run that could not start fails its status check.
    if (!p) return ToolRun{-1, {}};
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) text.append(buf, n);
    // The pipe is read to its end before pclose waits, so the child cannot block on a full pipe.
    int st = pclose(p);
    // A child ended by a signal has no exit code; -1 keeps it apart from a run that returned 0 or
    // 1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

std::vector<std::string> Starting(const std::vector<std::string> &lines, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &l : lines) {
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
}

TEST(DemoCharRunTest, PrintsTheBindPoseAndTheLevelForEachCamera) {
    const struct {
        const char *cam;
        const char *lod;
        // The one prefix of every mesh drawn but the ground.
        const char *meshes;
    } cases[] = {{"near.cam", "lod 0", "mesh \"lod0_"}, {"far.cam", "lod 1", "mesh \"lod1_"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cam);
        // Of the two frames the second is read, frame 1 at beat 0.033: a frame is a thirtieth of a
        // beat here.
        ToolRun r = RunChartool(std::string("--frames 2 --log lod --bones bone_head,bone_L-hand --cam ") + c.cam);
        ASSERT_EQ(r.status, 0);
        std::vector<std::string> bones = Starting(r.lines, "1 0.033 bone ");
        ASSERT_EQ(bones.size(), 2u);
        // The 44 characters end two digits into the screen x, so a column such as 320 passes and
        // the row is left free.
        EXPECT_EQ(bones[0].substr(0, 44), "1 0.033 bone bone_head 0.000 0.000 65.520 32");
        // The 46 characters end after z, so the hand's pixel is not compared.
        EXPECT_EQ(bones[1].substr(0, 46), "1 0.033 bone bone_L-hand -25.200 0.000 57.600 ");
        std::vector<std::string> lods = Starting(r.lines, "1 0.033 lod ");
        ASSERT_EQ(lods.size(), 1u);
        // The frame and beat, "1 0.033 ", take eight characters, so the five from offset 8 are
        // "lod 0" or "lod 1".
        EXPECT_EQ(lods[0].substr(8, 5), c.lod);
        std::vector<std::string> meshes = Starting(r.lines, "mesh ");
        EXPECT_FALSE(meshes.empty());
        for (const std::string &m : meshes) {
            if (m.compare(0, 18, "mesh \"ground.mesh\"") == 0) continue;
            EXPECT_EQ(m.compare(0, strlen(c.meshes), c.meshes), 0) << m;
        }
    }
    ToolRun bad = RunChartool("--frames 1 --cam nothing.cam");
    EXPECT_EQ(bad.status, 1);
    std::string cmd = std::string(CHARTOOL_PATH) + " run " + DATA_OUT + "/char/no_such.pexa >/dev/null 2>&1";
    int st = system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 1);
}

// The pixel of a frame written by --video_out: 0xAABBGGRR.
uint32_t PixelAt(const std::string &png, int x, int y) {
    std::vector<uint32_t> rgba;
    int w = 0, h = 0;
    std::string err;
    // The bounds are tested after the read has set w and h. A position still at its starting -1
    // fails here too, instead of indexing outside the picture.
    if (!HostVideoReadPng(png.c_str(), rgba, w, h, err) || x < 0 || y < 0 || x >= w || y >= h) {
        ADD_FAILURE() << png << ": " << err;
        return 0;
    }
    return rgba[(size_t)y * w + x];
}

// Reads "F BEAT KIND NAME ... SX SY": the pixel at the line's end.
void EndPixel(const std::string &line, int &x, int &y) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    x = atoi(words[words.size() - 2].c_str());
    y = atoi(words.back().c_str());
}

TEST(DemoCharRunTest, TheConsolePictureShowsTheHeadAndTheShadow) {
    const char *const kHead = "0 0.000 bone bone_head ", *const kHandShadow = "0 0.000 shadow bone_L-hand ";
    const struct {
        const char *what;
        const char *options;
        // Read as 0xAABBGGRR, 0xFF323232 is an opaque grey of 50 and 0xFF808080 one of 128.
        uint32_t underHand;
    } cases[] = {{"with the shadow: dark grey under the hand", " --shadow", 0xFF323232u},
                 {"without: the grey ground", "", 0xFF808080u}};
    // Where the head and the hand's floor point are: the run with the shadow says both.
    int head[2] = {-1, -1}, floor[2] = {-1, -1};
    // The order of the cases matters: the shadow run comes first and sets floor, and the run
    // without a shadow prints no such line and reuses that position.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = ::testing::TempDir() + "demo_char_video_" + std::to_string(getpid());
        // Frames left by an earlier run under the same process number must not be taken for new
        // ones.
        ASSERT_EQ(system(("rm -rf " + out).c_str()), 0);
        ToolRun r = RunChartool("--cam near.cam --bones bone_head,bone_L-hand --rnd ps2 --video_out " + out + c.options);
        ASSERT_EQ(r.status, 0);
        std::vector<std::string> heads = Starting(r.lines, kHead), shadows = Starting(r.lines, kHandShadow);
        ASSERT_EQ(heads.size(), 1u);
        EndPixel(heads[0], head[0], head[1]);
        if (!shadows.empty()) EndPixel(shadows[0], floor[0], floor[1]);
        // The one frame drawn, shown two swaps later.
        std::string frame = out + "/frame_00003.png";
        // Red 200, green 40, blue 40: the colour of the head.
        EXPECT_EQ(PixelAt(frame, head[0], head[1]), 0xFF2828C8u);
        EXPECT_EQ(PixelAt(frame, floor[0], floor[1]), c.underHand);
        system(("rm -rf " + out).c_str());
    }
}

} // namespace
