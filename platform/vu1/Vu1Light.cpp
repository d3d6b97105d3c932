// BASICLIT, DIRLIT and POINTLIT: the patch's vertex colours from the material colour, the
// ambient and the lights, each channel clamped to 1, in place.
#include "platform/vu1/Vu1Image.h"
#include "platform/vu1/Vu1Math.h"
#include <algorithm>

namespace {

Vu1Vec Clamp1(Vu1Vec c) { return {std::min(c.x, 1.0f), std::min(c.y, 1.0f), std::min(c.z, 1.0f), std::min(c.w, 1.0f)}; }

struct Base {
    Vu1Vec kd, ambient;
    bool prelit;
    // The colour without the lights: the material's, or the uploaded one when prelit, under
    // the ambient.
    Vu1Vec Of(Vu1Vec vertex) const { return (prelit ? vertex : kd) * ambient; }
};

Base LoadBase(VuUnit &vu) {
    Base b;
    b.kd = Vu1Load(vu, kVu1DiffuseQw);
    b.ambient = Vu1Load(vu, kVu1AmbientQw);
    b.prelit = Vu1Int(vu, kVu1MaterialQw, 1) != 0;
    return b;
}

}

int Vu1BasicLitSub(VuUnit &vu) {
    Base b = LoadBase(vu);
    bool environ = Vu1Int(vu, kVu1MaterialQw, 3) != 0;
    int n = Vu1PatchVerts(vu);
    for (int k = 0; k < n; k++) {
        int a = Vu1Slot(vu, k) + 2;
        Vu1Vec c = b.prelit ? Vu1Load(vu, a) : b.kd;
        if (environ) c = c * b.ambient;
        Vu1Store(vu, a, Clamp1(c));
    }
    return 6 + n * 2;
}

int Vu1DirLitSub(VuUnit &vu) {
    Base b = LoadBase(vu);
    Vu1Mat model = Vu1LoadMat(vu, kVu1Model);
    Vu1Vec colors[3], dirs[3];
    Vu1Vec vx = Vu1Load(vu, kVu1LightVecQw), vy = Vu1Load(vu, kVu1LightVecQw + 1), vz = Vu1Load(vu, kVu1LightVecQw + 2);
    for (int i = 0; i < 3; i++) {
        colors[i] = Vu1Load(vu, kVu1LightColorQw + i) * b.kd;
        Vu1Vec world(vx[i], vy[i], vz[i], 0);
        // Into object space by the model rotation's transpose.
        dirs[i] = Vu1Vec(Dot3(model.r[0], world), Dot3(model.r[1], world), Dot3(model.r[2], world), 0);
    }
    int n = Vu1PatchVerts(vu);
    for (int k = 0; k < n; k++) {
        int a = Vu1Slot(vu, k);
        Vu1Vec normal = Vu1Load(vu, a + 1);
        Vu1Vec c = b.Of(Vu1Load(vu, a + 2));
        for (int i = 0; i < 3; i++) c = c + colors[i] * std::max(Dot3(normal, dirs[i]), 0.0f);
        Vu1Store(vu, a + 2, Clamp1(c));
    }
    return 20 + n * 6;
}

int Vu1PointLitSub(VuUnit &vu) {
    Base b = LoadBase(vu);
    Vu1Mat model = Vu1LoadMat(vu, kVu1Model);
    Vu1Vec color = Vu1Load(vu, kVu1LightColorQw) * b.kd;
    Vu1Vec vx = Vu1Load(vu, kVu1LightVecQw), vy = Vu1Load(vu, kVu1LightVecQw + 1), vz = Vu1Load(vu, kVu1LightVecQw + 2);
    float negInvRange = vx.w, range2 = vy.w;
    // The light into object space, the model taken as rigid.
    Vu1Vec rel = Vu1Vec(vx.x, vy.x, vz.x, 0) - model.r[3];
    Vu1Vec light(Dot3(model.r[0], rel), Dot3(model.r[1], rel), Dot3(model.r[2], rel), 0);
    int n = Vu1PatchVerts(vu);
    for (int k = 0; k < n; k++) {
        int a = Vu1Slot(vu, k);
        Vu1Vec d = light - Vu1Load(vu, a);
        Vu1Vec normal = Vu1Load(vu, a + 1);
        Vu1Vec c = b.Of(Vu1Load(vu, a + 2));
        float nd = Dot3(normal, d), d2 = Dot3(d, d);
        // A vertex on the light itself has no direction to it: only its base.
        if (nd >= 0 && d2 <= range2 && d2 > 0) {
            float fall = 1.0f / std::sqrt(d2) + negInvRange;
            if (fall > 0) c = c + color * (nd * fall);
        }
        Vu1Store(vu, a + 2, Clamp1(c));
    }
    return 24 + n * 10;
}
