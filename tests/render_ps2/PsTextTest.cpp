// Texts drawn in console frames through a camera: the fonts the build makes show their glyphs'
// shapes, not the solid cells they sit in.
#include "PsDrawTestSupport.h"
#include "obj/DirLoader.h"
#include "render/Font.h"
#include "render/Text.h"
#include "utl/FilePath.h"

namespace {

class PsTextTest : public PsDrawTest {
protected:
    void SetUp() override {
        PsDrawTest::SetUp();
        ASSERT_GE(RndHandleHeap(), 0);
        mCam = Cam("cam");
        mCam->SetFrustum(1, 100, 0.8f);
        mEnv = Env("env");
    }
    void TearDown() override {
        delete mText;
        delete mLoaded;
        PsDrawTest::TearDown();
    }

    // The text drawn alone in a frame by a camera at the origin looking along +y, 10 ahead;
    // every pixel of the buffer drawn.
    std::vector<uint32_t> DrawFrame(RndText *text) {
        Transform at;
        at.Reset();
        at.v.Set(0, 10, 0);
        text->SetLocalXfm(at);
        return DrawnFrame([&] {
            mCam->Select();
            mEnv->Select();
            text->Draw(RndDrawable::kDrawNormal);
        });
    }

    WorkingFolderScope mFolder{DATA_OUT};
    PsCam *mCam = nullptr;
    PsEnviron *mEnv = nullptr;
    ObjectDir *mLoaded = nullptr;
    RndText *mText = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Once, PsTextTest, testing::Values(kDmacDrainEager), PsDrainName);

// An "o" of each built font: its ink a ring around a hole of the background, across the middle
// row ink, background, ink; a cell drawn solid fills the hole.
TEST_P(PsTextTest, AGlyphShowsItsShapeInsideItsCell) {
    struct Case {
        const char *file;
        const char *font;
    };
    const Case cases[] = {
        {"fonts/dejavu.kr", "dejavu.font"},
        {"ui/resource/label.pexa", "white.font"},
        {"out/rnddemo.kr", "font"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        mLoaded = DirLoader::LoadObjects(FilePath(c.file), nullptr, nullptr);
        ASSERT_NE(mLoaded, nullptr);
        RndFont *font = mLoaded->Find<RndFont>(c.font, false);
        ASSERT_NE(font, nullptr);
        mText = Orv::Object::New<RndText>();
        mText->SetFont(font);
        mText->SetAlignment(RndText::kMiddleCenter);
        mText->SetSize(2);
        mText->SetText("o");
        std::vector<uint32_t> px = DrawFrame(mText);
        uint32_t background = px[0];
        int left = 640, right = -1, top = 448, bottom = -1;
        for (int y = 0; y < 448; y++)
            for (int x = 0; x < 640; x++)
                if (px[y * 640 + x] != background) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right - left, 20) << "no glyph drawn";
        ASSERT_GE(bottom - top, 20);
        int cx = (left + right) / 2, cy = (top + bottom) / 2;
        EXPECT_EQ(px[cy * 640 + cx], background) << "the hole is filled";
        // The ring is white where its stroke is fullest, at the middle row's edges.
        uint32_t ink = 0;
        for (int x = left; x < cx; x++) ink = std::max(ink, px[cy * 640 + x] & 0xFF);
        EXPECT_GE(ink, 0xC0u);
        int runs = 0;
        for (int x = left; x <= right; x++) {
            bool on = px[cy * 640 + x] != background, before = x > left && px[cy * 640 + x - 1] != background;
            runs += on && !before;
        }
        EXPECT_EQ(runs, 2) << "the middle row crosses the ring twice";
        delete mText;
        mText = nullptr;
        delete mLoaded;
        mLoaded = nullptr;
    }
}

}

namespace {

// The rows of a frame holding anything but the background, as runs of rows.
int InkRowRuns(const std::vector<uint32_t> &px, uint32_t background) {
    int runs = 0;
    bool before = false;
    for (int y = 0; y < 448; y++) {
        bool on = false;
        for (int x = 0; x < 640 && !on; x++) on = px[y * 640 + x] != background;
        runs += on && !before;
        before = on;
    }
    return runs;
}

// Letters of one piece and no ascender, drawn large: their ink is one run of rows, with no
// line of the atlas's neighbouring cell over or under it.
TEST_P(PsTextTest, AGlyphDrawsNothingOfItsNeighbouringCells) {
    const char *cases[][2] = {
        {"fonts/dejavu.kr", "dejavu.font"},
        {"ui/resource/label.pexa", "white.font"},
        {"ui/hud.pexa", "hud_font"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c[0]);
        mLoaded = DirLoader::LoadObjects(FilePath(c[0]), nullptr, nullptr);
        ASSERT_NE(mLoaded, nullptr);
        RndFont *font = mLoaded->Find<RndFont>(c[1], false);
        ASSERT_NE(font, nullptr);
        for (const char *ch = "acemnorsuvwxz"; *ch; ch++) {
            if (!font->CharDefined(*ch)) continue;
            SCOPED_TRACE(*ch);
            mText = Orv::Object::New<RndText>();
            mText->SetFont(font);
            mText->SetAlignment(RndText::kMiddleCenter);
            mText->SetSize(6);
            mText->SetText(std::string(1, *ch).c_str());
            std::vector<uint32_t> px = DrawFrame(mText);
            EXPECT_EQ(InkRowRuns(px, px[0]), 1);
            delete mText;
            mText = nullptr;
        }
        delete mLoaded;
        mLoaded = nullptr;
    }
}

} // namespace
