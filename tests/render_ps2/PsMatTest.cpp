// Materials on the stand-ins: their register images, the VU1 parameter block and the PRIM bits
// over blends, textures, lighting, alpha cut, depth modes and texture generation; the cached
// path; colour and texture changes.
#include "PsDrawTestSupport.h"
#include "math/Rot.h"
#include <cmath>

namespace {

class PsMatTest : public PsDrawTest {
protected:
    void SetUp() override {
        PsDrawTest::SetUp();
        mTex = Tex("tex");
        mTex->SetBitmap(64, 64, 32, RndTex::kRegular, false);
    }
    // Selected inside a frame with its block taken in by VU1; the PRIM bits it added.
    unsigned long SelectDrained(PsMat *mat) {
        if (!ThePsRnd.Drawing()) BeginFrame();
        unsigned long prim = 0;
        mat->Select(prim);
        Flush();
        return prim;
    }
    std::vector<std::vector<float>> Block() {
        std::vector<std::vector<float>> b;
        for (int i = 0; i < 8; i++) b.push_back(Vu(kVu1Material + i));
        return b;
    }
    PsTex *mTex = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Once, PsMatTest, testing::Values(kDmacDrainEager), PsDrainName);

TEST_P(PsMatTest, BlendsGiveTheirEquationDitherFogAndBlendBit) {
    struct Case {
        int blend;
        bool textured;
        bool prelit;
        uint64_t alpha, dimx;
        bool fog, abe;
        int tfx;
    };
    const uint64_t A = PsMat::kDimxA, B = PsMat::kDimxB;
    const Case cases[] = {
        {0, false, false, 0x4a, A, false, true, 0},
        // Blend 0 draws untextured even with a texture: only depth, where its mode writes it.
        {0, true, false, 0x4a, A, false, true, 0},
        {1, true, false, 0x44, B, true, false, 0},
        {2, true, false, 0x8000000068ull, B, false, true, 2},
        {2, true, true, 0x8000000068ull, A, false, true, 0},
        {3, true, false, 0x44, B, true, true, 0},
        {4, true, false, 0x48, A, false, true, 0},
        {5, true, false, 0x80000000a1ull, A, false, true, 0},
        {6, true, false, 0x44, B, true, true, 0},
        {9, false, false, 0x44, B, true, true, 0},
    };
    PsEnviron *fog = Env("fog");
    fog->SetProperty(Symbol("fog_enable"), DataNode(1));
    for (const Case &c : cases) {
        PsMat *m = Mat("m");
        m->SetBlend((RndMat::Blend)c.blend);
        m->SetPrelit(c.prelit);
        if (c.textured) m->SetDiffuseTex(mTex);
        BeginFrame();
        NoticeCatcher notices;
        unsigned long prim = SelectDrained(m);
        // The multiply blend is not the GS's: the debug configuration says so, once.
        std::vector<std::string> said;
#ifdef ORV_DEBUG
        if (c.blend == 6) said.push_back("main/m: the multiply blend is drawn as alpha blending");
#endif
        EXPECT_EQ(notices.Notices(), said) << c.blend;
        EXPECT_EQ(m->AlphaImage(), c.alpha) << c.blend;
        EXPECT_EQ(m->DimxImage(), c.dimx) << c.blend;
        EXPECT_EQ(m->FogAllowed(), c.fog) << c.blend;
        EXPECT_EQ(m->TexFunc(), c.tfx) << c.blend;
        bool tme = c.textured && c.blend != 0;
        EXPECT_EQ(prim, (unsigned long)(0x8 | (tme ? 0x10 : 0) | (c.abe ? 0x40 : 0))) << c.blend;
        EXPECT_EQ(TheGs().Reg(GS_ALPHA_1) & 0xff000000ffull, c.alpha) << c.blend;
        EXPECT_EQ(TheGs().Reg(GS_DIMX), c.dimx) << c.blend;
        // The colour's alpha gives way to 0.035 under HIGHLIGHT.
        EXPECT_FLOAT_EQ(Vu(kVu1Material + 2)[3], c.tfx == 2 ? 0.035f : 1) << c.blend;
        if (tme) {
            EXPECT_EQ(Field(TheGs().Reg(GS_TEX0_1), 35, 2), (uint64_t)c.tfx) << c.blend;
        }
        // Fog only where the blend allows it and the environment has it on.
        fog->Select();
        prim = 0;
        m->Select(prim);
        EXPECT_EQ((prim & 0x20) != 0, c.fog) << c.blend;
        EndFrame();
        mMade.pop_back();
        delete m;
    }
    // A frame-buffer view dithers with the flat matrix.
    PsTex *view = Tex("view");
    view->SetBitmap(0, 0, 0, RndTex::kFrameBuffer, false);
    PsMat *m = Mat("view_mat");
    m->SetDiffuseTex(view);
    SelectDrained(m);
    EXPECT_EQ(m->DimxImage(), PsMat::kDimxC);
    EndFrame();
}

TEST_P(PsMatTest, AlphaCutDepthModesAndTheDestinationAlphaTest) {
    struct Case {
        int blend;
        bool cut, date;
        int zmode;
        uint64_t test, zbuf;
    };
    const Case cases[] = {
        {1, false, false, 1, 0x3ull << 17, 0},
        {3, true, false, 1, 0xd | 0x3ull << 17, 0},
        {3, false, false, 1, 0x200d | 0x3ull << 17, 0},
        {1, true, true, 1, 0xd | 0x4000 | 0x3ull << 17, 0},
        {1, false, false, 0, 0x1ull << 17, 1ull << 32},
        {1, false, false, 2, 0x2ull << 17, 1ull << 32},
        {1, false, false, 3, 0x1ull << 17, 0},
        {1, false, false, 4, 0x2ull << 17, 0},
    };
    for (const Case &c : cases) {
        PsMat *m = Mat("m");
        m->SetBlend((RndMat::Blend)c.blend);
        m->SetAlphaCut(c.cut);
        m->SetDestAlphaTest(c.date);
        m->SetZMode((RndMat::ZMode)c.zmode);
        m->SetAlphaWrite(c.cut);
        SelectDrained(m);
        EXPECT_EQ(m->TestImage(), c.test) << c.blend << " " << c.cut << " " << c.zmode;
        EXPECT_EQ(m->ZbufImage(), c.zbuf) << c.zmode;
        EXPECT_EQ(TheGs().Reg(GS_TEST_1) & 0x6ffff, c.test) << c.zmode;
        EXPECT_EQ(TheGs().Reg(GS_ZBUF_1) >> 32 & 1, c.zbuf >> 32) << c.zmode;
        EXPECT_EQ(TheGs().Reg(GS_FBA_1), c.cut ? 0u : 1u);
        EndFrame();
        mMade.pop_back();
        delete m;
    }
    // Values files and scripts may carry that name no mode: the defaults, with one notice.
    NoticeCatcher notices;
    PsMat *m = Mat("odd");
    m->SetZMode((RndMat::ZMode)7);
    m->SetTexGen(9);
    m->SetDiffuseTex(mTex);
    SelectDrained(m);
    EXPECT_EQ(m->TestImage(), 0x3ull << 17);
    EXPECT_EQ(m->ZbufImage(), 0u);
    EXPECT_EQ(m->TexGenProgram(), kVu1EmptySub);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"main/odd: z_mode 7 is none of 0 to 4; the default (1) is used",
                                                            "main/odd: tex_gen 9 is none of 0 to 5; the default (0) is used"}));
    EndFrame();
    // A copy takes the destination alpha test.
    PsMat *from = Mat("from");
    from->SetDestAlphaTest(true);
    PsMat *to = Mat("to");
    to->Copy(from, Orv::kCopyFull);
    EXPECT_TRUE(to->DestAlphaTest());
    EXPECT_TRUE(to->Dirty() & RndMat::kDirtyOther);
}

TEST_P(PsMatTest, TheParameterBlockOfEachLightingChoice) {
    struct Case {
        bool useEnv, prelit;
        std::vector<uint32_t> lit;
    };
    PsEnviron *env = Env("env");
    RndLight *l = Make<RndLight>("light");
    l->SetLightType(RndLight::kDirectional);
    env->AddLight(l);
    const Case cases[] = {
        {true, false, {0x6EC, 0, 0, 1}},
        {true, true, {0x6EC, 1, 0, 1}},
        {false, false, {0x7C5, 0, 0, 0}},
        {false, true, {0x614, 1, 1, 0}},
    };
    for (const Case &c : cases) {
        PsMat *m = Mat("m");
        m->SetUseEnviron(c.useEnv);
        m->SetPrelit(c.prelit);
        m->SetColor(Orv::Color(0.25f, 0.5f, 0.75f));
        m->SetAlpha(0.5f);
        BeginFrame();
        env->Select();
        SelectDrained(m);
        EXPECT_EQ(VuWords(kVu1Material), c.lit) << c.useEnv << c.prelit;
        EXPECT_EQ(m->Lit(), c.useEnv || !c.prelit);
        // Untextured: the empty program and the full colour scale.
        EXPECT_EQ(VuWords(kVu1Material + 1), (std::vector<uint32_t>{0x614, 0, 0, 0}));
        EXPECT_TRUE(Near(Vu(kVu1Material + 2), {0.25f, 0.5f, 0.75f, 0.5f}));
        EXPECT_TRUE(Near(Vu(kVu1Material + 7), {255, 255, 255, 128}));
        EndFrame();
        mMade.pop_back();
        delete m;
    }
    // The default material is unlit and prelit.
    ASSERT_TRUE(PsMat::sDefault);
    SelectDrained(PsMat::sDefault);
    EXPECT_EQ(VuWords(kVu1Material), (std::vector<uint32_t>{0x614, 1, 1, 0}));
    EndFrame();
}

TEST_P(PsMatTest, TextureGenerationProgramsAndMatrices) {
    // A transform with distinct entries: m rows (1, 2, 0), (-2, 1, 0), (0, 0, 3), p (0.25, 0.5, 2).
    Transform xfm;
    xfm.m = Orv::Matrix3(1, 2, 0, -2, 1, 0, 0, 0, 3);
    xfm.v.Set(0.25f, 0.5f, 2);
    struct Case {
        int gen, program;
        std::vector<std::vector<float>> rows;
    };
    // Rows 0-2 of the inverse (diag(1/5, 1/5, 1/3) times the transpose), then times swap-yz.
    const float a = 0.2f, b = 0.4f, t = 1.0f / 3;
    const Case cases[] = {
        {1, 0x17C, {{1, -2}, {2, 1}, {}, {(-0.75f) * 1 + (0.0f) * 2 + 0.5f, (-0.75f) * -2 + 0 + 0.5f}}},
        {2, 0x347, {}},
        {3, 0x410, {{a, 0, -b}, {b, 0, a}, {0, -t, 0}, {-(0.25f * a + 0.5f * b), 2 * t, -(-0.25f * b + 0.5f * a)}}},
        {4, 0x17C, {{1, -2}, {2, 1}, {}, {0.25f, 0.5f}}},
        {5, 0x139, {{1, 0, -2}, {2, 0, 1}, {0, -3, 0}, {0.5f, 0.5f, 0}}},
    };
    for (const Case &c : cases) {
        PsMat *m = Mat("m");
        m->SetDiffuseTex(mTex);
        m->SetTexGen(c.gen);
        m->SetTexXfm(xfm);
        m->SetIntensify(c.gen == 4);
        m->SetTexWrap(c.gen == 5 ? RndMat::kTexWrapClamp : RndMat::kTexWrapRepeat);
        SelectDrained(m);
        EXPECT_EQ(m->TexGenProgram(), c.program) << c.gen;
        EXPECT_EQ(VuWords(kVu1Material + 1)[0], (uint32_t)c.program) << c.gen;
        for (size_t r = 0; r < c.rows.size(); r++) {
            std::vector<float> got = Vu(kVu1TexGenXfm + (int)r);
            got.resize(c.rows[r].size());
            EXPECT_TRUE(Near(got, c.rows[r], 1e-5f)) << "tex_gen " << c.gen << " row " << r;
        }
        EXPECT_TRUE(Near(Vu(kVu1Material + 7), c.gen == 4 ? std::vector<float>{255, 255, 255, 128}
                                                          : std::vector<float>{128, 128, 128, 128}));
        EXPECT_EQ(TheGs().Reg(GS_CLAMP_1) & 0xF, c.gen == 5 ? 5u : 0u) << c.gen;
        EndFrame();
        mMade.pop_back();
        delete m;
    }
}

TEST_P(PsMatTest, SphereMappingFollowsTheCameraOrTheIdentityWithoutOne) {
    PsMat *m = Mat("sphere");
    m->SetDiffuseTex(mTex);
    m->SetTexGen(2);
    BeginFrame();
    RndCam *keep = RndCam::sCurrent;
    RndCam::sCurrent = nullptr;
    SelectDrained(m);
    const std::vector<std::vector<float>> identity = {{0.5f, 0, 0, 0}, {0, 0, 1, 0}, {0, -0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}};
    for (int r = 0; r < 4; r++) EXPECT_TRUE(Near(Vu(kVu1TexGenXfm + r), identity[r])) << r;
    RndCam::sCurrent = keep;
    // A camera turned about its up axis: the matrix is C^T x rot(halved angles of C) x S.
    PsCam *cam = Cam("turned");
    Transform xfm;
    MakeRotMatrix(Vector3(0, 0, 1.0f), xfm.m);
    cam->SetLocalXfm(xfm);
    cam->Select();
    for (int r = 0; r < 4; r++) TheVu1().Float(kVu1TexGenXfm + r)[0] = 99;
    // Cached: only the sphere matrix goes again, and it is the one last computed.
    unsigned long prim = 0;
    m->Select(prim);
    Flush();
    for (int r = 0; r < 4; r++) EXPECT_TRUE(Near(Vu(kVu1TexGenXfm + r), identity[r])) << "cached " << r;
    m->SetDirty(RndMat::kDirtyColor);
    SelectDrained(m);
    Orv::Matrix3 half, ct, g;
    MakeRotMatrix(Vector3(0, 0, 0.5f), half);
    Transpose(xfm.m, ct);
    Multiply(ct, half, g);
    Multiply(g, Orv::Matrix3(0.5f, 0, 0, 0, 0, 1, 0, -0.5f, 0), g);
    for (int r = 0; r < 3; r++) EXPECT_TRUE(Near(Vu(kVu1TexGenXfm + r), {g[r].x, g[r].y, g[r].z, 0}, 1e-5f)) << r;
    EndFrame();
}

TEST_P(PsMatTest, TheCachedPathSendsOnlyATagsEndAndAColourChangeResendsWithoutRecomputing) {
    PsMat *m = Mat("m");
    m->SetDiffuseTex(mTex);
    SelectDrained(m);
    EXPECT_EQ(PsMat::sCache, m);
    EXPECT_EQ(m->Updates(), 1);
    EXPECT_EQ(m->Dirty(), 0);
    int stats = ThePsStats.mMats;
    TheVu1().Float(kVu1Material + 2)[0] = 99;
    int before = ThePsRnd.Packet().Written();
    unsigned long prim = 0;
    m->Select(prim);
    EXPECT_LE(ThePsRnd.Packet().Written() - before, 1);
    EXPECT_EQ(prim, 0x18u);
    Flush();
    EXPECT_EQ(Vu(kVu1Material + 2)[0], 99);
    EXPECT_EQ(ThePsStats.mMats, stats);
    // A colour change: the block again, not recomputed.
    m->SetColor(Orv::Color(0.5f, 0.5f, 0.5f));
    SelectDrained(m);
    EXPECT_EQ(m->Updates(), 1);
    EXPECT_EQ(Vu(kVu1Material + 2)[0], 0.5f);
    // A texture change recomputes.
    PsTex *wide = Tex("wide");
    wide->SetBitmap(320, 240, 16, RndTex::kRegular, false);
    m->SetDiffuseTex(wide);
    SelectDrained(m);
    EXPECT_EQ(m->Updates(), 2);
    // 320 x 240 lies in a 512 x 256 texture: XFMTEX scales the coordinates into it.
    EXPECT_EQ(m->TexGenProgram(), 0x17C);
    const std::vector<std::vector<float>> rows = {{0.625f, 0, 0, 1}, {0, 0.9375f, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; r++) EXPECT_TRUE(Near(Vu(kVu1TexGenXfm + r), rows[r])) << r;
    // Another material in between: the full path again.
    PsMat *other = Mat("other");
    SelectDrained(other);
    before = ThePsRnd.Packet().Written();
    m->Select(prim);
    EXPECT_GT(ThePsRnd.Packet().Written() - before, 8);
    // A texture the GS cannot take any more draws untextured.
    wide->SetBitmap(0, 0, 16, RndTex::kRegular, false);
    m->SetDirty(RndMat::kDirtyColor);
    prim = 0;
    m->Select(prim);
    EXPECT_EQ(prim & 0x10, 0u);
    Flush();
    EXPECT_EQ(VuWords(kVu1Material + 1)[0], (uint32_t)kVu1EmptySub);
    EXPECT_TRUE(Near(Vu(kVu1Material + 7), {255, 255, 255, 128}));
    EndFrame();
}

}
