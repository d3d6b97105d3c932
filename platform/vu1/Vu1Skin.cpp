// SKIN1 to SKIN4: the patch's vertices into world space by their bones' weights (the colour
// slot), in place; the colour slot becomes white for the lighting that follows.
#include "platform/vu1/Vu1Image.h"
#include "platform/vu1/Vu1Math.h"

namespace {

const Vu1Vec kWhite(1, 1, 1, 1);

Vu1Mat Bone(VuUnit &vu, int i) { return Vu1LoadMat(vu, kVu1Bones + 4 * i); }

template <int kBones> int Skin(VuUnit &vu) {
    Vu1Mat bones[4];
    for (int i = 0; i < kBones; i++) bones[i] = Bone(vu, i);
    int n = Vu1PatchVerts(vu);
    for (int k = 0; k < n; k++) {
        int a = Vu1Slot(vu, k);
        Vu1Vec p = Vu1Load(vu, a), nrm = Vu1Load(vu, a + 1), w = Vu1Load(vu, a + 2);
        Vu1Vec pos, normal;
        for (int i = 0; i < kBones; i++) pos = pos + bones[i].Point(p) * w[i];
        if (kBones == 2) {
            normal = bones[w.x > w.y ? 0 : 1].Dir(nrm);
        } else if (kBones == 3) {
            // Bone 1 wins a tie with bone 0; bone 2 only when strictly greater.
            int best = w.y >= w.x ? 1 : 0;
            if (w.z > w[best]) best = 2;
            normal = bones[best].Dir(nrm);
        } else {
            for (int i = 0; i < 4; i++) normal = normal + bones[i].Dir(nrm) * w[i];
            float len2 = Dot3(normal, normal);
            if (len2 > 0) normal = normal * (1.0f / std::sqrt(len2));
        }
        Vu1StoreXyz(vu, a, pos);
        Vu1StoreXyz(vu, a + 1, normal);
        Vu1Store(vu, a + 2, kWhite);
    }
    return 8 + n * (4 + 4 * kBones);
}

}

int Vu1EmptySub(VuUnit &) { return 2; }

int Vu1Skin1Sub(VuUnit &vu) {
    // The model matrix is the only bone: positions and normals stay.
    int n = Vu1PatchVerts(vu);
    for (int k = 0; k < n; k++) Vu1Store(vu, Vu1Slot(vu, k) + 2, kWhite);
    return 4 + n;
}

int Vu1Skin2Sub(VuUnit &vu) { return Skin<2>(vu); }
int Vu1Skin3Sub(VuUnit &vu) { return Skin<3>(vu); }
int Vu1Skin4Sub(VuUnit &vu) { return Skin<4>(vu); }

int Vu1OutputSetupProgram(VuUnit &vu) {
    const int32_t buffers[4] = {kVu1OutBufferA, kVu1OutBufferB, kVu1OutBufferA, kVu1OutBufferB};
    memcpy(vu.vf[2], buffers, sizeof(buffers));
    return 6;
}
