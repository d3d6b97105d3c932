#pragma once
// Textures, materials, cameras and environments of the PS2 renderer, drawn on the stand-ins:
// objects made through the generic factories, bitmaps in the GS's order, sprites selected
// through a material, and reads of GS local memory and VU1 data memory.
#include "PsRndTestSupport.h"
#include "platform/gs/Gif.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/Vif.h"
#include "platform/vu1/Vu1.h"
#include "render/Bitmap.h"
#include "render_ps2/PsCam.h"
#include "render_ps2/PsEnviron.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsTex.h"
#include "render_ps2/PsVif.h"
#include "support/Capture.h"
#include <cstring>
#include <functional>

class PsDrawTest : public PsRndTest {
protected:
    void SetUp() override {
        PsRndTest::SetUp();
        PsCam::sGuardBand.Set(0, 0);
    }
    void TearDown() override {
        if (ThePsRnd.Drawing()) EndFrame();
        for (auto it = mMade.rbegin(); it != mMade.rend(); ++it) delete *it;
        mMade.clear();
        SetGfxMode(kGfxModeNormal);
        PsRndTest::TearDown();
    }

    // An object of a generic class (the console's, through its factory), named in the main
    // directory and deleted after the test.
    template <class T> T *Make(const char *name) {
        T *obj = Orv::Object::New<T>();
        EXPECT_TRUE(obj) << name;
        if (!obj) return nullptr;
        obj->SetName(name, ObjectDir::sMainDir);
        mMade.push_back(obj);
        return obj;
    }
    PsTex *Tex(const char *name) { return dynamic_cast<PsTex *>(Make<RndTex>(name)); }
    PsMat *Mat(const char *name) { return dynamic_cast<PsMat *>(Make<RndMat>(name)); }
    PsCam *Cam(const char *name) { return dynamic_cast<PsCam *>(Make<RndCam>(name)); }
    PsEnviron *Env(const char *name) { return dynamic_cast<PsEnviron *>(Make<RndEnviron>(name)); }
    // A material that draws its texture (or none) as it is: no depth, unlit, prelit.
    PsMat *Plain(const char *name, RndTex *tex = nullptr) {
        PsMat *m = Mat(name);
        m->SetZMode(RndMat::kZModeDisable);
        m->SetUseEnviron(false);
        m->SetPrelit(true);
        m->SetDiffuseTex(tex);
        return m;
    }

    // A bitmap of the GS's order whose pixel (x, y) holds the GS word `gs(x, y)` (32 bits:
    // red lowest, alpha 0-128; 24: its low three bytes; 16: A1B5G5R5), or, with a palette,
    // index `gs(x, y)` and palette entry i the word `entry(i)`.
    static void Fill(RndBitmap &bm, int w, int h, int bpp, const std::function<uint32_t(int, int)> &gs,
                     const std::function<uint32_t(int)> &entry = nullptr) {
        bm.Create(w, h, 0, bpp, RndBitmap::kABGR_GS, nullptr, nullptr, nullptr);
        if (bpp <= 8) {
            uint32_t *pal = (uint32_t *)bm.Palette();
            for (int i = 0; i < (1 << bpp); i++) pal[bm.PaletteOffset(i)] = entry ? entry(i) : 0;
        }
        uint8_t *px = (uint8_t *)bm.Pixels();
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t c = gs(x, y);
                uint8_t *p = px + (int64_t)y * bm.RowBytes() + (int64_t)x * bpp / 8;
                if (bpp <= 8) bm.SetPixelIndex(x, y, (uint8_t)c);
                else memcpy(p, &c, (size_t)bpp / 8);
            }
    }

    void BeginFrame() { ThePsRnd.BeginDrawing(); }
    // The frame ended and everything it sent taken in by the GS.
    void EndFrame() {
        ThePsRnd.EndDrawing();
        Drain();
        sceGsSyncPath(0, 0);
    }
    // A frame in which `draw` draws, ended and taken in; the pixels of the buffer it drew.
    std::vector<uint32_t> DrawnFrame(const std::function<void()> &draw) {
        BeginFrame();
        Drain();
        int page = DrawnPage();
        draw();
        EndFrame();
        return ReadFramePixels(page);
    }
    // Everything sent so far taken in, the frame going on: VIF1's chain stays open on the ring,
    // so only the VIF and the GIF are waited for.
    void Flush() {
        ThePsRnd.FlushPacket();
        Drain();
        for (int i = 0; i < 100000; i++) {
            {
                DeviceLock lk;
                if (TheVif(1).Idle(ClockCycles()) && TheGif().Idle()) return;
            }
            DmacRun();
            ClockSpin();
        }
        ADD_FAILURE() << "VIF1 or the GIF never went idle";
    }

    // A sprite over pixels (x, y) to (x + w, y + h) of a target of tw x th (the screen by
    // default), texels (u, v) to (u + w, v + h) one to one, drawn with the material.
    void Sprite(PsMat *mat, int x, int y, int w, int h, int u = 0, int v = 0, int tw = 0, int th = 0,
                uint32_t rgba = 0x80808080) {
        if (!tw) tw = ThePsRnd.ScreenWidth(), th = ThePsRnd.ScreenHeight();
        unsigned long prim = 6;
        if (mat) mat->Select(prim);
        DmaPacket &p = ThePsRnd.Packet();
        if (ThePsRnd.PacketQWords() < 6) ThePsRnd.FlushPacket();
        p.OpenGifTag(DmaPacket::REGLIST, 6, GS_PRIM | GS_RGBAQ << 4 | GS_UV << 8 | GS_XYZ2 << 12 | GS_UV << 16 | GS_XYZ2 << 20, 0);
        uint64_t x0 = (uint64_t)(2048 - tw / 2 + x) * 16, y0 = (uint64_t)(2048 - th / 2 + y) * 16;
        // Texel centres under pixel centres.
        uint64_t u0 = (uint64_t)u * 16, v0 = (uint64_t)v * 16;
        p.Put(prim | 0x100, rgba);
        p.Put(u0 | v0 << 16, x0 | y0 << 16);
        p.Put((u0 + (uint64_t)w * 16) | (v0 + (uint64_t)h * 16) << 16, (x0 + (uint64_t)w * 16) | (y0 + (uint64_t)h * 16) << 16);
    }

    // A pixel of local memory, and of the buffer being drawn.
    static uint32_t Pixel(int psm, int bp, int bw, int x, int y) { return TheGs().Mem().ReadPixel(psm, (uint32_t)bp, bw, x, y); }
    static uint32_t FramePixel(int x, int y) {
        const PsDrawSet &d = ThePsRnd.BufferEnv(true);
        return Pixel((int)((d.frame1 >> 24) & 0x3F), (int)(d.frame1 & 0x1FF) * 32, (int)((d.frame1 >> 16) & 0x3F), x, y) &
               0xFFFFFF;
    }
    // A quadword of VU1 data memory as floats and as words.
    static std::vector<float> Vu(int addr) {
        float *f = TheVu1().Float(addr);
        return std::vector<float>(f, f + 4);
    }
    static std::vector<uint32_t> VuWords(int addr) {
        uint32_t *w = TheVu1().Word(addr);
        return std::vector<uint32_t>(w, w + 4);
    }
    static uint64_t Field(uint64_t reg, int shift, int width) { return (reg >> shift) & ((1ull << width) - 1); }

    std::vector<Orv::Object *> mMade;
};

// Floats alike within a relative tolerance.
inline ::testing::AssertionResult Near(const std::vector<float> &got, const std::vector<float> &want, float tol = 1e-4f) {
    for (size_t i = 0; i < want.size(); i++) {
        float d = std::fabs(got[i] - want[i]), scale = std::fmax(1.0f, std::fabs(want[i]));
        if (!(d <= tol * scale)) {
            ::testing::Message m;
            m << "lane " << i << ": got " << got[i] << ", want " << want[i];
            return ::testing::AssertionFailure() << m;
        }
    }
    return ::testing::AssertionSuccess();
}
