#include "RndTestSupport.h"
#include "render/CubeTex.h"
#include "render/Mat.h"
#include "render/Tex.h"

namespace {

class MatTest : public RndTest {
protected:
    RndMat *Mat(const char *name) { return dynamic_cast<RndMat *>(NewNamed("Mat", name)); }
    Orv::Object *NewNamed(const char *cls, const char *name) {
        Orv::Object *o = Orv::Object::NewObject(Symbol(cls));
        if (o) o->SetName(name, Main());
        return o;
    }
};

TEST_F(MatTest, FactoriesMakeTheNullRenderersForms) {
    EXPECT_NE(dynamic_cast<NullMat *>(NewNamed("Mat", "a.mat")), nullptr);
    EXPECT_NE(dynamic_cast<NullTex *>(NewNamed("Tex", "a.tex")), nullptr);
    EXPECT_NE(dynamic_cast<RndCubeTex *>(NewNamed("CubeTex", "a.cube")), nullptr);
}

TEST_F(MatTest, RecordRoundTripKeepsEveryField) {
    RndMat *m = Mat("rock.mat");
    RndTex *tex = Make<RndTex>("rock.tex");
    RndTex *norm = Make<RndTex>("rock_norm.tex");
    RndCubeTex *cube = Make<RndCubeTex>("sky.cube");
    RndMat *next = Mat("glow.mat");
    m->SetProperty(Symbol("blend"), DataNode(4));
    m->SetProperty(Symbol("color"), DataNode(0x0080FF));
    m->SetProperty(Symbol("alpha"), DataNode(0.25f));
    m->SetProperty(Symbol("use_environ"), DataNode(0));
    m->SetProperty(Symbol("z_mode"), DataNode(2));
    m->SetProperty(Symbol("alpha_cut"), DataNode(1));
    m->SetProperty(Symbol("alpha_write"), DataNode(1));
    m->SetProperty(Symbol("tex_gen"), DataNode(3));
    m->SetProperty(Symbol("tex_wrap"), DataNode(0));
    m->SetProperty(Symbol("diffuse_tex"), DataNode(tex));
    m->SetProperty(Symbol("next_pass"), DataNode(next));
    m->SetProperty(Symbol("intensify"), DataNode(1));
    m->SetProperty(Symbol("cull"), DataNode(0));
    m->SetProperty(Symbol("prelit"), DataNode(1));
    m->SetProperty(Symbol("emissive_multiplier"), DataNode(2.5f));
    m->SetProperty(Symbol("specular_rgb"), DataNode(0x102030));
    m->SetProperty(Symbol("specular_power"), DataNode(33.0f));
    m->SetProperty(Symbol("normal_map"), DataNode(norm));
    m->SetProperty(Symbol("environ_map"), DataNode(cube));
    m->SetProperty(Symbol("per_pixel_lit"), DataNode(0));
    m->SetProperty(Symbol("normalize"), DataNode(1));
    Transform xfm = Translation(0.5f, 0.25f, 0);
    m->SetTexXfm(xfm);
    m->ClearDirty();

    RndMat *back = RoundTrip(m, "back.mat");
    EXPECT_EQ(back->Dirty(), RndMat::kDirtyAll);
    EXPECT_EQ(back->GetBlend(), RndMat::kSrcAlphaAdd);
    EXPECT_EQ(back->GetColor().r, 1.0f);
    EXPECT_NEAR(back->GetColor().g, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(back->GetColor().a, 0.25f);
    EXPECT_FALSE(back->UseEnviron());
    EXPECT_EQ(back->GetZMode(), RndMat::kZModeTransparent);
    EXPECT_TRUE(back->AlphaCut() && back->AlphaWrite() && back->Intensify() && back->Prelit());
    EXPECT_EQ(back->TexGen(), 3);
    EXPECT_EQ(back->GetTexWrap(), 0);
    EXPECT_TRUE(Near(back->TexXfm().v, xfm.v));
    EXPECT_EQ(back->DiffuseTex(), tex);
    EXPECT_EQ(back->NextPass(), next);
    EXPECT_FALSE(back->Cull());
    EXPECT_EQ(back->EmissiveMultiplier(), 2.5f);
    EXPECT_EQ(back->SpecularRGB().a, 33.0f);
    EXPECT_EQ(back->Property(Symbol("specular_rgb"))->Int(), 0x102030);
    EXPECT_EQ(back->NormalMap(), norm);
    EXPECT_EQ(back->EnvironMap(), cube);
    EXPECT_FALSE(back->PerPixelLit());
    EXPECT_TRUE(back->Normalize());
}

}
