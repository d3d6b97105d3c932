/*
 * Checks how a composite texture passes its layers' settings on to their materials, and how it
 * saves and loads those layers. The fixture builds one texture with a single layer, and puts a
 * material, a diffuse texture and a rendered texture inside it. The tests then change the layer by
 * property path and look for the effect on those objects. The record tests work on memory streams:
 * first a round trip compared byte by byte, then layer counts that the stream cannot back.
 */
#include "BandTestSupport.h"
#include "band/CompositeTexture.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "render/RenderedTex.h"
#include "render/Tex.h"
#include "utl/File.h"

namespace {

// SetLayer and GetLayer both put index 0 into the path, so layer 0 has to exist before either is
// used. SetUp therefore inserts it first and only then gives it its material.
class CompositeTextureTest : public BandTest {
protected:
    void SetUp() override {
        BandTest::SetUp();
        mTex = OwnMeter<CompositeTexture>("skin.pexa");
        mMat = Mat(mTex, "skin.mat", Orv::Color(0.5f, 0.5f, 0.5f, 0.5f));
        mDiffuse = In<RndTex>(mTex, "skin.tex");
        mMat->SetDiffuseTex(mDiffuse);
        mRendered = In<RndRenderedTex>(mTex, "out.rt");
        mRendered->SetProxy(mTex);
        mTex->InsertProperty(Path("(layers 0)"), DataNode(0));
        SetLayer("(mat)", DataNode(mMat));
    }
    void TearDown() override {
        delete mTex;
        BandTest::TearDown();
    }
    // The text parses into an outer array whose first element is the path. The static keeps the
    // latest outer array alive, so a returned path holds only until the next call, which releases
    // it.
    static DataArray *Path(const char *text) {
        static DataArray *sLast = nullptr;
        if (sLast) sLast->Release();
        sLast = DataReadString(text);
        return sLast->Array(0);
    }
    // Sets a field of layer 0: `field` is the rest of the path, as "(alpha)".
    void SetLayer(const char *field, const DataNode &val) {
        // Skipping one character drops the field's own opening parenthesis: "(alpha)" becomes
        // "(layers 0 alpha)". A field passed without the parenthesis would lose its first letter.
        std::string p = std::string("(layers 0 ") + (field + 1);
        mTex->SetProperty(Path(p.c_str()), val);
    }
    DataNode GetLayer(const char *field) {
        std::string p = std::string("(layers 0 ") + (field + 1);
        return *mTex->Property(Path(p.c_str()));
    }
    // The rendered texture drawn: no longer waiting for a render.
    void Rendered() { mRendered->DrawShowing(RndDrawable::kDrawNormal); }
    float MatAlpha() { return mMat->GetColor().a; }

    CompositeTexture *mTex = nullptr;
    RndMat *mMat = nullptr;
    RndTex *mDiffuse = nullptr;
    RndRenderedTex *mRendered = nullptr;
};

// An active layer that allows alpha gives min + alpha * (max - min): 0.2 + 0.5 * 0.4 = 0.4, and
// 0.2 + 2.0 * 0.4 = 1.0. Without allow_alpha the material is opaque, and an inactive layer makes
// it 0 even where alpha is allowed.
TEST_F(CompositeTextureTest, TheLayersOpacityReachesItsMaterial) {
    const struct {
        int active, allowAlpha;
        float min, max, alpha, expect;
    } cases[] = {
        {1, 0, 0.2f, 0.6f, 0.5f, 1.0f},
        {1, 1, 0.2f, 0.6f, 0.5f, 0.4f},
        // Not clamped.
        {1, 1, 0.2f, 0.6f, 2.0f, 1.0f},
        {0, 1, 0.2f, 0.6f, 0.5f, 0.0f},
    };
    for (const auto &c : cases) {
        SetLayer("(allow_alpha)", DataNode(c.allowAlpha));
        SetLayer("(alpha_min)", DataNode(c.min));
        SetLayer("(alpha_max)", DataNode(c.max));
        // No row expects 0.5, so a match shows that the layer wrote the material.
        mMat->SetAlpha(0.5f);
        // Drawing clears the dirty flag; when it is up again below, the layer changes in between
        // have raised it.
        Rendered();
        ASSERT_FALSE(mRendered->Dirty());
        SetLayer("(active)", DataNode(c.active));
        SetLayer("(alpha)", DataNode(c.alpha));
        EXPECT_FLOAT_EQ(MatAlpha(), c.expect) << c.active << " " << c.allowAlpha << " " << c.alpha;
        EXPECT_TRUE(mRendered->Dirty()) << "every change renders the users again";
        SetLayer("(active)", DataNode(1));
    }
}

TEST_F(CompositeTextureTest, TheTintIsPackedTruncated) {
    // Red sits in the low byte and green in the next. 0.5 * 255 = 127.5 is cut to 127, so the sum
    // is 255 + 127 * 256 = 32767; rounding up to 128 would give 33023.
    EXPECT_EQ(CompositePackColor(Orv::Color(1.0f, 0.5f, 0.0f, 1)), 32767);
    SetLayer("(color)", DataNode(0x0000FF));
    EXPECT_EQ(mMat->GetColor().r, 1);
    EXPECT_EQ(mMat->GetColor().g, 0);
    EXPECT_EQ(GetLayer("(color)").Int(), 0x0000FF);
    // Written straight into the layer, because a packed colour cannot carry an alpha of 0.25 or a
    // green of exactly 0.5.
    mTex->Layers().front().mColor = Orv::Color(1.0f, 0.5f, 0.0f, 0.25f);
    EXPECT_EQ(GetLayer("(color)").Int(), 32767);
    SetLayer("(color)", DataNode(0xFF0000));
    EXPECT_EQ(mTex->Layers().front().mColor.a, 0.25f) << "the alpha is the layer's own";
    // Not allowed: the material keeps its tint; an inactive layer leaves it too.
    SetLayer("(allow_color)", DataNode(0));
    // This is pure green, while the tint before it was pure blue, so a green of 0 on the material
    // means the new colour did not get through.
    SetLayer("(color)", DataNode(0x00FF00));
    EXPECT_EQ(mMat->GetColor().g, 0);
    SetLayer("(allow_color)", DataNode(1));
    SetLayer("(active)", DataNode(0));
    SetLayer("(color)", DataNode(0x00FF00));
    EXPECT_EQ(mMat->GetColor().g, 0);
    EXPECT_EQ(GetLayer("(active)").Int(), 0);
}

TEST_F(CompositeTextureTest, TheStemPicksTheFirstMatchingCandidate) {
    typedef std::vector<FilePath> List;
    const struct {
        List list;
        const char *stem;
        int pick;
    } cases[] = {
        {{"a/S_norm.png", "a/S.png"}, "S", 0},
        {{"a/Sb.png", "a/S.bmp"}, "S", 1},
        {{"a/Sb.png", "a/s.png"}, "S", -1},
        {{"a/S_spec.bmp"}, "S", 0},
        {{"a/S.tga", "a/S_gloss.png"}, "S", -1},
        {{}, "S", -1},
    };
    for (const auto &c : cases) {
        const FilePath *p = CompositeTexture::PickBitmap(c.list, c.stem);
        // The pick points into the list itself, so subtracting the list's start gives its index;
        // -1 stands for no match.
        EXPECT_EQ(p ? (int)(p - c.list.data()) : -1, c.pick) << c.list.size();
    }
    // A pick reaches the diffuse texture (the file need not load); none leaves it as it was.
    NoticeCatcher missing;
    mTex->InsertProperty(Path("(layers 0 bitmap_list 0)"), DataNode("shirt_norm.png"));
    mTex->InsertProperty(Path("(layers 0 bitmap_list 1)"), DataNode("shirt.png"));
    SetLayer("(bitmap)", DataNode("shirt"));
    EXPECT_STREQ(FileGetName(mDiffuse->File().c_str()), "shirt_norm.png");
    SetLayer("(bitmap)", DataNode("hat"));
    EXPECT_STREQ(FileGetName(mDiffuse->File().c_str()), "shirt_norm.png");
    // A material without a diffuse texture takes the rest of the layer.
    mMat->SetDiffuseTex(nullptr);
    SetLayer("(alpha)", DataNode(0.5f));
    SetLayer("(bitmap)", DataNode("shirt"));
    // A fresh layer does not allow alpha, so the 0.5 set above still leaves the material opaque.
    EXPECT_FLOAT_EQ(MatAlpha(), 1);
}

// The handler finds the layer through the path in the script variable, and answers with the file
// names stripped of folder and extension.
TEST_F(CompositeTextureTest, TheEditorGetsTheLayersBitmapNames) {
    mTex->InsertProperty(Path("(layers 1)"), DataNode(0));
    SetLayer("(name)", DataNode("shirt"));
    mTex->InsertProperty(Path("(layers 0 bitmap_list 0)"), DataNode("tex/red.png"));
    mTex->InsertProperty(Path("(layers 0 bitmap_list 1)"), DataNode("tex/blue.bmp"));
    DataNode *var = DataVariable(Symbol("pexa.prop_path"));
    const struct {
        const char *path;
        std::vector<std::string> names;
    } cases[] = {
        {"(layers 0 bitmap)", {"red", "blue"}},
        // A layer without candidates; paths naming no layer field.
        {"(layers 1 alpha)", {}},
        {"(layers 0)", {}},
        {"(layers)", {}},
    };
    for (const auto &c : cases) {
        DataArray *a = DataReadString(c.path);
        *var = DataNode(a->Array(0), kDataArray);
        // The parsed text is released before the handler runs, so the variable has to keep the
        // inner path alive by itself.
        a->Release();
        DataNode r = mTex->Handle(Message(Symbol("get_bitmap_list")), true);
        ASSERT_EQ(r.Type(), kDataArray) << c.path;
        std::vector<std::string> got;
        for (int i = 0; i < r.Array()->Size(); i++) got.push_back(r.Array()->Str(i));
        EXPECT_EQ(got, c.names) << c.path;
    }
    *var = DataNode(7);
    // A variable that holds a number instead of a path still gets an array, only an empty one.
    EXPECT_EQ(mTex->Handle(Message(Symbol("get_bitmap_list")), true).Array()->Size(), 0);
}

TEST_F(CompositeTextureTest, TheRecordKeepsEveryLayerField) {
    SetLayer("(name)", DataNode("shirt"));
    SetLayer("(allow_alpha)", DataNode(1));
    SetLayer("(alpha_min)", DataNode(0.25f));
    SetLayer("(layer_optional)", DataNode(1));
    mTex->InsertProperty(Path("(layers 0 bitmap_list 0)"), DataNode("tex/red.png"));
    mTex->InsertProperty(Path("(layers 1)"), DataNode(0));
    MemStream s;
    mTex->Save(s);
    CompositeTexture *back = OwnMeter<CompositeTexture>("skin.pexa");
    Mat(back, "skin.mat");
    // Gives the target a layer of its own before loading. The load has to replace it: the size
    // checked below is 2, not 3.
    back->InsertProperty(Path("(layers 0)"), DataNode(0));
    EXPECT_TRUE(LoadAll(back, s));
    MemStream again;
    back->Save(again);
    EXPECT_EQ(std::string(again.Buffer(), again.BufferSize()), std::string(s.Buffer(), s.BufferSize()));
    ASSERT_EQ(back->Layers().size(), 2u);
    const CompositeTexture::Layer &l = back->Layers().front();
    // The material is found again by name inside the loaded texture, so it is that texture's own
    // skin.mat and not the fixture's.
    EXPECT_EQ(l.mMat.Ptr(), back->Find<RndMat>("skin.mat"));
    EXPECT_EQ(std::string(l.mName.c_str()), "shirt");
    EXPECT_TRUE(l.mAllowAlpha && l.mLayerOptional && l.mAllowColor);
    EXPECT_EQ(l.mAlphaMin, 0.25f);
    ASSERT_EQ(l.mBitmapList.size(), 1u);
    EXPECT_STREQ(FileGetName(l.mBitmapList[0].c_str()), "red.png");
    // The second layer was saved untouched, so these are the defaults of a new layer.
    const CompositeTexture::Layer &d = back->Layers().back();
    EXPECT_TRUE(d.mActive && d.mAllowColor && !d.mAllowAlpha);
    EXPECT_EQ(d.mColor.r, 1);
    EXPECT_EQ(d.mMat.Ptr(), nullptr);
    // Zero layers empty the list; a copy leaves the layers alone.
    MemStream none;
    CompositeTexture empty;
    empty.Save(none);
    back->Copy(&empty, Orv::kCopyInstance);
    EXPECT_EQ(back->Layers().size(), 2u);
    EXPECT_TRUE(LoadAll(back, none));
    EXPECT_TRUE(back->Layers().empty());
    delete back;
}

TEST_F(CompositeTextureTest, ALayerCountPastTheBytesIsALoadError) {
    for (int count : {-1, 100000}) {
        MemStream s;
        // The stream ends right after the count, so there are no bytes for 100000 layers, and -1
        // is no count at all.
        s << 0 << count;
        CompositeTexture t;
        EXPECT_FAILS_WITH(LoadAll(&t, s), "Bad count");
    }
}

} // namespace
