// The song screen's HUD scene drawn in console frames, its meters loaded as proxies of their own
// scene files: the score's digits change its rectangle of the screen, and the streak's lights
// light from the left in their multiplier's colour as the streak grows.
#include "PsDrawTestSupport.h"
#include "band/BandInit.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStreakDisplay.h"
#include "obj/DirLoader.h"
#include "ui/PanelDir.h"
#include "utl/FilePath.h"
#include <fstream>
#include <sstream>

namespace {

class PsHudTest : public PsDrawTest {
protected:
    void SetUp() override {
        PsDrawTest::SetUp();
        ASSERT_GE(RndHandleHeap(), 0);
        Orv::Object::RegisterFactory(PanelDir::StaticClassName(), PanelDir::NewObject);
        BandRegisterClasses();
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

// A rectangle of the HUD's build script, "x y w h" in screen pixels, or a number of it.
std::vector<float> HudRect(const char *name) {
    std::string path = DATA_CONFIG;
    path = path.substr(0, path.rfind("/config/")) + "/ui/hud_rects.dta";
    std::ifstream in(path);
    std::string want = std::string("{set $") + name + " ";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, want.size(), want) != 0) continue;
        std::vector<float> v;
        std::istringstream nums(line.substr(want.size()));
        for (char c; nums >> c;) {
            if (c == '(' || c == ')' || c == '}') continue;
            nums.putback(c);
            float f;
            if (nums >> f) v.push_back(f);
        }
        return v;
    }
    ADD_FAILURE() << name << " not in " << path;
    return {0, 0, 0, 0};
}

// The pixels of a rectangle that differ between two frames.
int RegionChanges(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, const std::vector<float> &r) {
    int n = 0;
    for (int y = (int)r[1]; y < (int)(r[1] + r[3]); y++)
        for (int x = (int)r[0]; x < (int)(r[0] + r[2]); x++) n += a[y * 640 + x] != b[y * 640 + x];
    return n;
}

TEST_P(PsHudTest, TheScoreRegionChangesWithTheScore) {
    std::vector<float> r = HudRect("hud_score_rect");
    mScore->SetScore(1);
    mScore->SetScore(0);
    std::vector<uint32_t> zero = DrawFrame();
    std::vector<uint32_t> same = DrawFrame();
    mScore->SetScore(3995);
    std::vector<uint32_t> scored = DrawFrame();
    EXPECT_EQ(RegionChanges(zero, same, r), 0);
    EXPECT_GT(RegionChanges(zero, scored, r), 50) << "the digits did not change";
}

TEST_P(PsHudTest, StreakLightsLightFromTheLeftInTheirColours) {
    std::vector<float> r = HudRect("hud_streak_rect");
    float light0 = HudRect("hud_streak_light0")[0], step = HudRect("hud_streak_light_step")[0];
    // A light's middle pixel.
    auto light = [&](const std::vector<uint32_t> &px, int i) {
        return px[(int)(r[1] + r[3] / 2) * 640 + (int)(r[0] + r[2] * (light0 + (i + 0.5f) * step))];
    };
    struct Case {
        int multiplier, lights;
        bool starPower;
    } cases[] = {{1, 3, false}, {2, 7, false}, {4, 10, false}, {8, 5, true}};
    mStreak->SetInfo(1, 0, false);
    std::vector<uint32_t> dark = DrawFrame();
    std::vector<uint32_t> seen;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.multiplier);
        mStreak->SetInfo(c.multiplier, c.lights, c.starPower);
        std::vector<uint32_t> px = DrawFrame();
        uint32_t lit = light(px, 0);
        for (int i = 0; i < 10; i++) {
            if (i < c.lights) {
                EXPECT_NE(light(px, i), light(dark, i)) << "light " << i << " dark";
                EXPECT_EQ(light(px, i), lit) << "light " << i << " another colour";
            } else {
                EXPECT_EQ(light(px, i), light(dark, i)) << "light " << i << " lit";
            }
        }
        // Each colour its own; star power's blue.
        for (uint32_t other : seen) EXPECT_NE(lit, other) << std::hex << lit;
        seen.push_back(lit);
        if (c.starPower) {
            EXPECT_LT(lit & 0xFF, (lit >> 16) & 0xFF) << std::hex << lit;
        }
    }
}

} // namespace
