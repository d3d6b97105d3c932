// The scene checks over a directory (texture sizes and depths, texture paths, normal maps'
// names) and the blur pass's material set-up.
#include "RndTestSupport.h"
#include "math/Rect.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include <algorithm>

namespace {

// A texture naming a file it was never loaded from.
class FileTex : public NullTex {
public:
    void SetFile(const char *file) { mFile = file; }
};

class SceneCheckTest : public RndTest {
protected:
    RndTex *Tex(const char *name, int w, int h, int bpp, RndTex::Type type = RndTex::kRegular, ObjectDir *dir = nullptr) {
        RndTex *t = Make<NullTex>(name, dir);
        t->SetBitmap(w, h, bpp, type, false);
        return t;
    }
    FileTex *File(const char *name, const char *file, ObjectDir *dir = nullptr) {
        FileTex *t = Make<FileTex>(name, dir);
        t->SetFile(file);
        return t;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // What a check reported; the final configuration reports nothing.
    static std::vector<std::string> Want(const std::vector<std::string> &notices) {
#ifdef ORV_DEBUG
        return notices;
#else
        (void)notices;
        return {};
#endif
    }
};

TEST_F(SceneCheckTest, TextureSizesAndDepthsAgainstTheDirectorysLimits) {
    Tex("wide.tex", 512, 256, 8);
    // Its product, 262144, is below the limit's 524288: only its depth is reported.
    Tex("deep.tex", 128, 128, 16);
    Tex("fits.tex", 256, 256, 8);
    // Only image textures count.
    Tex("target.tex", 256, 256, 32, RndTex::kRendered);
    NoticeCatcher notices;
    TestTextureSize(Main(), 256, 256, 8, 8);
    EXPECT_EQ(Sorted(notices.Notices()),
              Want({"main/deep.tex is 16 bpp > 8, too big", "main/wide.tex is too big for dir w:512 h:256 bpp:8"}));
    // A limit whose product is beyond 32 bits is not a small one.
    notices.Clear();
    TestTextureSize(Main(), 65536, 65536, 32, 32);
    EXPECT_TRUE(notices.Notices().empty());
}

TEST_F(SceneCheckTest, TexturePathsOutsideTheProjectAndOfTheOtherGraphics) {
    File("out.tex", "../elsewhere/a.bmp");
    File("run.tex", "../../system/run/b.bmp");
    File("in.tex", "tex/c.bmp");
    File("upper.tex", "..\\OTHER\\D.BMP");
    File("none.tex", "");
    NoticeCatcher notices;
    TestTexturePaths(Main());
    EXPECT_EQ(Sorted(notices.Notices()), Want({"main/out.tex: ../elsewhere/a.bmp is outside project path",
                                               "main/upper.tex: ../other/d.bmp is outside project path"}));

    struct Case {
        const char *dirFile;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"venue/ng/stage.milo", {"ng venue/ng/stage.milo has og texture tex/og/wall.bmp"}},
        {"venue/og/stage.milo", {"og venue/og/stage.milo has ng texture tex/NG/floor.bmp"}},
    };
    for (const Case &c : cases) {
        ObjectDir *dir = Make<ObjectDir>("venue");
        dir->SetProxyFile(FilePath(c.dirFile), true);
        File("wall.tex", "tex/og/wall.bmp", dir);
        File("floor.tex", "tex/NG/floor.bmp", dir);
        File("plain.tex", "tex/plain.bmp", dir);
        notices.Clear();
        TestTexturePaths(dir);
        EXPECT_EQ(notices.Notices(), Want(c.notices)) << c.dirFile;
        delete dir;
    }
}

TEST_F(SceneCheckTest, NormalMapsMustSayTheyAreOnes) {
    FileTex *good = File("good.tex", "tex/brick_norm.bmp");
    FileTex *bad = File("bad.tex", "tex/brick.bmp");
    RndMat *a = Make<NullMat>("a.mat");
    a->SetProperty(Symbol("normal_map"), DataNode(good));
    RndMat *b = Make<NullMat>("b.mat");
    b->SetProperty(Symbol("normal_map"), DataNode(bad));
    Make<NullMat>("plain.mat")->SetDiffuseTex(bad);
    NoticeCatcher notices;
    TestMaterialTextures(Main());
    EXPECT_EQ(notices.Notices(), Want({"normal map main/bad.tex used by main/b.mat must have _norm in the filename"}));
}

TEST_F(SceneCheckTest, ABlurMaterialShowsTheOtherBufferOverItsRectangle) {
    RndTex *tex = Tex("blur.tex", 64, 64, 32);
    RndMat *mat = Make<NullMat>("blur.mat");
    mat->SetUseEnviron(true);
    mat->SetZMode(RndMat::kZModeNormal);
    mat->SetTexGen(1);
    PrepareForBlur(mat, tex, Orv::Rect(0.25f, 0.5f, 0.5f, 0.25f));
    EXPECT_EQ((int)tex->GetType(), 24);
    EXPECT_EQ(mat->DiffuseTex(), tex);
    EXPECT_EQ(mat->TexGen(), 4);
    EXPECT_EQ(mat->GetTexWrap(), 0);
    EXPECT_EQ(mat->GetZMode(), RndMat::kZModeDisable);
    EXPECT_FALSE(mat->UseEnviron());
    EXPECT_TRUE(mat->Prelit());
    EXPECT_TRUE(mat->Dirty() & RndMat::kDirtyOther);
    const Transform &x = mat->TexXfm();
    EXPECT_FLOAT_EQ(x.m.x.x, 0.5f);
    EXPECT_FLOAT_EQ(x.m.y.y, 0.25f);
    EXPECT_FLOAT_EQ(x.m.x.y, 0);
    EXPECT_FLOAT_EQ(x.m.z.z, 1);
    EXPECT_FLOAT_EQ(x.v.x, 0.25f + 0.5f / 640);
    EXPECT_FLOAT_EQ(x.v.y, 0.5f + 0.5f / 448);
}

}
