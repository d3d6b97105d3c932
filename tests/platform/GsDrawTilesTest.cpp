// A batch drawn in screen tiles on several threads leaves local memory exactly as one thread
// drawing its primitives in order does: every byte of it, for scenes that take the fast and the
// general pixel paths and for those whose pixels could meet across tiles.
#include "GsDrawTestSupport.h"
#include <cstring>
#include <functional>
#include <random>

namespace {

// Target, Texture and Scatter are the parts a scene is built from. Draw runs a scene with a given
// number of threads and returns all of local memory, so that the test can run one scene twice and
// compare.
class GsDrawTilesTest : public GsDrawTest {
protected:
    // The frame: 256 x 192, 32-bit, at page 0 (24 pages); depth after it at page 32 (format per
    // scene).
    static const int kW = 256, kH = 192;
    // zbp counts blocks while ZBUF takes pages of 32 blocks, hence the shift: 32 * 32 = 1024
    // becomes page 32. ZBUF holds only the low four bits of the depth format. fbw counts 64
    // pixels, so 4 gives the full 256.
    void Target(int zpsm = PSMZ16S, uint32_t zbp = 32 * 32, int fpsm = PSMCT32, int fbw = 4) {
        Reg(GS_FRAME_1, (uint64_t)fbw << 16 | (uint64_t)fpsm << 24);
        Reg(GS_ZBUF_1, (zbp >> 5) | (uint64_t)(zpsm & 0xF) << 24);
        Reg(GS_SCISSOR_1, (uint64_t)(kW - 1) << 16 | (uint64_t)(kH - 1) << 48);
        // Depth tested GEQUAL.
        Reg(GS_TEST_1, 1ull << 16 | 2ull << 17);
    }
    // A 64 x 64 texture at block 8192 of colours that change texel by texel.
    void Texture() {
        std::vector<uint32_t> texels(64 * 64);
        // Keeps the top 24 bits of the 32-bit product, so neighbouring texels differ widely: texel
        // 1 is 0x809E3779.
        for (int i = 0; i < 64 * 64; i++) texels[i] = 0x80000000u | (uint32_t)(i * 2654435761u >> 8 & 0xFFFFFF);
        ASSERT_TRUE(Image(PSMCT32, 8192, 1, 64, 64, texels.data(), texels.size() * 4)) << AllFaults();
        // Width and height go in as powers of two, 6 for 64. TFX stays 0, which multiplies the
        // texel by the vertex colour.
        Reg(GS_TEX0_1, 8192 | 1ull << 14 | (uint64_t)PSMCT32 << 20 | 6ull << 26 | 6ull << 30 | 1ull << 34);
        Reg(GS_TEX1_1, 1 << 5 | 1 << 6);
    }
    // Primitives of every type at random places, sizes and colours over [0, w) x [0, h), many
    // over tile edges and some past the scissor; `prim` bits added to each (shading, texture,
    // blending).
    void Scatter(int count, uint64_t bits, unsigned seed, bool persp = false, int w = kW, int h = kH) {
        // Seeding here makes a scene queue the same primitives on each run, which the comparison
        // between thread counts rests on.
        std::mt19937 rng(seed);
        // Steps of a sixteenth from -32 to just under span + 32. Xyz cuts them to 16 bits, so -32
        // is sent as 0xFE00.
        auto coord = [&](int span) { return (double)((int)(rng() % (unsigned)((span + 64) * 16)) - 32 * 16) / 16.0; };
        for (int i = 0; i < count; i++) {
            // Four primitives in five are triangles, strips, fans or sprites (3 to 6); the fifth
            // may also be a point or a line.
            int type = i % 5 == 4 ? (int)(rng() % 7) : 3 + (int)(rng() % 4);
            if (type == 7) type = 3;
            Reg(GS_PRIM, (uint64_t)type | bits);
            double x = coord(w), y = coord(h), size = 4 + rng() % 90;
            int verts = type == 0 ? 1 : type <= 2 || type == 6 ? 2 : type == 3 ? 3 : 4;
            for (int k = 0; k < verts; k++) {
                // Colour, Q and ST have to come before XYZ2, which takes them for its vertex. With
                // persp, Q varies from 0.5 to 2.48 between vertices.
                Reg(GS_RGBAQ, Rgba(rng() & 255, rng() & 255, rng() & 255, rng() & 255, persp ? 0.5f + (rng() % 100) / 50.0f : 1.0f));
                Reg(GS_ST, St((rng() % 300) / 100.0f - 1.0f, (rng() % 300) / 100.0f - 1.0f));
                // Bit 0 of k moves the vertex right and bit 1 down, and a few pixels of jitter
                // skew the shape. Depths stay within 0x100 to 0xF0FF, which a 16-bit buffer holds
                // as well as the wider ones.
                Reg(GS_XYZ2, Xyz(x + (k & 1) * size + (rng() % 7), y + (k >> 1) * size - (rng() % 5), 0x100 + rng() % 0xF000));
            }
        }
    }
    // Local memory and the drawing counts after the scene, drawn with `threads` threads.
    std::vector<uint32_t> Draw(const std::function<void()> &scene, int threads, uint64_t &pixels) {
        GraphicsPowerOn();
        TheGs().Drawing().SetThreads(threads);
        Reg(GS_XYOFFSET_1, 0);
        Reg(GS_PRMODECONT, 1);
        Reg(GS_COLCLAMP, 1);
        scene();
        // Uploads inside a scene have already sent the writes queued before them; this sends what
        // is left.
        EXPECT_TRUE(Send()) << AllFaults();
        const uint32_t *w = TheGs().Mem().Words();
        pixels = TheGs().Drawing().Pixels();
        TheGs().Drawing().SetThreads(0);
        return std::vector<uint32_t>(w, w + kGsMemWords);
    }
};
GRAPHICS_TEST_P(GsDrawTilesTest);

TEST_P(GsDrawTilesTest, TilesOnThreadsLeaveMemoryAsOneThreadDoes) {
    struct Case {
        const char *what;
        std::function<void()> scene;
    } cases[] = {
        {"Gouraud, blended, 16-bit depth", [this] {
             Target();
             // (source - destination) * source alpha / 128 + destination: the result depends on
             // what is there already, so the order of overlapping primitives shows in memory.
             Reg(GS_ALPHA_1, 0x44);
             Scatter(300, 1 << 3 | 1 << 6, 1);
         }},
        {"bilinear texture, blended, 32-bit depth", [this] {
             Target(PSMZ32);
             Texture();
             Reg(GS_ALPHA_1, 0x44);
             Scatter(300, 1 << 3 | 1 << 4 | 1 << 6, 2);
         }},
        {"perspective texture, 24-bit depth, GREATER", [this] {
             Target(PSMZ24);
             Reg(GS_TEST_1, 1ull << 16 | 3ull << 17);
             Texture();
             Scatter(300, 1 << 3 | 1 << 4, 3, true);
         }},
        {"alpha test and fog (the general path)", [this] {
             Target();
             // Alpha test GEQUAL 0x40 whose failures still write colour but leave the depth alone,
             // so the two buffers take different sets of pixels.
             Reg(GS_TEST_1, 1 | 5 << 1 | 0x40 << 4 | 1 << 12 | 1ull << 16 | 2ull << 17);
             Reg(GS_FOGCOL, 0x204060);
             Scatter(300, 1 << 3 | 1 << 5, 4);
         }},
        {"a dithered 16-bit frame", [this] {
             Target(PSMZ16S, 32 * 32, PSMCT16);
             Reg(GS_DTHE, 1);
             // The entries are signed three-bit numbers: each row of the dither matrix holds -1,
             // -3, 3 and 1.
             Reg(GS_DIMX, 0x1357135713571357ull);
             Reg(GS_ALPHA_1, 0x44);
             Scatter(300, 1 << 3 | 1 << 6, 5);
         }},
        {"a texture the same batch draws into", [this] {
             Target();
             Texture();
             // Into the texture's pages (with a depth buffer of its own), then sampling it, by
             // turns.
             for (int round = 0; round < 3; round++) {
                 // Page 256 is block 8192, where the texture starts. At this width the 128 x 32
                 // area covers pages 256 and 257, the two that the 64 x 64 texture fills.
                 Reg(GS_FRAME_1, 4ull << 16 | (uint64_t)PSMCT32 << 24 | 256ull);
                 Reg(GS_ZBUF_1, 64 | (uint64_t)(PSMZ16S & 0xF) << 24);
                 Scatter(20, 1 << 3, 10 + round, false, 128, 32);
                 Reg(GS_FRAME_1, 4ull << 16 | (uint64_t)PSMCT32 << 24);
                 Reg(GS_ZBUF_1, 32 | (uint64_t)(PSMZ16S & 0xF) << 24);
                 Scatter(60, 1 << 3 | 1 << 4, 20 + round);
             }
         }},
        {"a palette the same batch draws into", [this] {
             Target();
             std::vector<uint8_t> indices(64 * 64);
             for (int i = 0; i < 64 * 64; i++) indices[i] = (uint8_t)(i * 7 + i / 64);
             ASSERT_TRUE(Image(PSMT8, 8192, 2, 64, 64, indices.data(), indices.size())) << AllFaults();
             // The palette lies in the frame's first page: drawing changes it before it loads.
             for (int round = 0; round < 3; round++) {
                 Scatter(40, 1 << 3, 40 + round);
                 // The palette base moves on by one block a round. CLD 1 loads the palette at this
                 // write, so the primitives queued before it must have reached memory by then.
                 Reg(GS_TEX0_1, 8192 | 2ull << 14 | (uint64_t)PSMT8 << 20 | 6ull << 26 | 6ull << 30 | 1ull << 34 |
                                    (uint64_t)round << 37 | 1ull << 61);
                 Reg(GS_TEX1_1, 0);
                 Scatter(40, 1 << 3 | 1 << 4, 50 + round);
             }
         }},
        {"a depth buffer in the frame's pages", [this] {
             // Depth starts at page 4, the second row of the frame's pages: depth at (0, 0) shares
             // a page with colour at (0, 32), so distant parts of the screen meet in memory.
             Target(PSMZ16S, 4 * 32);
             Scatter(200, 1 << 3, 6);
         }},
        {"a frame narrower than the scissor", [this] {
             // With a buffer 64 pixels wide, x = 64 runs on into the next page, where row 32
             // starts: (64, 0) and (0, 32) are the same word.
             Target(PSMZ16S, 32 * 32, PSMCT32, 1);
             Reg(GS_ALPHA_1, 0x44);
             Scatter(200, 1 << 3 | 1 << 6, 7);
         }},
        {"a long batch drawn a part at a time, its registers changing as the parts draw", [this] {
             Target(PSMZ32);
             Texture();
             for (int round = 0; round < 4; round++) {
                 // 0x48 adds the source times its alpha to the destination, where 0x44 mixes the
                 // two. With the filter changing after two rounds, the four rounds have four
                 // different states.
                 Reg(GS_ALPHA_1, round & 1 ? 0x48 : 0x44);
                 Reg(GS_TEX1_1, round & 2 ? 0 : 1 << 5 | 1 << 6);
                 Scatter(400, 1 << 3 | 1 << 4 | 1 << 6, 60 + round, round == 3);
             }
         }},
        {"a long batch, then a texture it draws into", [this] {
             Target();
             Texture();
             for (int round = 0; round < 2; round++) {
                 Reg(GS_FRAME_1, 4ull << 16 | (uint64_t)PSMCT32 << 24 | 256ull);
                 Reg(GS_ZBUF_1, 64 | (uint64_t)(PSMZ16S & 0xF) << 24);
                 Scatter(600, 1 << 3, 70 + round, false, 128, 32);
                 Reg(GS_FRAME_1, 4ull << 16 | (uint64_t)PSMCT32 << 24);
                 Reg(GS_ZBUF_1, 32 | (uint64_t)(PSMZ16S & 0xF) << 24);
                 Scatter(600, 1 << 3 | 1 << 4, 80 + round);
             }
         }},
        {"two targets over the same pages by turns", [this] {
             Target();
             Reg(GS_ALPHA_1, 0x44);
             for (int round = 0; round < 4; round++) {
                 // The second target starts three pages in, so its pixel (0, 0) is pixel (192, 0)
                 // of the first.
                 Reg(GS_FRAME_1, 4ull << 16 | (uint64_t)PSMCT32 << 24 | (uint64_t)(round & 1) * 3);
                 Scatter(60, 1 << 3 | 1 << 6, 30 + round);
             }
         }},
    };
    for (const Case &c : cases) {
        uint64_t onePixels = 0, manyPixels = 0;
        std::vector<uint32_t> one = Draw(c.scene, 1, onePixels);
        std::vector<uint32_t> many = Draw(c.scene, 5, manyPixels);
        // A scene that drew next to nothing would compare equal without testing anything.
        EXPECT_GT(onePixels, 10000u) << c.what;
        EXPECT_EQ(manyPixels, onePixels) << c.what;
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < one.size(); i++)
            if (one[i] != many[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << c.what << ": first at word 0x" << std::hex << first;
    }
}

} // namespace
