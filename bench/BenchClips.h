// The character benchmarks' walk-like clips: `bones` quaternions swaying out of phase, the pelvis's
// place, and the root walking `speed` a sample and turning to `turn` by the last sample.
#pragma once
#include "char/CharBonesSamples.h"
#include "utl/MakeString.h"
#include "utl/Symbol.h"
#include <cmath>
#include <cstring>
#include <vector>

// "bone_NN.quat" for each bone, then "bone_pelvis.pos", "bone_facing.pos", "bone_facing.rotz".
inline std::vector<Symbol> BenchWalkNames(int bones) {
    std::vector<Symbol> names;
    for (int i = 0; i < bones; i++) names.push_back(Symbol(MakeString("bone_%02d.quat", i)));
    names.push_back(Symbol("bone_pelvis.pos"));
    names.push_back(Symbol("bone_facing.pos"));
    names.push_back(Symbol("bone_facing.rotz"));
    return names;
}

// Fills the samples of a clip made over BenchWalkNames(bones).
inline void BenchFillWalk(CharBonesSamples &f, const std::vector<Symbol> &names, int bones, int samples, float speed,
                          float turn, bool compressed = false) {
    for (int s = 0; s < samples; s++) {
        char *p = f.RawData() + (size_t)s * f.TotalSize();
        for (int b = 0; b < bones; b++) {
            float a = 0.4f * std::sin(0.2f * (float)(s + b));
            float q[4] = {std::sin(a / 2), 0, 0, std::cos(a / 2)};
            char *at = p + f.FindOffset(names[b]);
            if (compressed) {
                short h[4];
                for (int k = 0; k < 4; k++) h[k] = CharBones::EncodeQuat(q[k]);
                memcpy(at, h, sizeof(h));
            } else {
                memcpy(at, q, sizeof(q));
            }
        }
        ((float *)(p + f.FindOffset(names[bones + 1])))[1] = speed * (float)s;
        if (turn != 0) *(float *)(p + f.FindOffset(names[bones + 2])) = turn * (float)s / (float)(samples - 1);
    }
}
