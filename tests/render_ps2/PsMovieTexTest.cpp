// A movie played into the console's own texture: each frame the unit decodes reaches GS memory
// at the texture's next selection, read back by the frame's pattern.
#include "PsDrawTestSupport.h"
#include "obj/LoaderFile.h"
#include "obj/LoadMgr.h"
#include "render_ps2/PsMovie.h"
#include "render_ps2/PsMovieDecode.h"
#include "tools/movietool/MovieEncoder.h"
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class PsMovieTexTest : public PsDrawTest {
protected:
    void SetUp() override {
        PsDrawTest::SetUp();
        mPath = "/tmp/orv_movietexgs_" + std::to_string(getpid()) + ".ipu";
    }
    void TearDown() override {
        std::filesystem::remove(mPath);
        PsDrawTest::TearDown();
    }
    // The pattern's frame index in the texture's level 0 in GS memory (16-bit pixels).
    static int GsIndex(const PsTex *t, int width) {
        int tbp = (int)Field(t->Tex0(), 0, 14), tbw = (int)Field(t->Tex0(), 14, 6);
        std::vector<uint32_t> top((size_t)width * 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < width; x++) {
                uint32_t p = Pixel(PSMCT16, tbp, tbw, x, y);
                top[(size_t)y * width + x] = (p & 31) << 3 | ((p >> 5) & 31) << 11 | ((p >> 10) & 31) << 19;
            }
        return movie::ReadPattern(top.data(), width, width);
    }
    std::string mPath;
};
INSTANTIATE_TEST_SUITE_P(Drain, PsMovieTexTest, testing::Values(kDmacDrainEager, kDmacDrainLazy), PsDrainName);

TEST_P(PsMovieTexTest, EachFrameReachesGsMemoryAtTheTexturesNextSelection) {
    const int w = 64, h = 32;
    std::vector<movie::CodedPicture> coded;
    for (int k = 0; k < 4; k++) coded.push_back(movie::Encode(movie::PatternFrame(w, h, 40 + k), movie::Flags()));
    std::vector<uint8_t> file = movie::IpuFile(coded);
    std::ofstream(mPath, std::ios::binary).write((const char *)file.data(), (std::streamsize)file.size());
    TheLoadMgr.PollUntilLoaded(new FileLoader(FilePath(mPath.c_str()), mPath.c_str(), false));
    PsTex *t = Tex("screen.tex");
    ASSERT_TRUE(t);
    PsMovie m;
    m.SetLoop(false);
    m.SetTex(t);
    m.SetFile(FilePath(mPath.c_str()), false);
    ASSERT_TRUE(m.Decode().Loaded());
    EXPECT_TRUE(t->IsMovie());
    EXPECT_EQ(t->Bpp(), 16);
    ASSERT_TRUE(m.Ready()) << "the console's movie texture keeps pixels for the frames";
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        m.SetFrame((float)k, 0);
        for (int i = 0; i < 100000 && m.Decode().Pending(); i++) RegRead(D3_CHCR);
        ASSERT_FALSE(m.Decode().Pending());
        // Unlocked as written: the next selection sends level 0 by the movie's block packet.
        BeginFrame();
        ASSERT_TRUE(t->Select(PsTex::DECAL));
        EndFrame();
        EXPECT_EQ(GsIndex(t, w), 40 + k);
    }
}

// The texture deleted while a frame is decoded into it: the frame ends into the texture while
// it is whole, and the movie is left with none.
TEST_P(PsMovieTexTest, ATextureDeletedWhileItsFrameDecodesIsUnlockedWhole) {
    const int w = 64, h = 32;
    std::vector<movie::CodedPicture> coded;
    for (int k = 0; k < 2; k++) coded.push_back(movie::Encode(movie::PatternFrame(w, h, 5 + k), movie::Flags()));
    std::vector<uint8_t> file = movie::IpuFile(coded);
    std::ofstream(mPath, std::ios::binary).write((const char *)file.data(), (std::streamsize)file.size());
    TheLoadMgr.PollUntilLoaded(new FileLoader(FilePath(mPath.c_str()), mPath.c_str(), false));
    // Made here, not by the fixture: the test deletes it.
    PsTex *t = dynamic_cast<PsTex *>(Orv::Object::New<RndTex>());
    ASSERT_TRUE(t);
    t->SetName("gone.tex", ObjectDir::sMainDir);
    PsMovie m;
    m.SetLoop(false);
    m.SetTex(t);
    m.SetFile(FilePath(mPath.c_str()), false);
    ASSERT_TRUE(m.Ready());
    m.SetFrame(1, 0);
    ASSERT_TRUE(m.Decode().Pending());
    delete t;
    EXPECT_FALSE(m.Decode().Pending());
    EXPECT_EQ(PsMovieDecode::Current(), nullptr);
    EXPECT_EQ(m.Tex(), nullptr);
    m.SetFrame(0, 0);
    EXPECT_FALSE(m.Decode().Pending()) << "no texture, no frame";
}

} // namespace
