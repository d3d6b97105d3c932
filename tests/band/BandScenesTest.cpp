// The meters' scene files the build makes: each reloads with its class and its parts, and saved
// beside itself gives the built bytes.
#include "support/WorkingFolder.h"
#include "BandTestSupport.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/BandPlacer.h"
#include "band/CompositeCharacter.h"
#include "band/CompositeTexture.h"
#include "char/OutfitLoader.h"
#include "obj/DataFile.h"
#include "render/RenderedTex.h"
#include "render/Tex.h"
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
    // Sorting makes two directories compare by content, whatever order the iterator visits them
    // in.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Bytes(const std::string &path) {
    // Binary mode keeps the bytes exactly as stored. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets up the load manager on top of the band fixture. The tests name scenes by relative paths
// such as ui/hud_star.pexa, which the plain file calls here (ifstream, unlink) resolve against the
// process's working folder, so that folder must hold for the whole test.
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
    // One output name serves all five scenes: each pass overwrites the file of the one before.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.file);
        ObjectDir *dir = DirLoader::LoadObjects(FilePath(c.file), nullptr, nullptr);
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(dir->ClassName(), c.cls);
        // The part checks are picked by the loaded object's real class, so a scene runs the block
        // that fits it. The lead meter has no block and is checked by class, bytes and object list
        // alone.
        if (BandStreakDisplay *s = dynamic_cast<BandStreakDisplay *>(dir)) {
            EXPECT_EQ(s->LedMeshes().size(), 10u);
            // An empty pointer here means a light material was named in the scene but not found,
            // or not set at all.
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
        // The process id in the name keeps two test processes running at once from writing the
        // same file.
        ASSERT_TRUE(DirLoader::SaveObjects(out.c_str(), dir));
        // Compared inside EXPECT_TRUE so that a mismatch prints the short message, not two binary
        // files.
        EXPECT_TRUE(Bytes(out) == Bytes(c.file)) << "saved bytes differ from the built file";
        ObjectDir *again = DirLoader::LoadObjects(FilePath(out.c_str()), nullptr, nullptr);
        ASSERT_NE(again, nullptr);
        // Both directories must still be alive here, so neither is deleted before this comparison.
        // It also shows that the resaved file can be read, which equal bytes alone do not
        // exercise.
        EXPECT_EQ(Objects(again), Objects(dir));
        delete again;
        delete dir;
    }
    unlink(out.c_str());
}

// The texture's pixels as bytes.
std::string Pixels(const RndTex *t) {
    const RndBitmap &b = t->Bitmap();
    // A texture without pixels gives an empty string, which the layer test uses to tell a missing
    // picture from an unchanged one.
    if (!b.Pixels()) return "";
    // The length is passed explicitly because pixel data may contain zero bytes. It counts whole
    // rows, so padding at a row's end is part of the comparison.
    return std::string((const char *)b.Pixels(), (size_t)b.RowBytes() * b.Height());
}

TEST_F(BandScenesTest, TheCompositeCharactersLayerEditChangesItsTextures) {
    // Classes the scene relies on are made known before it is loaded, since the loader creates
    // objects by class name.
    Character::Init();
    Orv::Object::RegisterFactory(OutfitLoader::StaticClassName(), OutfitLoader::NewObject);
    ObjectDir *dir = DirLoader::LoadObjects(FilePath("band/composite_char.pexa"), nullptr, nullptr);
    CompositeCharacter *hero = dynamic_cast<CompositeCharacter *>(dir);
    ASSERT_NE(hero, nullptr);
    CompositeTexture *red = hero->Find<CompositeTexture>("shirt_red"), *blue = hero->Find<CompositeTexture>("shirt_blue");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    ASSERT_EQ(red->Layers().size(), 2u);
    // A reference into the layer list of shirt_red, used again after the outfits are synced, so
    // that layer has to stay where it is in the meantime.
    const CompositeTexture::Layer &base = red->Layers().front();
    ASSERT_NE(base.mMat.Ptr(), nullptr);
    ASSERT_EQ(base.mBitmapList.size(), 3u);
    // The loader shows each category's first outfit.
    OutfitLoader *loader = hero->Find<OutfitLoader>("outfits");
    ASSERT_NE(loader, nullptr);
    DataArray *cats = DataReadString("((torso shirt_red shirt_blue) (legs jeans))");
    // DataReadString returns an array of what it parsed, so the category list itself is element 0.
    loader->SetProperty(Symbol("categories"), DataNode(cats->Array(0), kDataArray));
    cats->Release();
    for (OutfitLoader::Category &c : loader->Categories()) loader->Select(&c, 0, 1);
    // The outfit selections are made first; the character's outfit list is then examined after
    // this sync.
    hero->SyncObjects();
    ASSERT_EQ(hero->Outfits().size(), 2u);
    // With two outfits, back() is index 1, the same outfit the property path further down
    // addresses.
    const auto &torso = hero->Outfits().back();
    EXPECT_EQ(torso.mCategory, Symbol("torso"));
    std::vector<std::string> names;
    for (const auto &l : torso.mLayers) names.push_back(l.mName.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"base", "trim"}));
    // The shirt's own layer lists three bitmaps, while the character's combined layer offers two.
    EXPECT_EQ(torso.mLayers.front().mBitmapList.size(), 2u) << "shirt and shirtb";
    // The base bitmap chosen, then another: the diffuse texture's pixels change, for both
    // shirts, and their rendered textures are drawn again.
    RndTex *tex = base.mMat->DiffuseTex();
    ASSERT_NE(tex, nullptr);
    // Addresses outfit 1 (torso), its layer 0 (base), and the bitmap chosen there.
    DataArray *path = DataReadString("(outfits 1 layers 0 bitmap)");
    // A first explicit choice gives a known starting picture, whatever bitmap the scene was saved
    // with. Otherwise the second choice might be no change.
    hero->SetProperty(path->Array(0), DataNode("shirt"));
    std::string before = Pixels(tex);
    ASSERT_FALSE(before.empty());
    RndRenderedTex *rt = hero->Find<RndRenderedTex>("shirt_red.rt");
    ASSERT_NE(rt, nullptr);
    // Drawing clears the dirty flag, so that finding it set again below can be put down to the
    // second choice.
    rt->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_FALSE(rt->Dirty());
    hero->SetProperty(path->Array(0), DataNode("shirtb"));
    // Released after the second edit, because both edits take their path from this array.
    path->Release();
    EXPECT_NE(Pixels(tex), before);
    // One edit on the character reaches the materials of both shirts, not just the one whose
    // texture was captured.
    EXPECT_EQ(Pixels(blue->Layers().front().mMat->DiffuseTex()), Pixels(tex));
    EXPECT_TRUE(rt->Dirty());
    // Takes the scene down before the next is loaded; base, tex and rt point into it and are not
    // used after this.
    delete dir;

    ObjectDir *select = DirLoader::LoadObjects(FilePath("band/char_select.pexa"), nullptr, nullptr);
    ASSERT_NE(select, nullptr);
    for (const char *slot : {"slot0", "slot1", "slot2", "slot3"}) EXPECT_NE(select->Find<BandPlacer>(slot), nullptr) << slot;
    delete select;
}

} // namespace
