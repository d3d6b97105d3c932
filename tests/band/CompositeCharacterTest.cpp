/*
 * These tests build a character's directory in memory, let the character gather its outfits and
 * layers from it, then read and edit them through property paths. The usual order is Loader() to
 * choose outfits, Tex() to add composite textures, then SyncObjects(), which turns both into the
 * list under test. Paths such as (outfits 1 layers 0 color) count in name order, so torso is
 * outfit 1 behind legs although the loader lists it first. Editor queries carry no argument and
 * depend on the path last stored by EditorOn().
 */
#include "BandTestSupport.h"
#include "band/CompositeCharacter.h"
#include "band/CompositeTexture.h"
#include "char/OutfitLoader.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "utl/File.h"

namespace {

// Stands for the property editor: counts its refresh messages.
class TestEditor : public Orv::Object {
public:
    // Element 1 of a message is its name and element 2 its first argument, so a size of 3 means
    // exactly one argument. Every message is answered with 0, counted or not.
    DataNode Handle(DataArray *msg, bool warn) override {
        if (msg->Sym(1) == Symbol("update_open_editor") && msg->Size() == 3) mRefreshes.push_back(msg->Sym(2).Str());
        return DataNode(0);
    }
    std::vector<std::string> mRefreshes;
};

class CompositeCharacterTest : public BandTest {
protected:
    void SetUp() override {
        BandTest::SetUp();
        mChar = OwnMeter<CompositeCharacter>("hero.pexa");
    }
    // The character goes before the base fixture is torn down, so a test must leave mChar alive.
    void TearDown() override {
        delete mChar;
        BandTest::TearDown();
    }
    // Parsing wraps the text in an outer array, and Array(0) is the list inside it. One parse is
    // held at a time: each call releases the one before, so use a result before calling again
    // unless something else holds a reference to it.
    static DataArray *Read(const char *text) {
        static DataArray *sLast = nullptr;
        if (sLast) sLast->Release();
        sLast = DataReadString(text);
        return sLast->Array(0);
    }
    // A loader of two categories, listed torso first, each showing its first outfit.
    OutfitLoader *Loader() {
        OutfitLoader *l = In<OutfitLoader>(mChar, "outfits");
        l->SetProperty(Symbol("categories"), DataNode(Read("((torso shirt_a shirt_b) (legs pants_a))"), kDataArray));
        for (OutfitLoader::Category &c : l->Categories()) l->Select(&c, 0, 1);
        return l;
    }
    // A composite texture named `name` with one layer per entry, each on its own material.
    struct LayerShape {
        // Tests fill this by position, so the member order matters. {"x", true, false, false,
        // 0.2f, 1.0f, {}} allows alpha but not color, is not optional, ranges from 0.2 to 1 and
        // lists no files.
        const char *name;
        bool allowAlpha, allowColor, optional;
        float min, max;
        std::vector<FilePath> files;
    };
    CompositeTexture *Tex(const char *name, std::vector<LayerShape> layers) {
        CompositeTexture *t = In<CompositeTexture>(mChar, name);
        int k = 0;
        for (const LayerShape &s : layers) {
            CompositeTexture::Layer l(t);
            l.mName = s.name;
            // The counter gives materials such as shirt_a_0.mat and shirt_a_1.mat. Were they
            // shared, an edit to one layer would show on its neighbour and the checks that other
            // layers keep their color would mean nothing.
            l.mMat = Mat(mChar, MakeString("%s_%d.mat", name, k++));
            l.mAllowAlpha = s.allowAlpha;
            l.mAllowColor = s.allowColor;
            l.mLayerOptional = s.optional;
            l.mAlphaMin = s.min;
            l.mAlphaMax = s.max;
            l.mBitmapList = s.files;
            t->Layers().push_back(l);
        }
        return t;
    }
    // A missing category records a failure without stopping the test, so a reference must still be
    // returned; the static empty outfit serves for that.
    CompositeCharacter::CompCharOutfit &Outfit(const char *category) {
        for (auto &o : mChar->Outfits()) {
            if (o.mCategory == category) return o;
        }
        static CompositeCharacter::CompCharOutfit sNone(nullptr);
        ADD_FAILURE() << "no outfit " << category;
        return sNone;
    }
    // Drops the directory but keeps an extension if there is one. An expected "x" for t/x.png
    // therefore also shows that the stored entry has lost its .png.
    static std::vector<std::string> Names(const std::vector<FilePath> &list) {
        std::vector<std::string> out;
        for (const FilePath &p : list) out.push_back(FileGetName(p.c_str()));
        return out;
    }
    // The path stays in the global variable until the next call, so it carries over from one query
    // to the following ones.
    void EditorOn(const char *path) {
        *DataVariable(Symbol("pexa.prop_path")) = DataNode(Read(path), kDataArray);
    }
    DataNode Ask(const char *query) { return mChar->Handle(Message(Symbol(query)), true); }

    CompositeCharacter *mChar = nullptr;
};

TEST_F(CompositeCharacterTest, SameNamedLayersMergeFlagsAndRanges) {
    Loader();
    // Both shirt_a and shirt_a.tex count as textures of outfit shirt_a. Merging keeps a permission
    // that either layer grants and narrows the range to the overlap: the larger minimum of 0.2 and
    // 0, the smaller maximum of 1 and 0.8.
    Tex("shirt_a", {{"x", true, false, false, 0.2f, 1.0f, {}}});
    Tex("shirt_a.tex", {{"x", false, true, false, 0.0f, 0.8f, {"t/x.png"}}});
    // Another category's and an unshown outfit's textures stay out.
    Tex("pants_a", {{"x", false, true, true, 0.5f, 0.6f, {}}});
    Tex("shirt_b", {{"x", false, true, true, 0.5f, 0.6f, {}}});
    mChar->SyncObjects();
    ASSERT_EQ(Outfit("torso").mLayers.size(), 1u);
    const auto &x = Outfit("torso").mLayers.front();
    EXPECT_TRUE(x.mAllowAlpha && x.mAllowColor);
    EXPECT_FALSE(x.mLayerOptional);
    EXPECT_FLOAT_EQ(x.mAlphaMin, 0.2f);
    EXPECT_FLOAT_EQ(x.mAlphaMax, 0.8f);
    EXPECT_EQ(Names(x.mBitmapList), std::vector<std::string>{"x"});
    EXPECT_EQ(Outfit("legs").mLayers.front().mAlphaMin, 0.5f);
}

TEST_F(CompositeCharacterTest, ALayerIsOfferedWhenItHasSomethingToEdit) {
    typedef std::vector<std::string> Stems;
    // A layer is offered if it allows color, is optional or lists more than one file. Files are
    // counted before they are folded: A.png and A_norm.png make two, yet leave the single stem
    // "a". Stems are lower case, lose the _norm, _spec and _spec_norm endings, and stay separate
    // when their directories differ, so t/a and u/a both remain.
    const struct {
        LayerShape layer;
        bool offered;
        Stems stems;
    } cases[] = {
        {{"plain", false, false, false, 0, 1, {"t/A.png"}}, false, {}},
        {{"two", false, false, false, 0, 1, {"t/A.png", "t/A_norm.png"}}, true, {"a"}},
        {{"maps", false, false, false, 0, 1, {"t/a.png", "t/A_norm.png", "t/a_spec.png", "t/a_spec_norm.png"}}, true, {"a"}},
        {{"dirs", false, false, false, 0, 1, {"t/a.png", "u/a.bmp", "t/b.png"}}, true, {"a", "a", "b"}},
        {{"optional", false, false, true, 0, 1, {}}, true, {}},
    };
    for (const auto &c : cases) {
        ObjList<CompositeCharacter::CompCharTexLayer> layers(mChar);
        CompositeTexture::Layer l(mChar);
        l.mName = c.layer.name;
        l.mAllowColor = c.layer.allowColor;
        l.mLayerOptional = c.layer.optional;
        l.mBitmapList = c.layer.files;
        EXPECT_EQ(CompositeCharacter::AddLayer(layers, l), c.offered) << c.layer.name;
        // A refused layer leaves the list empty, and front() must not be called on it.
        EXPECT_EQ(Names(layers.empty() ? std::vector<FilePath>() : layers.front().mBitmapList), c.stems) << c.layer.name;
        // The same layer again merges.
        EXPECT_FALSE(CompositeCharacter::AddLayer(layers, l));
        EXPECT_EQ(layers.size(), c.offered ? 1u : 0u);
    }
    // The default layer: a red of one step.
    CompositeCharacter::CompCharTexLayer d;
    EXPECT_FLOAT_EQ(d.mColor.r, 1 / 255.0f);
    EXPECT_EQ(d.mColor.g, 0);
    EXPECT_TRUE(d.mActive && d.mAllowColor && !d.mAllowAlpha);
}

TEST_F(CompositeCharacterTest, OutfitsAndLayersAreInNameOrder) {
    // The character finds the editor by this name in the main directory, so it has to be
    // registered before the first sync. Each sync then sends one refresh, even when there are no
    // outfits.
    TestEditor *editor = new TestEditor;
    editor->SetName("pexa", ObjectDir::sMainDir);
    mChar->SyncObjects();
    EXPECT_TRUE(mChar->Outfits().empty()) << "no loader, no outfits";
    EXPECT_EQ(editor->mRefreshes, std::vector<std::string>{"CompositeCharacter"});
    Loader();
    // The layers are given out of order and across two textures, so arm, belt, zip can come only
    // from sorting the merged list.
    Tex("shirt_a", {{"zip", false, true, false, 0, 1, {}}, {"arm", false, true, false, 0, 1, {}}});
    Tex("shirt_a.2", {{"belt", false, true, false, 0, 1, {}}});
    mChar->SyncObjects();
    std::vector<std::string> cats, layers;
    for (auto &o : mChar->Outfits()) cats.push_back(o.mCategory.Str());
    for (auto &l : Outfit("torso").mLayers) layers.push_back(l.mName.c_str());
    EXPECT_EQ(cats, (std::vector<std::string>{"legs", "torso"}));
    EXPECT_EQ(layers, (std::vector<std::string>{"arm", "belt", "zip"}));
    EXPECT_EQ(editor->mRefreshes.size(), 2u);
    EXPECT_EQ(mChar->Property(Read("(outfits 1 name)"))->Sym(), Symbol("torso"));
    EXPECT_EQ(mChar->PropertySize(Read("(outfits 1 layers)")), 3);
    delete editor;
}

TEST_F(CompositeCharacterTest, AnEditReachesEverySameNamedLayer) {
    OutfitLoader *loader = Loader();
    CompositeTexture *shirt = Tex("shirt_a", {{"skin", false, true, false, 0, 1, {}}});
    // The skin layer shares its name with the shirt's and must follow the edit; cloth is the
    // control that must not.
    CompositeTexture *pants = Tex("pants_a", {{"skin", false, true, false, 0, 1, {}}, {"cloth", false, true, false, 0, 1, {}}});
    mChar->SyncObjects();
    // torso is outfit 1; its skin layer 0.
    mChar->SetProperty(Read("(outfits 1 layers 0 color)"), DataNode(0x00FF00));
    EXPECT_EQ(shirt->Layers().front().mMat->GetColor().g, 1);
    EXPECT_EQ(pants->Layers().front().mMat->GetColor().g, 1) << "other categories' layers too";
    EXPECT_EQ(pants->Layers().back().mMat->GetColor().r, 1) << "other names keep theirs";
    EXPECT_EQ(mChar->Property(Read("(outfits 1 layers 0 color)"))->Int(), 0x00FF00);
    // Switching a layer off shows in the material as an alpha of 0.
    mChar->SetProperty(Read("(outfits 1 layers 0 active)"), DataNode(0));
    EXPECT_EQ(shirt->Layers().front().mMat->GetColor().a, 0);
    // Choosing an outfit goes to the loader.
    EXPECT_EQ(mChar->Property(Read("(outfits 1 selected)"))->Sym(), Symbol("shirt_a"));
    mChar->SetProperty(Read("(outfits 1 selected)"), DataNode(Symbol("shirt_b")));
    // Index 1 is shirt_b in the torso list (shirt_a shirt_b).
    EXPECT_EQ(loader->FindCategory(Symbol("torso"), true)->GetSelected(nullptr), 1);
    EXPECT_EQ(mChar->Property(Read("(outfits 1 shown)"))->Sym(), Symbol("shirt_b"));
    EXPECT_FAILS_WITH(mChar->SetProperty(Read("(outfits 1 selected)"), DataNode(Symbol("cape"))),
                      "Could not find outfit cape");
    DataNode list = mChar->HandleProperty(Read("(outfits 1 list_outfits)"), Read("(x)"), true);
    ASSERT_EQ(list.Type(), kDataArray);
    EXPECT_EQ(list.Array()->Size(), 2);
    // With the loader gone, a choice is told and nothing chosen.
    delete loader;
    // Created after the deletion, so the single notice counted comes from the attempted choice.
    NoticeCatcher n;
    mChar->SetProperty(Read("(outfits 1 selected)"), DataNode(Symbol("shirt_a")));
    EXPECT_EQ(n.Notices().size(), 1u);
    EXPECT_EQ(mChar->Property(Read("(outfits 1 selected)"))->Sym(), Symbol("NONE"));
}

TEST_F(CompositeCharacterTest, TheEditorsQueriesAnswerForItsLayer) {
    Loader();
    CompositeTexture *shirt =
        Tex("shirt_a", {{"skin", true, false, true, 0.25f, 0.75f, {"t/pale.png", "t/dark.png", "t/dark_norm.png"}}});
    // Shares the name skin but grants nothing and spans 0 to 1, so the merged layer keeps the
    // first one's permissions and its range of 0.25 to 0.75.
    CompositeTexture *other = Tex("shirt_a.2", {{"skin", false, false, false, 0, 1, {}}});
    shirt->Layers().front().mMat->SetDiffuseTex(In<RndTex>(mChar, "skin.tex"));
    mChar->SyncObjects();
    EditorOn("(outfits 1 layers 0 alpha)");
    EXPECT_EQ(mChar->GetPropName(), Symbol("skin"));
    // "on" is the answer for a path that reaches a property inside the layer. "none" is the answer
    // when the path stops at the layer itself or names outfit 7, which does not exist; the range
    // then falls back to 0 to 1.
    const struct {
        const char *query;
        DataNode on, none;
    } cases[] = {
        {"get_allow_alpha", DataNode(1), DataNode(0)},   {"get_allow_color", DataNode(0), DataNode(0)},
        {"get_allow_optional", DataNode(1), DataNode(0)}, {"get_alpha_min", DataNode(0.25f), DataNode(0.0f)},
        {"get_alpha_max", DataNode(0.75f), DataNode(1.0f)}, {"get_allow_bitmap", DataNode(1), DataNode(0)},
    };
    for (const auto &c : cases) {
        EditorOn("(outfits 1 layers 0 alpha)");
        EXPECT_TRUE(Ask(c.query) == c.on) << c.query;
        EditorOn("(outfits 1 layers 0)");
        EXPECT_TRUE(Ask(c.query) == c.none) << c.query;
        EditorOn("(outfits 7 layers 0 alpha)");
        EXPECT_TRUE(Ask(c.query) == c.none) << c.query;
    }
    // The names to choose from; an empty choice takes the first, in every texture.
    EditorOn("(outfits 1 layers 0 alpha)");
    NoticeCatcher missing;
    // This query also writes: finding no picture chosen, it sets the first name on both skin
    // layers, including the one that lists no files. Three files give two names because dark_norm
    // folds into dark, and they keep the listed order, pale before dark.
    DataNode names = Ask("get_bitmap_list");
    ASSERT_EQ(names.Type(), kDataArray);
    ASSERT_EQ(names.Array()->Size(), 2);
    EXPECT_STREQ(names.Array()->Str(0), "pale");
    EXPECT_STREQ(names.Array()->Str(1), "dark");
    EXPECT_EQ(std::string(shirt->Layers().front().mBitmap.c_str()), "pale");
    EXPECT_EQ(std::string(other->Layers().front().mBitmap.c_str()), "pale");
    EXPECT_STREQ(FileGetName(shirt->Layers().front().mMat->DiffuseTex()->File().c_str()), "pale.png");
    EXPECT_EQ(Ask("get_bitmap_list").Array()->Size(), 2);
}

TEST_F(CompositeCharacterTest, TheRecordIsTheCharactersBehindARevision) {
    Loader();
    Tex("shirt_a", {{"skin", true, false, false, 0, 1, {}}});
    mChar->SyncObjects();
    MemStream s;
    mChar->Save(s);
    MemStream plain;
    // The leading int 0 is the revision, and the comparison below covers just those four bytes.
    plain << 0;
    Character c;
    c.Save(plain);
    EXPECT_EQ(std::string(s.Buffer(), s.BufferSize()).substr(0, 4), std::string(plain.Buffer(), 4));
    CompositeCharacter *back = OwnMeter<CompositeCharacter>("back.pexa");
    EXPECT_TRUE(LoadAll(back, s));
    // Outfits are not restored by loading; SyncObjects() builds them from the directory's loader
    // and textures.
    EXPECT_TRUE(back->Outfits().empty());
    delete back;
}

} // namespace
