// Multi-meshes and particles on the console, read from what VU1 is started with: the batches
// of instance transforms MMESH draws, the sprites PART draws, and the state a pass leaves.
#include "PsDrawTestSupport.h"
#include "platform/vu1/Vu1Image.h"
#include "render/Env.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsMultiMesh.h"
#include "render_ps2/PsParticleSys.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"

namespace {

// What VU1 was started with: per run, the program, the instances or particles in its buffer,
// and instance 0's transform.
struct VuStart {
    char program; // 'M' MMESH (MSCAL), 'C' its continuation (MSCNT), 'P' PART
    int count;
    float xfm[4][4];
};
// The programs are plain functions with no way to reach the fixture, so the list they fill is one
// static shared by the whole process. SetUp and each Draw empty it.
std::vector<VuStart> &Runs() {
    static std::vector<VuStart> sRuns;
    return sRuns;
}
// Quadwords from TOP to the instance batch, which lies behind the mesh patch. A test that reads
// MMESH runs sets it from LastPatchSize() after the mesh is synced and before the draw; a stale
// value makes Record read the count from the wrong place.
int gPatchSize = 0;

// `at` is the batch's header quadword, with the count in its first word; the four quadwords after
// it are taken as instance 0's transform. For PART those hold sprite data instead, so only the
// program and count mean anything there.
void Record(VuUnit &vu, char program, int at) {
    VuStart r;
    r.program = program;
    r.count = (int)vu.Word(at)[0];
    for (int q = 0; q < 4; q++) memcpy(r.xfm[q], vu.Float(at + 1 + q), 16);
    Runs().push_back(r);
}
// Records the input first and then runs the real program, so the draw still reaches the frame
// buffer and the pixel tests can use the same wrappers.
int WatchMmesh(VuUnit &vu) {
    Record(vu, 'M', vu.Top() + gPatchSize);
    return Vu1MmeshProgram(vu);
}
int WatchMmeshCopy(VuUnit &vu) {
    Record(vu, 'C', vu.Top() + gPatchSize);
    return Vu1MmeshCopyProgram(vu);
}
int WatchPart(VuUnit &vu) {
    Record(vu, 'P', vu.Top());
    return Vu1PartProgram(vu);
}

class PsMultiMeshTest : public PsDrawTest {
protected:
    void SetUp() override {
        PsDrawTest::SetUp();
        ASSERT_GE(RndHandleHeap(), 0);
        Runs().clear();
        // The wrappers stand at the programs' own addresses until TearDown registers the image
        // again.
        VuRegisterProgram(1, kVu1Mmesh, "MMESH", WatchMmesh);
        VuRegisterProgram(1, kVu1MmeshCopy, "MMESH_COPY", WatchMmeshCopy);
        VuRegisterProgram(1, kVu1Part, "PART", WatchPart);
    }
    void TearDown() override {
        Vu1RegisterImage();
        PsDrawTest::TearDown();
    }
    // A strip of `tris` triangles in front of the default camera, static.
    PsMesh *Strip(const char *name, int tris) {
        PsMesh *m = dynamic_cast<PsMesh *>(Make<RndMesh>(name));
        RndMesh::VertVector &v = m->Verts();
        v.resize(tris + 2);
        for (int i = 0; i < tris + 2; i++) {
            v[i].pos.Set(0.01f * i, 0, 0.01f * (i % 2));
            v[i].norm.Set(0, -1, 0);
            v[i].color.Set(1, 1, 1, 1);
        }
        // Odd triangles swap their first two vertices so that all wind the same way: 0 1 2, then 2
        // 1 3, then 2 3 4. Neighbours share an edge, which lets the mesh become one strip.
        for (int i = 0; i < tris; i++) m->Faces().push_back(i % 2 ? RndMesh::Face(i + 1, i, i + 2) : RndMesh::Face(i, i + 1, i + 2));
        m->Sync(RndMesh::kSyncAll);
        return m;
    }
    PsMultiMesh *Crowd(const char *name, RndMesh *mesh, int n) {
        PsMultiMesh *mm = dynamic_cast<PsMultiMesh *>(Make<RndMultiMesh>(name));
        mm->SetMesh(mesh);
        // The lock ends with the function, so the instances are unlocked before a test draws them.
        RndMultiMesh::Locker lock(mm);
        // Instance 0 lands at (0, 10, 0), the position the transform checks expect.
        for (int i = 0; i < n; i++) lock.Instances().push_back(Translation((float)i, 10, 0));
        return mm;
    }
    // The draw inside a frame, everything it sent taken in.
    void Draw(RndDrawable *d) {
        // A frame left open by an earlier Draw is closed first, so a test may draw repeatedly. The
        // new frame stays open on return, for the caller to read pixels or registers and end it.
        if (ThePsRnd.Drawing()) EndFrame();
        BeginFrame();
        ThePsRnd.DefaultCam()->Select();
        // Emptied just before the draw, so the runs belong to this drawable alone.
        Runs().clear();
        d->DrawShowing(RndDrawable::kDrawNormal);
        Flush();
    }
    // The runs as text, such as "M32 C4" for a start with 32 instances and a continuation with 4.
    static std::string Batches() {
        std::string s;
        for (const VuStart &r : Runs()) s += std::string(s.empty() ? "" : " ") + r.program + std::to_string(r.count);
        return s;
    }
};
INSTANTIATE_TEST_SUITE_P(Once, PsMultiMeshTest, testing::Values(kDmacDrainEager), PsDrainName);

TEST_P(PsMultiMeshTest, TheBatchLimitLeavesTheTransformsRoomBesideThePatch) {
    struct Case {
        int patch, limit;
    } cases[] = {{27, 63}, {200, 32}, {201, 32}, {321, 2}, {322, 0}, {330, 0}};
    for (const Case &c : cases) EXPECT_EQ(PsMultiMesh::BatchLimit(c.patch), c.limit) << c.patch;
}

TEST_P(PsMultiMeshTest, InstancesGoInBatchesOfTheLimitMmeshOnceThenMscnt) {
    // 45 triangles on 47 vertices: one strip, a patch ending at 201, 32 transforms a batch.
    PsMesh *m = Strip("strip", 45);
    ASSERT_TRUE(m->FacePacket());
    ASSERT_EQ(m->PatchCount(), 1);
    gPatchSize = m->LastPatchSize();
    int limit = PsMultiMesh::BatchLimit(gPatchSize);
    ASSERT_GT(limit, 1);
    PsMultiMesh *mm = Crowd("crowd", m, 100);
    Draw(mm);
    std::string want;
    // With a limit of 32, 100 instances leave 100, 68, 36 and then 4, so the last batch is the
    // short one. Only the first is an MSCAL.
    for (int left = 100, first = 1; left > 0; left -= limit, first = 0)
        want += std::string(first ? "M" : " C") + std::to_string(std::min(left, limit));
    EXPECT_EQ(Batches(), want) << "patch " << gPatchSize;
    // The string above follows whatever limit is returned; this one also pins the limit at 32 for
    // this patch.
    EXPECT_EQ(want, "M32 C32 C32 C4") << "patch " << gPatchSize;
    // Each instance's own transform, rows then its position.
    ASSERT_FALSE(Runs().empty());
    EXPECT_EQ(std::vector<float>(Runs()[0].xfm[3], Runs()[0].xfm[3] + 4), (std::vector<float>{0, 10, 0, 1}));
    EXPECT_EQ(std::vector<float>(Runs()[0].xfm[0], Runs()[0].xfm[0] + 4), (std::vector<float>{1, 0, 0, 0}));
#ifdef ORV_DEBUG
    EXPECT_EQ(ThePsStats.mMultiMesh, 100);
    EXPECT_EQ(ThePsStats.mTris, 100 * 45);
#endif

    // A material with a next pass draws them all again.
    PsMat *first = Plain("first"), *second = Plain("second");
    first->SetNextPass(second);
    m->SetMat(first);
    Draw(mm);
    // Each pass begins with its own MSCAL, so two passes give two M runs and 2 * 100 instances.
    int mscal = 0, instances = 0;
    for (const VuStart &r : Runs()) mscal += r.program == 'M', instances += r.count;
    EXPECT_EQ(mscal, 2);
    EXPECT_EQ(instances, 200);
}

TEST_P(PsMultiMeshTest, BillboardsTakeTheCamerasRowsAndTheirOwnPosition) {
    PsMesh *m = Strip("strip", 4);
    gPatchSize = m->LastPatchSize();
    m->SetTransConstraint(RndTransformable::kCopyCameraRotation, nullptr, false);
    PsMultiMesh *mm = Crowd("crowd", m, 3);
    RndCam *cam = ThePsRnd.DefaultCam();
    Transform turned;
    turned.Reset();
    // A quarter turn about z. The instances' own rows are the identity, so a match with these rows
    // can only come from the camera.
    turned.m.x.Set(0, 1, 0);
    turned.m.y.Set(-1, 0, 0);
    cam->SetLocalXfm(turned);
    Draw(mm);
    ASSERT_EQ(Batches(), "M3");
    const Transform &w = cam->WorldXfm();
    EXPECT_TRUE(Near(std::vector<float>(Runs()[0].xfm[0], Runs()[0].xfm[0] + 3), {w.m.x.x, w.m.x.y, w.m.x.z}));
    EXPECT_TRUE(Near(std::vector<float>(Runs()[0].xfm[1], Runs()[0].xfm[1] + 3), {w.m.y.x, w.m.y.y, w.m.y.z}));
    EXPECT_EQ(std::vector<float>(Runs()[0].xfm[3], Runs()[0].xfm[3] + 4), (std::vector<float>{0, 10, 0, 1}));
}

TEST_P(PsMultiMeshTest, NothingIsDrawnWithoutTransformsMeshOrPacket) {
    PsMesh *m = Strip("strip", 4);
    // Never given vertices or faces and never synced, so it has no packet to draw.
    PsMesh *empty = dynamic_cast<PsMesh *>(Make<RndMesh>("empty"));
    struct Case {
        const char *name;
        RndMesh *mesh;
        int instances;
    } cases[] = {{"no transforms", m, 0}, {"no mesh", nullptr, 5}, {"no face packet", empty, 5}};
    for (const Case &c : cases) {
        PsMultiMesh *mm = Crowd(c.name, c.mesh, c.instances);
        Draw(mm);
        EXPECT_EQ(Batches(), "") << c.name;
        EndFrame();
    }
}

TEST_P(PsMultiMeshTest, AMeshOfSeveralPatchesIsDrawnInstanceByInstance) {
    // Triangles apart, more vertices than one patch holds.
    PsMesh *m = dynamic_cast<PsMesh *>(Make<RndMesh>("big"));
    RndMesh::VertVector &v = m->Verts();
    v.resize(300);
    for (int i = 0; i < 300; i++) v[i].pos.Set(0.001f * i, 0, 0.001f * (i % 3));
    for (int i = 0; i < 100; i++) m->Faces().push_back(RndMesh::Face(3 * i, 3 * i + 1, 3 * i + 2));
    m->Sync(RndMesh::kSyncAll);
    ASSERT_TRUE(m->FacePacket());
    ASSERT_GT(m->PatchCount(), 1);
    PsMultiMesh *mm = Crowd("crowd", m, 3);
    Draw(mm);
    // Only MMESH, its continuation and PART are watched, so an empty list means the instances went
    // another way; the mesh count below shows one draw for each.
    EXPECT_EQ(Batches(), "");
#ifdef ORV_DEBUG
    EXPECT_EQ(ThePsStats.mMeshes, 3);
#endif
}

TEST_P(PsMultiMeshTest, ACrowdShowsAtEachInstance) {
    // A unit square facing the camera, drawn plain at three places 10 ahead; static, and with
    // its vertices mutable (a chain over the live vertices, where the DMA reaches them).
    for (int mutableFlags : {0, (int)RndMesh::kSyncAll}) {
        SCOPED_TRACE(mutableFlags);
        std::string name = "square" + std::to_string(mutableFlags);
        PsMesh *m = dynamic_cast<PsMesh *>(Make<RndMesh>(name.c_str()));
        m->SetMutable(mutableFlags);
        RndMesh::VertVector &v = m->Verts();
        v.resize(4);
        const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; i++) {
            // Centred on its origin, each square spans half a unit to either side: -3.5 to -2.5,
            // -0.5 to 0.5 and 2.5 to 3.5, with two units of background between.
            v[i].pos.Set(corners[i][0] - 0.5f, 0, corners[i][1] - 0.5f);
            v[i].norm.Set(0, -1, 0);
            v[i].color.Set(1, 1, 1, 1);
        }
        m->Faces() = {RndMesh::Face(0, 1, 2), RndMesh::Face(2, 1, 3)};
        m->Sync(RndMesh::kSyncAll);
        m->SetMat(Plain((name + ".mat").c_str()));
        gPatchSize = m->LastPatchSize();
        PsMultiMesh *mm = dynamic_cast<PsMultiMesh *>(Make<RndMultiMesh>((name + ".crowd").c_str()));
        mm->SetMesh(m);
        {
            // The block ends the lock before the draw.
            RndMultiMesh::Locker lock(mm);
            for (float x : {-3.0f, 0.0f, 3.0f}) lock.Instances().push_back(Translation(x, 10, 0));
        }
        Draw(mm);
        ASSERT_EQ(Batches(), "M3");
        // Each square's centre lit, the gaps between them not.
        int lit = 0;
        std::vector<int> runs;
        bool in = false;
        for (int x = 0; x < 640; x++) {
            // 0x4C4C4C is the colour the frame is cleared to. Row 224 is the middle of the screen
            // and crosses all three squares.
            bool on = FramePixel(x, 224) != 0x4C4C4C;
            lit += on;
            // Only a change from background to lit adds an entry, so the list holds the left edge
            // of each lit span.
            if (on && !in) runs.push_back(x);
            in = on;
        }
        EXPECT_EQ(runs.size(), 3u) << lit;
        // Keeps three stray pixels from passing for three squares.
        EXPECT_GT(lit, 30);
        EndFrame();
    }
}

// Takes the program wrappers and Draw from the multi-mesh fixture.
class PsParticleTest : public PsMultiMeshTest {
protected:
    PsParticleSys *Fountain(const char *name, int n) {
        PsParticleSys *ps = dynamic_cast<PsParticleSys *>(Make<RndParticleSys>(name));
        // Not an ASSERT, which gtest allows only in functions returning void.
        EXPECT_TRUE(ps);
        ps->SetPool(n, RndParticleSys::kBasicParticle, nullptr);
        for (int i = 0; i < n; i++) {
            RndParticle *p = ps->AllocParticle();
            // Rows of 50 along x, stacked in z: particle 73 is at x 0.23, z 0.01.
            p->pos.Set(0.01f * (i % 50), 10, 0.01f * (i / 50));
            p->col = Orv::Color(1, 1, 1, 1);
            p->size = 0.05f;
        }
        return ps;
    }
};
INSTANTIATE_TEST_SUITE_P(Once, PsParticleTest, testing::Values(kDmacDrainEager), PsDrainName);

TEST_P(PsParticleTest, LiveParticlesGoInBatchesOf127) {
    PsParticleSys *ps = Fountain("fountain", 300);
    Draw(ps);
    // 300 is 127 + 127 + 46. Every batch is a fresh start of PART, with no continuation program.
    EXPECT_EQ(Batches(), "P127 P127 P46");
#ifdef ORV_DEBUG
    EXPECT_EQ(ThePsStats.mSprites, 300);
#endif
    // Colour, then position with half the size.
    std::vector<float> pos(TheVu1().Float(2 + 2 * 45), TheVu1().Float(2 + 2 * 45) + 4);
    EXPECT_FLOAT_EQ(pos[3], 0.025f);
}

TEST_P(PsParticleTest, SpritesShowWhereTheParticlesAre) {
    PsParticleSys *ps = dynamic_cast<PsParticleSys *>(Make<RndParticleSys>("two"));
    ps->SetPool(2, RndParticleSys::kBasicParticle, nullptr);
    for (float x : {-2.0f, 2.0f}) {
        RndParticle *p = ps->AllocParticle();
        p->pos.Set(x, 10, 0);
        p->col = Orv::Color(1, 1, 1, 1);
        p->size = 1;
    }
    ps->SetMat(Plain("white"));
    Draw(ps);
    EXPECT_EQ(Batches(), "P2");
    std::vector<int> runs;
    bool in = false;
    for (int x = 0; x < 640; x++) {
        bool on = FramePixel(x, 224) != 0x4C4C4C;
        if (on && !in) runs.push_back(x);
        in = on;
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_LT(runs[0], 320);
    // These are left edges: the right sprite starts at x 1.5, already past the centre.
    EXPECT_GT(runs[1], 320);
}

TEST_P(PsParticleTest, PreservingFreezesTheParticlesIntoOnePacket) {
    PsParticleSys *ps = Fountain("fountain", 10);
    ps->SetPreserveParticles(true);
    ASSERT_TRUE(ps->SpritePacket());
    // The UNPACK, the header, two a particle and the start.
    EXPECT_EQ(ps->SpritePacketQWords(), 3 + 2 * 10);
    EXPECT_EQ(ps->ActiveParticles(), nullptr);
    Draw(ps);
    EXPECT_EQ(Batches(), "P10");
    EndFrame();
    // Off again: the packet goes, and there is nothing to draw until particles are born.
    ps->SetPreserveParticles(false);
    EXPECT_EQ(ps->SpritePacket(), nullptr);
    Draw(ps);
    EXPECT_EQ(Batches(), "");
}

TEST_P(PsParticleTest, TooManyToPreserveIsANoticeAndTheyStayLive) {
    // By the same count this would take 3 + 2 * 7000 = 14003 quadwords.
    PsParticleSys *ps = Fountain("fountain", 7000);
    NoticeCatcher notices;
    ps->SetPreserveParticles(true);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("fountain too large, sprite packet size"), std::string::npos) << notices.Notices()[0];
    EXPECT_EQ(ps->SpritePacket(), nullptr);
    EXPECT_EQ(ps->CalcActive(), 7000);
}

TEST_P(PsParticleTest, HighlightTurnsToModulateAndSpritesAreNeverFogged) {
    RndBitmap bm;
    Fill(bm, 8, 8, 32, [](int, int) { return 0x80FFFFFFu; });
    PsTex *tex = Tex("glow");
    tex->SetBitmap(bm);
    PsMat *m = Mat("add");
    m->SetDiffuseTex(tex);
    m->SetBlend(RndMat::kAdd);
    m->SetPrelit(false);
    PsEnviron *env = Env("fog");
    // Fog is on in the selected environment, so the clear FGE bit below is the sprites' doing.
    env->SetProperty(Symbol("fog_enable"), DataNode(1));
    env->Select();
    PsParticleSys *ps = Fountain("fountain", 5);
    ps->SetMat(m);
    Draw(ps);
    // The material itself must still ask for HIGHLIGHT, or the MODULATE found in TEX0 would prove
    // nothing.
    ASSERT_EQ(m->TexFunc(), PsTex::HIGHLIGHT);
    // Bits 35 and 36 of TEX0 are the texture function; 0 is MODULATE.
    EXPECT_EQ(Field(TheGs().Reg(GS_TEX0_1), 35, 2), 0u);
    EXPECT_EQ(TheGs().Reg(GS_DIMX), PsMat::kDimxA);
    // The sprite tag's PRIM: sprite, no FGE.
    uint64_t tag = (uint64_t)VuWords(kVu1StripTag)[0] | (uint64_t)VuWords(kVu1StripTag)[1] << 32;
    // PRIM starts at bit 47 of the GIF tag: its low three bits are the primitive, 6 for a sprite,
    // and its bit 5 is FGE.
    EXPECT_EQ(Field(tag, 47, 3), 6u);
    EXPECT_EQ(Field(tag, 47 + 5, 1), 0u);
    EXPECT_EQ(Field(tag, 60, 4), 6u);
    // Six register descriptors, read from the low nibble: ST, RGBAQ, XYZF2, then the same again,
    // one set for each of the sprite's two corners.
    EXPECT_EQ(VuWords(kVu1StripTag)[2], 0x412412u);
}

} // namespace
