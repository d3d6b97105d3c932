// The song screen's HUD scene drawn in console frames: the score's digits change its region of
// the screen, and the streak's lights light from the left as the streak grows.
#include "PsDrawTestSupport.h"
#include "band/BandMeters.h"
#include "obj/DirLoader.h"
#include "ui/PanelDir.h"
#include "utl/FilePath.h"

namespace {

class PsHudTest : public PsDrawTest {
protected:
    void SetUp() override {
        PsDrawTest::SetUp();
        ASSERT_GE(RndHandleHeap(), 0);
        Orv::Object::RegisterFactory(PanelDir::StaticClassName(), PanelDir::NewObject);
        BandMetersInit();
        mEnv = Env("env");
        mHud = dynamic_cast<PanelDir *>(DirLoader::LoadObjects(FilePath("ui/hud.pexa"), nullptr, nullptr));
        ASSERT_NE(mHud, nullptr);
        mScore = mHud->Find<BandScoreDisplay>("score", false);
        mStreak = mHud->Find<BandStreakDisplay>("streak", false);
        ASSERT_NE(mScore, nullptr);
        ASSERT_NE(mStreak, nullptr);
    }
    void TearDown() override {
        delete mHud;
        PsDrawTest::TearDown();
    }

    // The whole HUD drawn in one frame; every pixel of the buffer drawn.
    std::vector<uint32_t> DrawFrame() {
        return DrawnFrame([&] {
            mEnv->Select();
            mHud->Draw(RndDrawable::kDrawNormal);
        });
    }

    WorkingFolderScope mFolder{DATA_OUT};
    PsEnviron *mEnv = nullptr;
    PanelDir *mHud = nullptr;
    BandScoreDisplay *mScore = nullptr;
    BandStreakDisplay *mStreak = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Once, PsHudTest, testing::Values(kDmacDrainEager), PsDrainName);

// The pixels above the streak, where the score's text stands, that differ between two frames.
int ScoreRegionChanges(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, const Orv::Rect &streak) {
    int n = 0;
    for (int y = 0; y < (int)streak.y; y++)
        for (int x = (int)streak.x; x < 640; x++) n += a[y * 640 + x] != b[y * 640 + x];
    return n;
}

TEST_P(PsHudTest, TheScoreRegionChangesWithTheScore) {
    mScore->SetScore(0);
    std::vector<uint32_t> zero = DrawFrame();
    std::vector<uint32_t> same = DrawFrame();
    mScore->SetScore(3995);
    std::vector<uint32_t> scored = DrawFrame();
    EXPECT_EQ(ScoreRegionChanges(zero, same, mStreak->GetRect()), 0);
    EXPECT_GT(ScoreRegionChanges(zero, scored, mStreak->GetRect()), 50) << "the digits did not change";
}

TEST_P(PsHudTest, StreakLightsLightFromTheLeftAsTheStreakGrows) {
    const Orv::Rect r = mStreak->GetRect();
    // A light's middle pixel.
    auto light = [&](const std::vector<uint32_t> &px, int i) {
        float w = r.w / 14;
        return px[(int)(r.y + r.h / 2) * 640 + (int)(r.x + w * (4 + i) + w / 2)];
    };
    struct Case {
        int lights;
        bool starPower;
    } cases[] = {{0, false}, {3, false}, {7, false}, {10, false}, {5, true}};
    std::vector<uint32_t> dark;
    {
        mStreak->SetInfo(1, 0, false);
        dark = DrawFrame();
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lights);
        mStreak->SetInfo(2, c.lights, c.starPower);
        std::vector<uint32_t> px = DrawFrame();
        uint32_t lit = 0;
        for (int i = 0; i < 10; i++) {
            if (i < c.lights) {
                EXPECT_NE(light(px, i), light(dark, i)) << "light " << i << " dark";
                if (lit) EXPECT_EQ(light(px, i), lit) << "light " << i << " another colour";
                lit = light(px, i);
            } else {
                EXPECT_EQ(light(px, i), light(dark, i)) << "light " << i << " lit";
            }
        }
        // Star power turns the lit lights blue.
        if (lit) EXPECT_EQ(c.starPower, (lit & 0xFF) < ((lit >> 16) & 0xFF)) << std::hex << lit;
    }
}

} // namespace
