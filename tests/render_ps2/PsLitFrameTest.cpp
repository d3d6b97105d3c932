// Lit meshes in console frames through the renderer's own camera, environment and material:
// the pixel a quad shows is the lighting formula of what they send.
#include "PsDrawTestSupport.h"
#include "math/Rot.h"
#include "render/Lit.h"
#include "render/Mesh.h"
#include "render/Utl.h"

namespace {

class PsLitFrameTest : public PsDrawTest {
protected:
    void SetUp() override {
        PsDrawTest::SetUp();
        ASSERT_GE(RndHandleHeap(), 0);
    }
    RndLight *Light(const char *name, const Orv::Color &c, float zDegrees) {
        RndLight *l = Make<RndLight>(name);
        l->SetColor(c);
        Transform xfm;
        xfm.Reset();
        MakeRotMatrix(Vector3(0, 0, zDegrees * 0.017453292f), xfm.m);
        l->SetLocalXfm(xfm);
        return l;
    }
    // The quad 10 ahead of a camera at the origin, drawn in a frame under the environment; the
    // pixel at the screen's centre.
    uint32_t Frame(RndMesh *quad, PsEnviron *env) {
        BeginFrame();
        Drain();
        int page = DrawnPage();
        mCam->Select();
        env->Select();
        quad->Draw(RndDrawable::kDrawNormal);
        EndFrame();
        return Pixel(PSMCT32, page * 32, 10, 320, 224) & 0xFFFFFF;
    }
    PsCam *mCam = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Once, PsLitFrameTest, testing::Values(kDmacDrainEager), PsDrainName);

// A quad facing the camera (normal -y) under an ambient colour A and two directional lights:
// one shining along +y, straight at it, and one turned 60 degrees (half as strong on it). The
// centre is Kd (d0 C0 + d1 C1 + A) per channel, times 255, truncated; a light turned away adds
// nothing. Fog that starts beyond the quad leaves its colour (to the GS's rounding of a full
// fog factor), and fog ending before it leaves the fog colour.
TEST_P(PsLitFrameTest, ALitQuadShowsTheLightingOfTheEnvironmentItIsDrawnIn) {
    mCam = Cam("cam");
    mCam->SetFrustum(1, 100, 0.8f);
    RndMat *mat = Mat("lit.mat");
    mat->SetColor(Orv::Color(1, 0.5f, 1, 1));
    RndMesh *quad = Make<RndMesh>("quad");
    ASSERT_TRUE(MeshShape(quad, "quad", 4, 1));
    quad->SetMat(mat);
    Transform at;
    at.Reset();
    at.v.Set(0, 10, 0);
    quad->SetLocalXfm(at);
    const Orv::Color both(1 * (0.5f + 0.5f * 0.4f + 0.2f), 0.5f * (0.5f + 0.5f * 0.2f + 0.1f), 0.5f, 1);
    struct Case {
        const char *what;
        float turn1;
        float fogStart, fogEnd;
        Orv::Color expect;
        int tolerance;
    };
    const Case cases[] = {
        {"both lights", 60, 0, 0, both, 0},
        {"the second turned away", 180, 0, 0, Orv::Color(1 * (0.5f + 0.2f), 0.5f * (0.5f + 0.1f), 0.5f, 1), 0},
        {"fog beyond the quad", 60, 50, 90, both, 2},
        {"fog ending before the quad", 60, 1, 5, Orv::Color(0, 1, 0, 1), 2},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "env" + std::to_string(n++);
        PsEnviron *env = Env(name.c_str());
        env->SetAmbientColor(Orv::Color(0.2f, 0.1f, 0, 1));
        env->AddLight(Light((name + ".key").c_str(), Orv::Color(0.5f, 0.5f, 0.5f, 1), 0));
        env->AddLight(Light((name + ".side").c_str(), Orv::Color(0.4f, 0.2f, 0, 1), c.turn1));
        if (c.fogEnd > 0) {
            env->SetProperty("fog_enable", DataNode(1));
            env->SetFogRange(c.fogStart, c.fogEnd);
            env->SetFogColor(Orv::Color(0, 1, 0, 1));
        }
        uint32_t got = Frame(quad, env);
        const float want[3] = {c.expect.r, c.expect.g, c.expect.b};
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR((int)(got >> (8 * i) & 0xFF), (int)(want[i] * 255), c.tolerance) << "channel " << i << std::hex << " of " << got;
    }
    EXPECT_TRUE(PsFaults().empty()) << PsFaults()[0];
}

}
