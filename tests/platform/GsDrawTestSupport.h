#pragma once
// Drawing through GIF packets on path 3: register writes as A+D data, images as IMAGE data,
// pixels probed in local memory afterwards.
#include "GraphicsTestSupport.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsMem.h"
#include "platform/gs/GsRegs.h"
#include <utility>

inline uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

class GsDrawTest : public GraphicsTest {
public:
    static uint64_t Rgba(int r, int g, int b, int a, float q = 1.0f) {
        return (uint64_t)r | (uint64_t)g << 8 | (uint64_t)b << 16 | (uint64_t)a << 24 | (uint64_t)FloatBits(q) << 32;
    }

protected:
    // The frame: 64 pixels wide, 32-bit, at page 0; depth (32-bit) at page 16, unmasked.
    static const uint32_t kZbp = 16;
    void SetUp() override {
        GraphicsTest::SetUp();
        Reg(GS_FRAME_1, 1ull << 16 | (uint64_t)PSMCT32 << 24);
        Reg(GS_ZBUF_1, kZbp | (uint64_t)(PSMZ32 & 0xF) << 24);
        Reg(GS_XYOFFSET_1, 0);
        Reg(GS_SCISSOR_1, 63ull << 16 | 63ull << 48);
        Reg(GS_TEST_1, kZAlways);
        Reg(GS_PRMODECONT, 1);
        Reg(GS_COLCLAMP, 1);
        Send();
    }

    // TEST with the depth test on and always passing.
    static const uint64_t kZAlways = 1ull << 16 | 1ull << 17;

    void Reg(int reg, uint64_t value) { mQueue.push_back(std::make_pair(reg, value)); }
    // Sends the queued writes as one A+D packet; false when a fault stopped it.
    bool Send() {
        if (mQueue.empty()) return true;
        Quads q((int)mQueue.size() + 1);
        q.Put64(GifTag((uint32_t)mQueue.size(), true, 0, 1), 0xE);
        for (auto &w : mQueue) q.Put64(w.second, (uint64_t)w.first);
        mQueue.clear();
        size_t faults = Faults().size();
        StartNormal(kDmaGif, q.Addr(0), q.Pos());
        return Wait(kDmaGif) && Faults().size() == faults;
    }
    // Uploads pixels of a format to (bp, bw) at (0, 0) by an IMAGE transfer.
    bool Image(int psm, uint32_t bp, int bw, int w, int h, const void *data, size_t bytes) {
        Reg(GS_BITBLTBUF, ((uint64_t)bp | (uint64_t)bw << 16 | (uint64_t)psm << 24) << 32);
        Reg(GS_TRXPOS, 0);
        Reg(GS_TRXREG, (uint64_t)w | (uint64_t)h << 32);
        Reg(GS_TRXDIR, 0);
        if (!Send()) return false;
        int qw = (int)((bytes + 15) / 16);
        Quads q(qw + 1);
        q.Put64(GifTag((uint32_t)qw, true, 2, 0), 0);
        memcpy(q.Word(1), data, bytes);
        q.Seek(qw + 1);
        size_t faults = Faults().size();
        StartNormal(kDmaGif, q.Addr(0), q.Pos());
        return Wait(kDmaGif) && Faults().size() == faults;
    }

    static uint64_t Xyz(double x, double y, uint32_t z = 0) {
        return (uint64_t)(uint16_t)(int)(x * 16) | (uint64_t)(uint16_t)(int)(y * 16) << 16 | (uint64_t)z << 32;
    }
    static uint64_t Xyzf(double x, double y, uint32_t z, int f) {
        return (uint64_t)(uint16_t)(int)(x * 16) | (uint64_t)(uint16_t)(int)(y * 16) << 16 | (uint64_t)(z & 0xFFFFFF) << 32 |
               (uint64_t)f << 56;
    }
    static uint64_t St(float s, float t) { return FloatBits(s) | (uint64_t)FloatBits(t) << 32; }
    static uint64_t Uv(double u, double v) { return (uint64_t)(int)(u * 16) | (uint64_t)(int)(v * 16) << 16; }

    // A sprite of one colour over [x0, x1) x [y0, y1), depth z.
    void Sprite(double x0, double y0, double x1, double y1, uint64_t rgba, uint32_t z = 0, uint64_t prim = 6) {
        Reg(GS_PRIM, prim);
        Reg(GS_RGBAQ, rgba);
        Reg(GS_XYZ2, Xyz(x0, y0, z));
        Reg(GS_XYZ2, Xyz(x1, y1, z));
    }
    // Fills the frame (64 x 32) with one colour and the depth buffer with one depth.
    void Clear(uint32_t colour, uint32_t z = 0) {
        GsMemory &m = TheGs().Mem();
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 64; x++) {
                m.WritePixel(PSMCT32, 0, 1, x, y, colour);
                m.WritePixel(PSMZ32, kZbp * 32, 1, x, y, z);
            }
    }

    static uint32_t Px(int x, int y) { return TheGs().Mem().ReadPixel(PSMCT32, 0, 1, x, y); }
    static uint32_t Zx(int x, int y) { return TheGs().Mem().ReadPixel(PSMZ32, kZbp * 32, 1, x, y); }
    // The pixels of row y from x0 to x1 (inclusive) that are not `background`, as a string of
    // '#' and '.'.
    static std::string Row(int y, int x0, int x1, uint32_t background = 0) {
        std::string s;
        for (int x = x0; x <= x1; x++) s += Px(x, y) != background ? '#' : '.';
        return s;
    }

    std::vector<std::pair<int, uint64_t>> mQueue;
};
