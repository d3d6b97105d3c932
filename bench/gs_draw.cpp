// The GS rasteriser in pixels per second: flat sprites, Gouraud triangles, and bilinear
// textured blended triangles, each layer sent as one GIF packet on path 3 as the renderer sends
// its primitives. The aim: a 640 x 448 frame overdrawn four times with textured blended
// triangles, the depth test on (GEQUAL), in under 4 ms on the cores the host has, for cells of
// 16 and of 64 pixels (final preset). TexturedBlendedFrameOneThread draws the same frame on the
// calling thread alone.
#include "platform/gs/DeviceFault.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsStandIn.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

const int kW = 640, kH = 448;

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A GIF packet in PACKED mode: one tag, then a quadword per register.
class Packet {
public:
    explicit Packet(std::vector<int> regs) : mRegs(regs) {}
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { mWords.insert(mWords.end(), {a, b, c, d}); }
    void Prim(uint64_t prim) { Quad((uint32_t)prim, 0, 0, 0); }
    void Rgba(int r, int g, int b, int a) { Quad(r, g, b, a); }
    // S and T, with Q 1.
    void St(float s, float t) { Quad(Bits(s), Bits(t), Bits(1.0f), 0); }
    void Xyz(int x, int y, uint32_t z) {
        Quad((uint32_t)((2048 - kW / 2 + x) * 16), (uint32_t)((2048 - kH / 2 + y) * 16), z, 0);
    }
    // The tag in front; loops of the register list.
    std::vector<uint32_t> Words() const {
        size_t loops = mWords.size() / 4 / mRegs.size();
        uint64_t lo = loops | 1ull << 15 | (uint64_t)mRegs.size() << 60, hi = 0;
        for (size_t i = 0; i < mRegs.size(); i++) hi |= (uint64_t)mRegs[i] << (4 * i);
        std::vector<uint32_t> w = {(uint32_t)lo, (uint32_t)(lo >> 32), (uint32_t)hi, (uint32_t)(hi >> 32)};
        w.insert(w.end(), mWords.begin(), mWords.end());
        return w;
    }

private:
    std::vector<int> mRegs;
    std::vector<uint32_t> mWords;
};

// PACKED register descriptors.
const int kPrim = 0x0, kRgbaq = 0x1, kSt = 0x2, kXyz2 = 0x5;
const uint32_t kZ = 0x1000;

void Send(const std::vector<uint32_t> &w) {
    size_t qwords = w.size() / 4;
    if (TheGif().Feed(3, w.data(), qwords) != qwords) fprintf(stderr, "gs_draw: the GIF refused the packet\n");
}

// The frame buffer at page 0, depth (16-bit) after it, tested GEQUAL and written, as the
// renderer sets them.
void Frame(GsDevice &gs) {
    gs.WriteReg(GS_FRAME_1, 10ull << 16 | (uint64_t)PSMCT32 << 24);
    gs.WriteReg(GS_ZBUF_1, 140 | (uint64_t)(PSMZ16S & 0xF) << 24);
    gs.WriteReg(GS_XYOFFSET_1, (uint64_t)((2048 - kW / 2) * 16) | (uint64_t)((2048 - kH / 2) * 16) << 32);
    gs.WriteReg(GS_SCISSOR_1, (uint64_t)(kW - 1) << 16 | (uint64_t)(kH - 1) << 48);
    // ZTE on, ZTST 2 (GEQUAL).
    gs.WriteReg(GS_TEST_1, 1ull << 16 | 2ull << 17);
    gs.WriteReg(GS_PRMODECONT, 1);
    gs.WriteReg(GS_COLCLAMP, 1);
}

// One layer over the whole frame as a grid of cells, each two triangles of a strip.
std::vector<uint32_t> Layer(uint64_t prim, int cell, bool textured) {
    std::vector<int> regs = {kPrim};
    for (int i = 0; i < 4; i++) {
        regs.push_back(kRgbaq);
        if (textured) regs.push_back(kSt);
        regs.push_back(kXyz2);
    }
    Packet p(regs);
    for (int y = 0; y < kH; y += cell) {
        for (int x = 0; x < kW; x += cell) {
            p.Prim(prim);
            const int cx[4] = {x, x + cell, x, x + cell}, cy[4] = {y, y, y + cell, y + cell};
            for (int i = 0; i < 4; i++) {
                p.Rgba(60 + i * 40, 200 - i * 30, 90 + i * 20, 0x60);
                if (textured) p.St(cx[i] / 160.0f, cy[i] / 112.0f);
                p.Xyz(cx[i], cy[i], kZ);
            }
        }
    }
    return p.Words();
}

void FlatSprites(benchmark::State &state) {
    GraphicsPowerOn();
    DeviceCall call;
    GsDevice &gs = TheGs();
    Frame(gs);
    const int cell = (int)state.range(0);
    Packet p({kPrim, kRgbaq, kXyz2, kXyz2});
    for (int y = 0; y < kH; y += cell)
        for (int x = 0; x < kW; x += cell) {
            p.Prim(6);
            p.Rgba(x & 255, y & 255, 80, 0x80);
            p.Xyz(x, y, kZ);
            p.Xyz(x + cell, y + cell, kZ);
        }
    const std::vector<uint32_t> packet = p.Words();
    for (auto _ : state) Send(packet);
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetLabel("pixels");
}
BENCHMARK(FlatSprites)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void GouraudTriangles(benchmark::State &state) {
    GraphicsPowerOn();
    DeviceCall call;
    GsDevice &gs = TheGs();
    Frame(gs);
    const std::vector<uint32_t> packet = Layer(4 | 1 << 3, (int)state.range(0), false);
    for (auto _ : state) Send(packet);
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetLabel("pixels");
}
BENCHMARK(GouraudTriangles)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four layers of bilinear, MODULATE, alpha-blended triangles over a 256 x 256 32-bit texture:
// one iteration is the frame the aim is about.
void Textured(benchmark::State &state, int threads) {
    GraphicsPowerOn();
    DeviceCall call;
    GsDevice &gs = TheGs();
    gs.Drawing().SetThreads(threads);
    Frame(gs);
    GsMemory &mem = gs.Mem();
    const uint32_t tbp = 8192;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) mem.WritePixel(PSMCT32, tbp, 4, x, y, 0x80000000u | (x * 3) | (y * 5) << 8 | ((x ^ y) & 255) << 16);
    gs.WriteReg(GS_TEX0_1, tbp | 4ull << 14 | (uint64_t)PSMCT32 << 20 | 8ull << 26 | 8ull << 30 | 1ull << 34);
    gs.WriteReg(GS_TEX1_1, 1 << 5 | 1 << 6);
    gs.WriteReg(GS_ALPHA_1, 0x44);
    const std::vector<uint32_t> layer = Layer(4 | 1 << 3 | 1 << 4 | 1 << 6, (int)state.range(0), true);
    for (auto _ : state)
        for (int i = 0; i < 4; i++) Send(layer);
    gs.Drawing().SetThreads(0);
    state.SetItemsProcessed(state.iterations() * kW * kH * 4);
    state.SetLabel("pixels");
}

void TexturedBlendedFrame(benchmark::State &state) { Textured(state, 0); }
BENCHMARK(TexturedBlendedFrame)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void TexturedBlendedFrameOneThread(benchmark::State &state) { Textured(state, 1); }
BENCHMARK(TexturedBlendedFrameOneThread)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}
