// Movie textures' decoding on the image processing unit: frames read back by their patterns,
// the frame a call decodes, two movies sharing the unit through its interrupt, streaming from
// a slow disc, and the headers that are refused.
#include "PsRndTestSupport.h"
#include "obj/LoaderFile.h"
#include "obj/LoadMgr.h"
#include "os/Archive.h"
#include "platform/cdvd/CdvdReadControl.h"
#include "platform/ee/Arena.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/DmaMemory.h"
#include "platform/host/HostIoControl.h"
#include "render_ps2/PsMovie.h"
#include "render_ps2/PsMovieDecode.h"
#include "support/Capture.h"
#include "tools/arktool/ArkBuild.h"
#include "tools/movietool/MovieEncoder.h"
#include "utl/SystemArgs.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The frame index a frame's pattern carries (16-bit macroblocks in raster order).
int FrameIndex(const void *pixels, int width) {
    std::vector<uint32_t> top((size_t)width * 16);
    const uint16_t *px = (const uint16_t *)pixels;
    for (int mx = 0; mx < width / 16; mx++)
        for (int i = 0; i < 256; i++) {
            uint16_t p = px[mx * 256 + i];
            top[(size_t)(i / 16) * width + mx * 16 + i % 16] =
                (uint32_t)(p & 31) << 3 | (uint32_t)((p >> 5) & 31) << 11 | (uint32_t)((p >> 10) & 31) << 19;
        }
    return movie::ReadPattern(top.data(), width, width);
}

// A texture's pixels in memory the DMA reaches.
class Pixels : public PsMovieDecode::Target {
public:
    explicit Pixels(int bytes) : mBytes(bytes) {
        mMem = (uint8_t *)MemAlloc(bytes, "movie test pixels", 64);
        if (DmaPhysical(mMem) == 0xFFFFFFFFu) {
            MemFree(mMem);
            mOwned = false;
            if (!ArenaMapped()) ArenaInit(kArenaDefaultSize);
            mMem = (uint8_t *)(((uintptr_t)ArenaTake(bytes + 64) + 63) & ~(uintptr_t)63);
        }
        memset(mMem, 0, bytes);
    }
    ~Pixels() override {
        if (mOwned) MemFree(mMem);
    }
    void *LockPixels(int, int) override {
        mLocks++;
        return mMem;
    }
    void UnlockPixels() override { mUnlocks++; }
    bool Ready() const override { return mReady; }
    int Index(int width) const { return FrameIndex(mMem, width); }
    uint8_t *mMem;
    int mBytes;
    bool mOwned = true;
    bool mReady = true;
    int mLocks = 0, mUnlocks = 0;
};

// A texture whose movie kind holds its pixels where the DMA reaches them, as the console's
// does; its locks are counted.
class MovieTex : public RndTex {
public:
    void SyncBitmap() override {
        mMem.reset();
        if (mType != kMovie || mWidth <= 0 || mHeight <= 0) return;
        mMem = std::make_unique<Pixels>(mWidth * mHeight * 2);
        mBitmap.Create(mWidth, mHeight, 0, mBpp, RndBitmap::kABGR_GS, nullptr, mMem->mMem, nullptr);
    }
    void LockBitmap(RndBitmap &bm, int flags) override {
        mLocks++;
        mLockFlags = flags;
        RndTex::LockBitmap(bm, flags);
    }
    void UnlockBitmap() override { mUnlocks++; }
    int Index() const { return FrameIndex(mBitmap.Pixels(), mWidth); }
    std::unique_ptr<Pixels> mMem;
    int mLocks = 0, mUnlocks = 0, mLockFlags = 0;
};

class PsMovieDecodeTest : public PsRndTest {
protected:
    void SetUp() override {
        PsRndTest::SetUp();
        DataArray *rnd = SystemConfig()->FindArray("rnd");
        DataArray *readahead = DataReadString("(movie_readahead 2)");
        rnd->Insert(rnd->Size(), readahead->Node(0));
        readahead->Release();
        mDir = "/tmp/orv_movietex_" + std::to_string(getpid());
        fs::remove_all(mDir);
        fs::create_directories(mDir + "/src/movies");
    }
    void TearDown() override {
        delete TheArchive;
        TheArchive = nullptr;
        SetUsingCD(false);
        HostIoSetDiscRoot(".");
        CdvdResetDrive();
        fs::remove_all(mDir);
        PsRndTest::TearDown();
    }
    std::vector<uint8_t> Movie(int w, int h, int frames, int start = 0, const char *flags = "") {
        movie::Flags f;
        std::string error;
        f.Parse(flags, error);
        std::vector<movie::CodedPicture> coded;
        for (int k = 0; k < frames; k++) coded.push_back(movie::Encode(movie::PatternFrame(w, h, start + k), f));
        return movie::IpuFile(coded);
    }
    // The movie file written, and loaded as the movie's loader would have it.
    std::string Write(const char *name, const std::vector<uint8_t> &bytes, bool load = true) {
        std::string path = mDir + "/src/movies/" + name;
        std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        if (load) TheLoadMgr.PollUntilLoaded(new FileLoader(FilePath(path.c_str()), path.c_str(), false));
        return path;
    }
    // Waits as a program's frame does (its register reads move the DMA on) until the unit has
    // ended every queued frame.
    static void Settle(PsMovieDecode &m) {
        for (int i = 0; i < 100000 && (m.Pending() || PsMovieDecode::Current()); i++) RegRead(D3_CHCR);
        ASSERT_FALSE(m.Pending());
    }
    std::string mDir;
};
PS_RND_TEST_P(PsMovieDecodeTest);

TEST_P(PsMovieDecodeTest, EachCallDecodesTheNextFrameOrRestartsAtTheFirst) {
    const int w = 64, h = 32;
    Pixels px(w * h * 2);
    PsMovieDecode m(&px);
    m.SetFile(FilePath(Write("ten.ipu", Movie(w, h, 10)).c_str()), false);
    ASSERT_TRUE(m.Loaded());
    EXPECT_EQ(m.CurFrame(), 10);
    struct Step {
        float frame;
        bool loop;
        int shows;
    } steps[] = {
        {5, false, 0},    // the first call decodes frame 0, whatever it asks
        {5, false, 1},    // ahead: only the next frame
        {1, false, 1},    // the frame shown: nothing
        {3.9f, false, 2}, // truncated, and one step
        {0, false, 0},    // back: a restart at frame 0
        {100, false, 1},  // past the end, not looping: held at the last, one step a call
        {-1, true, 2},    // looping, -1 is frame 9: ahead of 1
        {12, true, 2},    // 12 wraps to 2, the frame shown: nothing
        {11, true, 0},    // 11 wraps to 1, behind: a restart
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.frame);
        m.SetFrame(s.frame, s.loop);
        Settle(m);
        EXPECT_EQ(m.CurFrame(), s.shows);
        EXPECT_EQ(px.Index(w), s.shows);
    }
    // Looping up to 8, -1 is the frame after it, and -11 the same frame again.
    for (int i = 0; i < 8; i++) {
        m.SetFrame(8, true);
        Settle(m);
    }
    EXPECT_EQ(m.CurFrame(), 8);
    m.SetFrame(-1, true);
    Settle(m);
    EXPECT_EQ(px.Index(w), 9);
    m.SetFrame(-11, true);
    EXPECT_FALSE(m.Pending());
    // A movie that does not loop stays on its last frame.
    for (int i = 0; i < 3; i++) {
        m.SetFrame(50, false);
        EXPECT_FALSE(m.Pending());
    }
    EXPECT_EQ(m.CurFrame(), 9);
    EXPECT_EQ(px.mLocks, px.mUnlocks);
}

TEST_P(PsMovieDecodeTest, ACallWhileTheFrameDecodesIsBlockedAndTheNextGoesOn) {
    const int w = 64, h = 64;
    Pixels px(w * h * 2);
    PsMovieDecode m(&px);
    m.SetName("screen");
    m.SetFile(FilePath(Write("four.ipu", Movie(w, h, 4)).c_str()), false);
    m.SetFrame(0, false);
    EXPECT_TRUE(m.Pending());
    CaptureDebug capture;
    m.SetFrame(1, false);
#ifdef ORV_DEBUG
    EXPECT_EQ(capture.Text(), "screen: blocked on movie decode\n");
#endif
    EXPECT_EQ(m.CurFrame(), 0);
    Settle(m);
    EXPECT_EQ(px.Index(w), 0);
    m.SetFrame(1, false);
    Settle(m);
    EXPECT_EQ(px.Index(w), 1);
}

TEST_P(PsMovieDecodeTest, TwoMoviesTakeTurnsThroughTheInterrupt) {
    const int w = 48, h = 32;
    Pixels pa(w * h * 2), pb(w * h * 2);
    PsMovieDecode a(&pa), b(&pb);
    a.SetFile(FilePath(Write("a.ipu", Movie(w, h, 6, 0)).c_str()), false);
    // The other movie with other coding choices, from index 20.
    b.SetFile(FilePath(Write("b.ipu", Movie(w, h, 6, 20, "as,ivf,qst,dtd,idp1")).c_str()), false);
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        a.SetFrame((float)k, false);
        b.SetFrame((float)k, false);
        // b waits behind a, and starts from a's end interrupt.
        EXPECT_EQ(PsMovieDecode::Current(), &a);
        EXPECT_TRUE(b.Pending());
        for (int i = 0; i < 100000 && a.Pending(); i++) RegRead(D3_CHCR);
        EXPECT_FALSE(a.Pending());
        EXPECT_EQ(PsMovieDecode::Current(), b.Pending() ? &b : nullptr);
        Settle(b);
        EXPECT_EQ(pa.Index(w), k);
        EXPECT_EQ(pb.Index(w), 20 + k);
    }
}

TEST_P(PsMovieDecodeTest, AMovieStreamedFromASlowDiscWaitsForItsReadsAndShowsEveryFrame) {
    // 40 frames of noisy 320 x 224 pictures: several passes around the 64 KB ring.
    const int w = 320, h = 224;
    std::vector<uint8_t> file = Movie(w, h, 40, 0, "qsc=2");
    ASSERT_GT(file.size(), 3u * 65536);
    Write("long.ipu", file, false);
    std::string err;
    ASSERT_TRUE(ArkBuild((mDir + "/src").c_str(), (mDir + "/disc/gen/main").c_str(), 1 << 20, err)) << err;
    HostIoSetDiscRoot((mDir + "/disc").c_str());
    SetUsingCD(true);
    CdvdResetDrive();
    ArchiveReInit("gen/main");
    ASSERT_TRUE(TheArchive);
    CdvdSetSlowness(8);
    Pixels px(w * h * 2);
    PsMovieDecode m(&px);
    m.SetName("tv");
    m.SetFile(FilePath("movies/long.ipu"), true);
    ASSERT_TRUE(m.Streaming());
    CaptureDebug capture;
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < 40; k++) {
            SCOPED_TRACE(k);
            m.SetFrame((float)k, false);
            Settle(m);
            ASSERT_EQ(px.Index(w), k);
            // A frame of the display between two.
            ClockAdvance(kEeClockHz / 60);
        }
    }
#ifdef ORV_DEBUG
    EXPECT_NE(capture.Text().find("tv: stream not done\n"), std::string::npos);
#endif
}

TEST_P(PsMovieDecodeTest, AFrameWithMoreMacroblocksThanItsHeaderSaysEndsAndTheMovieStartsAgain) {
    // Frames of 64 x 32 under a header of 32 x 32: each goes on past the 4 macroblocks taken.
    std::vector<uint8_t> file = Movie(64, 32, 3);
    file[8] = 32;
    Pixels px(64 * 32 * 2);
    PsMovieDecode m(&px);
    m.SetName("wide");
    m.SetFile(FilePath(Write("wide.ipu", file).c_str()), false);
    ASSERT_EQ(m.Blocks(), 4);
    CaptureDebug capture;
    for (int call = 0; call < 3; call++) {
        SCOPED_TRACE(call);
        m.SetFrame((float)call, false);
        // Every call starts at the first frame again.
        EXPECT_EQ(m.CurFrame(), 0);
        Settle(m);
        EXPECT_EQ(m.CurFrame(), 3);
    }
#ifdef ORV_DEBUG
    EXPECT_NE(capture.Text().find("wide: frame 0 does not end after its 4 macroblocks\n"), std::string::npos) << capture.Text();
#endif
    // Nothing was written past the frame's 4 macroblocks, and the unit takes commands again.
    for (int i = 4 * 512; i < px.mBytes; i++) ASSERT_EQ(px.mMem[i], 0) << i;
    EXPECT_TRUE(PsFaults().empty()) << PsFaults()[0];
    PsMovieDecode good(&px);
    good.SetFile(FilePath(Write("good.ipu", Movie(32, 32, 2, 5)).c_str()), false);
    good.SetFrame(0, false);
    Settle(good);
    EXPECT_EQ(px.Index(32), 5);
}

TEST_P(PsMovieDecodeTest, HeadersTheUnitCannotDecodeLeaveTheMovieEmpty) {
    std::vector<uint8_t> good = Movie(32, 16, 2);
    auto with = [&](int at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        for (size_t i = 0; i < bytes.size(); i++) f[at + i] = bytes[i];
        return f;
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        const char *notice;
    } cases[] = {
        {"no frames", with(12, {0, 0, 0, 0}), "a frame count of 0"},
        {"a negative frame count", with(12, {0xFF, 0xFF, 0xFF, 0xFF}), "a frame count of -1"},
        {"sides not whole macroblocks", with(8, {40, 0}), "40 x 16 is not a whole number of macroblocks"},
        {"2047 macroblocks", with(8, {0x70, 0x01, 0x90, 0x05}), "2047 macroblocks a frame"},
        {"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "shorter than its 16-byte header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool stream : {false, true}) {
            Pixels px(64);
            PsMovieDecode m(&px);
            NoticeCatcher notices;
            m.SetFile(FilePath(Write("bad.ipu", c.file, !stream).c_str()), stream);
            EXPECT_FALSE(m.Loaded());
            ASSERT_EQ(notices.Notices().size(), 1u);
            EXPECT_NE(notices.Notices()[0].find(c.notice), std::string::npos) << notices.Notices()[0];
            m.SetFrame(0, true);
            EXPECT_FALSE(m.Pending());
            EXPECT_EQ(px.mLocks, 0);
        }
    }
    // A texture that refused the movie's size: nothing decodes into it.
    Pixels px(32 * 16 * 2);
    px.mReady = false;
    PsMovieDecode m(&px);
    m.SetFile(FilePath(Write("good.ipu", good).c_str()), false);
    ASSERT_TRUE(m.Loaded());
    m.SetFrame(0, false);
    EXPECT_FALSE(m.Pending());
    EXPECT_EQ(px.mLocks, 0);
}

TEST_P(PsMovieDecodeTest, TheMoviesTextureIsSizedForItAndTakesEachFrame) {
    const int w = 64, h = 48;
    MovieTex tex;
    tex.SetBitmap(32, 32, 32, RndTex::kRegular, false);
    PsMovie m;
    m.SetLoop(false);
    // Before a file, the texture is left as it is.
    m.SetTex(&tex);
    EXPECT_EQ(tex.GetType(), RndTex::kRegular);
    EXPECT_EQ(tex.Width(), 32);
    m.SetFile(FilePath(Write("five.ipu", Movie(w, h, 5, 30)).c_str()), false);
    EXPECT_EQ(tex.GetType(), RndTex::kMovie);
    EXPECT_EQ(tex.Width(), w);
    EXPECT_EQ(tex.Height(), h);
    EXPECT_EQ(tex.Bpp(), 16);
    for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        m.SetFrame((float)k, 0.5f);
        EXPECT_EQ(m.Frame(), (float)k);
        Settle(m.Decode());
        EXPECT_EQ(tex.Index(), 30 + k);
    }
    // Locked for writing once a frame, unlocked by the interrupt that ends it.
    EXPECT_EQ(tex.mLocks, 5);
    EXPECT_EQ(tex.mUnlocks, 5);
    EXPECT_EQ(tex.mLockFlags, 4);
    // Another texture set later is sized at once.
    MovieTex other;
    m.SetTex(&other);
    EXPECT_EQ(other.GetType(), RndTex::kMovie);
    m.SetFrame(0, 0);
    Settle(m.Decode());
    EXPECT_EQ(other.Index(), 30);
    EXPECT_EQ(tex.mLocks, 5);
    EXPECT_EQ(m.LastFilteredFrame(), 10.0f);
}

TEST_P(PsMovieDecodeTest, ATextureThatCannotTakeTheFramesGetsNone) {
    const int w = 32, h = 32;
    std::string path = Write("two.ipu", Movie(w, h, 2));
    struct Case {
        const char *what;
        std::function<void(PsMovie &, MovieTex &)> after;
    } cases[] = {
        {"none set", [](PsMovie &m, MovieTex &) { m.SetTex(nullptr); }},
        {"made another size since", [](PsMovie &, MovieTex &t) { t.SetBitmap(48, 32, 16, RndTex::kMovie, false); }},
        {"made a regular texture since", [](PsMovie &, MovieTex &t) { t.SetBitmap(32, 32, 16, RndTex::kRegular, false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MovieTex tex;
        PsMovie m;
        m.SetLoop(false);
        m.SetTex(&tex);
        m.SetFile(FilePath(path.c_str()), false);
        ASSERT_TRUE(m.Decode().Loaded());
        c.after(m, tex);
        m.SetFrame(0, 0);
        EXPECT_FALSE(m.Decode().Pending());
        EXPECT_EQ(tex.mLocks, 0);
    }
    // The renderer's own texture keeps no pixels of the movie kind: nothing is decoded.
    RndTex plain;
    PsMovie m;
    m.SetLoop(false);
    m.SetTex(&plain);
    m.SetFile(FilePath(path.c_str()), false);
    EXPECT_EQ(plain.GetType(), RndTex::kMovie);
    m.SetFrame(0, 0);
    EXPECT_FALSE(m.Decode().Pending());
    EXPECT_EQ(m.Decode().CurFrame(), 2);
}

TEST_P(PsMovieDecodeTest, ReplacingTheTextureWaitsForTheFrameBeingWrittenIntoIt) {
    const int w = 64, h = 64;
    MovieTex tex;
    PsMovie m;
    m.SetLoop(false);
    m.SetTex(&tex);
    m.SetFile(FilePath(Write("four.ipu", Movie(w, h, 4, 7)).c_str()), false);
    m.SetFrame(0, 0);
    ASSERT_TRUE(m.Decode().Pending());
    // Another texture being replaced is no concern of the movie's.
    MovieTex other;
    m.Replace(&other, nullptr);
    EXPECT_TRUE(m.Decode().Pending());
    m.Replace(&tex, nullptr);
    EXPECT_FALSE(m.Decode().Pending());
    EXPECT_EQ(tex.mUnlocks, 1);
    EXPECT_EQ(tex.Index(), 7);
    EXPECT_EQ(m.Tex(), nullptr);
    m.SetFrame(1, 0);
    EXPECT_FALSE(m.Decode().Pending());
    EXPECT_EQ(tex.mLocks, 1);
}

} // namespace
