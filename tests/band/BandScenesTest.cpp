// The meters' scene files the build makes: each reloads with its class and its parts, and saved
// beside itself gives the built bytes.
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
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Every object of the directory as "NAME CLASS", sorted.
std::vector<std::string> Objects(ObjectDir *dir) {
    std::vector<std::string> names;
    for (ObjDirItr<Orv::Object> it(dir, false); it; ++it) names.push_back(std::string(it->Name()) + " " + it->ClassName().Str());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

TEST_F(BandScenesTest, EachMeterSceneReloadsAndSavesBesideItselfToTheBuiltBytes) {
    struct Case {
        const char *file;
        Symbol cls;
    } kCases[] = {
        {"ui/hud_star.pexa", BandStarMeter::StaticClassName()},     {"ui/hud_streak.pexa", BandStreakDisplay::StaticClassName()},
        {"ui/hud_score.pexa", BandScoreDisplay::StaticClassName()}, {"ui/hud_lead.pexa", BandLeadMeter::StaticClassName()},
        {"ui/hud_crowd.pexa", CrowdMeter::StaticClassName()},
    };
    // Saved in the scene's own folder: its textures' paths are written relative to the folder
    // saved into, so a copy saved anywhere else differs from the built file (and, its paths
    // left as read, would not find them).
    std::string out = "ui/band_scene_resave_" + std::to_string(getpid()) + ".pexa";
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
        EXPECT_TRUE(Bytes(out) == Bytes(c.file)) << "saved bytes differ from the built file";
        ObjectDir *again = DirLoader::LoadObjects(FilePath(out.c_str()), nullptr, nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Objects(again), Objects(dir));
        delete again;
        delete dir;
    }
    unlink(out.c_str());
}

} // namespace
