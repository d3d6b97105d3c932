// The PS2 mesh's face packet: its bytes for static and mutable meshes, what Sync keeps, copies,
// the skin program by bones, and the packet's limits.
#include "PsRndTestSupport.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/Vif.h"
#include "platform/vu1/Vu1.h"
#include "platform/vu1/Vu1Code.h"
#include "render_ps2/PsMesh.h"
#include "support/Capture.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include "utl/MemStream.h"
#include <algorithm>

namespace {

class PsMeshTest : public PsRndTest {
protected:
    void SetUp() override {
        PsRndTest::SetUp();
        ASSERT_GE(RndHandleHeap(), 0);
    }
    PsMesh *NewMesh(const char *name) {
        PsMesh *m = dynamic_cast<PsMesh *>(Orv::Object::New<RndMesh>());
        EXPECT_TRUE(m) << "the PS2 renderer's meshes are PsMesh";
        if (m) m->SetName(name, ObjectDir::sMainDir);
        return m;
    }
    // Two triangles apart (0 1 2 and 3 4 5): two strips in one patch.
    void TwoTriangles(PsMesh *m, int mutableFlags) {
        m->SetMutable(mutableFlags);
        RndMesh::VertVector &v = m->Verts();
        v.resize(6);
        for (int i = 0; i < 6; i++) {
            v[i].pos.Set((float)i, (float)(i % 3), 0);
            v[i].norm.Set(0, 0, 1);
            v[i].color.Set(0.5f, 0.25f, 1, 1);
            v[i].tex.Set(0.1f * i, 0.2f);
        }
        m->Faces() = {RndMesh::Face(0, 1, 2), RndMesh::Face(3, 4, 5)};
        m->Sync(RndMesh::kSyncAll);
    }
    std::vector<uint32_t> Words(PsMesh *m) {
        const uint32_t *w = (const uint32_t *)m->FacePacket()->Lock();
        std::vector<uint32_t> words(w, w + m->PacketQWords() * 4);
        m->FacePacket()->Unlock();
        return words;
    }
    static float F(uint32_t w) {
        float f;
        memcpy(&f, &w, 4);
        return f;
    }
    // A frame drawing the mesh after the test's VU1 constants (0x2a9 to 0x2bf as the test wrote
    // them before its first frame) go up again, after what the frame's camera and environment
    // send; the pixel at (x, y) of the buffer the frame drew.
    uint32_t Frame(PsMesh *m, int x = 320, int y = 224) {
        if (mConstants.empty()) mConstants.assign(TheVu1().Word(0x2a9), TheVu1().Word(0x2a9) + 23 * 4);
        ThePsRnd.BeginDrawing();
        Drain();
        int page = DrawnPage();
        DmaPacket &p = ThePsRnd.Packet();
        if (ThePsRnd.PacketQWords() < 30) ThePsRnd.FlushPacket();
        p.CloseGifTag(true, 0);
        QWord &c = p.Next();
        c.w[2] = 0x10000000u;
        c.w[3] = 0x6c170000u | 0x2a9;
        for (int q = 0; q < 23; q++) memcpy(p.Next().w, &mConstants[4 * q], 16);
        m->DrawShowing(RndDrawable::kDrawNormal);
        ThePsRnd.EndDrawing();
        Drain();
        return TheGs().Mem().ReadPixel(PSMCT32, page * 32, 10, x, y);
    }
    std::vector<uint32_t> mConstants;
};
PS_RND_TEST_P(PsMeshTest);

TEST_P(PsMeshTest, AStaticPacketHoldsIndicesHeaderVerticesAndTheStart) {
    PsMesh *m = NewMesh("static");
    TwoTriangles(m, 0);
    ASSERT_TRUE(m->FacePacket());
    EXPECT_FALSE(m->PacketRefsVerts());
    std::vector<uint32_t> w = Words(m);
    // The index UNPACK: V4-16, FLG, two qwords (6 indices and two zeros) at 4 x 6 + 1.
    EXPECT_EQ(w[3], 0x6d028000u | 25u);
    // The second strip's first two indices are negated; the last qword ends in zeros.
    std::vector<int16_t> idx;
    for (int i = 0; i < 4; i++) idx.push_back((int16_t)(w[4 + i] & 0xFFFF)), idx.push_back((int16_t)(w[4 + i] >> 16));
    int negated = 0;
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ((std::abs(idx[i]) - 1) % 4, 0) << i;
        negated += idx[i] < 0;
    }
    EXPECT_EQ(negated, 2);
    EXPECT_LT(idx[3], 0);
    EXPECT_LT(idx[4], 0);
    EXPECT_EQ(idx[6], 0);
    EXPECT_EQ(idx[7], 0);
    // The header: 6 vertices, indices at 25, end 27, no skin.
    EXPECT_EQ(w[11], 0x6c018000u);
    EXPECT_EQ(std::vector<uint32_t>(w.begin() + 12, w.begin() + 16),
              (std::vector<uint32_t>{6, 25, 27, (uint32_t)kVu1EmptySub}));
    // STCYCL 4 2, positions and normals; STCYCL 4 1, colours, UVs; STCYCL 1 1.
    EXPECT_EQ(w[16], 0x01000204u);
    EXPECT_EQ(w[17], 0x680c8001u);
    size_t c = 18 + 36;
    EXPECT_EQ(w[c], 0x01000104u);
    EXPECT_EQ(w[c + 1], 0x6c068003u);
    EXPECT_FLOAT_EQ(F(w[c + 2]), 0.5f);
    EXPECT_FLOAT_EQ(F(w[c + 3]), 0.25f);
    size_t uv = c + 2 + 24;
    EXPECT_EQ(w[uv], 0x64068004u);
    EXPECT_EQ(w[uv + 13], 0x01000101u);
    // MSCAL STRIP closes it, three NOPs after.
    size_t end = w.size() - 4;
    EXPECT_EQ(w[end], 0x14000000u | kVu1Strip);
    EXPECT_EQ(w[end + 1] | w[end + 2] | w[end + 3], 0u);
    EXPECT_EQ(m->LastPatchSize(), 27);
    // Its arrays are gone.
    EXPECT_TRUE(m->Verts().empty());
    EXPECT_TRUE(m->Faces().empty());
    EXPECT_TRUE(m->Patches().empty());
    MemHandle *packet;
    int qwords, patch;
    m->GetMultiMeshPacket(packet, qwords, patch);
    EXPECT_EQ(packet, m->FacePacket());
    EXPECT_EQ(qwords, m->PacketQWords() - 1);
    EXPECT_EQ(patch, 27);
}

// The static packet straight into VIF1 after the renderer loaded VU1: the vertices land in
// their slots through the skipping writes, and STRIP kicks them projected in strip order.
TEST_P(PsMeshTest, AStaticPacketRunsThroughTheVifIntoStrip) {
    struct Kicked {
        std::vector<uint32_t> words;
    };
    static std::vector<Kicked> sKicks;
    sKicks.clear();
    TheVu1().SetKickObserver(
        [](void *, VuUnit &vu, int addr, int qwords) { sKicks.push_back({std::vector<uint32_t>(vu.Word(addr), vu.Word(addr) + 4 * qwords)}); },
        nullptr);
    PsMesh *m = NewMesh("through");
    TwoTriangles(m, 0);
    ASSERT_TRUE(m->FacePacket());
    auto f = [](float x) {
        uint32_t w;
        memcpy(&w, &x, 4);
        return w;
    };
    // The model scaled by 0.1, the identity to clip space, viewport 100 + 100 x, 200 + 100 y:
    // a vertex at x lands at 100 + 10 x. Colour scale 255.
    std::vector<uint32_t> w = {0, 0, 0x10000000u, 0x6c040000u | 0x2a4};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) w.push_back(f(r == c ? (r == 3 ? 1.0f : 0.1f) : 0.0f));
    w.insert(w.end(), {0, 0, 0x10000000u, 0x6c010000u | 0x2a8, 0x8000u, 3u << 28 | 1u << 14 | 4u << 15, 0x412, 0});
    w.insert(w.end(), {0, 0, 0x10000000u, 0x6c020000u | 0x2b0, (uint32_t)kVu1EmptySub, 1, 1, 0, (uint32_t)kVu1EmptySub, 0, 0, 0});
    w.insert(w.end(), {0, 0, 0x10000000u, 0x6c030000u | 0x2b7, f(255), f(255), f(255), f(128), f(100), f(100), f(1), f(0),
                       f(100), f(200), f(0), f(255)});
    w.insert(w.end(), {0, 0, 0x10000000u, 0x6c040000u | 0x2bc});
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) w.push_back(f(r == c ? 1.0f : 0.0f));
    const uint32_t *packet = (const uint32_t *)m->FacePacket()->Lock();
    w.insert(w.end(), packet, packet + m->PacketQWords() * 4);
    m->FacePacket()->Unlock();
    uint64_t cursor = ClockCycles();
    EXPECT_EQ(TheVif(1).Feed(w.data(), w.size(), 0, cursor), w.size()) << TheVif(1).Waiting();
    TheVu1().SetKickObserver(nullptr, nullptr);
    for (const std::string &f : PsFaults()) ADD_FAILURE() << f;
    PsFaults().clear();
    ASSERT_EQ(sKicks.size(), 1u);
    const std::vector<uint32_t> &k = sKicks[0].words;
    ASSERT_EQ(k[0] & 0x7FFF, 6u);
    // Triangle 0 1 2, then 3 4 5 starting anew (ADC on its first two).
    const float xs[6] = {0, 1, 2, 3, 4, 5}, ys[6] = {0, 1, 2, 0, 1, 2};
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < 6; i++) {
        const uint32_t *v = &k[4 + 12 * i];
        got.push_back({(int)v[8], (int)v[9]});
        EXPECT_EQ(v[4], 127u) << i; // 0.5 x 255
        EXPECT_EQ((v[11] >> 15) & 1, i == 3 || i == 4 ? 1u : 0u) << i;
    }
    std::vector<std::pair<int, int>> want;
    for (int i = 0; i < 6; i++) want.push_back({(int)((100 + 10 * xs[i]) * 16), (int)((200 + 10 * ys[i]) * 16)});
    std::sort(got.begin(), got.begin() + 3);
    std::sort(got.begin() + 3, got.end());
    EXPECT_EQ(got, want);
}

TEST_P(PsMeshTest, AMutablePacketPointsRefTagsAtTheLiveVertices) {
    PsMesh *m = NewMesh("mutable");
    TwoTriangles(m, RndMesh::kSyncAll);
    ASSERT_TRUE(m->FacePacket());
    EXPECT_EQ(m->Verts().size(), 6);
    EXPECT_EQ(m->Faces().size(), 2u);
    bool reachable = DmaPhysical(m->Verts().begin()) != 0xFFFFFFFFu;
    ASSERT_EQ(m->PacketRefsVerts(), reachable);
    if (!reachable) return; // copied as a static packet where the heaps are off
    std::vector<uint32_t> w = Words(m);
    // cnt over the index UNPACK, the indices, the header UNPACK and header, and the vertex UNPACK.
    EXPECT_EQ(w[0], 1u << 28 | 5u);
    EXPECT_EQ(w[4 * 5 + 3], 0x6c188001u);
    std::vector<uint32_t> refs;
    for (int i = 0; i < 6; i++) {
        const uint32_t *t = &w[4 * (6 + i)];
        EXPECT_EQ(t[0], 3u << 28 | 4u);
        refs.push_back(t[1]);
    }
    for (uint32_t a : refs) {
        bool found = false;
        for (int i = 0; i < 6; i++) found |= a == DmaPhysical(&m->Verts()[i]);
        EXPECT_TRUE(found) << std::hex << a;
    }
    // The last cnt covers the MSCAL.
    EXPECT_EQ(w[4 * 12], 1u << 28 | 1u);
    EXPECT_EQ(w[4 * 13], 0x14000000u | kVu1Strip);
    EXPECT_EQ(m->PacketQWords(), 14);
    MemHandle *packet;
    int qwords, patch;
    m->GetMultiMeshPacket(packet, qwords, patch);
    EXPECT_EQ(qwords, 12);

    // A copy's tags point into its own vertices.
    PsMesh *copy = NewMesh("copy");
    copy->Copy(m, Orv::kCopyFull);
    ASSERT_TRUE(copy->FacePacket());
    ASSERT_TRUE(copy->PacketRefsVerts());
    std::vector<uint32_t> cw = Words(copy);
    uintptr_t lo = DmaPhysical(copy->Verts().begin()), hi = DmaPhysical(copy->Verts().end() - 1);
    for (int i = 0; i < 6; i++) {
        uint32_t a = cw[4 * (6 + i) + 1];
        EXPECT_TRUE(a >= lo && a <= hi) << i;
    }
}

TEST_P(PsMeshTest, MeshesComeFromTheirPoolAndGoBackToIt) {
    int before = PsMesh::PoolMeshes();
    PsMesh *a = NewMesh("a"), *b = NewMesh("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(PsMesh::PoolMeshes(), before + 2);
    TwoTriangles(a, 0);
    delete a;
    EXPECT_EQ(PsMesh::PoolMeshes(), before + 1);
    // The node freed last is the next one handed out, whole and fresh.
    PsMesh *c = NewMesh("c");
    EXPECT_EQ((void *)c, (void *)a);
    EXPECT_EQ(c->Verts().size(), 0);
    EXPECT_EQ(c->FacePacket(), nullptr);
    delete b;
    delete c;
    EXPECT_EQ(PsMesh::PoolMeshes(), before);
}

TEST_P(PsMeshTest, TheSkinProgramFollowsTheBonesSet) {
    RndTransformable *b0 = Orv::Object::New<RndTransformable>(), *b2 = Orv::Object::New<RndTransformable>();
    struct Case {
        const char *name;
        bool first, third;
        int program;
    } cases[] = {{"no bones", false, false, kVu1EmptySub}, {"bone 0", true, false, kVu1Skin1}, {"bones 0 and 2", true, true, kVu1Skin3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PsMesh *m = NewMesh(c.name);
        if (c.first) {
            RndMesh::Bones *b = m->MakeBones();
            b->SetBone(0, b0);
            if (c.third) b->SetBone(2, b2);
        }
        TwoTriangles(m, 0);
        ASSERT_TRUE(m->FacePacket());
        EXPECT_EQ(Words(m)[15], (uint32_t)c.program);
        delete m;
    }
    delete b0;
    delete b2;
}

TEST_P(PsMeshTest, WithoutFacesOrVerticesThereIsNoPacket) {
    PsMesh *m = NewMesh("empty");
    m->Sync(RndMesh::kSyncAll);
    EXPECT_FALSE(m->FacePacket());
    m->Verts().resize(3);
    m->Sync(RndMesh::kSyncAll);
    EXPECT_FALSE(m->FacePacket());
}

TEST_P(PsMeshTest, APatchTooLargeIsANoticeAndNoPacket) {
    NoticeCatcher notices;
    PsMesh *m = NewMesh("large");
    m->SetMutable(RndMesh::kSyncAll);
    m->Verts().resize(300);
    for (int i = 0; i < 100; i++) m->Faces().push_back(RndMesh::Face(3 * i, 3 * i + 1, 3 * i + 2));
    // Patches as a record could give them, past what a batch holds.
    m->Patches() = {100};
    m->UpdateFacePacket();
    EXPECT_FALSE(m->FacePacket());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Patch too large (faces:100"), std::string::npos) << notices.Notices()[0];
    // Cut properly, the same faces fit.
    notices.Clear();
    m->Sync(RndMesh::kSyncAll);
    EXPECT_TRUE(m->FacePacket());
    EXPECT_TRUE(notices.Notices().empty());
}

}

namespace {

// A grid of 3,042 faces cut greedily: every patch fits its batch, and the packet holds them all.
TEST_P(PsMeshTest, ALargeGridFitsItsPatchesIntoBatches) {
    NoticeCatcher notices;
    PsMesh *m = NewMesh("grid");
    m->SetMutable(RndMesh::kSyncFaces);
    const int n = 40;
    m->Verts().resize(n * n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) m->Verts()[y * n + x].pos.Set((float)x, (float)y, 0);
    for (int y = 0; y + 1 < n; y++)
        for (int x = 0; x + 1 < n; x++) {
            uint16_t a = (uint16_t)(y * n + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + n), d = (uint16_t)(c + 1);
            m->Faces().push_back(RndMesh::Face(a, b, d));
            m->Faces().push_back(RndMesh::Face(a, d, c));
        }
    m->Sync(RndMesh::kSyncFaces);
    EXPECT_TRUE(notices.Notices().empty()) << notices.Notices()[0];
    ASSERT_TRUE(m->FacePacket());
    EXPECT_LE(m->LastPatchSize(), 330);
    // One start per patch, STRIP first.
    std::vector<uint32_t> w = Words(m);
    int starts = 0, strips = 0;
    for (size_t q = 0; q < w.size(); q += 4) {
        if (w[q] == (0x14000000u | kVu1Strip) && !w[q + 1] && !w[q + 2] && !w[q + 3]) strips++;
        if (w[q] == 0x17000000u && !w[q + 1] && !w[q + 2] && !w[q + 3]) starts++;
    }
    EXPECT_EQ(strips, 1);
    EXPECT_EQ(starts + 1, (int)m->Patches().size());
}

}

namespace {

// VU1's camera and material constants written straight into its memory, as the console's
// cameras and materials will upload them: the identity to clip space, clip x, y onto the
// 640 x 448 screen around its centre, no fog, unlit, colour scale 255.
void PlainConstants() {
    VuUnit &vu = TheVu1();
    auto q = [&](int addr, float x, float y, float z, float w) {
        float *f = vu.Float(addr);
        f[0] = x, f[1] = y, f[2] = z, f[3] = w;
    };
    for (int r = 0; r < 4; r++) q(0x2bc + r, r == 0, r == 1, r == 2, r == 3);
    q(0x2b8, 320, 224, 0, 0);
    q(0x2b9, 2048, 2048, 30000, 255);
    q(0x2b7, 255, 255, 255, 128);
    int32_t lit[4] = {kVu1EmptySub, 1, 1, 0}, gen[4] = {kVu1EmptySub, 0, 0, 0};
    memcpy(vu.Word(0x2b0), lit, 16);
    memcpy(vu.Word(0x2b1), gen, 16);
}

// A red quad drawn in a frame: its matrices and tags go up with it, its packet runs through
// STRIP, and the GS shows it; moved off the centre, the centre is clear again. A mutable mesh
// shows a colour change in the next frame.
TEST_P(PsMeshTest, AMeshDrawnInAFrameShowsOnTheScreen) {
    for (int mutableFlags : {0, (int)RndMesh::kSyncAll}) {
        SCOPED_TRACE(mutableFlags);
        PsMesh *m = NewMesh(mutableFlags ? "quad_mutable" : "quad");
        m->SetMutable(mutableFlags);
        m->Verts().resize(4);
        for (int i = 0; i < 4; i++) {
            m->Verts()[i].pos.Set(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, 0);
            m->Verts()[i].color.Set(1, 0, 0, 1);
        }
        m->Faces() = {RndMesh::Face(0, 1, 2), RndMesh::Face(1, 3, 2)};
        m->Sync(RndMesh::kSyncAll);
        ASSERT_TRUE(m->FacePacket());
        PlainConstants();
        mConstants.clear();
        EXPECT_EQ(Frame(m), 0x800000FFu);
        if (mutableFlags) {
            for (int i = 0; i < 4; i++) m->Verts()[i].color.Set(0, 1, 0, 1);
            m->Sync(RndMesh::kSyncColor);
            EXPECT_EQ(Frame(m), 0x8000FF00u);
        }
        Transform away;
        away.Reset();
        away.v.Set(0.9f, 0, 0);
        m->SetLocalXfm(away);
        EXPECT_EQ(Frame(m) & 0xFFFFFF, 0x4C4C4Cu);
        EXPECT_TRUE(PsFaults().empty()) << PsFaults()[0];
        delete m;
    }
}

}

namespace {

class PsMeshFrameTest : public PsMeshTest {
protected:
    // A quad over x, y in -0.5..0.5 (vertices 0, 1 at the bottom, 2, 3 at the top).
    PsMesh *Quad(const char *name, const Orv::Color &color) {
        PsMesh *m = NewMesh(name);
        m->Verts().resize(4);
        for (int i = 0; i < 4; i++) {
            m->Verts()[i].pos.Set(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, 0);
            m->Verts()[i].norm.Set(0, 0, 1);
            m->Verts()[i].color = color;
        }
        m->Faces() = {RndMesh::Face(0, 1, 2), RndMesh::Face(1, 3, 2)};
        return m;
    }
    static void Q(int addr, float x, float y, float z, float w) {
        float *f = TheVu1().Float(addr);
        f[0] = x, f[1] = y, f[2] = z, f[3] = w;
    }
};
PS_RND_TEST_P(PsMeshFrameTest);

// The VU1 constants as the test wrote them: one Gouraud pass, no material state.
RndMat *PlainPass(RndMat *, unsigned long &prim) {
    prim |= 0x8;
    return nullptr;
}

// Under DIRLIT with two lights (one along the normal, one at 60 degrees) the centre is
// d0 C0 Kd + d1 C1 Kd + Kd A per channel, times 255, truncated.
TEST_P(PsMeshFrameTest, ALitMeshShowsItsLightingFormula) {
    RndMat *(*old)(RndMat *, unsigned long &) = PsMesh::sSelectPass;
    PsMesh::sSelectPass = PlainPass;
    PsMesh *m = Quad("lit", Orv::Color(0, 0, 0, 1));
    m->Sync(RndMesh::kSyncAll);
    PlainConstants();
    int32_t dirlit[4] = {kVu1DirLitSub, 0, 0, 1};
    memcpy(TheVu1().Word(0x2b0), dirlit, 16);
    Q(0x2a9, 0.2f, 0.1f, 0, 1);               // ambient
    Q(0x2aa, 0.5f, 0.5f, 0.5f, 0);            // light 0
    Q(0x2ab, 0.4f, 0.2f, 0, 0);               // light 1
    Q(0x2ac, 0, 0, 0, 0);                     // light 2 off
    Q(0x2ad, 0, 0.8660254f, 0, 0);            // x of the three light vectors
    Q(0x2ae, 0, 0, 0, 0);
    Q(0x2af, 1, 0.5f, 0, 0);
    Q(0x2b2, 1, 0.5f, 1, 1);                  // Kd
    float r = 1 * (0.5f + 0.5f * 0.4f + 0.2f), g = 0.5f * (0.5f + 0.5f * 0.2f + 0.1f), b = 1 * (0.5f + 0 + 0);
    uint32_t expect = 0x80000000u | (uint32_t)(int)(b * 255) << 16 | (uint32_t)(int)(g * 255) << 8 | (uint32_t)(int)(r * 255);
    EXPECT_EQ(Frame(m), expect);
    PsMesh::sSelectPass = old;
    delete m;
}

// A two-bone skin: the top vertices follow bone 1, so moving it up stretches the quad over a
// row it did not reach before.
TEST_P(PsMeshFrameTest, ASkinnedMeshBendsWithItsBones) {
    RndTransformable *b0 = Orv::Object::New<RndTransformable>(), *b1 = Orv::Object::New<RndTransformable>();
    PsMesh *m = Quad("skinned", Orv::Color(1, 0, 0, 0));
    for (int i = 2; i < 4; i++) m->Verts()[i].color.Set(0, 1, 0, 0);
    RndMesh::Bones *bones = m->MakeBones();
    bones->SetBone(0, b0);
    bones->SetBone(1, b1);
    m->Sync(RndMesh::kSyncAll);
    PlainConstants();
    // Row 224 + 0.8 x 224 (screen y grows with clip y here): outside the quad at rest.
    const int row = 224 + (int)(0.8f * 224);
    EXPECT_EQ(Frame(m, 320, row) & 0xFFFFFF, 0x4C4C4Cu);
    // Skinned vertices are white whatever the weights were.
    EXPECT_EQ(Frame(m), 0x80FFFFFFu);
    Transform up;
    up.Reset();
    up.v.Set(0, 0.5f, 0);
    b1->SetLocalXfm(up);
    EXPECT_EQ(Frame(m, 320, row), 0x80FFFFFFu);
    // Bone 0 stays: the bottom edge has not moved.
    EXPECT_EQ(Frame(m, 320, 224 - (int)(0.6f * 224)) & 0xFFFFFF, 0x4C4C4Cu);
    delete m;
    delete b0;
    delete b1;
}

}

namespace {

int gPasses = 0;
RndMat *gSecond = nullptr;
// Two passes: the second blends (ABE).
RndMat *TwoPasses(RndMat *mat, unsigned long &prim) {
    gPasses++;
    if (mat == gSecond) {
        prim |= 0x40;
        return nullptr;
    }
    return gSecond;
}

// A material with a next pass sends the face packet again, under that pass's PRIM.
TEST_P(PsMeshFrameTest, ANextPassSendsThePacketTwice) {
    static std::vector<uint64_t> sTags;
    sTags.clear();
    gPasses = 0;
    gSecond = Orv::Object::New<RndMat>();
    PsMesh *m = Quad("passes", Orv::Color(1, 1, 1, 1));
    m->Sync(RndMesh::kSyncAll);
    PlainConstants();
    TheVu1().SetKickObserver([](void *, VuUnit &vu, int addr, int) {
        if (addr != 0x3e2) sTags.push_back((uint64_t)vu.Word(addr)[0] | (uint64_t)vu.Word(addr)[1] << 32);
    }, nullptr);
    RndMat *(*old)(RndMat *, unsigned long &) = PsMesh::sSelectPass;
    PsMesh::sSelectPass = TwoPasses;
    Frame(m);
    PsMesh::sSelectPass = old;
    TheVu1().SetKickObserver(nullptr, nullptr);
    EXPECT_EQ(gPasses, 2);
    ASSERT_EQ(sTags.size(), 2u);
    EXPECT_EQ(sTags[0] >> 47 & 0x7FF, 4u);
    EXPECT_EQ(sTags[1] >> 47 & 0x7FF, 0x44u);
    delete m;
    delete gSecond;
}

}

namespace {

// A patch whose batch ends at exactly 330 quadwords (65 slots, 276 strip indices in 69 qwords)
// is taken; one index more ends at 331 and is too large.
TEST_P(PsMeshTest, APatchOfExactly330QuadwordsFits) {
    for (int indices : {276, 277}) {
        SCOPED_TRACE(indices);
        NoticeCatcher notices;
        PsMesh *m = NewMesh(indices == 276 ? "fits" : "over");
        m->SetMutable(RndMesh::kSyncAll);
        m->Verts().resize(65);
        m->Faces() = {RndMesh::Face(0, 1, 2)};
        m->Patches() = {1};
        // The patch's strips as a cached record gives them: one strip over the 65 vertices.
        MemStream s;
        s << 1 << indices << indices;
        for (int i = 0; i < indices; i++) s << (uint16_t)(i % 65);
        s.Seek(0, BinStream::kSeekBegin);
        STRIPERRESULT r;
        ASSERT_TRUE(ReadStripSet(s, r));
        RndMesh::sStriperResults.push_back(r);
        m->UpdateFacePacket();
        EXPECT_TRUE(RndMesh::sStriperResults.empty());
        if (indices == 276) {
            ASSERT_TRUE(m->FacePacket());
            EXPECT_EQ(m->LastPatchSize(), 330);
            EXPECT_TRUE(notices.Notices().empty());
        } else {
            EXPECT_FALSE(m->FacePacket());
            ASSERT_EQ(notices.Notices().size(), 1u);
            EXPECT_EQ(notices.Notices()[0], "Patch too large (faces:1, strips:280, verts:65)");
        }
        delete m;
    }
}

}
