// Cameras and environments on the stand-ins: the constants they leave in VU1 data memory, the
// scissor, render-target clears and the GS depth of a view depth.
#include "PsDrawTestSupport.h"
#include "math/Rot.h"
#include "render/Lit.h"
#include <cmath>

namespace {

class PsCamTest : public PsDrawTest {
protected:
    // The camera selected inside a frame, its constants taken in by VU1.
    void SelectDrained(RndCam *cam) {
        // Leaves the frame open, so the caller reads its values and then calls EndFrame itself.
        BeginFrame();
        cam->Select();
        Flush();
    }
    // A world point through the VU1 world-to-clip rows: clip x, y, z, w.
    static std::vector<float> Clip(const Vector3 &p) {
        std::vector<float> out(4, 0);
        float in[4] = {p.x, p.y, p.z, 1};
        for (int row = 0; row < 4; row++) {
            // Row-vector convention: each quadword is one matrix row, weighted by one component of
            // the point. The last input is 1, so the fourth row adds the translation.
            std::vector<float> r = Vu(kVu1WorldToClip + row);
            for (int j = 0; j < 4; j++) out[j] += in[row] * r[j];
        }
        return out;
    }
};
INSTANTIATE_TEST_SUITE_P(Once, PsCamTest, testing::Values(kDmacDrainEager), PsDrainName);

TEST_P(PsCamTest, TheViewportGuardBandAndScissorOfEachRectangle) {
    struct Case {
        const char *what;
        Orv::Rect rect;
        Vector2 band;
        std::vector<float> scale, offset;
        uint64_t scissor;
    };
    // The automatic band per axis: 2048 / (640 x 0.51) is about 6.27, so the x scale of 320 x 6.27
    // is about 2007.8. Added to and taken from the 2048 centre, it stays within 0 to 4096.
    const float gx = 2048 / (640 * 0.51f), gy = 2048 / (448 * 0.51f);
    // Both ends are inclusive, so a 640 pixel width ends at 639. A start above its end, as in
    // sc(1, 0, ...), leaves no pixel.
    auto sc = [](int x0, int x1, int y0, int y1) {
        return (uint64_t)x0 | (uint64_t)x1 << 16 | (uint64_t)y0 << 32 | (uint64_t)y1 << 48;
    };
    // Offsets are 2048 plus the rectangle centre's distance from the screen's: the top right
    // quarter has its centre at 0.75, giving 2048 + 0.25 x 640 = 2208. Being 160 off centre, it
    // has only 2048 - 160 of room on its nearer side, which shrinks its band. A set band simply
    // multiplies the half size: 320 x 2 = 640, 224 x 3 = 672. The z pair turns -1 into 65535 and
    // +1 into 0, so nearer is larger.
    const Case cases[] = {
        {"the whole screen, automatic band", {0, 0, 1, 1}, {0, 0}, {320 * gx, 224 * gy, -32767.5f}, {2048, 2048, 32767.5f}, sc(0, 639, 0, 447)},
        {"a band set", {0, 0, 1, 1}, {2, 3}, {640, 672, -32767.5f}, {2048, 2048, 32767.5f}, sc(0, 639, 0, 447)},
        {"the top right quarter",
         {0.5f, 0, 0.5f, 0.5f},
         {0, 0},
         {160 * (2048 - 160) / (320 * 0.51f), 112 * (2048 - 112) / (224 * 0.51f), -32767.5f},
         {2208, 1936, 32767.5f},
         sc(320, 639, 0, 223)},
        // Clamped for the scissor, not for the viewport.
        {"beyond the screen",
         {-0.5f, 0.25f, 2, 0.5f},
         {0, 0},
         {640 * 2048 / (1280 * 0.51f), 112 * 2048 / (224 * 0.51f), -32767.5f},
         {2048, 2048, 32767.5f},
         sc(0, 639, 112, 335)},
        // Nothing divided by zero: a plain clip space and a scissor that passes nothing.
        {"no width", {0.25f, 0, 0, 1}, {0, 0}, {0, 224 * gy, -32767.5f}, {1888, 2048, 32767.5f}, sc(1, 0, 0, 447)},
    };
    PsCam *cam = Cam("cam");
    for (const Case &c : cases) {
        // A static shared by all cameras. The fixture's SetUp zeroes it, so the band set here does
        // not reach the next test.
        PsCam::sGuardBand = c.band;
        cam->SetScreenRect(c.rect);
        // The w lanes belong to the environment's fog terms (the frame's start sends its own).
        BeginFrame();
        // Drained before the marks are written; otherwise the frame start's own upload could land
        // later and overwrite the 7 and the 9.
        Flush();
        TheVu1().Float(kVu1Viewport)[3] = 7;
        TheVu1().Float(kVu1Viewport + 1)[3] = 9;
        cam->Select();
        Flush();
        std::vector<float> scale = Vu(kVu1Viewport), offset = Vu(kVu1Viewport + 1);
        EXPECT_TRUE(Near(scale, {c.scale[0], c.scale[1], c.scale[2], 7})) << c.what;
        EXPECT_TRUE(Near(offset, {c.offset[0], c.offset[1], c.offset[2], 9})) << c.what;
        EXPECT_EQ(TheGs().Reg(GS_SCISSOR_1), c.scissor) << c.what;
        // The rectangle without width is the case at risk here, as a division by its zero size
        // would show up as infinity or NaN.
        for (float f : Vu(kVu1Extent)) EXPECT_TRUE(std::isfinite(f)) << c.what;
        EndFrame();
    }
}

// Checks two routes against each other: the point through the uploaded matrix, the divide by w and
// the viewport, and the same point through the camera's own WorldToScreen and ProjectZ.
TEST_P(PsCamTest, ThePointsOfTheWorldLandWhereTheCameraSeesThem) {
    struct Case {
        const char *what;
        float yfov;
        Vector2 zrange;
    };
    const Case cases[] = {
        {"perspective", 0.8f, {0, 1}},
        {"perspective over part of the depth range", 1.2f, {0.25f, 0.75f}},
        {"orthographic", 0, {0, 1}},
    };
    PsCam *cam = Cam("cam");
    // Looking along x from (10, 20, 5), tilted down a little.
    Transform xfm;
    MakeRotMatrix(Vector3(-0.2f, 0, -1.5708f), xfm.m);
    xfm.v.Set(10, 20, 5);
    cam->SetLocalXfm(xfm);
    for (const Case &c : cases) {
        cam->SetFrustum(2, 200, c.yfov);
        cam->SetZRange(c.zrange);
        SelectDrained(cam);
        std::vector<float> scale = Vu(kVu1Viewport), offset = Vu(kVu1Viewport + 1), eye = Vu(kVu1Eye);
        // The eye's w lane is compared with itself, so only x, y and z are really checked.
        EXPECT_TRUE(Near(eye, {10, 20, 5, eye[3]})) << c.what;
        std::vector<float> extent = Vu(kVu1Extent);
        float gx = 2048 / (640 * 0.51f), gy = 2048 / (448 * 0.51f);
        // The matrix is narrowed by the same guard band factor that widens the viewport scale, so
        // the two cancel on screen.
        EXPECT_TRUE(Near(extent, {cam->LocalProject().m.x.x / gx, -cam->LocalProject().m.z.y / gy, 0, 0})) << c.what;
        // Points in view at several depths and across the screen.
        for (float depth : {2.0f, 7.5f, 60.0f, 200.0f}) {
            for (float side : {-0.3f, 0.0f, 0.4f}) {
                // Camera space has depth along y and height along z. The offsets grow with depth
                // to keep the point at a fixed place in the perspective view.
                Vector3 local(side * depth, depth, -0.2f * side * depth), world;
                // An orthographic view does not narrow with distance, so here the offset stays the
                // same at every depth.
                if (c.yfov == 0) local.Set(side * 2, depth, 0.5f);
                Multiply(local, cam->WorldXfm(), world);
                std::vector<float> clip = Clip(world);
                // An assertion rather than an expectation, because the lines below divide by this
                // w.
                ASSERT_GT(clip[3], 0) << c.what;
                float gsx = clip[0] / clip[3] * scale[0] + offset[0], gsy = clip[1] / clip[3] * scale[1] + offset[1];
                float gsz = clip[2] / clip[3] * scale[2] + offset[2];
                Vector2 screen;
                cam->WorldToScreen(world, screen);
                // GS coordinates put the screen's centre at 2048, so its left edge is 2048 - 320 =
                // 1728 and a screen x of 0.5 lands on 2048.
                EXPECT_NEAR(gsx, 2048 - 320 + screen.x * 640, 0.05f) << c.what << " depth " << depth << " side " << side;
                EXPECT_NEAR(gsy, 2048 - 224 + screen.y * 448, 0.05f) << c.what << " depth " << depth << " side " << side;
                if (c.yfov != 0) {
                    // The tolerance of 1.5 leaves room for ProjectZ returning a whole number while
                    // this route stays in floats.
                    EXPECT_NEAR(gsz, (float)cam->ProjectZ(depth), 1.5f) << c.what << " depth " << depth;
                }
            }
        }
        // The near plane maps to -1 and the far one to +1 before the viewport.
        Vector3 nearPoint, farPoint;
        Multiply(Vector3(0, 2, 0), cam->WorldXfm(), nearPoint);
        Multiply(Vector3(0, 200, 0), cam->WorldXfm(), farPoint);
        std::vector<float> n = Clip(nearPoint), f = Clip(farPoint);
        // The case with a depth range of 0.25 to 0.75 expects the same -1 and +1, so the range
        // must act through the viewport's z terms and not through the matrix.
        EXPECT_NEAR(n[2] / n[3], -1, 1e-3f) << c.what;
        EXPECT_NEAR(f[2] / f[3], 1, 1e-3f) << c.what;
        EndFrame();
    }
}

TEST_P(PsCamTest, ProjectZStaysInTheDepthBuffersRange) {
    PsCam *cam = Cam("cam");
    cam->SetFrustum(1, 1000, 0.8f);
    struct Case {
        float depth;
        Vector2 zrange;
        unsigned int z;
    };
    // Results are truncated: half of 65535 is 32767.5 and gives 32767. Depth 2 has a zndc of about
    // 0.001, hence 32767.5 x 0.999 = 32734.7 and 32734. The last group needs definite answers
    // because converting a NaN or an out-of-range float to unsigned is undefined in C++.
    const Case cases[] = {
        {1, {0, 1}, 65535},
        {1000, {0, 1}, 0},
        {1, {0.5f, 1}, 32767},
        {1000, {0, 0.5f}, 32767},
        // Between: zndc = 1001/999 - 2000 / (999 x 2).
        {2, {0, 1}, (unsigned int)(32767.5 * (2 - (1001.0 / 999 - 1000.0 / 999 + 1)))},
        // Inside the near plane, behind the eye, at it, beyond the far plane, not a number.
        {0.5f, {0, 1}, 65535},
        {-3, {0, 1}, 0},
        {0, {0, 1}, 0},
        {5000, {0, 1}, 0},
        {INFINITY, {0, 1}, 0},
        {NAN, {0, 1}, 0},
    };
    for (const Case &c : cases) {
        cam->SetZRange(c.zrange);
        EXPECT_EQ(cam->ProjectZ(c.depth), c.z) << c.depth;
    }
    cam->SetZRange(Vector2(0, 1));
    // One above the largest depth, so the first sample's 65535 passes the strict comparison. The
    // steps of 1.7 then run to about 990, just short of the far plane.
    unsigned int last = 65536;
    for (float d = 1; d < 1000; d *= 1.7f) {
        unsigned int z = cam->ProjectZ(d);
        EXPECT_LT(z, last) << d;
        last = z;
    }
}

TEST_P(PsCamTest, ACameraOnATargetClearsItAndItsDepthOnlyWhenItHasOne) {
    for (RndTex::Type type : {RndTex::kRendered, (RndTex::Type)3}) {
        PsTex *rt = Tex("rt");
        rt->SetBitmap(128, 64, 32, type, false);
        PsCam *cam = Cam("rt_cam");
        cam->SetTargetTex(rt);
        cam->SetScreenRect(Orv::Rect(0, 0, 0.5f, 1));
        BeginFrame();
        cam->Select();
        Flush();
        // Bit 32 of ZBUF masks depth writes: open for the target with a depth buffer, masked for
        // the one without.
        EXPECT_EQ(Field(TheGs().Reg(GS_ZBUF_1), 32, 1), type == RndTex::kRendered ? 0u : 1u) << type;
        // A depth test method of 1 is ALWAYS, so the clear is not held back by old depth values.
        EXPECT_EQ(Field(TheGs().Reg(GS_TEST_1), 17, 2), 1u);
        // The scissor and the viewport are the target's.
        EXPECT_EQ(TheGs().Reg(GS_SCISSOR_1), (uint64_t)63 << 16 | (uint64_t)63 << 48);
        // The left half's centre is at 0.25, a quarter of 128 left of the middle: 2048 - 32 =
        // 2016.
        EXPECT_TRUE(Near(Vu(kVu1Viewport + 1), {-0.25f * 128 + 2048, 2048, 32767.5f, Vu(kVu1Viewport + 1)[3]}));
        EXPECT_EQ(PsMat::sCache, nullptr);
        // Moves off the target before the frame ends, as both the camera and its texture are
        // deleted below.
        ThePsRnd.DefaultCam()->Select();
        EndFrame();
        // Pixel (100, 30) is inside the 128 x 64 target but right of the camera's half, whose
        // scissor ends at x 63.
        EXPECT_EQ(Pixel(PSMCT32, rt->mRanges[type == RndTex::kRendered ? 1 : 0].start, 2, 100, 30), 0u);
        // The texture and the camera are the last two entries. They leave the list so that
        // TearDown does not delete them again, and the camera goes before the texture it points
        // to.
        mMade.pop_back();
        mMade.pop_back();
        delete cam;
        delete rt;
    }
}

class PsEnvTest : public PsCamTest {
protected:
    using PsCamTest::SelectDrained;
    RndLight *Light(const char *name, RndLight::Type type, const Orv::Color &color, const Vector3 &forward,
                    const Vector3 &pos, float range = 100) {
        RndLight *l = Make<RndLight>(name);
        l->SetLightType(type);
        l->SetColor(color);
        l->SetRange(range);
        Transform xfm;
        MakeRotMatrix(forward, Vector3(0, 0, 1), xfm.m);
        xfm.v = pos;
        l->SetLocalXfm(xfm);
        return l;
    }
    void SelectDrained(RndEnviron *env) {
        BeginFrame();
        env->Select();
        Flush();
    }
};
INSTANTIATE_TEST_SUITE_P(Once, PsEnvTest, testing::Values(kDmacDrainEager), PsDrainName);

// Quadword 0 is the ambient colour, 1 to 3 are light colours and 4 to 6 hold positions or
// directions by component: x of every slot in 4, y in 5, z in 6.
TEST_P(PsEnvTest, ThePointLightWinsAndAtMostThreeDirectionalOnesAreSent) {
    const Orv::Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), grey(0.5f, 0.5f, 0.5f);
    RndLight *point = Light("point", RndLight::kPoint, grey, Vector3(0, 1, 0), Vector3(3, 4, 5), 8);
    RndLight *d0 = Light("d0", RndLight::kDirectional, red, Vector3(1, 0, 0), Vector3(0, 0, 0));
    RndLight *d1 = Light("d1", RndLight::kDirectional, green, Vector3(0, 1, 0), Vector3(0, 0, 0));
    RndLight *d2 = Light("d2", RndLight::kDirectional, blue, Vector3(0, 0.6f, 0.8f), Vector3(0, 0, 0));
    RndLight *d3 = Light("d3", RndLight::kDirectional, grey, Vector3(0, -1, 0), Vector3(0, 0, 0));
    RndLight *dark = Light("dark", RndLight::kPoint, grey, Vector3(0, 1, 0), Vector3(1, 2, 3), 0);
    struct Case {
        const char *what;
        std::vector<RndLight *> lights;
        int program;
        std::vector<std::vector<float>> quads;
    };
    // The third light's direction (0, 0.6, 0.8) negated, since the constants point towards the
    // light.
    const float n = -0.6f, m = -0.8f;
    // For the point light of range 8, the spare w lanes carry -1 / 8 = -0.125 and 8 x 8 = 64. It
    // is chosen although d0 was added first, and the directional colours are then left out. With a
    // range of 0, the colour and both terms become 0 instead of dividing by it.
    const Case cases[] = {
        {"no lights: ambient only", {}, 0x7C5, {{0.1f, 0.2f, 0.3f, 1}}},
        {"a point light among directional ones",
         {d0, point, d1},
         0x436,
         {{0.1f, 0.2f, 0.3f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 0, 0, -0.125f}, {4, 0, 0, 64}, {5, 0, 0, 0}}},
        {"four directional lights: the first three, transposed towards the lights",
         {d0, d1, d2, d3},
         0x6EC,
         {{0.1f, 0.2f, 0.3f, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, 0, 0, 0}, {0, -1, n, 0}, {0, 0, m, 0}}},
        {"one directional light: the other slots dark",
         {d1},
         0x6EC,
         {{0.1f, 0.2f, 0.3f, 1}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 0}}},
        {"a point light of no range lights nothing",
         {dark},
         0x436,
         {{0.1f, 0.2f, 0.3f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        PsEnviron *env = Env("env");
        env->SetAmbientColor(Orv::Color(0.1f, 0.2f, 0.3f));
        for (RndLight *l : c.lights) env->AddLight(l);
        SelectDrained(env);
        EXPECT_EQ(PsEnviron::sLitFunc, c.program) << c.what;
        EXPECT_EQ(RndEnviron::sCurrent, env) << c.what;
        for (size_t i = 0; i < c.quads.size(); i++) {
            std::vector<float> q = Vu(kVu1Ambient + (int)i);
            for (float f : q) EXPECT_TRUE(std::isfinite(f)) << c.what << " quadword " << i;
            EXPECT_TRUE(Near(q, c.quads[i], 1e-3f)) << c.what << " quadword " << i;
        }
        EndFrame();
        // The lights were made before the loop, so the environment is the last entry; the lights
        // stay for the next case.
        mMade.pop_back();
        delete env;
    }
}

TEST_P(PsEnvTest, FogTermsGoToTheWLanesAndTheFogColourToTheGs) {
    PsCam *cam = Cam("cam");
    struct Case {
        bool fog;
        float start, end;
        float scale, offset;
    };
    // The scale is -255 / (110 - 10) = -2.55 and the offset 255 x 110 / 100 = 280.5. With fog off,
    // 0 and 255 give 255 at any depth, which the GS draws as no fog.
    for (const Case &c : {Case{true, 10, 110, -2.55f, 280.5f}, Case{false, 10, 110, 0, 255}}) {
        PsEnviron *env = Env("fog");
        env->SetProperty(Symbol("fog_enable"), DataNode(c.fog ? 1 : 0));
        env->SetFogRange(c.start, c.end);
        env->SetFogColor(Orv::Color(0.5f, 0.25f, 1));
        // Either order: the camera keeps x, y and z, the environment w.
        SelectDrained(cam);
        env->Select();
        Flush();
        std::vector<float> scale = Vu(kVu1Viewport), offset = Vu(kVu1Viewport + 1);
        EXPECT_NEAR(scale[3], c.scale, 1e-4f);
        EXPECT_NEAR(offset[3], c.offset, 1e-3f);
        // The camera's x scale has to survive the environment's later write to the same quadword.
        EXPECT_NEAR(scale[0], 320 * 2048 / (640 * 0.51f), 1e-2f);
        // 255 at the start, 0 at the end.
        if (c.fog) {
            EXPECT_NEAR(c.start * scale[3] + offset[3], 255, 1e-3f);
            EXPECT_NEAR(c.end * scale[3] + offset[3], 0, 1e-3f);
        }
        // Red is the lowest byte and fractions are cut: 127.5 becomes 7F, 63.75 becomes 3F. The
        // colour is expected with fog off as well.
        EXPECT_EQ(TheGs().Reg(GS_FOGCOL), 0xFF3F7Fu);
        EndFrame();
        mMade.pop_back();
        delete env;
    }
}

}
