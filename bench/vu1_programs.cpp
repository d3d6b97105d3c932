// VU1's programs in vertices per second: STRIP with DIRLIT and XFMTEX over full patches, and
// CLIP over strips whose every triangle crosses the near plane. The anchor does STRIP's
// arithmetic (lighting, texture transform, clip transform, projection, conversion to GIF words)
// over plain arrays, without VU memory or kicks.
#include "platform/gs/GsStandIn.h"
#include "platform/vu1/Vu1.h"
#include "platform/vu1/Vu1Code.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads a VuUnit with microcode, constants and one synthetic patch, then times the strip program
// on it with two depth layouts, next to a C++ loop over arrays. Setup must come before the timed
// loop, since it fills the unit that Run then snapshots and restores for each iteration. Every
// benchmark counts kIndices vertices per iteration, so their item rates compare directly.
void NoGif(VuUnit &, int) {}

void Q(VuUnit &vu, int addr, float x, float y, float z, float w) {
    float *f = vu.Float(addr);
    f[0] = x, f[1] = y, f[2] = z, f[3] = w;
}
void I(VuUnit &vu, int addr, int x, int y, int z, int w) {
    int32_t v[4] = {x, y, z, w};
    memcpy(vu.Word(addr), v, 16);
}

// kIndices must stay a multiple of four, because indices are packed four to a quadword; at twice
// kSlots, the strip visits each slot twice.
const int kSlots = 60, kIndices = 120;

// Microcode, fixed data and one patch: 60 slots walked as a strip of 120 indices.
void Setup(VuUnit &vu, bool crossNear) {
    GraphicsPowerOn();
    vu.SetKickHandler(NoGif);
    for (int i = 0; i < kVu1CodeRangeCount; i++)
        for (int k = 0; k < kVu1CodeRanges[i].count; k++) {
            uint64_t word = Vu1CodeWord(kVu1CodeRanges[i].addr + k);
            memcpy(vu.Micro() + (kVu1CodeRanges[i].addr + k) * 8, &word, 8);
        }
    std::string error;
    vu.Run(kVu1OutputSetup, 0, 0, error);
    // The comparisons convert to 0 or 1, so the four rows form an identity matrix: r = 1 writes
    // (0, 1, 0, 0) at 0x2a5.
    for (int r = 0; r < 4; r++) Q(vu, 0x2a4 + r, r == 0, r == 1, r == 2, r == 3);
    for (int r = 0; r < 4; r++) Q(vu, 0x2bc + r, r == 0, r == 1, r == 2, r == 3);
    I(vu, 0x2a8, (int)(1u << 15), (int)(1u << 14 | 4u << 15 | 3u << 28), 0x412, 0);
    I(vu, 0x3e2, (int)(1u << 15), (int)(1u << 14 | 5u << 15 | 3u << 28), 0x412, 0);
    Q(vu, 0x2a9, 0.2f, 0.2f, 0.2f, 1);
    for (int i = 0; i < 3; i++) Q(vu, 0x2aa + i, 0.5f, 0.4f, 0.3f, 0);
    Q(vu, 0x2ad, 0, 0.6f, 0, 0), Q(vu, 0x2ae, 0, 0, 0.6f, 0), Q(vu, 0x2af, 1, 0.8f, 0.8f, 0);
    I(vu, 0x2b0, kVu1DirLitSub, 0, 0, 1);
    I(vu, 0x2b1, kVu1XfmTexSub, 0, 0, 0);
    Q(vu, 0x2b2, 1, 0.8f, 0.6f, 1);
    Q(vu, 0x2b3, 2, 0, 0, 0), Q(vu, 0x2b4, 0, 2, 0, 0), Q(vu, 0x2b5, 0, 0, 1, 0), Q(vu, 0x2b6, 0.1f, 0.1f, 0, 0);
    Q(vu, 0x2b7, 255, 255, 255, 128);
    Q(vu, 0x2b8, 320, 224, 1000, -1), Q(vu, 0x2b9, 2048, 2048, 2000, 255);
    // Quadword 0 is the header and 60 slots of four quadwords fill 1 to 240, so first is 241 and
    // the 30 index quadwords stop just before end, 271.
    int first = 1 + 4 * kSlots, end = first + kIndices / 4;
    I(vu, 0, kSlots, first, end, kVu1EmptySub);
    for (int k = 0; k < kSlots; k++) {
        int a = 1 + 4 * k;
        // Integer division puts slots in pairs that share an x: 0 and 1 sit at -0.9, 58 and 59 at
        // 0.84, with the odd one on top.
        float x = -0.9f + 1.8f * (k / 2) / (kSlots / 2), y = (k & 1) ? 0.5f : -0.5f;
        // Every other vertex behind the near plane: each triangle crosses it.
        float z = crossNear && (k % 3 == 2) ? -3.0f : 0.2f;
        Q(vu, a, x, y, z, 1), Q(vu, a + 1, 0, 0, 1, 0), Q(vu, a + 2, 1, 1, 1, 1), Q(vu, a + 3, x, y, 0, 0);
    }
    // Each component is a slot's quadword address, not its number: i = 0 gives 1, 5, 9, 13, and i
    // = 15 wraps round to slot 0 and gives the same.
    for (int i = 0; i < kIndices / 4; i++) I(vu, first + i, 4 * (4 * i % kSlots) + 1, 4 * ((4 * i + 1) % kSlots) + 1,
                                             4 * ((4 * i + 2) % kSlots) + 1, 4 * ((4 * i + 3) % kSlots) + 1);
}

void Run(benchmark::State &state, bool crossNear) {
    VuUnit &vu = TheVu1();
    Setup(vu, crossNear);
    // 330 quadwords cover the header, slots and indices; the constants from 0x2a4 (676) up lie
    // outside the copy and are not restored between runs.
    std::vector<uint32_t> patch(vu.Data(), vu.Data() + 330 * 4);
    std::string error;
    for (auto _ : state) {
        // The subroutines rewrite the slots in place: each run starts from the uploaded batch.
        memcpy(vu.Data(), patch.data(), patch.size() * 4);
        if (vu.Run(kVu1Strip, 0, 0, error) < 0) state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kIndices);
}

void BM_StripDirLitXfmTex(benchmark::State &state) { Run(state, false); }
BENCHMARK(BM_StripDirLitXfmTex);

void BM_StripClip(benchmark::State &state) { Run(state, true); }
BENCHMARK(BM_StripClip);

// The anchor: the same per-vertex work over arrays.
void BM_PlainLightTransformProject(benchmark::State &state) {
    struct V {
        float p[4], n[4], c[4], uv[4];
    };
    std::vector<V> slots(kSlots);
    for (int k = 0; k < kSlots; k++) slots[k] = {{k * 0.01f, 0.5f, 0.2f, 1}, {0, 0, 1, 0}, {1, 1, 1, 1}, {0.1f, 0.2f, 0, 0}};
    std::vector<V> work(kSlots);
    std::vector<uint32_t> out(kIndices * 12);
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float light[3][3] = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, 0.8f}}, kd[4] = {1, 0.8f, 0.6f, 1};
    for (auto _ : state) {
        // The loop below scales uv in place, so without this reset a 0.1 would become 0.3, then
        // 0.7 on the next iteration.
        work = slots;
        for (V &v : work) {
            for (int ch = 0; ch < 4; ch++) {
                float c = kd[ch] * 0.2f;
                for (int i = 0; i < 3; i++) {
                    float d = v.n[0] * light[i][0] + v.n[1] * light[i][1] + v.n[2] * light[i][2];
                    // A light behind the surface adds nothing instead of darkening it. With these
                    // normals channel 0 sums to 0.2 + 0.5 * 2.6 = 1.5, which the clamp cuts to 1.
                    c += (d > 0 ? d : 0) * 0.5f * kd[ch];
                }
                v.c[ch] = c < 1 ? c : 1;
            }
            float u = 0.1f + v.uv[0] * 2, t = 0.1f + v.uv[1] * 2;
            v.uv[0] = u, v.uv[1] = t;
        }
        for (int i = 0; i < kIndices; i++) {
            const V &v = work[i % kSlots];
            float c[4];
            for (int j = 0; j < 4; j++) c[j] = v.p[0] * m[0][j] + v.p[1] * m[1][j] + v.p[2] * m[2][j] + m[3][j];
            float q = 1 / c[3];
            // Each vertex takes three quadwords: texture in words 0 to 2, with word 3 left at
            // zero, colour in 4 to 7, position and fog in 8 to 11.
            uint32_t *o = &out[i * 12];
            float st[3] = {v.uv[0] * q, v.uv[1] * q, q};
            memcpy(o, st, 12);
            for (int j = 0; j < 4; j++) o[4 + j] = (uint32_t)(int)(v.c[j] * 255);
            // Times 16 keeps four fractional bits: x = 0.01 gives 2051.2 * 16, truncated to 32819.
            o[8] = (uint32_t)(int)((2048 + 320 * c[0] * q) * 16);
            o[9] = (uint32_t)(int)((2048 + 224 * c[1] * q) * 16);
            o[10] = (uint32_t)(int)((2000 + 1000 * c[2] * q) * 16);
            float fog = 255 - c[3];
            o[11] = (uint32_t)(int)((fog < 0 ? 0 : fog > 255 ? 255 : fog) * 16);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kIndices);
}
BENCHMARK(BM_PlainLightTransformProject);

} // namespace
