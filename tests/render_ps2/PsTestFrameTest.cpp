// One frame with a sprite of each texture kind, each selected through a material: the frame
// holds the source bitmaps' pixels at probed points. What the display then shows is written as
// out/texture_kinds.png (under the test's working folder) for review.
#include "PsDrawTestSupport.h"
#include "platform/gs/GsDisplay.h"
#include "platform/host/HostVideo.h"
#include <sys/stat.h>

namespace {

class PsTestFrameTest : public PsDrawTest {};
INSTANTIATE_TEST_SUITE_P(Once, PsTestFrameTest, testing::Values(kDmacDrainEager), PsDrainName);

// Distinct colours in blocks of 4 x 4 texels, so the bilinear filter of the bitmap kinds gives
// a block's own colour inside it: a pattern per block, and a palette entry per index.
uint32_t Pattern(int x, int y) {
    x /= 4, y /= 4;
    return 0x80000000u | (uint32_t)(x * 30 + 5) | (uint32_t)(y * 30 + 7) << 8 | (uint32_t)((x ^ y) * 29) << 16;
}
uint32_t Entry(int i) { return 0x80000000u | (uint32_t)(i * 17 & 255) | (uint32_t)(255 - i) << 8 | (uint32_t)(i * 40 & 255) << 16; }
int Index4(int x, int y) { return (x / 4 + y / 4 * 3) & 15; }
int Index8(int x, int y) { return (x / 4 * 37 + y / 4 * 11 + 100) & 255; }
// A1B5G5R5, and what the GS makes of it: each colour shifted left 3.
uint32_t Pattern16(int x, int y) {
    x /= 4, y /= 4;
    return (uint32_t)(x * 4 + 1) | (uint32_t)(y * 4 + 2) << 5 | (uint32_t)((x + y) * 2) << 10 | 0x8000;
}
uint32_t Shown16(uint32_t c) { return (c & 31) << 3 | ((c >> 5) & 31) << 11 | ((c >> 10) & 31) << 19; }
// Probed texels: inside blocks, away from their neighbours.
const int kProbes[] = {1, 6, 13, 18, 25, 30};

const uint32_t kRed = 0x800000FF, kBlue = 0x80FF0000;

TEST_P(PsTestFrameTest, EachTextureKindShowsItsSourcePixels) {
    struct Kind {
        const char *name;
        int bpp;
        bool mips;
        std::function<uint32_t(int, int)> gs;
        std::function<uint32_t(int)> entry;
        // The colour the display shows for texel (u, v).
        std::function<uint32_t(int, int)> shown;
    };
    const Kind kinds[] = {
        {"pal4", 4, false, Index4, Entry, [](int u, int v) { return Entry(Index4(u, v)); }},
        {"pal8", 8, false, Index8, Entry, [](int u, int v) { return Entry(Index8(u, v)); }},
        {"rgb16", 16, false, Pattern16, nullptr, [](int u, int v) { return Shown16(Pattern16(u, v)); }},
        {"rgb24", 24, false, Pattern, nullptr, Pattern},
        {"rgba32", 32, false, Pattern, nullptr, Pattern},
        {"mipmapped", 32, true, Pattern, nullptr, Pattern},
    };
    const int kSide = 32, kY = 40;
    std::vector<PsMat *> mats;
    for (const Kind &k : kinds) {
        PsTex *t = Tex(k.name);
        RndBitmap bm;
        Fill(bm, kSide, kSide, k.bpp, k.gs, k.entry);
        if (k.mips) bm.GenerateMips();
        t->SetBitmap(bm);
        ASSERT_TRUE(t->HasImage()) << k.name;
        mats.push_back(Plain((std::string(k.name) + ".mat").c_str(), t));
    }
    EXPECT_GT(dynamic_cast<PsTex *>(mats.back()->DiffuseTex())->Levels(), 0);
    // A render target holding a sub-frame a camera drew: red left, blue right.
    PsTex *rt = Tex("target");
    rt->SetBitmap(64, 64, 32, RndTex::kRendered, false);
    PsCam *cam = Cam("target_cam");
    cam->SetTargetTex(rt);
    PsMat *flat = Plain("flat", nullptr);
    PsMat *target = Plain("target.mat", rt);
    // A view of the buffer being drawn.
    PsTex *view = Tex("view");
    view->SetBitmap(0, 0, 0, RndTex::kFrameBuffer, false);
    PsMat *viewed = Plain("view.mat", view);

    BeginFrame();
    cam->Select();
    Sprite(flat, 0, 0, 32, 64, 0, 0, 64, 64, kRed);
    Sprite(flat, 32, 0, 32, 64, 0, 0, 64, 64, kBlue);
    ThePsRnd.DefaultCam()->Select();
    for (size_t i = 0; i < mats.size(); i++) Sprite(mats[i], 20 + 70 * (int)i, kY, kSide, kSide);
    Sprite(target, 20, 120, 64, 64);
    // The frame-buffer view shows the render target's sprite again, to its right.
    Sprite(viewed, 200, 120, 64, 64, 20, 120);
    EndFrame();
    // Probed in the buffer drawn: the display's anti-alias read-out blends each pixel with its
    // neighbours below and to the right.
    std::vector<uint32_t> drawn((size_t)640 * 448);
    for (int y = 0; y < 448; y++)
        for (int x = 0; x < 640; x++) drawn[(size_t)y * 640 + x] = FramePixel(x, y);
    auto at = [&](int x, int y) { return drawn[(size_t)y * 640 + x]; };
    // What the display shows at the next frame's start, for review.
    BeginFrame();
    Flush();
    GsFrame frame;
    GsReadDisplay(frame);
    EndFrame();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 448);

    for (size_t i = 0; i < mats.size(); i++) {
        const Kind &k = kinds[i];
        for (int v : kProbes)
            for (int u : kProbes) EXPECT_EQ(at(20 + 70 * (int)i + u, kY + v), k.shown(u, v) & 0xFFFFFF) << k.name << " " << u << "," << v;
    }
    EXPECT_EQ(at(20 + 10, 120 + 30), kRed & 0xFFFFFF);
    EXPECT_EQ(at(20 + 50, 120 + 60), kBlue & 0xFFFFFF);
    EXPECT_EQ(at(200 + 10, 120 + 30), kRed & 0xFFFFFF);
    EXPECT_EQ(at(200 + 50, 120 + 60), kBlue & 0xFFFFFF);

    mkdir("out", 0777);
    std::string error;
    EXPECT_TRUE(HostVideoWritePng("out/texture_kinds.png", frame.rgba.data(), frame.width, frame.height, error)) << error;
}

}
