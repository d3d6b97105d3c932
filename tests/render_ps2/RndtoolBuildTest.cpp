// rndtool build: a script's generated BMPs, textures and materials saved as a scene file that
// loads again with the renderer's factories and saves to the same bytes.
#include "render/RndTestSupport.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RndtoolBuildTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        std::string tmp = testing::TempDir();
        if (!tmp.empty() && tmp.back() == '/') tmp.pop_back();
        mDir = tmp + "/rndtool_build_" + std::to_string(getpid());
        (void)!system(("rm -rf '" + mDir + "' && mkdir -p '" + mDir + "/tex'").c_str());
    }
    void TearDown() override {
        (void)!system(("rm -rf '" + mDir + "'").c_str());
        RndTest::TearDown();
    }
    int Build(const std::string &script, std::string *err = nullptr) {
        std::ofstream(mDir + "/scene.dta") << script;
        std::string cmd = "cd '" + mDir + "' && " + RNDTOOL_PATH + " build scene.dta -c " + DATA_CONFIG +
                          " > out.txt 2> err.txt";
        int status = system(cmd.c_str());
        if (err) *err = Read(mDir + "/err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string mDir;
};

TEST_F(RndtoolBuildTest, ASceneOfGeneratedTexturesLoadsAndSavesToTheSameBytes) {
    ASSERT_EQ(Build(R"(
{bmp_make "tex/check.bmp" checker 32 32 8 16777215 255}
{bmp_make "tex/ramp.bmp" gradient 16 8 24 0 16777215}
{bmp_make "tex/glow.bmp" radial 16 16 4}
{bmp_make "tex/grain.bmp" noise 8 8 32 0 65280}
{new ObjectDir room}
{set_this room}
{new Tex check.tex}
{check.tex set_bitmap "tex/check.bmp"}
{new Tex ramp.tex}
{ramp.tex set_bitmap "tex/ramp.bmp"}
{new Mat box.mat}
{box.mat set diffuse_tex check.tex}
{box.mat set blend 2}
{new Mat glow.mat}
{glow.mat set diffuse_tex ramp.tex}
{box.mat set next_pass glow.mat}
{set_this main}
{save_objects "room.kr" room}
)"),
              0);
    // The pictures as asked for.
    RndBitmap check, ramp, glow, grain;
    ASSERT_TRUE(check.LoadBmp((mDir + "/tex/check.bmp").c_str(), false, false));
    EXPECT_EQ(check.Bpp(), 8);
    uint8_t r, g, b, a;
    check.PixelColor(0, 0, r, g, b, a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 255);
    check.PixelColor(4, 0, r, g, b, a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 0);
    ASSERT_TRUE(ramp.LoadBmp((mDir + "/tex/ramp.bmp").c_str(), false, false));
    ramp.PixelColor(15, 0, r, g, b, a);
    EXPECT_EQ(r, 255);
    ASSERT_TRUE(glow.LoadBmp((mDir + "/tex/glow.bmp").c_str(), false, false));
    EXPECT_EQ(glow.Bpp(), 4);
    ASSERT_TRUE(grain.LoadBmp((mDir + "/tex/grain.bmp").c_str(), false, false));
    EXPECT_EQ(grain.Bpp(), 32);

    std::string kr = mDir + "/room.kr";
    ObjectDir *dir = DirLoader::LoadObjects(FilePath(kr.c_str()), nullptr, nullptr);
    ASSERT_NE(dir, nullptr);
    RndMat *box = dir->Find<RndMat>("box.mat");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(dynamic_cast<NullMat *>(box), nullptr);
    EXPECT_EQ(box->GetBlend(), RndMat::kAdd);
    ASSERT_NE(box->DiffuseTex(), nullptr);
    EXPECT_EQ(box->DiffuseTex()->Width(), 32);
    EXPECT_EQ(box->DiffuseTex()->Bitmap().Order(), RndBitmap::kABGR_GS);
    EXPECT_EQ(box->NextPass(), dir->Find<RndMat>("glow.mat"));
    std::string again = mDir + "/again.kr";
    ASSERT_TRUE(DirLoader::SaveObjects(again.c_str(), dir));
    EXPECT_EQ(Read(again), Read(kr));
    delete dir;
}

TEST_F(RndtoolBuildTest, BadPicturesAndFailingScriptsAreReported) {
    std::string err;
    EXPECT_EQ(Build("{bmp_make \"tex/a.bmp\" plaid 8 8 8}\n{bmp_make \"tex/b.bmp\" checker 8 8 12}\n", &err), 0);
    EXPECT_NE(err.find("bmp_make: no pattern plaid"), std::string::npos) << err;
    EXPECT_NE(err.find("bmp_make: 8x8 at 12 bpp is not a picture it makes"), std::string::npos) << err;
    EXPECT_EQ(access((mDir + "/tex/a.bmp").c_str(), F_OK), -1);
    EXPECT_EQ(Build("{no_such_command}\n", &err), 1);
    EXPECT_NE(err.find("no_such_command"), std::string::npos) << err;
}

}
