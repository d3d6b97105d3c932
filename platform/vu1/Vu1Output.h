#pragma once
#include "platform/vu1/Vu1Math.h"

// What STRIP, MMESH, CLIP and PART share: the projection onto the screen and the GIF vertex
// they write (ST, RGBAQ, XYZF2 in PACKED mode), and the strip output buffer with its kicks.

struct Vu1View {
    Vu1Vec scale, offset, colorScale;
    explicit Vu1View(VuUnit &vu)
        : scale(Vu1Load(vu, kVu1ViewScaleQw)), offset(Vu1Load(vu, kVu1ViewOffsetQw)),
          colorScale(Vu1Load(vu, kVu1ColorScaleQw)) {}
};

// Outside the clip volume: beyond |w| on any axis; w = 0 is always outside.
inline bool Vu1Outside(Vu1Vec c) {
    float a = std::fabs(c.w);
    return c.w == 0 || std::fabs(c.x) > a || std::fabs(c.y) > a || std::fabs(c.z) > a;
}

// 1/w, or 0 for w = 0: nothing divides by it.
inline float Vu1InvW(float w) { return w != 0 ? 1.0f / w : 0.0f; }

inline void Vu1WriteColor(VuUnit &vu, int addr, Vu1Vec color, Vu1Vec scale) {
    uint32_t *o = vu.Word(addr);
    for (int i = 0; i < 4; i++) o[i] = (uint32_t)Vu1Ftoi(color[i] * scale[i], 0);
}

inline void Vu1WriteXyz(VuUnit &vu, int addr, const Vu1View &view, Vu1Vec clip, float q, uint32_t fogWord) {
    uint32_t *o = vu.Word(addr);
    o[0] = (uint32_t)Vu1Ftoi(view.offset.x + view.scale.x * clip.x * q, 4);
    o[1] = (uint32_t)Vu1Ftoi(view.offset.y + view.scale.y * clip.y * q, 4);
    o[2] = (uint32_t)Vu1Ftoi(view.offset.z + view.scale.z * clip.z * q, 4);
    o[3] = fogWord;
}

// The three quadwords of a strip or fan vertex; ADC adds 2048 to the fog before FTOI4, which
// sets bit 15.
inline void Vu1WriteVertex(VuUnit &vu, int addr, const Vu1View &view, Vu1Vec clip, Vu1Vec color, float u, float v,
                           bool adc) {
    float q = Vu1InvW(clip.w);
    Vu1Store(vu, addr, Vu1Vec(u * q, v * q, q, 0));
    Vu1WriteColor(vu, addr + 1, color, view.colorScale);
    float fog = view.offset.w + view.scale.w * clip.w;
    fog = fog < 0 ? 0 : fog > 255 ? 255 : fog;
    if (std::isnan(fog)) fog = 0;
    Vu1WriteXyz(vu, addr + 2, view, clip, q, (uint32_t)Vu1Ftoi(fog + (adc ? 2048.0f : 0.0f), 4));
}

// The GIF tag from a template with NLOOP and EOP set.
inline void Vu1WriteTag(VuUnit &vu, int addr, const uint32_t *tmpl, int nloop) {
    uint32_t *o = vu.Word(addr);
    memcpy(o, tmpl, 16);
    o[0] = (o[0] & ~0xFFFFu) | (uint32_t)nloop | 0x8000u;
}

// The output buffer vf02 points at: the tag from the strip template, then what the program
// writes after it. A kick sends it with NLOOP set, and the next buffer starts with the tag.
class Vu1OutBuffer {
public:
    explicit Vu1OutBuffer(VuUnit &vu) : mVu(vu), mBuf(vu.OutBuffer()) {
        memcpy(mTag, vu.Word(kVu1StripTag), 16);
        Vu1WriteTag(vu, mBuf, mTag, 0);
    }
    // The tag's address; the data follows it.
    int Addr() const { return mBuf; }
    // False when the kick failed.
    bool Kick(int nloop) {
        Vu1WriteTag(mVu, mBuf, mTag, nloop);
        if (!mVu.Kick(mBuf)) return false;
        mVu.RotateOutBuffers();
        mBuf = mVu.OutBuffer();
        Vu1WriteTag(mVu, mBuf, mTag, 0);
        return true;
    }

private:
    VuUnit &mVu;
    int mBuf;
    uint32_t mTag[4];
};

// The output buffer of strips: up to 48 vertices after the tag; a full one is kicked and the
// next starts with the last two vertices again, so the strip goes on (46 new ones a later kick).
class Vu1StripOut {
public:
    static const int kMax = 48;
    explicit Vu1StripOut(VuUnit &vu) : mVu(vu), mOut(vu) {}
    // Where the next vertex goes; false when a kick failed.
    bool Next(int &addr) {
        if (mCount == kMax) {
            int old = mOut.Addr();
            if (!Kick()) return false;
            for (int q = 0; q < 6; q++) memcpy(mVu.Word(mOut.Addr() + 1 + q), mVu.Word(old + 1 + 3 * (kMax - 2) + q), 16);
            mCount = 2;
        }
        addr = mOut.Addr() + 1 + 3 * mCount++;
        return true;
    }
    bool Finish() { return mCount == 0 || Kick(); }

private:
    bool Kick() {
        if (!mOut.Kick(mCount)) return false;
        mCount = 0;
        return true;
    }
    VuUnit &mVu;
    Vu1OutBuffer mOut;
    int mCount = 0;
};
