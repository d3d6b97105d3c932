// Immediate drawing on the console: rectangles and their corner colours, the stroke font,
// lines through the camera and the depth buffer, the depth clear, the buffer copies of the
// depth of field and the failure screen.
#include "PsDrawTestSupport.h"
#include "platform/gs/GsDisplay.h"
#include "render/Utl.h"
#include "render_ps2/PsRndModal.h"
#include "support/Failure.h"
#include "utl/Fail.h"
#include <cmath>
#include <limits>

namespace {

const Orv::Color kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1), kWhite(1, 1, 1, 1);
const uint32_t kRedPx = 0x0000FF, kGreenPx = 0x00FF00, kBluePx = 0xFF0000, kWhitePx = 0xFFFFFF;
// The test configuration's clear colour, 0.3 grey.
const uint32_t kClearPx = 0x4C4C4C;

int R(uint32_t p) { return (int)(p & 0xFF); }
int G(uint32_t p) { return (int)((p >> 8) & 0xFF); }
int B(uint32_t p) { return (int)((p >> 16) & 0xFF); }

class PsImmediateTest : public PsDrawTest {
protected:
    // The depth buffer's value at a pixel.
    static uint32_t Depth(int x, int y) {
        const PsAABuff &b = ThePsRnd.Buffers();
        return Pixel(b.zpsm, b.zbp * 32, b.width / 64, x, y) & 0xFFFF;
    }
    // A pixel of the buffer not being drawn.
    static uint32_t OtherPixel(int x, int y) {
        const PsDrawSet &d = ThePsRnd.BufferEnv(false);
        return Pixel((int)((d.frame1 >> 24) & 0x3F), (int)(d.frame1 & 0x1FF) * 32, (int)((d.frame1 >> 16) & 0x3F), x, y) &
               0xFFFFFF;
    }
    // How many pixels of the buffer being drawn differ from the clear colour.
    static int Touched() {
        int n = 0;
        for (int y = 0; y < 448; y++)
            for (int x = 0; x < 640; x++) n += FramePixel(x, y) != kClearPx;
        return n;
    }
    // A camera at the origin looking along +y.
    PsCam *LookingAhead() {
        PsCam *cam = Cam("cam");
        cam->SetFrustum(1, 1000, 0.8f);
        cam->Select();
        return cam;
    }
};
INSTANTIATE_TEST_SUITE_P(Once, PsImmediateTest, testing::Values(kDmacDrainEager), PsDrainName);

TEST_P(PsImmediateTest, TheRgbaqValueIsTruncatedAndHeldToEachField) {
    struct Case {
        Orv::Color c;
        uint32_t rgba;
    } cases[] = {
        {Orv::Color(1, 0.5f, 0, 1), 0x80007FFFu},
        {Orv::Color(0.999f, 0.002f, 0.5f, 0.5f), 0x407F00FEu},
        // Beyond 1 stays in its own byte; below 0 and NaN are 0.
        {Orv::Color(2, -1, std::numeric_limits<float>::quiet_NaN(), 3), 0xFF0000FFu},
    };
    for (const Case &c : cases) {
        uint64_t v = MakeRGBAQ(c.c, 1.0f);
        EXPECT_EQ((uint32_t)v, c.rgba) << std::hex << v;
        EXPECT_EQ((uint32_t)(v >> 32), 0x3F800000u);
    }
}

TEST_P(PsImmediateTest, RectangleCornersTakeTheRightOrBottomColourOnlyWhenPrelit) {
    PsMat *prelit = Plain("prelit");
    PsMat *unlit = Plain("unlit");
    unlit->SetPrelit(false);
    enum Want { kAllRed, kAllGreen, kRedThenBlue, kRedToGreen, kRedToBlue };
    struct Case {
        const char *name;
        PsMat *mat;
        bool right, bottom;
        Want want;
    } cases[] = {
        {"no material", nullptr, false, false, kAllRed},
        // Flat: each triangle takes its last corner (top-right, then bottom-right).
        {"no material, right", nullptr, true, false, kAllGreen},
        {"no material, bottom", nullptr, false, true, kRedThenBlue},
        {"no material, both: the right wins", nullptr, true, true, kAllGreen},
        {"prelit, right", prelit, true, false, kRedToGreen},
        {"prelit, bottom", prelit, false, true, kRedToBlue},
        {"prelit, both", prelit, true, true, kRedToGreen},
        {"not prelit, both ignored", unlit, true, true, kAllRed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BeginFrame();
        ThePsRnd.DrawRect(Orv::Rect(100, 100, 100, 100), kRed, c.mat, c.right ? &kGreen : nullptr, c.bottom ? &kBlue : nullptr);
        Flush();
        // Near the top-left corner, and near the bottom-right one.
        uint32_t a = FramePixel(104, 104), b = FramePixel(195, 195);
        switch (c.want) {
        case kAllRed:
            EXPECT_EQ(a, kRedPx);
            EXPECT_EQ(b, kRedPx);
            break;
        case kAllGreen:
            EXPECT_EQ(a, kGreenPx);
            EXPECT_EQ(b, kGreenPx);
            break;
        case kRedThenBlue:
            EXPECT_EQ(a, kRedPx);
            EXPECT_EQ(b, kBluePx);
            break;
        case kRedToGreen:
            EXPECT_GT(R(a), 200);
            EXPECT_LT(G(a), 50);
            EXPECT_GT(G(b), 200);
            EXPECT_LT(R(b), 50);
            break;
        case kRedToBlue:
            EXPECT_GT(R(a), 200);
            EXPECT_GT(B(b), 200);
            EXPECT_LT(R(b), 50);
            break;
        }
        EndFrame();
    }
}

TEST_P(PsImmediateTest, ARectangleBeyondTheGsRangeIsSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Orv::Rect cases[] = {
        // Left of and above the coordinate origin, though it would cover the screen.
        Orv::Rect(-1800, 0, 3000, 448),
        Orv::Rect(0, -1900, 640, 3000),
        // Past 0xFFFF on the right.
        Orv::Rect(0, 0, 4000, 448),
        Orv::Rect(nan, 0, 640, 448),
        Orv::Rect(0, 0, inf, 448),
        Orv::Rect(-1e30f, 0, 2e30f, 448),
    };
    BeginFrame();
    for (const Orv::Rect &r : cases) {
        EXPECT_EQ(FailureText([&] { ThePsRnd.DrawRect(r, kRed, nullptr, nullptr, nullptr); }), "");
        Flush();
        EXPECT_EQ(FramePixel(320, 224), kClearPx) << r.x << " " << r.y << " " << r.w;
    }
}

TEST_P(PsImmediateTest, AnXfmtexMaterialScalesTheCornersIntoItsTexture) {
    // 320 x 240 lies in 512 x 256: red left of texel 256, green from it.
    RndBitmap bm;
    Fill(bm, 320, 240, 16, [](int x, int) { return x < 256 ? 0x801Fu : 0x83E0u; });
    PsTex *tex = Tex("wide");
    tex->SetBitmap(bm);
    PsMat *m = Plain("xfm", tex);
    BeginFrame();
    ThePsRnd.DrawRect(Orv::Rect(100, 100, 100, 50), kWhite, m, nullptr, nullptr);
    Flush();
    ASSERT_EQ(m->TexGenProgram(), kVu1XfmTexSub);
    // 60 % across is texel 192 (red); 85 % is 272 (green). Unscaled they would be 307 and 435.
    uint32_t at60 = FramePixel(160, 125), at85 = FramePixel(185, 125);
    EXPECT_GT(R(at60), G(at60)) << std::hex << at60;
    EXPECT_GT(G(at85), R(at85)) << std::hex << at85;
}

TEST_P(PsImmediateTest, EveryMaterialPassDrawsTheRectangle) {
    PsMat *first = Plain("first");
    first->SetColor(Orv::Color(1, 0, 0));
    PsMat *second = Plain("second");
    second->SetColor(Orv::Color(0, 1, 0));
    second->SetBlend(RndMat::kAdd);
    first->SetNextPass(second);
    BeginFrame();
    ThePsRnd.DrawRect(Orv::Rect(100, 100, 50, 50), kWhite, first, nullptr, nullptr);
    Flush();
    uint32_t p = FramePixel(125, 125);
    EXPECT_GT(R(p), 200) << std::hex << p;
    EXPECT_GT(G(p), 200) << std::hex << p;
}

TEST_P(PsImmediateTest, TextReturnsTheLineBelowAndAdvancesNinePixels) {
    struct Case {
        const char *text;
        float y;
    } cases[] = {{"", 62}, {"A", 62}, {"A\nA", 74}, {"\n\n\n", 98}};
    BeginFrame();
    for (const Case &c : cases) EXPECT_EQ(ThePsRnd.DrawString(c.text, Vector2(10, 50), kWhite), c.y) << c.text;
    EndFrame();

    BeginFrame();
    // 'x' has no glyph; a code above 127 has none either: each moves the pen 9 pixels. The
    // glyph 'A' is a 6 x 8 outline.
    ThePsRnd.DrawString("A", Vector2(100, 100), kWhite);
    ThePsRnd.DrawString("x\xC1" "A", Vector2(100, 150), kWhite);
    ThePsRnd.DrawString("AA", Vector2(100, 200), kWhite);
    Flush();
    EXPECT_EQ(FramePixel(100, 104), kWhitePx);
    EXPECT_EQ(FramePixel(100, 154), kClearPx);
    EXPECT_EQ(FramePixel(109, 154), kClearPx);
    EXPECT_EQ(FramePixel(118, 154), kWhitePx);
    // Strokes are not joined: nothing between the first outline's end and the second's start,
    // nor towards the single point inside the outline.
    EXPECT_EQ(FramePixel(109, 204), kWhitePx);
    EXPECT_EQ(FramePixel(107, 200), kClearPx);
    EXPECT_EQ(FramePixel(108, 200), kClearPx);
    EXPECT_EQ(FramePixel(101, 201), kClearPx);
    EXPECT_EQ(FramePixel(102, 202), kClearPx);
}

TEST_P(PsImmediateTest, GlyphsOfManyPointsNeverWritePastThePacket) {
    // A glyph of 300 points in one stroke, far beyond the room any fixed check would keep.
    DataArray *font = ThePsRnd.Font();
    ASSERT_TRUE(font);
    DataArray *stroke = new DataArray(600);
    for (int i = 0; i < 600; i++) stroke->Node(i) = DataNode((float)(i % 2) * 0.5f);
    DataArray *glyph = new DataArray(1);
    glyph->Node(0) = DataNode(stroke, kDataArray);
    stroke->Release();
    font->Node('B' + 1) = DataNode(glyph, kDataArray);
    glyph->Release();
    ThePsRnd.FixFont();
    BeginFrame();
    std::string text(40, 'B');
    EXPECT_EQ(FailureText([&] { ThePsRnd.DrawString(text.c_str(), Vector2(10, 10), kWhite); }), "");
    EXPECT_EQ(FailureText([&] { EndFrame(); }), "");
}

TEST_P(PsImmediateTest, LinesAreDepthTestedOrDrawnOverTheScene) {
    LookingAhead();
    struct Case {
        bool depthTest;
        uint32_t overRect;
    } cases[] = {{true, kBluePx}, {false, kRedPx}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depthTest);
        BeginFrame();
        // The rectangle writes the nearest depth there is.
        ThePsRnd.DrawRect(Orv::Rect(300, 150, 100, 150), kBlue, nullptr, nullptr, nullptr);
        ThePsRnd.DrawLine(Vector3(-10, 20, -0.5f), Vector3(10, 20, -0.5f), kRed, c.depthTest);
        Flush();
        // The row the line lies on, a little below the centre.
        int row = -1;
        for (int y = 200; y < 260 && row < 0; y++)
            if (FramePixel(200, y) == kRedPx) row = y;
        ASSERT_GE(row, 0);
        EXPECT_EQ(FramePixel(350, row), c.overRect);
        EXPECT_EQ(FramePixel(450, row), kRedPx);
        EndFrame();
    }
}

TEST_P(PsImmediateTest, LinesAreClippedToTheFrustum) {
    LookingAhead();
    BeginFrame();
    // Wholly behind the eye: projected unclipped it would cross the screen mirrored.
    ThePsRnd.DrawLine(Vector3(-10, -20, -1), Vector3(10, -20, 1), kRed, false);
    Flush();
    EXPECT_EQ(Touched(), 0);
    // From behind the eye on the right to in front on the right: only the part in front shows,
    // right of the centre; unclipped, the end behind would land left of it.
    ThePsRnd.DrawLine(Vector3(3, -10, 0), Vector3(3, 30, 0), kRed, false);
    Flush();
    int left = 0, right = 0;
    for (int y = 200; y < 250; y++)
        for (int x = 0; x < 640; x++)
            if (FramePixel(x, y) == kRedPx) (x < 320 ? left : right)++;
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
}

TEST_P(PsImmediateTest, DebugShapesDrawInAConsoleFrame) {
    LookingAhead();
    BeginFrame();
    // Axes 20 ahead: x runs right in red, z up in blue, y away (a point) in green.
    UtilDrawAxes(Translation(0, 20, 0), 3, Orv::Color(1, 1, 1, 1));
    UtilDrawSphere(Vector3(-4, 20, 0), 1, Orv::Color(1, 1, 1, 1), 8);
    UtilDrawBox(Translation(4, 20, -4), Box(Vector3(0, 0, 0), Vector3(1, 1, 1)), kGreen, false);
    // Behind the eye: no text.
    UtilDrawString("AAAA", Vector3(0, -20, 0), kWhite);
    Flush();
    int red = 0, blue = 0, white = 0, green = 0, other = 0;
    for (int y = 0; y < 448; y++)
        for (int x = 0; x < 640; x++) {
            uint32_t p = FramePixel(x, y);
            if (p == kClearPx) continue;
            bool right = x > 330, left = x < 310, above = y < 214;
            if (p == kRedPx && right && !above) red++;
            else if (p == kBluePx && !right && !left && above) blue++;
            else if (p == kWhitePx && left) white++;
            else if (p == kGreenPx && right) green++;
            else other++;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);
    EXPECT_GT(white, 40);
    EXPECT_GT(green, 20);
    // Where the axes meet, and the green one's point; the text would add a hundred more.
    EXPECT_LT(other, 40);
}

TEST_P(PsImmediateTest, ClearingTheDepthBufferLeavesColour) {
    BeginFrame();
    ThePsRnd.DrawRect(Orv::Rect(100, 100, 50, 50), kGreen, nullptr, nullptr, nullptr);
    Flush();
    ASSERT_EQ(Depth(120, 120), 0xFFFFu);
    ThePsRnd.ClearZBuffer();
    Flush();
    EXPECT_EQ(Depth(120, 120), 0u);
    EXPECT_EQ(Depth(639, 447), 0u);
    EXPECT_EQ(FramePixel(120, 120), kGreenPx);
    EXPECT_EQ(FramePixel(10, 10), kClearPx);
}

TEST_P(PsImmediateTest, CopyBufCopiesTheDrawnBufferIntoTheOther) {
    BeginFrame();
    ThePsRnd.DrawRect(Orv::Rect(64, 64, 64, 64), kGreen, nullptr, nullptr, nullptr);
    ThePsRnd.CopyBuf(true, 0, 0, 640, 448, 0, 0);
    Flush();
    EXPECT_EQ(OtherPixel(90, 90), kGreenPx);
    EXPECT_EQ(OtherPixel(20, 20), kClearPx);
}

TEST_P(PsImmediateTest, DepthOfFieldBlursOnlyWhatLiesBeyondTheFocus) {
    PsCam *cam = LookingAhead();
    // A white bar two pixels wide in the far half and one in the near box.
    BeginFrame();
    ThePsRnd.DrawRect(Orv::Rect(100, 100, 2, 200), kWhite, nullptr, nullptr, nullptr);
    ThePsRnd.ClearZBuffer();
    ThePsRnd.DrawRect(Orv::Rect(350, 100, 100, 200), Orv::Color(0.3f, 0.3f, 0.3f, 1), nullptr, nullptr, nullptr);
    ThePsRnd.DrawRect(Orv::Rect(400, 100, 2, 200), kWhite, nullptr, nullptr, nullptr);
    ThePsRnd.EndDrawing();
    ThePsRnd.SetDepthOfField(cam, 0, 0, 50, 0);
    ASSERT_GT(ThePsRnd.FocusDepth(), 0u);
    ASSERT_LT(ThePsRnd.FocusDepth(), 0xFFFFu);
    // The next frame's start blurs the frame just drawn, which it then shows.
    ThePsRnd.BeginDrawing();
    Flush();
    const PsDrawSet &shown = ThePsRnd.BufferEnv(false);
    auto px = [&](int x, int y) {
        return Pixel((int)((shown.frame1 >> 24) & 0x3F), (int)(shown.frame1 & 0x1FF) * 32, 10, x, y) & 0xFFFFFF;
    };
    // Near: sharp.
    EXPECT_EQ(px(400, 200), kWhitePx);
    EXPECT_EQ(px(403, 200), kClearPx);
    // Far: the bar spread over its neighbours, the background a little brighter.
    uint32_t bar = px(101, 200), beside = px(103, 200), bg = px(50, 200);
    EXPECT_LT(R(bar), 230) << std::hex << bar;
    EXPECT_GT(R(beside), R(bg) + 10) << std::hex << beside;
    EXPECT_GT(R(bg), 0x4C) << std::hex << bg;
    EXPECT_LT(R(bg), 0x4C + 40) << std::hex << bg;
    // Off again: a distance of 0, and the message without a distance.
    ThePsRnd.SetDepthOfField(cam, 0, 0, 0, 0);
    EXPECT_EQ(ThePsRnd.FocusDepth(), 0u);
    ThePsRnd.SetDepthOfField(cam, 0, 0, 50, 0);
    DataArray *msg = DataReadString("(rnd set_depth_of_field)");
    EXPECT_EQ(ThePsRnd.Handle(msg->Array(0), true).Int(), 0);
    msg->Release();
    EXPECT_EQ(ThePsRnd.FocusDepth(), 0u);
}

TEST_P(PsImmediateTest, TheFailureTextWrapsAtFiftyCharacters) {
    std::string fifty(50, 'a');
    std::string spaced = std::string(41, 'a') + " " + std::string(20, 'b');
    std::string farSpace = std::string(39, 'a') + " " + std::string(20, 'b');
    struct Case {
        const char *name;
        std::string text, want;
    } cases[] = {
        {"short", "one line", "one line"},
        {"newlines end lines", "a\nb\n", "a\nb\n"},
        // The last space 9 back: it becomes the break, the word goes on below.
        {"space within ten", spaced, std::string(41, 'a') + "\n" + std::string(20, 'b')},
        // 11 back: cut after the 50th character.
        {"space further back", farSpace, std::string(39, 'a') + " " + std::string(10, 'b') + "\n" + std::string(10, 'b')},
        {"no spaces", fifty + fifty + "c", fifty + "\n" + fifty + "\nc"},
    };
    char out[kModalWrapChars];
    for (const Case &c : cases) {
        PsWrapModalText(c.text.c_str(), out, kModalWrapChars);
        EXPECT_EQ(std::string(out), c.want) << c.name;
    }
    // A full buffer stops the copy with its end in place.
    std::string huge(10000, 'x');
    int n = PsWrapModalText(huge.c_str(), out, kModalWrapChars);
    EXPECT_EQ(n, kModalWrapChars - 1);
    EXPECT_EQ(strlen(out), (size_t)n);
    char small[8];
    EXPECT_EQ(PsWrapModalText("abcdefghijk", small, 8), 7);
    EXPECT_STREQ(small, "abcdefg");
}

TEST_P(PsImmediateTest, TheNoticeScreenShowsAtOnceAndTheFrameGoesOn) {
    const PsAABuff &b = ThePsRnd.Buffers();
    BeginFrame();
    ThePsRnd.DrawRect(Orv::Rect(0, 0, 640, 448), kGreen, nullptr, nullptr, nullptr);
    char text[Debug::kTextSize] = "AAAA";
    bool fatal = false;
    ThePsRnd.Modal(fatal, text);
    EXPECT_NE(strstr(text, "-- Press any button to continue --"), nullptr);
    Flush();
    // Buffer 1 was shown and drawn: blue 0.3, white text at (24, 30).
    GsFrame f;
    GsReadDisplay(f);
    uint32_t blue = f.rgba[(size_t)300 * f.width + 300];
    EXPECT_EQ(blue & 0xFFFFFF, 0x4C0000u) << std::hex << blue;
    EXPECT_EQ(Pixel(PSMCT32, b.fbp[1] * 32, 10, 24, 34) & 0xFFFFFF, kWhitePx);
    EXPECT_EQ(Pixel(PSMCT32, b.fbp[1] * 32, 10, 300, 300) & 0xFFFFFF, 0x4C0000u);
    // The caller's frame goes on, with its own clear colour.
    EXPECT_TRUE(ThePsRnd.Drawing());
    EXPECT_EQ(ThePsRnd.ClearColor().b, 0.3f);
    EXPECT_EQ(ThePsRnd.ClearColor().r, 0.3f);
    ThePsRnd.DrawRect(Orv::Rect(0, 0, 64, 64), kRed, nullptr, nullptr, nullptr);
    Flush();
    EXPECT_EQ(FramePixel(10, 10), kRedPx);
    EXPECT_EQ(FramePixel(300, 300), kClearPx);
}

TEST_P(PsImmediateTest, AFailureShowsTheScreenAndEndsWithoutWaiting) {
    // A report that fills the whole buffer keeps its end: the closing line is cut to fit.
    char full[Debug::kTextSize + 16];
    memset(full, 'x', sizeof(full));
    full[Debug::kTextSize - 1] = '\0';
    full[Debug::kTextSize] = 'Z';
    bool fatal = true;
    ThePsRnd.Modal(fatal, full);
    EXPECT_EQ(strlen(full), (size_t)Debug::kTextSize - 1);
    EXPECT_EQ(full[Debug::kTextSize], 'Z');

    // The renderer took the modal box at its start; no pad is waited for.
    bool exited = false;
    Debug::SetExitThrows(true);
    BeginFrame();
    try {
        TheDebug.Fail("AAA");
    } catch (const DebugExit &e) {
        exited = e.Code() == 1;
    }
    Debug::SetExitThrows(false);
    EXPECT_TRUE(exited);
    sceGsSyncPath(0, 0);
    GsFrame f;
    GsReadDisplay(f);
    EXPECT_EQ(f.rgba[(size_t)300 * f.width + 300] & 0xFFFFFF, 0x4C0000u);
    const PsAABuff &b = ThePsRnd.Buffers();
    EXPECT_EQ(Pixel(PSMCT32, b.fbp[1] * 32, 10, 24, 34) & 0xFFFFFF, kWhitePx);
    // The exit shut the renderer down; the fixture's end shuts it down again.
    ThePsRnd.Init();
}

} // namespace
