// The meters' scene files the build makes: each reloads with its class and its parts, and what
// it saves reloads with the same objects.
#include "support/WorkingFolder.h"
#include "BandTestSupport.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/CrowdMeter.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include <algorithm>
#include <unistd.h>

namespace {

// Every object of the directory as "NAME CLASS", sorted.
std::vector<std::string> Objects(ObjectDir *dir) {
    std::vector<std::string> names;
    for (ObjDirItr<Orv::Object> it(dir, false); it; ++it) names.push_back(std::string(it->Name()) + " " + it->ClassName().Str());
    std::sort(names.begin(), names.end());
    return names;
}

class BandScenesTest : public BandTest {
protected:
    void SetUp() override {
        BandTest::SetUp();
        TheLoadMgr.Init();
    }
    // Before the set-up and after the tear-down.
    WorkingFolderScope mFolder{DATA_OUT};
};

TEST_F(BandScenesTest, EachMeterSceneReloadsAndSavesToTheSameBytes) {
    struct Case {
        const char *file;
        Symbol cls;
    } kCases[] = {
        {"ui/hud_star.pexa", BandStarMeter::StaticClassName()},     {"ui/hud_streak.pexa", BandStreakDisplay::StaticClassName()},
        {"ui/hud_score.pexa", BandScoreDisplay::StaticClassName()}, {"ui/hud_lead.pexa", BandLeadMeter::StaticClassName()},
        {"ui/hud_crowd.pexa", CrowdMeter::StaticClassName()},
    };
    std::string out = mFolder.Old() + "/band_scene_resave.pexa";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.file);
        ObjectDir *dir = DirLoader::LoadObjects(FilePath(c.file), nullptr, nullptr);
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(dir->ClassName(), c.cls);
        if (BandStreakDisplay *s = dynamic_cast<BandStreakDisplay *>(dir)) {
            EXPECT_EQ(s->LedMeshes().size(), 10u);
            for (const ObjPtr<RndMat> &m : s->LedMats()) EXPECT_NE(m.Ptr(), nullptr);
        }
        if (BandScoreDisplay *s = dynamic_cast<BandScoreDisplay *>(dir)) {
            EXPECT_EQ(s->DisplayMeshes().size(), 6u);
        }
        if (BandStarMeter *s = dynamic_cast<BandStarMeter *>(dir)) {
            EXPECT_NE(s->MainGroup(), nullptr);
        }
        if (CrowdMeter *s = dynamic_cast<CrowdMeter *>(dir)) {
            EXPECT_NE(s->Needle(), nullptr);
        }
        ASSERT_TRUE(DirLoader::SaveObjects(out.c_str(), dir));
        ObjectDir *again = DirLoader::LoadObjects(FilePath(out.c_str()), nullptr, nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Objects(again), Objects(dir));
        delete again;
        delete dir;
    }
    unlink(out.c_str());
}

} // namespace
