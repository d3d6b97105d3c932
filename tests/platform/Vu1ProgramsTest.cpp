// VU1's microprograms, fed VIF1 streams as the renderer sends them, read at the GIF (each kicked
// packet) and at the GS (registers and pixels).
#include "GsDrawTestSupport.h"
#include "platform/gs/Vif.h"
#include "platform/vu1/Vu1.h"
#include "platform/vu1/Vu1Code.h"
#include <cmath>

namespace {

// Runs VU1 microprograms on a double-buffered input area and checks what they kick and what they
// leave in memory. A test builds a VIF word stream from a scene block, a batch and a start code,
// then sends it by DMA and waits. The kick observer copies the packets into a list that tests
// clear themselves between cases. Programs that emit no vertices are checked by reading the vertex
// slots back from the input buffer. Microcode must be loaded before a batch is started, and again
// after a power-on.
struct V4 {
    float x, y, z, w;
};

// A vertex as a kick carries it.
struct GifVert {
    // Already multiplied by q, so the GS can divide per pixel: s = 2 at w = 2 arrives as 1 with q
    // = 0.5.
    float s, t, q;
    uint32_t rgba[4];
    // Fixed point with four fraction bits, z included: a screen z of 2000 arrives as 32000.
    int32_t xyz[3];
    uint32_t fw; // fog << 4, ADC in bit 15
    bool Adc() const { return (fw >> 15) & 1; }
    int Fog() const { return (fw >> 4) & 0xFF; }
    double X() const { return xyz[0] / 16.0; }
    double Y() const { return xyz[1] / 16.0; }
};

// A copy of one GIF packet taken at the moment of its kick. addr is the quadword address of its
// tag, which tells the two output buffers and the clipper's fan tag apart.
struct Kicked {
    int addr;
    std::vector<uint32_t> words;
    // NLOOP is the low 15 bits of the tag. It counts vertices in a three-register packet and whole
    // sprites in a six-register one.
    int Nloop() const { return words[0] & 0x7FFF; }
    GifVert Vert(int i) const {
        // Four words of tag, then three quadwords (12 words) per vertex, so vertex 2 starts at
        // word 28. This fits packets whose registers are ST, RGBAQ, XYZF2.
        const uint32_t *w = &words[4 + 12 * i];
        GifVert v;
        memcpy(&v.s, &w[0], 4), memcpy(&v.t, &w[1], 4), memcpy(&v.q, &w[2], 4);
        for (int k = 0; k < 4; k++) v.rgba[k] = w[4 + k];
        for (int k = 0; k < 3; k++) v.xyz[k] = (int32_t)w[8 + k];
        v.fw = w[11];
        return v;
    }
};

// PACKED, 3 registers ST, RGBAQ, XYZF2; PRIM as given.
uint64_t StripTagLo(int prim) { return GifTag(0, true, 0, 3, true, prim); }
// Register descriptors are read from the lowest nibble up: 2 is ST, 1 is RGBAQ, 4 is XYZF2.
const uint64_t kStripRegs = 0x412;

// The fixture. It holds the recorder, the stream builders and the default scene that the tests
// alter one field at a time.
class Vu1Test : public GsDrawTest {
protected:
    void SetUp() override {
        GsDrawTest::SetUp();
        TheVu1().SetKickObserver(Observe, this);
        Clear(0);
    }
    // The observer holds a raw pointer to this fixture, so it is detached before the fixture goes
    // away.
    void TearDown() override {
        TheVu1().SetKickObserver(nullptr, nullptr);
        GsDrawTest::TearDown();
    }
    // Copies the packet at once, because the programs reuse the two output buffers and would
    // overwrite it. Addresses count quadwords, hence four words for each.
    static void Observe(void *self, VuUnit &vu, int addr, int qwords) {
        Kicked k{addr, std::vector<uint32_t>(vu.Word(addr), vu.Word(addr) + qwords * 4)};
        ((Vu1Test *)self)->mKicks.push_back(k);
    }

    // Sends the words as one DMA chain and waits for it. The result is true if the transfer
    // finished and added no fault, so faults left from earlier calls don't count. Tests that
    // expect a fault ignore the result and read the fault list.
    bool SendVif(std::vector<uint32_t> words) {
        while (words.size() % 4) words.push_back(0);
        // One quadword more than the data, for the DMA tag in front of it. The zero words used as
        // padding are VIF NOPs, so they do nothing at the end of a stream.
        Quads q((int)words.size() / 4 + 1);
        q.Tag(kTagEnd, (int)words.size() / 4);
        memcpy(q.Word(1), words.data(), words.size() * 4);
        size_t faults = Faults().size();
        StartChain(kDmaVif1, q.Addr(0));
        return Wait(kDmaVif1) && Faults().size() == faults;
    }

    // The image's MPGs, the double buffer and the output-buffer set-up, as the renderer's reset.
    std::vector<uint32_t> MicrocodeWords(const char *skip = nullptr) {
        std::vector<uint32_t> w;
        for (int i = 0; i < kVu1CodeRangeCount; i++) {
            const Vu1CodeRange &r = kVu1CodeRanges[i];
            if (skip && !strcmp(skip, r.name)) continue;
            // MPG data must start on a 64-bit boundary, so the code itself has to sit at an odd
            // word. From an empty list: NOP at 0, MPG at 1, instructions from 2. A range adds an
            // even number of words, so the next one needs its own NOP.
            if (w.size() % 2 == 0) w.push_back(0);
            // The count field has eight bits and 0 stands for 256, which is what STRIP's 256
            // instructions become under the mask.
            w.push_back(VifCode(kVifMpg, r.count & 0xFF, r.addr));
            for (int k = 0; k < r.count; k++) {
                uint64_t word = Vu1CodeWord(r.addr + k);
                w.push_back((uint32_t)word), w.push_back((uint32_t)(word >> 32));
            }
        }
        // Input buffers at quadwords 0 and 330, and a write cycle of 1:1 so unpacked quadwords
        // land next to each other. The set-up program comes last because its code must be in micro
        // memory before it can run.
        for (uint32_t c : {VifCode(kVifBase, 0, 0), VifCode(kVifOffset, 0, 330), VifCode(kVifStcycl, 0, 0x0101),
                           VifCode(kVifMscal, 0, kVu1OutputSetup)})
            w.push_back(c);
        return w;
    }
    void LoadMicrocode() { ASSERT_TRUE(SendVif(MicrocodeWords())) << AllFaults(); }

    // Quadwords into VU1 memory: absolute, or into the next input buffer (FLG).
    static void Put(std::vector<uint32_t> &w, int addr, const std::vector<std::vector<uint32_t>> &qws, bool flg = false) {
        // Two NOPs, the FLUSHE and the UNPACK fill one quadword, so the data keeps the alignment
        // the list had. FLUSHE holds the upload back until the running microprogram has ended, so
        // a program doesn't see its data change under it.
        w.push_back(0), w.push_back(0), w.push_back(VifCode(kVifFlushe));
        // An unpack of four 32-bit fields, written as they stand. NUM has eight bits, so one call
        // carries up to 256 quadwords; the largest patch here, 50 slots and 95 indices, takes 1 +
        // 200 + 24 = 225. Bit 15 makes the address relative to the buffer being filled.
        w.push_back(VifCode(Unpack(3, 0), (int)qws.size() & 0xFF, addr | (flg ? 0x8000 : 0)));
        for (const auto &q : qws) w.insert(w.end(), q.begin(), q.end());
    }
    // Packs floats by their bits, while the integer form beside it stores plain values. A quadword
    // has to be built with the one its program field expects, since UNPACK converts neither.
    static std::vector<uint32_t> F(float x, float y, float z, float w) {
        return {FloatBits(x), FloatBits(y), FloatBits(z), FloatBits(w)};
    }
    static std::vector<uint32_t> I(int32_t x, int32_t y, int32_t z, int32_t w) {
        return {(uint32_t)x, (uint32_t)y, (uint32_t)z, (uint32_t)w};
    }

    // The fixed data of a plain pass: identity model and clip matrices, a 64 x 32 viewport in
    // 12.4 screen space (x, y in -1..1 onto 0..64 and 0..32), colour scale 255, fog off (255),
    // unlit and untextured, tags for triangle strips and fans.
    struct Scene {
        float model[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        float clip[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        // The w components make the fog: offset.w + scale.w * w, here a constant 255. For depth, z
        // / w of 0.5 gives 0.5 * 1000 + 2000 = 2500.
        float scale[4] = {32, 16, 1000, 0}, offset[4] = {32, 16, 2000, 255};
        // Alpha is scaled to 128 and not 255, because the GS treats 128 as one.
        float colorScale[4] = {255, 255, 255, 128};
        // x is the address of the lighting subroutine, y picks the vertex colour over kd as the
        // base, and w turns the ambient on.
        int32_t material[4] = {kVu1EmptySub, 1, 1, 0};
        int32_t texGen = kVu1EmptySub;
        float kd[4] = {1, 1, 1, 1}, ambient[4] = {0, 0, 0, 1};
        // Colours go one light to a row. Directions are stored the other way round, with component
        // k of light i at lightVec[k][i].
        float lightColor[3][4] = {}, lightVec[3][4] = {};
        float texXfm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
        // extent is the half width and half height of a particle of size 1, in clip units.
        float eye[4] = {0, 0, 0, 1}, extent[4] = {0.1f, 0.1f, 0, 0};
        float bones[4][4][4] = {};
        int prim = 4;
        // Registers per loop and their descriptors must change together. Sprites use six, two
        // vertices' worth, so that one loop is one sprite.
        int nreg = 3;
        uint64_t regs = kStripRegs;
    };
    // Lays out the block the programs read at fixed addresses. The order of the pushes is the
    // memory map, so inserting or moving one shifts everything after it.
    std::vector<uint32_t> SceneWords(const Scene &s) {
        std::vector<uint32_t> w;
        std::vector<std::vector<uint32_t>> q;
        for (int b = 0; b < 4; b++)
            for (int r = 0; r < 4; r++) q.push_back(F(s.bones[b][r][0], s.bones[b][r][1], s.bones[b][r][2], s.bones[b][r][3]));
        // The four bones of four rows take 0x294 to 0x2a3, which puts the model matrix at 0x2a4
        // and the strip's GIF tag at 0x2a8.
        for (int r = 0; r < 4; r++) q.push_back(F(s.model[r][0], s.model[r][1], s.model[r][2], s.model[r][3]));
        uint64_t tag = GifTag(0, true, 0, s.nreg, true, s.prim);
        q.push_back(I((int32_t)tag, (int32_t)(tag >> 32), (int32_t)s.regs, (int32_t)(s.regs >> 32)));
        q.push_back(F(s.ambient[0], s.ambient[1], s.ambient[2], s.ambient[3]));
        for (int i = 0; i < 3; i++) q.push_back(F(s.lightColor[i][0], s.lightColor[i][1], s.lightColor[i][2], s.lightColor[i][3]));
        for (int i = 0; i < 3; i++) q.push_back(F(s.lightVec[i][0], s.lightVec[i][1], s.lightVec[i][2], s.lightVec[i][3]));
        // Quadword 28 of the block, so 0x2b0, with the texture generator next at 0x2b1. The fault
        // texts name these two addresses.
        q.push_back(I(s.material[0], s.material[1], s.material[2], s.material[3]));
        q.push_back(I(s.texGen, 0, 0, 0));
        q.push_back(F(s.kd[0], s.kd[1], s.kd[2], s.kd[3]));
        for (int r = 0; r < 4; r++) q.push_back(F(s.texXfm[r][0], s.texXfm[r][1], s.texXfm[r][2], s.texXfm[r][3]));
        q.push_back(F(s.colorScale[0], s.colorScale[1], s.colorScale[2], s.colorScale[3]));
        q.push_back(F(s.scale[0], s.scale[1], s.scale[2], s.scale[3]));
        q.push_back(F(s.offset[0], s.offset[1], s.offset[2], s.offset[3]));
        q.push_back(F(s.eye[0], s.eye[1], s.eye[2], s.eye[3]));
        q.push_back(F(s.extent[0], s.extent[1], s.extent[2], s.extent[3]));
        // The last four of 44 quadwords, at 0x2bc to 0x2bf.
        for (int r = 0; r < 4; r++) q.push_back(F(s.clip[r][0], s.clip[r][1], s.clip[r][2], s.clip[r][3]));
        Put(w, 0x294, q);
        // Keeps the primitive's attribute bits and replaces its type with 5, a triangle fan. The
        // tag uses the three-register layout whatever the scene's own registers are, and its
        // address is how a test recognises the clipper's kicks.
        uint64_t fan = StripTagLo((s.prim & ~7) | 5);
        Put(w, 0x3e2, {I((int32_t)fan, (int32_t)(fan >> 32), (int32_t)kStripRegs, 0)});
        return w;
    }

public:
    struct Vert {
        V4 pos, normal, color;
        float u, v;
    };

protected:
    // A patch batch: header, slots, strip indices (slot numbers, negative to restart).
    static std::vector<std::vector<uint32_t>> Patch(const std::vector<Vert> &verts, const std::vector<int> &strip,
                                                    int skin = kVu1EmptySub) {
        // Four indices fit in a quadword, rounded up: six indices take two, and an empty strip
        // takes none.
        int n = (int)verts.size(), iq = ((int)strip.size() + 3) / 4;
        std::vector<std::vector<uint32_t>> q;
        // Slot count, offset of the indices, offset just past them, and the skin subroutine. For
        // three vertices and three indices this is 3, 13, 14. A slot is four quadwords and the
        // header is one, hence 4 * n + 1.
        q.push_back(I(n, 4 * n + 1, 4 * n + 1 + iq, skin));
        for (const Vert &v : verts) {
            q.push_back(F(v.pos.x, v.pos.y, v.pos.z, v.pos.w));
            q.push_back(F(v.normal.x, v.normal.y, v.normal.z, v.normal.w));
            // With a skin subroutine this quadword carries the bone weights in place of a colour.
            q.push_back(F(v.color.x, v.color.y, v.color.z, v.color.w));
            q.push_back(F(v.u, v.v, 0, 0));
        }
        for (int i = 0; i < iq; i++) {
            std::vector<uint32_t> idx;
            for (int k = 0; k < 4; k++) {
                size_t at = (size_t)(4 * i + k);
                int s = at < strip.size() ? strip[at] : 0;
                // An index is the offset of the slot's first quadword in the batch: slot 2 becomes
                // 9, and -2 becomes -9 to mark a restart. Slot 0 has no negative form, so a
                // restart can't name it. Unused places hold 0, which no slot yields because
                // offsets start at 1.
                idx.push_back(at >= strip.size() ? 0u : (uint32_t)(s < 0 ? -(4 * -s + 1) : 4 * s + 1));
            }
            q.push_back(idx);
        }
        return q;
    }
    // One patch's batch and its start.
    bool DrawPatch(const Scene &s, const std::vector<Vert> &verts, const std::vector<int> &strip, int skin = kVu1EmptySub,
                   uint32_t start = VifCode(kVifMscal, 0, kVu1Strip)) {
        // The scene goes along with the batch each time, so a call doesn't depend on constants
        // left by the one before. Recorded kicks are not cleared here.
        std::vector<uint32_t> w = SceneWords(s);
        // Written relative to the buffer being filled. The start code that follows swaps the
        // buffers, so it has to come after the batch.
        Put(w, 0, Patch(verts, strip, skin), true);
        w.push_back(start);
        return SendVif(w);
    }
    std::vector<GifVert> Verts(const Kicked &k) const {
        std::vector<GifVert> v;
        for (int i = 0; i < k.Nloop(); i++) v.push_back(k.Vert(i));
        return v;
    }

    // Packets in kick order since the last clear, with strips, fans and sprites mixed.
    std::vector<Kicked> mKicks;
};
GRAPHICS_TEST_P(Vu1Test);

// A vertex with its normal along +z, white and at w = 1 unless told otherwise, so a test spells
// out just what it is about.
Vu1Test::Vert At(float x, float y, float z = 0, float w = 1, V4 color = {1, 1, 1, 1}, float u = 0, float v = 0) {
    return {{x, y, z, w}, {0, 0, 1, 0}, color, u, v};
}

TEST_P(Vu1Test, ProgramsRunOnlyWhereTheLastUploadsHoldTheirCode) {
    struct Case {
        const char *name;
        const char *skip; // a range left out of the load
        uint32_t start;
        const char *fault;
    } cases[] = {
        {"nothing loaded", "*", VifCode(kVifMscal, 0, kVu1Strip), "does not hold STRIP (0x19b, 256 instructions)"},
        {"the clipper left out", "CLIP", VifCode(kVifMscal, 0, kVu1Strip), "does not hold CLIP"},
        {"a start inside a program", nullptr, VifCode(kVifMscal, 0, kVu1Strip + 1), "no VU1 microprogram is registered at 0x19c"},
        {"a subroutine started by the VIF", nullptr, VifCode(kVifMscal, 0, kVu1DirLitSub),
         "0x6ec is the VU1 subroutine DIRLIT, not a program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the machine between cases. Otherwise microcode loaded for one case would still
        // satisfy the check in the next.
        GraphicsPowerOn();
        Faults().clear();
        std::vector<uint32_t> w;
        // An asterisk means no upload at all, a name leaves out that range, and null loads
        // everything.
        if (strcmp(c.skip ? c.skip : "", "*")) w = MicrocodeWords(c.skip);
        w.push_back(c.start);
        SendVif(w);
        ASSERT_FALSE(Faults().empty());
        // The bad start is the last code in the stream, so its fault is looked for at the end of
        // the list.
        EXPECT_NE(Faults().back().find(c.fault), std::string::npos) << AllFaults();
    }
}

TEST_P(Vu1Test, ASubroutineAddressMustNameARegisteredSubroutine) {
    LoadMicrocode();
    struct Case {
        const char *name;
        // One address is bad in each case and the other two name the empty subroutine. The
        // lighting case uses STRIP's own address, which is registered but as a program, to show
        // that being known is not enough.
        int skin, light, texGen;
        const char *fault;
    } cases[] = {
        {"skin", 0x123, kVu1EmptySub, kVu1EmptySub, "STRIP: the subroutine address in the patch header's w: 0x123 is no VU1 subroutine"},
        {"lighting", kVu1EmptySub, kVu1Strip, kVu1EmptySub, "STRIP: the subroutine address in 0x2b0.x: 0x19b is no VU1 subroutine"},
        {"texture generation", kVu1EmptySub, kVu1EmptySub, 0x7ff, "in 0x2b1.x: 0x7ff is no VU1 subroutine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Faults().clear();
        Scene s;
        s.material[0] = c.light;
        s.texGen = c.texGen;
        DrawPatch(s, {At(0, 0), At(0.5f, 0), At(0, 0.5f)}, {0, 1, 2}, c.skin);
        // Exactly one fault: the program must stop at the bad address and not go on to report
        // more.
        ASSERT_EQ(Faults().size(), 1u) << AllFaults();
        EXPECT_NE(Faults()[0].find(c.fault), std::string::npos) << Faults()[0];
    }
}

TEST_P(Vu1Test, StripWritesEachVertexProjectedScaledAndMarked) {
    LoadMicrocode();
    Scene s;
    s.scale[3] = -10, s.offset[3] = 100; // fog = 100 - 10 w
    // Vectors multiply from the left, so row 2 is what z contributes, and its fourth entry adds z
    // to w. Vertex 3 has z = 1 and gets w = 2.
    s.clip[2][3] = 1;                    // w = z + 1
    // Two strips; the second starts with two negated indices. Vertex 3 has w = 2.
    std::vector<Vert> v = {At(-0.5f, -0.5f, 0, 1, {1, 0.5f, 0.25f, 1}, 3, 4), At(0.5f, -0.5f), At(-0.5f, 0.5f),
                           At(2, 2, 1, 1, {0.2f, 0.2f, 0.2f, 0.5f}, 2, 6)};
    // The indices become 1, 5, 9, -5, -9, 13. The last one completes a triangle from slots 1, 2
    // and 3.
    ASSERT_TRUE(DrawPatch(s, v, {0, 1, 2, -1, -2, 3})) << AllFaults();
    ASSERT_EQ(mKicks.size(), 1u);
    EXPECT_EQ(mKicks[0].addr, kVu1OutBufferA);
    std::vector<GifVert> out = Verts(mKicks[0]);
    ASSERT_EQ(out.size(), 6u);
    // The first two vertices need no ADC, since the tag's PRIM starts an empty strip that can't
    // draw before its third. The restart is in mid-packet, so its first two must be marked or they
    // would join up with the old strip.
    EXPECT_EQ(std::vector<bool>({out[0].Adc(), out[1].Adc(), out[2].Adc(), out[3].Adc(), out[4].Adc(), out[5].Adc()}),
              std::vector<bool>({false, false, false, true, true, false}));
    // 0.5 * 255 truncates to 127; 0.25 * 255 to 63.
    EXPECT_EQ(out[0].rgba[0], 255u);
    EXPECT_EQ(out[0].rgba[1], 127u);
    EXPECT_EQ(out[0].rgba[2], 63u);
    EXPECT_EQ(out[0].rgba[3], 128u);
    EXPECT_FLOAT_EQ(out[0].s, 3);
    EXPECT_FLOAT_EQ(out[0].t, 4);
    EXPECT_FLOAT_EQ(out[0].q, 1);
    // -0.5 * 32 + 32 = 16 pixels across and -0.5 * 16 + 16 = 8 down, in sixteenths.
    EXPECT_EQ(out[0].xyz[0], 16 * 16);
    EXPECT_EQ(out[0].xyz[1], 8 * 16);
    EXPECT_EQ(out[0].xyz[2], 2000 * 16);
    EXPECT_EQ(out[0].Fog(), 90);
    // Divided by w = 2.
    EXPECT_FLOAT_EQ(out[5].s, 1);
    // 6 / 2. Position, depth and texture coordinates are divided by w; the colour below is not, as
    // 0.2 * 255 = 51 shows.
    EXPECT_FLOAT_EQ(out[5].t, 3);
    EXPECT_FLOAT_EQ(out[5].q, 0.5f);
    EXPECT_EQ(out[5].xyz[0], 64 * 16);
    EXPECT_EQ(out[5].xyz[1], 32 * 16);
    EXPECT_EQ(out[5].xyz[2], 2500 * 16);
    EXPECT_EQ(out[5].Fog(), 80);
    EXPECT_EQ(out[5].rgba[0], 51u);
    EXPECT_EQ(out[5].rgba[3], 64u);
    // The GS drew the strip: the first triangle's inside is white.
    EXPECT_EQ(Px(20, 12) & 0xFFFFFF, 0xFFFFFFu);
    // Both triangles lie at x >= 16 and y >= 8, so this corner keeps the clear colour. The white
    // above is slot 2's: PRIM 4 has no Gouraud bit, and a flat triangle takes the colour of its
    // last vertex, not slot 0's mix.
    EXPECT_EQ(Px(2, 2), 0u);
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

TEST_P(Vu1Test, FogIsClampedToItsByte) {
    LoadMicrocode();
    struct Case {
        float scale, offset;
        int fog;
    } cases[] = {{0, 300, 255}, {0, -5, 0}, {0, 254.9f, 254}, {-1000, 10, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        mKicks.clear();
        Scene s;
        // With w = 1 the fog is offset + scale, so the last case gives 10 - 1000 = -990 and must
        // clamp to 0, while 254.9 truncates to 254.
        s.scale[3] = c.scale, s.offset[3] = c.offset;
        ASSERT_TRUE(DrawPatch(s, {At(0, 0), At(0.5f, 0), At(0, 0.5f)}, {0, 1, 2})) << AllFaults();
        ASSERT_EQ(mKicks.size(), 1u);
        for (const GifVert &v : Verts(mKicks[0])) {
            EXPECT_EQ(v.Fog(), c.fog);
            // Fog shares its word with ADC. An unclamped -5 would be -80 in fixed point, whose
            // sign bits also cover bit 15 and would stop the vertex from drawing.
            EXPECT_FALSE(v.Adc());
        }
    }
}

TEST_P(Vu1Test, AFullBufferIsKickedAndTheStripGoesOnWithItsLastTwoVertices) {
    LoadMicrocode();
    struct Case {
        // A buffer holds 48 vertices, and a following one spends two on repeats, leaving 46 new
        // ones. So 95 splits into 48, then 2 + 46, then 2 + 1.
        int verts;
        std::vector<int> kicks;
    } cases[] = {{48, {48}}, {49, {48, 3}}, {50, {48, 4}}, {95, {48, 48, 3}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verts);
        GraphicsPowerOn();
        Clear(0);
        mKicks.clear();
        // The power-on above discarded the microcode, so it has to be loaded again for the case.
        LoadMicrocode();
        std::vector<Vert> verts;
        std::vector<int> strip;
        // A batch holds 50 slots here; a longer strip walks them again.
        for (int i = 0; i < std::min(c.verts, 50); i++) verts.push_back(At(-0.9f + 1.8f * (i / 2) / 25, (i & 1) ? 0.5f : -0.5f));
        // Wraps round, so vertex 50 of the strip is slot 0 again and the batch still fits its
        // input buffer.
        for (int i = 0; i < c.verts; i++) strip.push_back(i % 50);
        ASSERT_TRUE(DrawPatch(Scene(), verts, strip)) << AllFaults();
        std::vector<int> kicks;
        for (const Kicked &k : mKicks) kicks.push_back(k.Nloop());
        EXPECT_EQ(kicks, c.kicks);
        // The buffers alternate, and a later kick starts with the last two of the one before.
        for (size_t i = 1; i < mKicks.size(); i++) {
            EXPECT_NE(mKicks[i].addr, mKicks[i - 1].addr);
            // Any kick but the last is full, so its final two vertices are numbers 46 and 47. They
            // must come first in the next packet, because a new tag restarts the strip and the
            // triangles across the seam would otherwise be lost.
            EXPECT_EQ(mKicks[i].Vert(0).xyz[0], mKicks[i - 1].Vert(46).xyz[0]);
            EXPECT_EQ(mKicks[i].Vert(1).xyz[1], mKicks[i - 1].Vert(47).xyz[1]);
        }
    }
}

TEST_P(Vu1Test, OutputBuffersAlternateAcrossProgramsAndFrames) {
    LoadMicrocode();
    // The first batch starts STRIP by address and the others use MSCNT, which resumes after the
    // point where the program ended. Which output buffer is next must therefore survive the end of
    // a program.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(DrawPatch(Scene(), {At(0, 0), At(0.5f, 0), At(0, 0.5f)}, {0, 1, 2}, kVu1EmptySub,
                                                      VifCode(i ? kVifMscnt : kVifMscal, 0, i ? 0 : kVu1Strip)));
    ASSERT_EQ(mKicks.size(), 3u);
    EXPECT_EQ(mKicks[0].addr, kVu1OutBufferA);
    EXPECT_EQ(mKicks[1].addr, kVu1OutBufferB);
    EXPECT_EQ(mKicks[2].addr, kVu1OutBufferA);
}

// Triangles against the clip volume: what the strip keeps, what goes to the clipper as a fan.
TEST_P(Vu1Test, TrianglesCrossingThePlanesAreClippedToFans) {
    LoadMicrocode();
    struct Case {
        const char *name;
        std::vector<Vert> tri;
        // Two kicks when something is left to draw and one when clipping leaves nothing. A
        // triangle wholly behind the near plane or with a vertex beyond the far plane is dropped
        // without reaching the clipper, so it gives none.
        int fanKicks;   // kicks from the fan tag (its PRIM alone, then the fan)
        // Cutting one corner off a triangle leaves four vertices. Cutting (0,0), (0,1.5), (1.5,0)
        // at x = 1 and y = 1 leaves five: (0,0), (0,1), (0.5,1), (1,0.5), (1,0).
        int fanVerts;   // vertices of the fan, -1 for none, -2 unchecked
        // The third vertex is the one that would draw the triangle. Its ADC must be set when the
        // triangle is dropped or the clipper draws it, or it would appear unclipped as well.
        bool lastAdc;
        bool wFromZ = false; // w = z + 1
    } cases[] = {
        {"inside", {At(-0.5f, -0.5f), At(0.5f, -0.5f), At(0, 0.5f)}, 0, -1, false},
        {"one vertex behind the near plane", {At(-0.5f, -0.5f, 0), At(0.5f, -0.5f, 0), At(0, 0.5f, -3)}, 2, 4, true},
        {"all behind the near plane", {At(-0.5f, -0.5f, -2), At(0.5f, -0.5f, -2), At(0, 0.5f, -3)}, 0, -1, true},
        {"one beyond the far plane", {At(-0.5f, -0.5f), At(0.5f, -0.5f), At(0, 0.5f, 2)}, 0, -1, true},
        {"across x = w", {At(0.5f, -0.5f), At(0.5f, 0.5f), At(1.5f, 0)}, 2, 4, true},
        {"across x = -w", {At(-0.5f, -0.5f), At(-0.5f, 0.5f), At(-1.5f, 0)}, 2, 4, true},
        {"across y = w", {At(-0.5f, 0.5f), At(0.5f, 0.5f), At(0, 1.5f)}, 2, 4, true},
        {"across y = -w", {At(-0.5f, -0.5f), At(0.5f, -0.5f), At(0, -1.5f)}, 2, 4, true},
        {"a corner cut off by two planes", {At(0, 0), At(0, 1.5f), At(1.5f, 0)}, 2, 5, true},
        {"all past one plane", {At(1.5f, 0), At(2, 0.5f), At(1.5f, 0.5f)}, 1, -1, true},
        {"w = 0 counts as outside", {At(-0.5f, -0.5f), At(0.5f, -0.5f), At(0, 0, -1)}, 2, -2, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Faults().clear();
        mKicks.clear();
        Scene s;
        // In the case that uses this, z = -1 gives w = 0, where a division would have no usable
        // result.
        if (c.wFromZ) s.clip[2][3] = 1;
        ASSERT_TRUE(DrawPatch(s, c.tri, {0, 1, 2})) << AllFaults();
        int fans = 0, fanVerts = -1;
        const Kicked *strip = nullptr;
        for (const Kicked &k : mKicks) {
            if (k.addr == 0x3e2) {
                fans++;
                // PRIM starts at bit 47 of the tag, which is bit 15 of the second word, and its
                // low three bits are the type.
                EXPECT_EQ((k.words[1] >> 15) & 7, 5u) << "a fan's PRIM";
                // A kick with NLOOP 0 only sets PRIM, so the vertex count comes from the other
                // one.
                if (k.Nloop()) fanVerts = k.Nloop();
            } else {
                strip = &k;
            }
        }
        EXPECT_EQ(fans, c.fanKicks);
        if (c.fanVerts != -2) {
            EXPECT_EQ(fanVerts, c.fanVerts);
        }
        ASSERT_NE(strip, nullptr);
        // The strip keeps all three vertices even when the triangle is rejected; the ADC bit alone
        // suppresses it, so later triangles can still use them.
        ASSERT_EQ(strip->Nloop(), 3);
        EXPECT_EQ(strip->Vert(2).Adc(), c.lastAdc);
        // Every fan vertex lies on the screen.
        for (const Kicked &k : mKicks)
            if (k.addr == 0x3e2)
                for (int i = 0; i < k.Nloop(); i++) {
                    // The small margin allows for rounding at the cut, where a vertex should fall
                    // on 0 or 64.
                    EXPECT_GE(k.Vert(i).X(), -0.01);
                    EXPECT_LE(k.Vert(i).X(), 64.01);
                    EXPECT_GE(k.Vert(i).Y(), -0.01);
                    EXPECT_LE(k.Vert(i).Y(), 32.01);
                }
    }
}

TEST_P(Vu1Test, AClippedTriangleIsDrawnUpToTheScreenEdge) {
    LoadMicrocode();
    // Red, reaching beyond the right edge.
    V4 red = {1, 0, 0, 1};
    ASSERT_TRUE(DrawPatch(Scene(), {At(0, -0.5f, 0, 1, red), At(0, 0.5f, 0, 1, red), At(3, 0, 0, 1, red)}, {0, 1, 2}))
        << AllFaults();
    // Red is the low byte of a pixel. The triangle spans x = 32 to 128 before clipping, so 40 and
    // 62 lie inside the part that remains.
    EXPECT_EQ(Px(40, 16) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Px(62, 16) & 0xFFFFFF, 0x0000FFu);
    // Left of the triangle's edge at x = 32. A far vertex that wrapped round instead of being
    // clipped could colour this side.
    EXPECT_EQ(Px(20, 16), 0u);
}

// The skin programs at a sample vertex: bone 0 moves by +10 x, bone 1 by +20 y (and turns
// normals onto x), bone 2 by +30 z (normals onto y), bone 3 by -40 x.
TEST_P(Vu1Test, SkinsBlendPositionsAndPickNormals) {
    LoadMicrocode();
    struct Case {
        const char *name;
        // SKIN1 is expected to return the input unchanged: bone 0's +10 must not show up, whatever
        // the weights say.
        int skin;
        V4 weights;
        V4 pos, normal;
    } cases[] = {
        {"SKIN1 keeps the vertex", kVu1Skin1, {0.5f, 0.5f, 0, 0}, {1, 2, 3, 1}, {0, 0, 1, 0}},
        {"SKIN2 blends two, its tie to bone 1", kVu1Skin2, {0.5f, 0.5f, 0, 0}, {7.5f, 12, 1.5f, 1}, {1, 0, 0, 0}},
        {"SKIN2 bone 0 when greater", kVu1Skin2, {0.75f, 0.25f, 0, 0}, {9.25f, 7, 2.25f, 1}, {0, 0, 1, 0}},
        {"SKIN3 bone 2 when strictly greater", kVu1Skin3, {0.3f, 0.3f, 0.4f, 0}, {4.9f, 9.2f, 12.9f, 1}, {0, 1, 0, 0}},
        {"SKIN3 bone 1 wins a tie with bone 0", kVu1Skin3, {0.4f, 0.4f, 0.2f, 0}, {6.2f, 10.6f, 7.2f, 1}, {1, 0, 0, 0}},
        {"SKIN3 a tie of bones 1 and 2 keeps 1", kVu1Skin3, {0.2f, 0.4f, 0.4f, 0}, {4.2f, 11.2f, 12.6f, 1}, {1, 0, 0, 0}},
        {"SKIN4 sums and normalises", kVu1Skin4, {0.25f, 0.25f, 0.25f, 0.25f}, {-5.75f, 7.75f, 9, 1},
         {0.40824829f, 0.40824829f, 0.81649658f, 0}},
        {"SKIN4 takes the weights as stored", kVu1Skin4, {1, 1, 0, 0}, {15, 24, 3, 1}, {0.70710678f, 0, 0.70710678f, 0}},
    };
    Scene s;
    float offsets[4][3] = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {-40, 0, 0}};
    // Each bone starts as an identity rotation with its translation in row 3, the same row layout
    // as the other matrices.
    for (int b = 0; b < 4; b++) {
        for (int r = 0; r < 3; r++) s.bones[b][r][r] = 1;
        for (int k = 0; k < 3; k++) s.bones[b][3][k] = offsets[b][k];
    }
    // Bone 1 turns z onto x, bone 2 turns z onto y.
    s.bones[1][2][0] = 1, s.bones[1][2][2] = 0;
    // The turns act on positions too. Bone 1 takes (1, 2, 3) to (4, 22, 0) and bone 0 takes it to
    // (11, 2, 3), so SKIN2 at half and half gives (7.5, 12, 1.5).
    s.bones[2][2][1] = 1, s.bones[2][2][2] = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> w = SceneWords(s);
        // One slot and no strip indices: the slot is still processed in place, and the result can
        // be read from memory without going through a packet.
        Put(w, 0, Patch({{{1, 2, 3, 1}, {0, 0, 1, 0}, c.weights, 0, 0}}, {}, c.skin), true);
        w.push_back(VifCode(kVifMscal, 0, kVu1Strip));
        ASSERT_TRUE(SendVif(w)) << AllFaults();
        // VIF1's TOP register: the input buffer that the program just started worked on. Slot 0
        // follows the header, with position, normal, colour and texture coordinates at top + 1 to
        // top + 4.
        int top = TheVif(1).ReadRegister(0x10003CE0);
        const float *p = TheVu1().Float(top + 1), *n = TheVu1().Float(top + 2), *col = TheVu1().Float(top + 3);
        EXPECT_NEAR(p[0], c.pos.x, 1e-4);
        EXPECT_NEAR(p[1], c.pos.y, 1e-4);
        EXPECT_NEAR(p[2], c.pos.z, 1e-4);
        EXPECT_NEAR(n[0], c.normal.x, 1e-5);
        EXPECT_NEAR(n[1], c.normal.y, 1e-5);
        EXPECT_NEAR(n[2], c.normal.z, 1e-5);
        // The weights must be gone from the colour field and replaced by white, or they would tint
        // the vertex.
        for (int k = 0; k < 4; k++) EXPECT_EQ(col[k], 1.0f);
    }
}

// The lighting programs at a sample vertex at the origin with normal +z.
TEST_P(Vu1Test, LightingFollowsItsFormulaClampedToOne) {
    LoadMicrocode();
    struct Case {
        const char *name;
        int program;
        bool prelit, environ;
        V4 vertexColor;
        // For the clamping case, two lights of colour 2 on kd 0.8 give 0.4 + 1.6 + 1.6, cut to 1,
        // while blue stays at 0.1 + 0.4 + 0.4 = 0.9.
        std::vector<V4> lights; // directional: (dir x, y, z, unused) then colour; point: position then colour
        // Used by the point light alone. The others leave it 0, so the reciprocal below must stay
        // in the point-light branch.
        float range;
        V4 expect;
    } cases[] = {
        {"BASICLIT: the material colour", kVu1BasicLitSub, false, false, {0.1f, 0.1f, 0.1f, 1}, {}, 0, {0.8f, 0.4f, 0.2f, 0.5f}},
        {"BASICLIT prelit: the vertex colour", kVu1BasicLitSub, true, false, {0.1f, 0.3f, 0.5f, 1}, {}, 0, {0.1f, 0.3f, 0.5f, 1}},
        {"BASICLIT prelit under the ambient", kVu1BasicLitSub, true, true, {0.1f, 0.3f, 0.5f, 1}, {}, 0, {0.05f, 0.15f, 0.25f, 1}},
        {"DIRLIT: a light along the normal and one behind", kVu1DirLitSub, false, true, {0, 0, 0, 1},
         {{0, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, -1, 0}, {1, 1, 1, 0}}, 0, {0.8f, 0.4f, 0.2f, 0.5f}},
        {"DIRLIT: at 60 degrees, plus the base", kVu1DirLitSub, false, true, {0, 0, 0, 1},
         {{0.8660254f, 0, 0.5f, 0}, {1, 1, 1, 0}}, 0, {0.8f, 0.4f, 0.2f, 0.5f}},
        {"DIRLIT clamped to 1", kVu1DirLitSub, false, true, {0, 0, 0, 1},
         {{0, 0, 1, 0}, {2, 2, 2, 0}, {0, 0, 1, 0}, {2, 2, 2, 0}}, 0, {1, 1, 0.9f, 0.5f}},
        {"DIRLIT prelit base A x V", kVu1DirLitSub, true, true, {0.4f, 0.4f, 0.4f, 1}, {{0, 0, 1, 0}, {0, 0, 0, 0}}, 0,
         {0.2f, 0.2f, 0.2f, 1}},
        {"POINTLIT inside its range", kVu1PointLitSub, false, true, {0, 0, 0, 1}, {{0, 0, 2, 0}, {1, 1, 1, 0}}, 4,
         {0.8f * 0.5f + 0.8f * 2 * 0.25f, 0.4f * 0.5f + 0.4f * 2 * 0.25f, 0.2f * 0.5f + 0.2f * 2 * 0.25f, 0.5f}},
        {"POINTLIT exactly at its range: the base", kVu1PointLitSub, false, true, {0, 0, 0, 1}, {{0, 0, 4, 0}, {1, 1, 1, 0}}, 4,
         {0.4f, 0.2f, 0.1f, 0.5f}},
        {"POINTLIT behind the surface: the base", kVu1PointLitSub, false, true, {0, 0, 0, 1}, {{0, 0, -1, 0}, {1, 1, 1, 0}}, 4,
         {0.4f, 0.2f, 0.1f, 0.5f}},
        {"POINTLIT on the vertex: the base", kVu1PointLitSub, false, true, {0, 0, 0, 1}, {{0, 0, 0, 0}, {1, 1, 1, 0}}, 4,
         {0.4f, 0.2f, 0.1f, 0.5f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.kd[0] = 0.8f, s.kd[1] = 0.4f, s.kd[2] = 0.2f, s.kd[3] = 0.5f;
        // Half ambient makes the base kd * 0.5 = (0.4, 0.2, 0.1) wherever the ambient is on, which
        // is what the unlit point-light cases expect.
        s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.5f;
        s.material[0] = c.program, s.material[1] = c.prelit, s.material[2] = 0, s.material[3] = c.environ;
        if (c.program == kVu1PointLitSub && !c.lights.empty()) {
            for (int k = 0; k < 3; k++) s.lightVec[k][0] = (&c.lights[0].x)[k];
            // The spare w fields carry the falloff constants, -1/range and range squared. At
            // distance 2 and range 4, 1/2 - 1/4 = 0.25 times the unnormalised dot product 2 lights
            // half of kd, on top of the base.
            s.lightVec[0][3] = -1 / c.range, s.lightVec[1][3] = c.range * c.range;
            for (int k = 0; k < 4; k++) s.lightColor[0][k] = (&c.lights[1].x)[k];
        } else {
            for (size_t i = 0; i + 1 < c.lights.size(); i += 2) {
                // Light i / 2 fills a column of directions and, below, a row of colours. The list
                // holds pairs, so the index steps by two, and the rows allow three lights.
                for (int k = 0; k < 3; k++) s.lightVec[k][i / 2] = (&c.lights[i].x)[k];
                for (int k = 0; k < 4; k++) s.lightColor[i / 2][k] = (&c.lights[i + 1].x)[k];
            }
        }
        std::vector<uint32_t> w = SceneWords(s);
        Put(w, 0, Patch({{{0, 0, 0, 1}, {0, 0, 1, 0}, c.vertexColor, 0, 0}}, {}), true);
        w.push_back(VifCode(kVifMscal, 0, kVu1Strip));
        ASSERT_TRUE(SendVif(w)) << AllFaults();
        int top = TheVif(1).ReadRegister(0x10003CE0);
        const float *col = TheVu1().Float(top + 3);
        V4 e = c.expect;
        EXPECT_NEAR(col[0], e.x, 1e-5);
        EXPECT_NEAR(col[1], e.y, 1e-5);
        EXPECT_NEAR(col[2], e.z, 1e-5);
        EXPECT_NEAR(col[3], e.w, 1e-5);
    }
}

TEST_P(Vu1Test, TextureGenerationReplacesTheUvs) {
    LoadMicrocode();
    struct Case {
        const char *name;
        int program;
        float u, v;
    } cases[] = {
        // T0 = (2, 0), T1 = (0, 3), T2 = (1, 1), T3 = (0.5, 0.25); vertex (1, 2, 3), normal
        // (0, 0.6, 0.8), uv (0.1, 0.2); the model moves by (1, 0, 0).
        {"XFMTEX", kVu1XfmTexSub, 0.5f + 0.2f, 0.25f + 0.6f},
        {"SPHERETEX", kVu1SphereTexSub, 0.5f + 0.8f, 0.25f + 1.8f + 0.8f},
        {"PROJTEX", kVu1ProjTexSub, 2 * 2 + 3 + 0.5f, 6 + 3 + 0.25f},
        {"the empty subroutine", kVu1EmptySub, 0.1f, 0.2f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        float t[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {1, 1, 0, 0}, {0.5f, 0.25f, 0, 0}};
        memcpy(s.texXfm, t, sizeof(t));
        // Moves the vertex to x = 2 in the world. PROJTEX must show it (2 * 2 + 3 + 0.5 = 7.5),
        // while the generators that work from the uv or the normal must not.
        s.model[3][0] = 1;
        s.texGen = c.program;
        std::vector<uint32_t> w = SceneWords(s);
        Put(w, 0, Patch({{{1, 2, 3, 1}, {0, 0.6f, 0.8f, 0}, {1, 1, 1, 1}, 0.1f, 0.2f}}, {}), true);
        w.push_back(VifCode(kVifMscal, 0, kVu1Strip));
        ASSERT_TRUE(SendVif(w)) << AllFaults();
        int top = TheVif(1).ReadRegister(0x10003CE0);
        const float *uv = TheVu1().Float(top + 4);
        // XFMTEX: 0.1 * 2 + 0.5 = 0.7. SPHERETEX puts the normal through the same rows: 0 * 2 +
        // 0.8 * 1 + 0.5 = 1.3.
        EXPECT_NEAR(uv[0], c.u, 1e-5);
        EXPECT_NEAR(uv[1], c.v, 1e-5);
    }
}

TEST_P(Vu1Test, EnvTexReflectsTheEyeAboutTheNormal) {
    LoadMicrocode();
    Scene s;
    // T identity, offset (0.5, 0.5); the eye at (1, 0, 1) over a vertex at the origin with
    // normal +z: V = (1, 0, 1), R = (-1, 0, 1), |V| = sqrt 2.
    s.texXfm[3][0] = 0.5f, s.texXfm[3][1] = 0.5f;
    s.eye[0] = 1, s.eye[1] = 0, s.eye[2] = 1;
    s.texGen = kVu1EnvTexSub;
    std::vector<uint32_t> w = SceneWords(s);
    Put(w, 0, Patch({{{0, 0, 0, 1}, {0, 0, 1, 0}, {1, 1, 1, 1}, 0, 0}}, {}), true);
    w.push_back(VifCode(kVifMscal, 0, kVu1Strip));
    ASSERT_TRUE(SendVif(w)) << AllFaults();
    int top = TheVif(1).ReadRegister(0x10003CE0);
    const float *uv = TheVu1().Float(top + 4);
    // R.x / |V| is -0.707, and half of it is added to the offset 0.5, giving about 0.146. R.y is
    // 0, so v stays at the offset.
    EXPECT_NEAR(uv[0], 0.5f - 0.5f / std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(uv[1], 0.5f, 1e-5);
}

TEST_P(Vu1Test, AnUnlitMaterialKeepsTheUploadedColoursUnderTheScale) {
    LoadMicrocode();
    Scene s;
    s.colorScale[0] = 100, s.colorScale[1] = 200, s.colorScale[2] = 50, s.colorScale[3] = 128;
    ASSERT_TRUE(DrawPatch(s, {At(0, 0, 0, 1, {0.5f, 0.5f, 1, 1}), At(0.5f, 0), At(0, 0.5f)}, {0, 1, 2})) << AllFaults();
    ASSERT_EQ(mKicks.size(), 1u);
    GifVert v = mKicks[0].Vert(0);
    // 0.5 * 100, 0.5 * 200, 1 * 50 and 1 * 128: the scale acts per channel, alpha included.
    EXPECT_EQ(std::vector<uint32_t>(v.rgba, v.rgba + 4), (std::vector<uint32_t>{50, 100, 50, 128}));
}

// MMESH: the patch is lit once, drawn once per instance, and copied into the next batch's
// buffer by MSCNT.
TEST_P(Vu1Test, MmeshDrawsEveryInstanceAcrossBatches) {
    LoadMicrocode();
    Scene s;
    std::vector<uint32_t> w = SceneWords(s);
    auto patch = Patch({At(-0.1f, -0.1f), At(0.1f, -0.1f), At(-0.1f, 0.1f), At(0.1f, 0.1f)}, {0, 1, 2, 3});
    // The instance list starts right after the patch, at the offset the patch header gives in its
    // z: 1 + 4 * 4 + 1 = 18.
    int end = (int)patch.size();
    auto instances = [&](std::vector<float> xs) {
        // A count, then four matrix rows for each instance with the translation in the last.
        std::vector<std::vector<uint32_t>> q = {I((int)xs.size(), 0, 0, 0)};
        for (float x : xs) {
            q.push_back(F(1, 0, 0, 0)), q.push_back(F(0, 1, 0, 0)), q.push_back(F(0, 0, 1, 0));
            q.push_back(F(x, 0, 0, 1));
        }
        return q;
    };
    Put(w, 0, patch, true);
    // The second instance sits outside: its triangles are dropped, not clipped.
    Put(w, end, instances({-0.5f, 2.0f}), true);
    w.push_back(VifCode(kVifMscal, 0, kVu1Mmesh));
    // The start above swapped the input buffers, so this list lands at the same offset in the
    // other one. No patch is sent with it: the program must have copied the lit patch there, and
    // the FLUSHE in this upload waits for that to finish.
    Put(w, end, instances({0.5f}), true);
    w.push_back(VifCode(kVifMscnt));
    ASSERT_TRUE(SendVif(w)) << AllFaults();
    ASSERT_EQ(mKicks.size(), 2u);
    std::vector<GifVert> a = Verts(mKicks[0]), b = Verts(mKicks[1]);
    // Both instances share one packet, four vertices apiece. The leading ADC pair of the second
    // keeps its strip from joining the first.
    ASSERT_EQ(a.size(), 8u);
    ASSERT_EQ(b.size(), 4u);
    // Each instance's first two vertices carry ADC; the outside instance's others too.
    std::vector<bool> adc;
    for (const GifVert &v : a) adc.push_back(v.Adc());
    EXPECT_EQ(adc, std::vector<bool>({true, true, false, false, true, true, true, true}));
    EXPECT_NEAR(a[0].X(), 32 + 32 * -0.6, 0.1);
    EXPECT_NEAR(b[0].X(), 32 + 32 * 0.4, 0.1);
    EXPECT_FALSE(b[2].Adc());
    // Nothing went to the clipper.
    for (const Kicked &k : mKicks) EXPECT_NE(k.addr, 0x3e2);
    // Both drawn instances are on the screen.
    EXPECT_NE(Px(13, 16), 0u);
    // The instances cover x from 12.8 to 19.2 and from 44.8 to 51.2, so the samples hit one each
    // and the next sits in the gap between them.
    EXPECT_NE(Px(45, 16), 0u);
    EXPECT_EQ(Px(32, 16), 0u);
}

TEST_P(Vu1Test, PartKicksTwentyFourSpritesAtATimeAndSkipsThoseAtTheEdge) {
    LoadMicrocode();
    struct Case {
        const char *name;
        std::vector<V4> particles; // x, y, z, half size
        std::vector<int> kicks;
    } cases[] = {
        {"24", std::vector<V4>(24, V4{0, 0, 0, 1}), {24}},
        {"25", std::vector<V4>(25, V4{0, 0, 0, 1}), {24, 1}},
        {"a corner on the edge", {{0.9f, 0, 0, 1}, {0, 0, 0, 1}}, {1}},
        {"a corner past the edge", {{0, -0.95f, 0, 1}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mKicks.clear();
        Scene s;
        s.prim = 6;
        s.nreg = 6;
        // Two ST, RGBAQ, XYZF2 groups, the two corners of a sprite. At six quadwords a sprite, 24
        // of them fill as much space as 48 strip vertices.
        s.regs = 0x412412;
        s.material[3] = 1;
        s.ambient[0] = 0.5f, s.ambient[1] = 1, s.ambient[2] = 1;
        std::vector<uint32_t> w = SceneWords(s);
        std::vector<std::vector<uint32_t>> q = {I((int)c.particles.size(), 0, 0, 0)};
        for (const V4 &p : c.particles) {
            // A particle is a colour followed by its position, with the half size in w. The batch
            // header holds just the count.
            q.push_back(F(1, 1, 1, 1));
            q.push_back(F(p.x, p.y, p.z, p.w));
        }
        Put(w, 0, q, true);
        w.push_back(VifCode(kVifMscal, 0, kVu1Part));
        ASSERT_TRUE(SendVif(w)) << AllFaults();
        std::vector<int> kicks;
        for (const Kicked &k : mKicks) kicks.push_back(k.Nloop());
        // Sprites are dropped whole, never clipped. At x = 0.9 the 0.1 half width reaches the edge
        // and that is enough to drop it; with none left there is no kick at all.
        EXPECT_EQ(kicks, c.kicks);
        if (mKicks.empty()) continue;
        // ST 0, colour, corner; ST q, colour, corner; F and ADC zero; colour under the ambient.
        const uint32_t *sprite = &mKicks[0].words[4];
        // 1 * 0.5 * 255 = 127.5, truncated. The ambient's red of 0.5 applies because the
        // material's w is set.
        EXPECT_EQ(sprite[4], 127u);
        EXPECT_EQ(sprite[5], 255u);
        EXPECT_EQ(sprite[11], 0u);
        // The first drawn sprite is at the centre: its first corner 0.1 to the left, 28.8 in 12.4.
        EXPECT_EQ((int32_t)sprite[8], 460);
    }
}

TEST_P(Vu1Test, AKickRunningPastDataMemoryFailsTheProgram) {
    LoadMicrocode();
    // vf02 pointed near the end of memory: the strip buffer would run past it.
    int32_t near[4] = {0x3fc, 0x3fc, 0x3fc, 0x3fc};
    // Must follow the microcode load, whose set-up program fills the output buffer addresses. All
    // four fields are set so that either buffer lands near the end.
    memcpy(TheVu1().vf[2], near, 16);
    Faults().clear();
    // Three vertices and a tag take ten quadwords, so from 0x3fc the packet would end at 0x406,
    // past the 0x400 quadwords of VU1 data memory.
    DrawPatch(Scene(), {At(0, 0), At(0.5f, 0), At(0, 0.5f)}, {0, 1, 2});
    ASSERT_EQ(Faults().size(), 1u) << AllFaults();
    EXPECT_NE(Faults()[0].find("STRIP: XGKICK at 0x3fc: the GIF packet runs past VU1 data memory"), std::string::npos)
        << Faults()[0];
}

}
