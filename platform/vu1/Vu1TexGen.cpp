// XFMTEX, SPHERETEX, PROJTEX and ENVTEX: the patch's u, v from the texture-generation matrix
// (rows T0 to T2, offset T3), in place.
#include "platform/vu1/Vu1Image.h"
#include "platform/vu1/Vu1Math.h"

namespace {

struct TexGen {
    Vu1Mat t;
    Vu1Mat model;
    int n;
    explicit TexGen(VuUnit &vu)
        : t(Vu1LoadMat(vu, kVu1TexXfmQw)), model(Vu1LoadMat(vu, kVu1Model)), n(Vu1PatchVerts(vu)) {}
};

// Writes just the first two floats of the slot's fourth quadword; the other two keep their values.
void SetUv(VuUnit &vu, int slot, float u, float v) {
    float *f = vu.Float(slot + 3);
    f[0] = u, f[1] = v;
}

}

int Vu1XfmTexSub(VuUnit &vu) {
    TexGen g(vu);
    for (int k = 0; k < g.n; k++) {
        int a = Vu1Slot(vu, k);
        const float *uv = vu.Float(a + 3);
        // r is complete before SetUv overwrites the u, v that uv points at.
        Vu1Vec r = g.t.r[3] + g.t.r[0] * uv[0] + g.t.r[1] * uv[1];
        SetUv(vu, a, r.x, r.y);
    }
    return 6 + g.n * 2;
}

int Vu1SphereTexSub(VuUnit &vu) {
    TexGen g(vu);
    for (int k = 0; k < g.n; k++) {
        int a = Vu1Slot(vu, k);
        // The normal isn't rescaled after the two matrices, so a scale in either one also scales
        // its share of u, v.
        Vu1Vec r = g.t.r[3] + g.t.Dir(g.model.Dir(Vu1Load(vu, a + 1)));
        SetUv(vu, a, r.x, r.y);
    }
    return 6 + g.n * 3;
}

int Vu1ProjTexSub(VuUnit &vu) {
    TexGen g(vu);
    for (int k = 0; k < g.n; k++) {
        int a = Vu1Slot(vu, k);
        Vu1Vec r = g.t.Dir(g.model.Point(Vu1Load(vu, a))) + g.t.r[3];
        SetUv(vu, a, r.x, r.y);
    }
    return 6 + g.n * 3;
}

int Vu1EnvTexSub(VuUnit &vu) {
    TexGen g(vu);
    // The eye takes the same texture matrix as the vertices, again without T3, so the difference
    // below is taken in one space.
    Vu1Vec eye = g.t.Dir(Vu1Load(vu, kVu1EyeQw));
    for (int k = 0; k < g.n; k++) {
        int a = Vu1Slot(vu, k);
        Vu1Vec p = g.t.Dir(g.model.Point(Vu1Load(vu, a)));
        Vu1Vec nrm = g.t.Dir(g.model.Dir(Vu1Load(vu, a + 1)));
        Vu1Vec v = eye - p;
        float len = std::sqrt(Dot3(v, v));
        // Mirrors v about the normal. With nrm (0, 0, 1) and v (3, 0, 4), r is (-3, 0, 4) and len
        // 5; offsets of 0.5 give s = 0.1 and u = 0.5 - 0.3 = 0.2.
        Vu1Vec r = nrm * (2 * Dot3(nrm, v)) - v;
        // An eye on the vertex gives no direction: the offset alone.
        float s = len > 0 ? g.t.r[3].x / len : 0;
        SetUv(vu, a, g.t.r[3].x + r.x * s, g.t.r[3].y + r.y * s);
    }
    return 10 + g.n * 8;
}
