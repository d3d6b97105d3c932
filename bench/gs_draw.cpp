// The GS rasteriser in pixels per second: flat sprites, Gouraud triangles, and bilinear
// textured blended triangles. The aim: a 640 x 448 frame overdrawn four times with textured
// blended triangles in under 8 ms (final preset).
#include "platform/gs/DeviceFault.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsStandIn.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

const int kW = 640, kH = 448;

uint64_t Xyz(int x, int y) {
    return (uint64_t)((2048 - kW / 2 + x) * 16) | (uint64_t)((2048 - kH / 2 + y) * 16) << 16 | 0x1000ull << 32;
}
uint64_t Rgba(int r, int g, int b, int a) {
    float q = 1.0f;
    uint32_t qb;
    memcpy(&qb, &q, 4);
    return (uint64_t)r | (uint64_t)g << 8 | (uint64_t)b << 16 | (uint64_t)a << 24 | (uint64_t)qb << 32;
}
uint64_t St(float s, float t) {
    uint32_t a, b;
    memcpy(&a, &s, 4);
    memcpy(&b, &t, 4);
    return a | (uint64_t)b << 32;
}

// The frame buffer at page 0, depth (16-bit, tested GREATER) after it, as the renderer sets them.
void Frame(GsDevice &gs) {
    gs.WriteReg(GS_FRAME_1, 10ull << 16 | (uint64_t)PSMCT32 << 24);
    gs.WriteReg(GS_ZBUF_1, 140 | (uint64_t)(PSMZ16S & 0xF) << 24);
    gs.WriteReg(GS_XYOFFSET_1, (uint64_t)((2048 - kW / 2) * 16) | (uint64_t)((2048 - kH / 2) * 16) << 32);
    gs.WriteReg(GS_SCISSOR_1, (uint64_t)(kW - 1) << 16 | (uint64_t)(kH - 1) << 48);
    gs.WriteReg(GS_TEST_1, 1ull << 16 | 1ull << 17);
    gs.WriteReg(GS_PRMODECONT, 1);
    gs.WriteReg(GS_COLCLAMP, 1);
}

// One layer over the whole frame as a grid of cells, each two triangles of a strip.
void Layer(GsDevice &gs, uint64_t prim, int cell, bool textured) {
    for (int y = 0; y < kH; y += cell) {
        for (int x = 0; x < kW; x += cell) {
            gs.WriteReg(GS_PRIM, prim);
            const int cx[4] = {x, x + cell, x, x + cell}, cy[4] = {y, y, y + cell, y + cell};
            for (int i = 0; i < 4; i++) {
                gs.WriteReg(GS_RGBAQ, Rgba(60 + i * 40, 200 - i * 30, 90 + i * 20, 0x60));
                if (textured) gs.WriteReg(GS_ST, St(cx[i] / 160.0f, cy[i] / 112.0f));
                gs.WriteReg(GS_XYZ2, Xyz(cx[i], cy[i]));
            }
        }
    }
}

void FlatSprites(benchmark::State &state) {
    GraphicsPowerOn();
    DeviceCall call;
    GsDevice &gs = TheGs();
    Frame(gs);
    const int cell = (int)state.range(0);
    for (auto _ : state) {
        for (int y = 0; y < kH; y += cell)
            for (int x = 0; x < kW; x += cell) {
                gs.WriteReg(GS_PRIM, 6);
                gs.WriteReg(GS_RGBAQ, Rgba(x & 255, y & 255, 80, 0x80));
                gs.WriteReg(GS_XYZ2, Xyz(x, y));
                gs.WriteReg(GS_XYZ2, Xyz(x + cell, y + cell));
            }
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetLabel("pixels");
}
BENCHMARK(FlatSprites)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void GouraudTriangles(benchmark::State &state) {
    GraphicsPowerOn();
    DeviceCall call;
    GsDevice &gs = TheGs();
    Frame(gs);
    for (auto _ : state) Layer(gs, 4 | 1 << 3, (int)state.range(0), false);
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetLabel("pixels");
}
BENCHMARK(GouraudTriangles)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// Four layers of bilinear, MODULATE, alpha-blended triangles over a 256 x 256 32-bit texture:
// one iteration is the frame the aim is about.
void TexturedBlendedFrame(benchmark::State &state) {
    GraphicsPowerOn();
    DeviceCall call;
    GsDevice &gs = TheGs();
    Frame(gs);
    GsMemory &mem = gs.Mem();
    const uint32_t tbp = 8192;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) mem.WritePixel(PSMCT32, tbp, 4, x, y, 0x80000000u | (x * 3) | (y * 5) << 8 | ((x ^ y) & 255) << 16);
    gs.WriteReg(GS_TEX0_1, tbp | 4ull << 14 | (uint64_t)PSMCT32 << 20 | 8ull << 26 | 8ull << 30 | 1ull << 34);
    gs.WriteReg(GS_TEX1_1, 1 << 5 | 1 << 6);
    gs.WriteReg(GS_ALPHA_1, 0x44);
    for (auto _ : state)
        for (int layer = 0; layer < 4; layer++) Layer(gs, 4 | 1 << 3 | 1 << 4 | 1 << 6, (int)state.range(0), true);
    state.SetItemsProcessed(state.iterations() * kW * kH * 4);
    state.SetLabel("pixels");
}
BENCHMARK(TexturedBlendedFrame)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}
