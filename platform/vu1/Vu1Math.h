#pragma once
#include "platform/vu1/Vu1.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

// Vectors and matrices as the microprograms use them: quadwords of VU1 data memory read and
// written through the unit's wrapping addresses, so no input reaches outside its memory.

struct Vu1Vec {
    float x = 0, y = 0, z = 0, w = 0;
    Vu1Vec() = default;
    Vu1Vec(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    float &operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

inline Vu1Vec operator+(Vu1Vec a, Vu1Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vu1Vec operator-(Vu1Vec a, Vu1Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vu1Vec operator*(Vu1Vec a, Vu1Vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline Vu1Vec operator*(Vu1Vec a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float Dot3(Vu1Vec a, Vu1Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vu1Vec Lerp(Vu1Vec a, Vu1Vec b, float t) { return a + (b - a) * t; }

inline Vu1Vec Vu1Load(VuUnit &vu, int addr) {
    const float *f = vu.Float(addr);
    return {f[0], f[1], f[2], f[3]};
}
inline void Vu1Store(VuUnit &vu, int addr, Vu1Vec v) {
    float *f = vu.Float(addr);
    f[0] = v.x, f[1] = v.y, f[2] = v.z, f[3] = v.w;
}
// Stores only x, y and z, as a masked SQ.xyz does.
inline void Vu1StoreXyz(VuUnit &vu, int addr, Vu1Vec v) {
    float *f = vu.Float(addr);
    f[0] = v.x, f[1] = v.y, f[2] = v.z;
}
inline int32_t Vu1Int(VuUnit &vu, int addr, int field) { return (int32_t)vu.Word(addr)[field]; }

// Four rows applied to row vectors: p.x * r0 + p.y * r1 + p.z * r2 + p.w * r3.
struct Vu1Mat {
    Vu1Vec r[4];
    Vu1Vec Point(Vu1Vec p) const { return r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3]; }
    Vu1Vec Dir(Vu1Vec p) const { return r[0] * p.x + r[1] * p.y + r[2] * p.z; }
};
inline Vu1Mat Vu1LoadMat(VuUnit &vu, int addr) {
    Vu1Mat m;
    for (int i = 0; i < 4; i++) m.r[i] = Vu1Load(vu, addr + i);
    return m;
}
// An affine transform's rows (w unused) followed by a 4x4 one: local to clip at once.
inline Vu1Mat Vu1Combine(const Vu1Mat &affine, const Vu1Mat &full) {
    Vu1Mat m;
    for (int i = 0; i < 3; i++) m.r[i] = full.Dir(affine.r[i]);
    m.r[3] = full.Point(affine.r[3]);
    return m;
}

// FTOI0 and FTOI4: truncation towards zero after the fixed-point shift, saturating as the VU
// does; its floats have no NaN.
inline int32_t Vu1Ftoi(float f, int fraction) {
    double d = (double)f * (double)(1 << fraction);
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return (int32_t)d;
}

// Memory addresses of the fixed data.
enum {
    kVu1Bones = 0x294,
    kVu1Model = 0x2a4,
    kVu1StripTag = 0x2a8,
    kVu1AmbientQw = 0x2a9,
    kVu1LightColorQw = 0x2aa,
    kVu1LightVecQw = 0x2ad,
    kVu1MaterialQw = 0x2b0,
    kVu1TexGenQw = 0x2b1,
    kVu1DiffuseQw = 0x2b2,
    kVu1TexXfmQw = 0x2b3,
    kVu1ColorScaleQw = 0x2b7,
    kVu1ViewScaleQw = 0x2b8,
    kVu1ViewOffsetQw = 0x2b9,
    kVu1EyeQw = 0x2ba,
    kVu1ExtentQw = 0x2bb,
    kVu1WorldToClipQw = 0x2bc,
    kVu1FanTag = 0x3e2,
    kVu1ClipWork = 0x3e3,
};

// The patch at the top of the input buffer: its vertex count, bounded by the slots memory holds.
inline int Vu1PatchVerts(VuUnit &vu) {
    int32_t n = Vu1Int(vu, vu.Top(), 0);
    return n < 0 ? 0 : n > 256 ? 256 : n;
}
// A data address relative to `top`, as the unit's 10-bit addresses wrap it.
inline int Vu1At(int top, int64_t offset) { return (int)((uint64_t)(top + offset) & 0x3FF); }
inline int Vu1Slot(VuUnit &vu, int k) { return vu.Top() + 1 + 4 * k; }
