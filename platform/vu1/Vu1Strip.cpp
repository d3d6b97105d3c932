// STRIP and its clipper CLIP, and MMESH, which walks a patch's strips once per instance.
#include "platform/vu1/Vu1Image.h"
#include "platform/vu1/Vu1Output.h"
#include <algorithm>

namespace {

// A walked strip vertex.
struct StripVert {
    int slot;
    Vu1Vec clip;
    bool outside, far, near;
};

StripVert Transform(VuUnit &vu, const Vu1Mat &clipXfm, int slot) {
    StripVert v;
    v.slot = slot;
    v.clip = clipXfm.Point(Vu1Load(vu, slot));
    float a = std::fabs(v.clip.w);
    v.outside = Vu1Outside(v.clip);
    v.far = v.clip.z > a;
    v.near = v.clip.z < -a;
    return v;
}

void WriteStripVertex(VuUnit &vu, int addr, const Vu1View &view, const StripVert &v, bool adc) {
    const float *uv = vu.Float(v.slot + 3);
    Vu1WriteVertex(vu, addr, view, v.clip, Vu1Load(vu, v.slot + 2), uv[0], uv[1], adc);
}

struct ClipVert {
    Vu1Vec pos, color;
    float u, v;
};

ClipVert Interpolate(const ClipVert &a, const ClipVert &b, float t) {
    return {Lerp(a.pos, b.pos, t), Lerp(a.color, b.color, t), a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

int Flags(Vu1Vec c) {
    float a = std::fabs(c.w);
    return (c.x > a) | (c.x < -a) << 1 | (c.y > a) << 2 | (c.y < -a) << 3 | (c.z > a) << 4 | (c.z < -a) << 5;
}

// Signed distances to the planes the clipper cuts at, in its order: z = -w, x = w, x = -w,
// y = w, y = -w.
float Distance(int plane, Vu1Vec c) {
    switch (plane) {
    case 0: return c.w + c.z;
    case 1: return c.w - c.x;
    case 2: return c.w + c.x;
    case 3: return c.w - c.y;
    default: return c.w + c.y;
    }
}

const int kMaxPolygon = 9;

// CLIP: the triangle of three slots as a fan, cut to the clip volume, kicked from the fan tag.
// False when a kick failed.
bool Clip(VuUnit &vu, const Vu1Mat &clipXfm, const Vu1View &view, const int slots[3]) {
    // The fan's PRIM alone first: the kick waits for the last fan, so the work area is free.
    uint32_t *tag = vu.Word(kVu1FanTag);
    tag[0] = (tag[0] & ~0xFFFFu) | 0x8000u;
    if (!vu.Kick(kVu1FanTag)) return false;
    ClipVert poly[kMaxPolygon + 1], next[kMaxPolygon + 1];
    int n = 3, all = 0x3F;
    for (int i = 0; i < 3; i++) {
        const float *uv = vu.Float(slots[i] + 3);
        poly[i] = {clipXfm.Point(Vu1Load(vu, slots[i])), Vu1Load(vu, slots[i] + 2), uv[0], uv[1]};
        all &= Flags(poly[i].pos);
    }
    if (all) return true;
    for (int plane = 0; plane < 5 && n; plane++) {
        int m = 0;
        for (int i = 0; i < n && m < kMaxPolygon; i++) {
            const ClipVert &a = poly[i], &b = poly[(i + 1) % n];
            float da = Distance(plane, a.pos), db = Distance(plane, b.pos);
            if (da >= 0) next[m++] = a;
            if ((da >= 0) != (db >= 0) && m < kMaxPolygon) next[m++] = Interpolate(a, b, da / (da - db));
        }
        std::copy(next, next + m, poly);
        n = m;
    }
    if (!n) return true;
    for (int i = 0; i < n; i++)
        Vu1WriteVertex(vu, kVu1ClipWork + 3 * i, view, poly[i].pos, poly[i].color, poly[i].u, poly[i].v, false);
    tag[0] = (tag[0] & ~0xFFFFu) | (uint32_t)n | 0x8000u;
    return vu.Kick(kVu1FanTag);
}

// Walks the patch's index list at `top` once under `clipXfm`. STRIP clips the triangles that
// cross the volume; MMESH drops them and marks each instance's first two vertices.
bool Walk(VuUnit &vu, Vu1StripOut &out, const Vu1View &view, const Vu1Mat &clipXfm, int top, bool clip, int &cycles) {
    int first = Vu1Int(vu, top, 1), end = Vu1Int(vu, top, 2);
    int qwords = (int)std::max<int64_t>(0, std::min<int64_t>((int64_t)end - first, vu.DataQwords()));
    StripVert last[2];
    int walked = 0;
    for (int q = 0; q < qwords; q++) {
        for (int k = 0; k < 4; k++) {
            int32_t index = Vu1Int(vu, Vu1At(top, (int64_t)first + q), k);
            // Zero fills the last quadword.
            if (!index) continue;
            bool start = index < 0;
            StripVert v = Transform(vu, clipXfm, Vu1At(top, start ? -(int64_t)index : index));
            bool adc = start || (!clip && walked < 2);
            if (walked >= 2 && !start && (v.outside || last[0].outside || last[1].outside)) {
                // The strip leaves this triangle out; the clipper may draw what is inside.
                adc = true;
                bool drop = !clip || v.far || last[0].far || last[1].far || (v.near && last[0].near && last[1].near);
                const int slots[3] = {last[0].slot, last[1].slot, v.slot};
                if (!drop) {
                    cycles += 120;
                    if (!Clip(vu, clipXfm, view, slots)) return false;
                }
            }
            int addr;
            if (!out.Next(addr)) return false;
            WriteStripVertex(vu, addr, view, v, adc);
            last[0] = last[1];
            last[1] = v;
            walked++;
            cycles += 9;
        }
    }
    return true;
}

Vu1Mat WorldToClip(VuUnit &vu) { return Vu1LoadMat(vu, kVu1WorldToClipQw); }

int MmeshDraw(VuUnit &vu) {
    int top = vu.Top(), cycles = 20;
    Vu1View view(vu);
    Vu1Mat w2c = WorldToClip(vu);
    Vu1StripOut out(vu);
    int end = Vu1Int(vu, top, 2);
    int count = std::max(0, std::min(Vu1Int(vu, Vu1At(top, end), 0), 255));
    for (int i = 0; i < count; i++) {
        Vu1Mat clipXfm = Vu1Combine(Vu1LoadMat(vu, Vu1At(top, (int64_t)end + 1 + 4 * i)), w2c);
        if (!Walk(vu, out, view, clipXfm, top, false, cycles)) return cycles;
    }
    out.Finish();
    vu.SetNextPc(kVu1MmeshCopy);
    return cycles;
}

// Where MMESH last found its patch, for the copy of the next batch.
const int kPatchReg = 12;

}

int Vu1StripProgram(VuUnit &vu) {
    int top = vu.Top();
    if (!vu.Call(Vu1Int(vu, top, 3), "the patch header's w") ||
        !vu.Call(Vu1Int(vu, kVu1MaterialQw, 0), "0x2b0.x") ||
        !vu.Call(Vu1Int(vu, kVu1TexGenQw, 0), "0x2b1.x"))
        return 0;
    int cycles = 30 + Vu1PatchVerts(vu) * 12;
    Vu1View view(vu);
    Vu1Mat clipXfm = Vu1Combine(Vu1LoadMat(vu, kVu1Model), WorldToClip(vu));
    Vu1StripOut out(vu);
    if (Walk(vu, out, view, clipXfm, top, true, cycles)) out.Finish();
    vu.SetNextPc(kVu1Strip);
    return cycles;
}

int Vu1MmeshProgram(VuUnit &vu) {
    if (!vu.Call(Vu1Int(vu, kVu1MaterialQw, 0), "0x2b0.x") ||
        !vu.Call(Vu1Int(vu, kVu1TexGenQw, 0), "0x2b1.x"))
        return 0;
    vu.vi[kPatchReg] = (int16_t)vu.Top();
    return 10 + Vu1PatchVerts(vu) * 8 + MmeshDraw(vu);
}

int Vu1MmeshCopyProgram(VuUnit &vu) {
    // The lit patch comes over from the buffer the last batch used; the new transforms already
    // follow it here.
    int from = vu.vi[kPatchReg] & (vu.DataQwords() - 1), to = vu.Top();
    int size = std::max(0, std::min(Vu1Int(vu, from, 2), kVu1BatchQwords));
    if (from != to)
        for (int q = 0; q < size; q++) memcpy(vu.Word(to + q), vu.Word(from + q), 16);
    vu.vi[kPatchReg] = (int16_t)to;
    return size / 2 + MmeshDraw(vu);
}
