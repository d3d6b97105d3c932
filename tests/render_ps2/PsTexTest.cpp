// The PS2 texture: footprints, register images, uploads into GS memory, render targets, the
// screen copy, frame-buffer views and read-backs, on the stand-ins.
#include "PsDrawTestSupport.h"
#include "obj/LoadMgr.h"
#include "os/System.h"
#include "render/ScreenCopy.h"

namespace {

// Adds nothing to PsDrawTest beyond a suite name, which keeps these tests apart from other suites
// on that fixture. The suite is instantiated with the eager drain alone, so each test runs once.
// The tests share one pattern: SetBitmap describes a texture, Select inside a frame places and
// uploads it, and GS registers and memory are read after EndFrame, when the packet has been sent.
class PsTexTest : public PsDrawTest {};
INSTANTIATE_TEST_SUITE_P(Once, PsTexTest, testing::Values(kDmacDrainEager), PsDrainName);

// The renderer's statistics are kept by the debug configuration only.
#ifdef ORV_DEBUG
const bool kCountsLoads = true;
#else
// A constant instead of an #ifdef around each check, so the guarded expectations compile in both
// configurations.
const bool kCountsLoads = false;
#endif

uint32_t Checker(int x, int y) { return ((x / 4 + y / 4) & 1) ? 0x80FF2040u : 0x80103070u; }

// Block counts in the order of mRanges, so comparing the vector checks both the sizes and which
// range comes first.
std::vector<int> Sizes(const PsTex *t) {
    std::vector<int> s;
    for (const PsTex::UsedRange &r : t->mRanges) s.push_back(r.mSize);
    return s;
}

// The frame packet's quadwords written so far (the half being filled).
std::vector<QWord> PacketSoFar() {
    // The result is a copy of the range from Start() up to but excluding Pos(), so it stays valid
    // when the packet is sent or refilled. Call it before the frame ends, while the quadwords of
    // interest are still in this half.
    DmaPacket &p = ThePsRnd.Packet();
    return std::vector<QWord>(p.Start(), p.Pos());
}

TEST_P(PsTexTest, FootprintsFollowThePageLayout) {
    struct Case {
        int w, h, bpp;
        bool rendered;
        int blocks;
    };
    // Blocks are 256 bytes: 256 x 256 at 32 bits is 262144 bytes, or 1024 blocks. A small level
    // can cost more than its bytes because blocks are interleaved within a page: 8 x 16 at 32 bits
    // is 512 bytes but touches blocks 0 and 2, so it reaches past 2 and is counted as 4.
    const Case cases[] = {
        // The examples.
        {256, 256, 32, false, 1024},
        {64, 64, 8, false, 16},
        {64, 32, 32, false, 32},
        {16, 16, 16, false, 2},
        // Each format's block and page shapes.
        {8, 8, 32, false, 1},
        {16, 8, 32, false, 2},
        {8, 16, 32, false, 4},
        {32, 8, 32, false, 8},
        {8, 32, 32, false, 16},
        {128, 64, 24, false, 128},
        {16, 8, 16, false, 1},
        {64, 64, 16, false, 32},
        {16, 16, 8, false, 1},
        {128, 64, 8, false, 32},
        {32, 16, 4, false, 1},
        {128, 128, 4, false, 32},
        {256, 128, 4, false, 64},
        // Several pages in a row and below one another, counts rounded up to whole pages.
        {192, 32, 32, false, 96},
        {64, 96, 32, false, 96},
        // Counts that are no power of two reach as far as the next one's shape: 24 x 8 touches
        // blocks 0, 1 and 4 of its page.
        {24, 8, 32, false, 8},
        {48, 8, 16, false, 16},
        // A render target takes a whole page for a level of any size.
        {8, 8, 32, true, 32},
        {32, 16, 16, true, 32},
        {128, 64, 32, true, 128},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PsTex::LevelBlocks(c.w, c.h, c.bpp, c.rendered), c.blocks) << c.w << "x" << c.h << "x" << c.bpp
                                                                              << (c.rendered ? " rendered" : "");
    struct Width {
        int w, bpp, tbw;
    };
    // Buffer widths count units of 64 pixels. 8-bit and 4-bit pages are 128 pixels wide, so their
    // widths come out even: 129 pixels need 3 units and get 4, and 16 pixels get 2. At 16 bits,
    // 100 pixels simply round up to 2.
    for (const Width &c : {Width{8, 32, 1}, Width{64, 32, 1}, Width{640, 32, 10}, Width{16, 8, 2}, Width{129, 8, 4},
                           Width{256, 4, 4}, Width{100, 16, 2}})
        EXPECT_EQ(PsTex::LevelBufferWidth(c.w, c.bpp), c.tbw) << c.w << "x" << c.bpp;
}

TEST_P(PsTexTest, EachKindsRangesComeInTheirOrder) {
    struct Case {
        const char *what;
        int w, h, bpp;
        RndTex::Type type;
        bool mips;
        std::vector<int> sizes;
        int first;
        bool locked, resident;
    };
    // The first index is 0 when a palette or depth range leads the list and 1 when it does not, so
    // index plus position gives level 0 the number 1 either way. Mip sizes follow the footprints:
    // 64 x 64, 32 x 32 and 16 x 16 at 32 bits take 64, 16 and 4 blocks, while the same small
    // levels of a render target take a whole page of 32 each.
    const Case cases[] = {
        {"32-bit", 256, 256, 32, RndTex::kRegular, false, {1024}, 1, false, true},
        {"8-bit: the palette first", 64, 64, 8, RndTex::kRegular, false, {4, 16}, 0, false, true},
        {"4-bit: a block of palette", 64, 64, 4, RndTex::kRegular, false, {1, 8}, 0, false, true},
        {"mip levels after level 0", 64, 64, 32, RndTex::kRegular, true, {64, 16, 4}, 1, false, true},
        {"render target: the depth range first", 32, 16, 32, RndTex::kRendered, false, {32, 32}, 0, true, true},
        {"render target without depth", 64, 64, 16, (RndTex::Type)3, false, {32}, 1, true, true},
        {"render target mips", 64, 64, 32, RndTex::kRendered, true, {64, 64, 32, 32}, 0, true, true},
        {"movie", 64, 32, 32, RndTex::kMovie, false, {32}, 1, false, true},
        {"frame buffer view", 0, 0, 0, (RndTex::Type)24, false, {}, 1, false, false},
    };
    for (const Case &c : cases) {
        PsTex *t = Tex("t");
        t->SetBitmap(c.w, c.h, c.bpp, c.type, c.mips);
        EXPECT_EQ(Sizes(t), c.sizes) << c.what;
        EXPECT_EQ(t->mFirstIndex, c.first) << c.what;
        EXPECT_TRUE(t->HasImage()) << c.what;
        for (size_t i = 0; i < t->mRanges.size(); i++) {
            const PsTex::UsedRange &r = t->mRanges[i];
            // SetBitmap only describes the ranges. A start of 0 means no place in GS memory yet;
            // the selection in the frame below gives one.
            EXPECT_EQ(r.start, 0) << c.what;
            // A render target's depth range may leave memory; its levels never do.
            bool depth = c.type == RndTex::kRendered && i == 0;
            EXPECT_EQ((bool)r.mLocked, c.locked && !depth) << c.what << " range " << i;
            EXPECT_EQ((bool)r.mPageAligned, c.locked) << c.what << " range " << i;
        }
        BeginFrame();
        // A mask test, not equality, so a type that merely shares a bit with kRendered is also
        // exercised as a draw target.
        if (c.type & RndTex::kRendered) {
            EXPECT_TRUE(t->MakeDrawTarget()) << c.what;
        }
        else EXPECT_TRUE(t->Select(PsTex::MODULATE)) << c.what;
        EndFrame();
        for (const PsTex::UsedRange &r : t->mRanges) {
            EXPECT_NE(r.start, 0) << c.what;
            EXPECT_GE(r.start, PsTex::FirstBlock()) << c.what;
            if (r.mPageAligned) {
                // A page is 32 blocks, and the GS takes frame and depth buffer bases in pages, so
                // a range used as either must start on a multiple of 32.
                EXPECT_EQ(r.start % 32, 0) << c.what;
            }
        }
        // The texture leaves the fixture's list before it is deleted, so the list keeps no
        // dangling pointer. Deleting it must also take its ranges out of the shared sUsedRanges,
        // which is empty here because no other texture is alive.
        mMade.pop_back();
        delete t;
        EXPECT_TRUE(PsTex::sUsedRanges.empty()) << c.what;
    }
}

TEST_P(PsTexTest, RegisterImagesOfEachKind) {
    struct Case {
        const char *what;
        int w, h, bpp;
        RndTex::Type type;
        bool mips;
        int psm, tw, th, tcc, cld, mxl, mmin, tbw;
    };
    // tw and th are base-2 logarithms rounded up: 320 x 240 gives 9 and 8, for 512 x 256, while
    // tbw follows the real width, 320 / 64 = 5. mxl counts the levels below level 0, which here
    // stop at a side of 16: 64 gives 32 and 16, so 2, and 128 gives 3.
    const Case cases[] = {
        {"32-bit", 64, 32, 32, RndTex::kRegular, false, 0x00, 6, 5, 1, 1, 0, 1, 1},
        {"24-bit: no alpha from the texture", 64, 64, 24, RndTex::kRegular, false, 0x01, 6, 6, 0, 1, 0, 1, 1},
        {"16-bit", 128, 16, 16, RndTex::kRegular, false, 0x02, 7, 4, 1, 1, 0, 1, 2},
        {"8-bit", 256, 8, 8, RndTex::kRegular, false, 0x13, 8, 3, 1, 1, 0, 1, 4},
        {"4-bit", 32, 32, 4, RndTex::kRegular, false, 0x14, 5, 5, 1, 1, 0, 1, 2},
        {"mipmapped", 64, 64, 32, RndTex::kRegular, true, 0x00, 6, 6, 1, 1, 2, 4, 1},
        {"a non-power-of-two size", 320, 240, 16, (RndTex::Type)3, false, 0x02, 9, 8, 1, 0, 0, 1, 5},
        {"render target mips", 128, 128, 32, RndTex::kRendered, true, 0x00, 7, 7, 1, 0, 3, 4, 2},
        {"movie", 64, 32, 16, RndTex::kMovie, false, 0x02, 6, 5, 1, 0, 0, 1, 1},
    };
    for (const Case &c : cases) {
        PsTex *t = Tex("t");
        t->SetBitmap(c.w, c.h, c.bpp, c.type, c.mips);
        uint64_t tex0 = t->Tex0(), tex1 = t->Tex1();
        // Field takes the register, the lowest bit and the number of bits; this reads bits 14 to
        // 19.
        EXPECT_EQ(Field(tex0, 14, 6), (uint64_t)c.tbw) << c.what;
        EXPECT_EQ(Field(tex0, 20, 6), (uint64_t)c.psm) << c.what;
        EXPECT_EQ(Field(tex0, 26, 4), (uint64_t)c.tw) << c.what;
        EXPECT_EQ(Field(tex0, 30, 4), (uint64_t)c.th) << c.what;
        EXPECT_EQ(Field(tex0, 34, 1), (uint64_t)c.tcc) << c.what;
        // The CLUT: 32-bit entries, CSM1, from entry 0, loaded whenever TEX0 is written.
        EXPECT_EQ(Field(tex0, 51, 10), 0u) << c.what;
        EXPECT_EQ(Field(tex0, 61, 3), (uint64_t)c.cld) << c.what;
        EXPECT_EQ(Field(tex1, 0, 1), 0u) << c.what;
        EXPECT_EQ(Field(tex1, 2, 3), (uint64_t)c.mxl) << c.what;
        EXPECT_EQ(Field(tex1, 5, 1), 1u) << c.what;
        EXPECT_EQ(Field(tex1, 6, 3), (uint64_t)c.mmin) << c.what;
        EXPECT_EQ(Field(tex1, 9, 1), 0u) << c.what;
        // K is the mip-map K (-8 by default) in 12 bits with 4 fraction bits.
        uint64_t k = c.type == RndTex::kMovie ? 0 : 0xF80;
        // -8 times 16 is -128, which in 12-bit two's complement is 0xF80.
        EXPECT_EQ(Field(tex1, 32, 12), k) << c.what;
        mMade.pop_back();
        delete t;
    }
    // Mip levels' buffer widths go to MIPTBP1 and MIPTBP2; K follows SetMipMapK.
    PsTex *t = Tex("mips");
    RndBitmap bm;
    Fill(bm, 256, 256, 8, [](int x, int y) { return (uint32_t)(x ^ y); }, [](int i) { return 0x80000000u | (uint32_t)i; });
    bm.GenerateMips();
    t->SetBitmap(bm);
    ASSERT_EQ(t->Levels(), 4);
    // Each level has 20 bits, a 14-bit base and then a 6-bit width, with three levels to a
    // register. Level 3 therefore has its width at bit 54 of MIPTBP1, and level 4 starts again at
    // the bottom of MIPTBP2.
    for (int n = 1; n <= 3; n++) EXPECT_EQ(Field(t->MipTbp1(), (n - 1) * 20 + 14, 6), (uint64_t)PsTex::LevelBufferWidth(256 >> n, 8));
    for (int n = 4; n <= 4; n++) EXPECT_EQ(Field(t->MipTbp2(), (n - 4) * 20 + 14, 6), (uint64_t)PsTex::LevelBufferWidth(256 >> n, 8));
    t->SetMipMapK(1.5f);
    // 1.5 x 16 = 24. The negative value below gives -4, which wraps to 0xFFC in 12 bits.
    EXPECT_EQ(Field(t->Tex1(), 32, 12), 24u);
    t->SetMipMapK(-0.25f);
    EXPECT_EQ(Field(t->Tex1(), 32, 12), 0xFFCu);
    // The expected value is the smallest exponent whose power of two is not below n: 1 gives 0, 8
    // gives 3, 9 gives 4 and 640 gives 10.
    for (int n : {1, 2, 8, 9, 640, 448, 1000, 1024}) {
        int want = 0;
        while ((1 << want) < n) want++;
        EXPECT_EQ(PsTex::Log2Up(n), want) << n;
    }
}

TEST_P(PsTexTest, ASelectionPlacesUploadsAndStampsOnce) {
    PsTex *t = Tex("checker");
    RndBitmap bm;
    Fill(bm, 64, 32, 32, Checker);
    t->SetBitmap(bm);
    uint32_t stamp = PsTex::sLastUsed;
    BeginFrame();
    // Read after BeginFrame, because the count starts over from frame to frame.
    int loads = ThePsStats.mTexLoads;
    ASSERT_TRUE(t->Select(PsTex::DECAL));
    // Placed, uploaded (the load bit cleared) and stamped with the use before this selection.
    ASSERT_NE(t->mRanges[0].start, 0);
    EXPECT_EQ(t->LoadMask(), 0);
    EXPECT_EQ(t->mRanges[0].mLastUsed, stamp);
    EXPECT_EQ(PsTex::sLastUsed, stamp + 1);
    if (kCountsLoads) {
        EXPECT_EQ(ThePsStats.mTexLoads, loads + 1);
    }
    EXPECT_EQ(Field(t->Tex0(), 0, 14), t->mRanges[0].start);
    EXPECT_EQ(Field(t->Tex0(), 35, 2), (uint64_t)PsTex::DECAL);
    // The transfer: an IMAGE tag of w x h x bpp / 128 quadwords with EOP, its data by reference.
    std::vector<QWord> q = PacketSoFar();
    int ref = -1;
    // A DMA tag with ID 3 is a REF, and its second word is the address of the data. Matching that
    // address as well picks out this texture's pixels. The search starts at 1 because the quadword
    // before the match is read below.
    for (size_t i = 1; i < q.size(); i++)
        if (((q[i].w[0] >> 28) & 7) == 3 && q[i].w[1] == DmaPacket::Physical(t->Bitmap().Pixels())) ref = (int)i;
    ASSERT_GE(ref, 2);
    EXPECT_EQ(q[ref].w[0] & 0xFFFF, 64u * 32 * 32 / 128);
    // The GIF tag sits directly before the REF tag. Both must give the same length, 64 x 32 x 32 /
    // 128 = 512 quadwords, or the GIF would take image data for tags or tags for image data.
    const QWord &image = q[ref - 1];
    EXPECT_EQ((image.d[0] >> 58) & 3, 2u);
    EXPECT_EQ(image.d[0] & 0x7FFF, 64u * 32 * 32 / 128);
    EXPECT_TRUE(image.d[0] & 0x8000);
    // A second selection sends TEX0 again but uploads nothing.
    ASSERT_TRUE(t->Select(PsTex::MODULATE));
    if (kCountsLoads) {
        EXPECT_EQ(ThePsStats.mTexLoads, loads + 1);
    }
    EndFrame();
    // The transfer's registers, and the pixels where TEX0 says.
    EXPECT_EQ(Field(TheGs().Reg(GS_BITBLTBUF), 32, 14), t->mRanges[0].start);
    EXPECT_EQ(Field(TheGs().Reg(GS_BITBLTBUF), 48, 6), 1u);
    EXPECT_EQ(Field(TheGs().Reg(GS_BITBLTBUF), 56, 6), (uint64_t)PSMCT32);
    EXPECT_EQ(TheGs().Reg(GS_TRXREG), 64u | 32ull << 32);
    // The second selection wrote TEX0 last, so this image carries MODULATE and not the DECAL
    // checked earlier.
    EXPECT_EQ(TheGs().Reg(GS_TEX0_1), t->Tex0());
    EXPECT_EQ(TheGs().Reg(GS_TEX1_1), t->Tex1());
    // Mismatches are counted, so a wrong upload reports one failure instead of up to 2048.
    int bad = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) bad += Pixel(PSMCT32, t->mRanges[0].start, 1, x, y) != Checker(x, y);
    EXPECT_EQ(bad, 0);

    // Not drawn in the next frame, it leaves memory at the frame after and comes back when drawn.
    BeginFrame();
    EndFrame();
    BeginFrame();
    EXPECT_EQ(t->mRanges[0].start, 0);
    ASSERT_TRUE(t->Select(PsTex::MODULATE));
    if (kCountsLoads) {
        // Exactly 1, not one more than before: this frame has its own count, and the texture had
        // to be uploaded anew after losing its place.
        EXPECT_EQ(ThePsStats.mTexLoads, 1);
    }
    EndFrame();
}

TEST_P(PsTexTest, PalettesGoUpAsSixteenBySixteenAndEightByTwoImages) {
    for (int bpp : {8, 4}) {
        PsTex *t = Tex("paletted");
        RndBitmap bm;
        Fill(bm, 32, 32, bpp, [bpp](int x, int y) { return (uint32_t)((x + y * 3) & ((1 << bpp) - 1)); },
             [](int i) { return 0x80000000u | (uint32_t)(i * 0x010101); });
        t->SetBitmap(bm);
        BeginFrame();
        ASSERT_TRUE(t->Select(PsTex::MODULATE));
        EndFrame();
        int cbp = (int)Field(t->Tex0(), 37, 14), tbp = (int)Field(t->Tex0(), 0, 14);
        EXPECT_EQ(cbp, t->mRanges[0].start);
        EXPECT_EQ(tbp, t->mRanges[1].start);
        // 256 entries fill 16 x 16 and 16 entries fill 8 x 2, the shapes the GS reads a CLUT in.
        int w = bpp == 8 ? 16 : 8, h = bpp == 8 ? 16 : 2, bad = 0;
        // Stored entry j at (j % w, j / w) of a 32-bit image one buffer unit wide, the stored
        // order being the CLUT's (8-bit palettes trade entries 8-15 and 16-23 of every 32).
        for (int j = 0; j < w * h; j++) {
            int i = bm.PaletteOffset(j);
            // For the 8-bit palette, stored entry 8 lies at (8, 0) and holds colour 16, so
            // 0x80101010 is expected there.
            uint32_t got = Pixel(PSMCT32, cbp, 1, j % w, j / w), want = 0x80000000u | (uint32_t)(i * 0x010101);
            if (got != want) ADD_FAILURE() << "entry " << j << ": " << std::hex << got << " " << want;
        }
        EXPECT_EQ(bad, 0) << bpp;
        // Reads the raw indices, not the colours they select. The buffer width is 2 for both
        // depths, since 32 pixels are still rounded up to a 128-pixel page.
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) bad += Pixel(PsTex::PsmOf(bpp), tbp, 2, x, y) != (uint32_t)((x + y * 3) & ((1 << bpp) - 1));
        EXPECT_EQ(bad, 0) << bpp;
        EXPECT_EQ(Field(TheGs().Reg(GS_TEX0_1), 61, 3), 1u);
        mMade.pop_back();
        delete t;
    }
}

TEST_P(PsTexTest, UnlockingSendsThePaletteAgainAndLevelZeroAfterWrites) {
    PsTex *t = Tex("locked");
    RndBitmap bm;
    Fill(bm, 64, 64, 8, [](int x, int y) { return (uint32_t)(x & 7); }, [](int i) { return 0x80000000u | (uint32_t)i; });
    bm.GenerateMips();
    t->SetBitmap(bm);
    BeginFrame();
    ASSERT_TRUE(t->Select(PsTex::MODULATE));
    EndFrame();
    // These bases are read once and reused below. That holds because the texture is selected in
    // each following frame and so keeps its place.
    int tbp = (int)Field(t->Tex0(), 0, 14), tbp1 = (int)Field(t->MipTbp1(), 0, 14);
    RndBitmap *mip = t->Bitmap().Mip();
    ASSERT_TRUE(mip);
    uint32_t mipWas = (uint32_t)mip->PixelIndex(1, 1);
    // In the mask, bit 0 stands for the palette and bit 1 for level 0. The read-only case has to
    // run first: it expects texel (5, 5) to keep its original index 5, which the writing case
    // changes to 42.
    struct Case {
        int flags, mask;
        bool pixels;
    };
    // Read-only: the palette; with kWritePixels level 0 too, never the mip levels.
    for (const Case &c : {Case{3, 1, false}, Case{PsTex::kWritePixels, 3, true}}) {
        RndBitmap view;
        t->LockBitmap(view, c.flags);
        EXPECT_EQ(t->LockFlags(), c.flags);
        // The view shares the texture's own pixels, so what is written through it is what the next
        // upload sends.
        ASSERT_EQ(view.Pixels(), t->Bitmap().Pixels());
        if (c.pixels) {
            view.SetPixelIndex(5, 5, 42);
            // Changes the mip level in main memory only. The mask of 3 has no bit for it, so GS
            // memory must still show mipWas after the next selection.
            mip->SetPixelIndex(1, 1, (uint8_t)(mipWas + 1));
        }
        ((uint32_t *)view.Palette())[0] = 0x80090909u;
        t->UnlockBitmap();
        EXPECT_EQ(t->LoadMask(), c.mask);
        EXPECT_EQ(t->LockFlags(), 0);
        BeginFrame();
        ASSERT_TRUE(t->Select(PsTex::MODULATE));
        EndFrame();
        EXPECT_EQ(Pixel(PSMCT32, t->mRanges[0].start, 1, 0, 0), 0x80090909u);
        EXPECT_EQ(Pixel(PSMT8, tbp, 2, 5, 5), c.pixels ? 42u : 5u);
        EXPECT_EQ(Pixel(PSMT8, tbp1, 2, 1, 1), mipWas);
    }
}

TEST_P(PsTexTest, WhatTheGsCannotTakeIsDrawnUntextured) {
    NoticeCatcher notices;
    struct Case {
        const char *what;
        std::function<void(PsTex *)> make;
        const char *notice;
    };
    const Case cases[] = {
        {"a bitmap without pixels", [](PsTex *t) { t->SetBitmap(0, 0, 32, RndTex::kRegular, false); }, nullptr},
        {"a side above 1024 outside graphics mode 0",
         [](PsTex *t) {
             // The mode is changed only around SetBitmap, where the size is judged, and put back
             // so the frame below and the later cases run in the normal mode.
             SetGfxMode(kGfxModeAlt);
             t->SetBitmap(2048, 8, 4, RndTex::kRegular, false);
             SetGfxMode(kGfxModeNormal);
         },
         "main/t: a side above 1024 does not fit the GS; drawn untextured"},
        {"a bitmap not in the GS's order",
         [](PsTex *t) {
             TheLoadMgr.SetPlatform(kPlatformNone);
             t->SetBitmap(64, 64, 32, RndTex::kRegular, false);
             TheLoadMgr.SetPlatform(kPlatformPS2);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        PsTex *t = Tex("t");
        notices.Clear();
        // The case is found by its text, so this string and the one in the table must change
        // together.
        if (std::string(c.what) == "a bitmap not in the GS's order") {
#ifdef ORV_DEBUG
            // The debug configuration asserts it; the final one leaves it untextured.
            mMade.pop_back();
            delete t;
            continue;
#endif
        }
        c.make(t);
        EXPECT_FALSE(t->HasImage()) << c.what;
        EXPECT_TRUE(t->mRanges.empty()) << c.what;
        // A null notice means that notices are not checked for the case, not that none may appear.
        if (c.notice) {
            EXPECT_EQ(notices.Notices(), std::vector<std::string>{c.notice}) << c.what;
        }
        BeginFrame();
        // The shadow holds the last TEX0 sent, so an unchanged value shows that the failed
        // selection wrote none.
        uint64_t before = ThePsRnd.Shadow(GS_TEX0_1);
        EXPECT_FALSE(t->Select(PsTex::MODULATE)) << c.what;
        // Nothing names block 0 as a texture.
        EXPECT_EQ(ThePsRnd.Shadow(GS_TEX0_1), before) << c.what;
        EndFrame();
        mMade.pop_back();
        delete t;
    }
}

TEST_P(PsTexTest, AnImageLargerThanOneTagGoesInPieces) {
    // 1024 x 1024 at 4 bits is 32768 quadwords, one more than NLOOP holds; outside graphics
    // mode 0 the size checks let it through.
    SetGfxMode(kGfxModeAlt);
    PsTex *t = Tex("big");
    RndBitmap bm;
    Fill(bm, 1024, 1024, 4, [](int x, int y) { return (uint32_t)((x / 64 + y / 64) & 15); },
         [](int i) { return 0x80000000u | (uint32_t)i; });
    t->SetBitmap(bm);
    ASSERT_TRUE(t->HasImage());
    BeginFrame();
    // Empties the packet first, so the tags collected below belong to this selection alone.
    ThePsRnd.FlushPacket();
    ASSERT_TRUE(t->Select(PsTex::MODULATE));
    std::vector<QWord> q = PacketSoFar();
    std::vector<uint32_t> nloops;
    // Each piece: an IMAGE tag, then a REF tag to its pixels.
    for (size_t i = 2; i < q.size(); i++)
        if (((q[i].w[0] >> 28) & 7) == 3 && ((q[i - 1].d[0] >> 58) & 3) == 2) nloops.push_back((uint32_t)(q[i - 1].d[0] & 0x7FFF));
    // The 4 is the palette: 16 entries of 32 bits are 4 quadwords. The pixels are 1024 x 1024 x 4
    // / 128 = 32768 quadwords, split into the 32767 that 15 bits can hold and 1 more.
    EXPECT_EQ(nloops, (std::vector<uint32_t>{4, 32767, 1}));
    EndFrame();
    int tbp = (int)Field(t->Tex0(), 0, 14), bad = 0;
    // Samples 28 rows by 25 columns, 700 texels in place of a million. The odd steps drift across
    // the 64 x 64 cells instead of hitting the same spot in each.
    for (int y = 0; y < 1024; y += 37)
        for (int x = 0; x < 1024; x += 41) bad += Pixel(PSMT4, tbp, 16, x, y) != (uint32_t)((x / 64 + y / 64) & 15);
    EXPECT_EQ(bad, 0);
    // The sampled grid ends at (984, 999), so the far corner is read separately; its cell is (15,
    // 15), which gives index 14.
    EXPECT_EQ(Pixel(PSMT4, tbp, 16, 1023, 1023), (uint32_t)((15 + 15) & 15));
}


// A suite of its own for draw targets and frame copies. GoogleTest ties a TEST_P to the named
// fixture, so the tests of PsTexTest do not run again here.
class PsTargetTest : public PsTexTest {};
INSTANTIATE_TEST_SUITE_P(Once, PsTargetTest, testing::Values(kDmacDrainEager), PsDrainName);

// Red is the low byte and alpha the high one. Frame pixels are compared without alpha, hence the
// masks with 0xFFFFFF below; pixels read from a texture keep it.
const uint32_t kRed = 0x800000FF, kBlue = 0x80FF0000, kGreen = 0x8000FF00;

TEST_P(PsTargetTest, ARenderTargetsMipsAreDrawnFromLevelZeroAndItReadsBack) {
    PsTex *rt = Tex("rt");
    rt->SetBitmap(64, 64, 32, RndTex::kRendered, true);
    ASSERT_EQ(rt->Levels(), 2);
    PsCam *cam = Cam("rt_cam");
    cam->SetTargetTex(rt);
    PsMat *flat = Plain("flat");
    BeginFrame();
    cam->Select();
    // The GS draws into the target, its centre at the GS's.
    EXPECT_EQ(Field(ThePsRnd.Shadow(GS_FRAME_1), 0, 9), Field(rt->Tex0(), 0, 14) / 32);
    // The offset is in sixteenths of a pixel: (2048 - 32) x 16 = 32256 puts the middle of a
    // 64-pixel side at 2048. X is in the low half and Y in the high half.
    EXPECT_EQ(ThePsRnd.Shadow(GS_XYOFFSET_1), (uint64_t)(2048 - 32) * 16 | (uint64_t)(2048 - 32) * 16 << 32);
    // A render target has no palette, so the palette base field of its TEX0 image holds the base
    // of the depth range, the first of its ranges.
    EXPECT_EQ(Field(ThePsRnd.Shadow(GS_ZBUF_1), 0, 9), Field(rt->Tex0(), 37, 14) / 32);
    Sprite(flat, 0, 0, 32, 64, 0, 0, 64, 64, kRed);
    Sprite(flat, 32, 0, 32, 64, 0, 0, 64, 64, kBlue);
    ThePsRnd.DefaultCam()->Select();
    // Back on the frame buffer.
    EXPECT_EQ(ThePsRnd.Shadow(GS_FRAME_1), ThePsRnd.BufferEnv(true).frame1);
    // Reading back inside a frame is refused.
    {
        NoticeCatcher notices;
        RndBitmap early;
        rt->LockBitmap(early, 3);
        EXPECT_EQ(early.Pixels(), nullptr);
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{"main/rt: a render target is read back only between frames"});
        rt->UnlockBitmap();
    }
    EndFrame();
    RndBitmap back;
    rt->LockBitmap(back, 3);
    ASSERT_TRUE(back.Pixels());
    ASSERT_EQ(back.Width(), 64);
    // Row 10, column 5 lies in the red half; row 60, column 50 below lies in the blue half.
    EXPECT_EQ(((uint32_t *)back.Pixels())[10 * 64 + 5], kRed);
    EXPECT_EQ(((uint32_t *)back.Pixels())[60 * 64 + 50], kBlue);
    rt->UnlockBitmap();
    // Each level halves the one before: red on the left, blue on the right.
    for (int n = 1; n <= 2; n++) {
        int tbp = (int)Field(rt->MipTbp1(), (n - 1) * 20, 14), tbw = (int)Field(rt->MipTbp1(), (n - 1) * 20 + 14, 6);
        int w = 64 >> n;
        // Range 0 is depth and range 1 is level 0, so level n is range 1 + n.
        EXPECT_EQ(tbp, rt->mRanges[1 + n].start) << n;
        // For level 1, 32 pixels wide, the probes are (8, 16) and (24, 8), each in the middle of
        // its half and away from the edge where filtering could mix the colours.
        EXPECT_EQ(Pixel(PSMCT32, tbp, tbw, w / 4, w / 2), kRed) << n;
        EXPECT_EQ(Pixel(PSMCT32, tbp, tbw, 3 * w / 4, w / 4), kBlue) << n;
    }
    // A render target keeps its content from frame to frame.
    BeginFrame();
    EndFrame();
    BeginFrame();
    EndFrame();
    // A regular texture would have lost its place after this many frames without use; the levels
    // of a target are locked. The depth range is not, so only level 0 is checked.
    EXPECT_NE(rt->mRanges[1].start, 0);
    EXPECT_EQ(Pixel(PSMCT32, rt->mRanges[1].start, 1, 5, 10), kRed);
}

TEST_P(PsTargetTest, TheScreenCopiedIntoATextureDrawsElsewhere) {
    PsMat *flat = Plain("flat");
    PsTex *copy = Tex("copy");
    // 32 bits to match the frame; a copy into another format is refused, as the narrow texture
    // below shows.
    copy->SetBitmap(64, 32, 32, RndTex::kRegular, false);
    PsMat *textured = Plain("copied", copy);
    BeginFrame();
    Sprite(flat, 100, 50, 64, 32, 0, 0, 0, 0, kGreen);
    // Asked through the renderer's frame copy, as code that knows no back end asks.
    RndScreenCopy *screen = RndScreenCopyInUse();
    ASSERT_TRUE(screen);
    // The copy has to follow the green sprite in the same frame, and its source is exactly the 64
    // x 32 area that sprite covers.
    ASSERT_TRUE(screen->CopyFromScreen(copy, 100, 50));
    Sprite(textured, 300, 200, 64, 32);
    {
        NoticeCatcher notices;
        // 600 + 64 = 664 passes the right edge at 640, and in the third call 420 + 32 = 452 passes
        // the bottom at 448.
        EXPECT_FALSE(copy->CopyFromScreen(600, 0));
        EXPECT_FALSE(copy->CopyFromScreen(-1, 0));
        EXPECT_FALSE(copy->CopyFromScreen(0, 420));
        ASSERT_EQ(notices.Notices().size(), 3u);
        EXPECT_EQ(notices.Notices()[0], "main/copy: CopyFromScreen(600, 0) of 64 x 32 reaches outside the 640 x 448 frame buffer");
        // A texture of another format than the frame's takes nothing, with one notice a texture.
        PsTex *narrow = Tex("narrow");
        narrow->SetBitmap(64, 32, 16, RndTex::kRegular, false);
        // Both calls must fail, yet the total rises only from 3 to 4, because the second refusal
        // of the same texture is silent.
        EXPECT_FALSE(screen->CopyFromScreen(narrow, 0, 0));
        EXPECT_FALSE(screen->CopyFromScreen(narrow, 0, 0));
        ASSERT_EQ(notices.Notices().size(), 4u);
        EXPECT_EQ(notices.Notices()[3], "main/narrow: CopyFromScreen of a 16 bpp texture from a frame of another format");
    }
    EndFrame();
    EXPECT_EQ(Pixel(PSMCT32, copy->mRanges[0].start, 1, 10, 10), kGreen);
    EXPECT_EQ(FramePixel(332, 216), kGreen & 0xFFFFFF);
}

TEST_P(PsTargetTest, AFrameBufferViewSamplesTheBufferOfEachSelection) {
    PsMat *flat = Plain("flat");
    PsTex *other = Tex("other");
    // Type 24 views the buffer of the previous frame, while kFrameBuffer views the one being
    // drawn.
    other->SetBitmap(0, 0, 0, (RndTex::Type)24, false);
    PsTex *drawn = Tex("drawn");
    drawn->SetBitmap(0, 0, 0, RndTex::kFrameBuffer, false);
    EXPECT_EQ(Field(other->Tex0(), 14, 6), 10u);
    EXPECT_EQ(Field(other->Tex0(), 20, 6), (uint64_t)PSMCT32);
    PsMat *last = Plain("last", other), *self = Plain("self", drawn);
    // Paints red once before the loop, so its first pass already has a previous picture to sample.
    BeginFrame();
    Sprite(flat, 40, 40, 32, 32, 0, 0, 0, 0, kRed);
    EndFrame();
    // Two passes, so that each of the two buffers is once the one drawn and once the one before.
    for (int frame = 0; frame < 2; frame++) {
        BeginFrame();
        // The last frame's picture, and this frame's own.
        Sprite(last, 200, 100, 32, 32, 40, 40);
        Sprite(flat, 400, 40, 32, 32, 0, 0, 0, 0, kBlue);
        Sprite(self, 400, 200, 32, 32, 400, 40);
        // Repaints the red square in this buffer, since the next pass samples it as the last
        // frame's picture.
        Sprite(flat, 40, 40, 32, 32, 0, 0, 0, 0, kRed);
        // The flat sprite just drawn has no texture, so TEX0 still holds what the self view
        // selected. The frame base is in pages and is multiplied by 32 to compare in blocks.
        EXPECT_EQ(Field(ThePsRnd.Shadow(GS_TEX0_1), 0, 14), Field(ThePsRnd.BufferEnv(true).frame1, 0, 9) * 32);
        EXPECT_EQ(Field(other->Tex0(), 0, 14), Field(ThePsRnd.BufferEnv(false).frame1, 0, 9) * 32) << frame;
        EndFrame();
        // The probes are the centres of the two 32 x 32 copies: 400 + 16, 200 + 16 and 200 + 16,
        // 100 + 16.
        EXPECT_EQ(FramePixel(416, 216), kBlue & 0xFFFFFF) << frame;
        EXPECT_EQ(FramePixel(216, 116), kRed & 0xFFFFFF) << frame;
    }
}

}
