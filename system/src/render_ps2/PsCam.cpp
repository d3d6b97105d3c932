// Cameras on the GS and VU1.
#include "render_ps2/PsCam.h"
#include "obj/DataUtl.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsRegs.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "render_ps2/PsVif.h"
#include <cmath>
#include <cstring>

// Turns a camera's rectangle, depth range and projection into what the GS and VU1 need. Compute
// derives the scissor, viewport and clip matrix for a target of a given size without touching the
// hardware; Select chooses the target, clears it if it is a texture, and sends those values.
// ProjectZ repeats the perspective depth mapping on the CPU. The guard band is shared by all
// cameras, and a component of 0 asks for an automatic factor.
Vector2 PsCam::sGuardBand;

namespace {

float Clamp01(float f) { return f < 0 ? 0 : f > 1 ? 1 : f; }

// The automatic factor: the band reaches just inside the GS's 4096-unit range (0.51 is a half
// with a 2 % margin). An empty rectangle keeps the plain clip space.
float AutoGuard(float centre, float size, int target) {
    // For a full-width rectangle on 640 pixels, span is 326.4 and the factor 2048 / 326.4, about
    // 6.27. An off-centre rectangle loses its distance from the middle from the 2048.
    float span = size * (float)target * 0.51f;
    if (!(span > 0) || !std::isfinite(span)) return 1;
    return (2048 - std::fabs((centre - 0.5f) * (float)target)) / span;
}

// Null for no camera, for no target texture and for a texture that isn't a PsTex; Select takes
// each as the screen.
PsTex *TargetOf(const RndCam *cam) { return cam ? dynamic_cast<PsTex *>(cam->TargetTex()) : nullptr; }

}

PsCam::PsCam() { ThePsRnd.AddCamera(this); }

PsCam::~PsCam() { ThePsRnd.RemoveCamera(this); }

void PsCam::Init() {
    RegisterFactory(RndCam::StaticClassName(), NewObject);
    SystemConfig(Symbol("rnd"))->FindData(Symbol("guard_band"), sGuardBand, true);
}

void PsCam::Compute(int wt, int ht, Constants &c) const {
    const Orv::Rect &r = ScreenRect();
    float x0 = Clamp01(r.x), x1 = Clamp01(r.x + r.w), y0 = Clamp01(r.y), y1 = Clamp01(r.y + r.h);
    c.scissor[0] = (int)(x0 * wt);
    // The scissor's ends are inclusive: a full width of 640 gives 0 to 639.
    c.scissor[1] = (int)(x1 * wt) - 1;
    c.scissor[2] = (int)(y0 * ht);
    c.scissor[3] = (int)(y1 * ht) - 1;
    // An empty rectangle gets an empty scissor: its end before its start, both in range.
    for (int i = 0; i < 4; i += 2) {
        // A rectangle of no width at the left edge gives 0 to -1, and the -1 would become 2047 in
        // Select's 11-bit mask, opening the scissor wide.
        if (c.scissor[i + 1] < c.scissor[i]) {
            c.scissor[i] = 1;
            c.scissor[i + 1] = 0;
        }
    }
    float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    c.gx = sGuardBand.x != 0 ? sGuardBand.x : AutoGuard(cx, r.w, wt);
    c.gy = sGuardBand.y != 0 ? sGuardBand.y : AutoGuard(cy, r.h, ht);
    float z0 = ZRange().x, z1 = ZRange().y;
    // The viewport is multiplied by the band and the projection below divided by it, so pixels
    // land in the same place while the clip planes move outwards.
    c.scale[0] = (float)wt * r.w * 0.5f * c.gx;
    c.scale[1] = (float)ht * r.h * 0.5f * c.gy;
    // Nearer means larger. With a depth range of 0 to 1, scale is -32767.5 and offset 32767.5, so
    // the near plane's -1 becomes 65535 and the far plane's 1 becomes 0.
    c.scale[2] = (z0 - z1) * 32767.5f;
    c.offset[0] = (cx - 0.5f) * (float)wt + 2048;
    c.offset[1] = (cy - 0.5f) * (float)ht + 2048;
    c.offset[2] = (2 - z0 - z1) * 32767.5f;
    const Transform &p = LocalProject();
    c.extent[0] = p.m.x.x / c.gx;
    c.extent[1] = -p.m.z.y / c.gy;

    // P': the local projection narrowed by the band, with its depth mapping.
    float n = NearPlane(), f = FarPlane();
    float pp[4][4] = {};
    for (int i = 0; i < 3; i++) {
        const Vector3 &row = p.m[i];
        pp[i][0] = row.x;
        pp[i][1] = row.y;
        pp[i][2] = row.z;
    }
    pp[3][0] = p.v.x;
    pp[3][1] = p.v.y;
    pp[3][2] = p.v.z;
    pp[0][0] /= c.gx;
    pp[2][1] /= c.gy;
    if (YFov() != 0) {
        // The view's y axis is depth, so it feeds w. With near 1, far 3 and p.m.y.z 1, z is 2y -
        // 3: depth 1 gives -1 / 1 = -1, and depth 3 gives 3 / 3 = 1.
        pp[1][3] = p.m.y.z;
        pp[1][2] = (f + n) / (f - n);
        pp[3][2] = -2 * f * n / (f - n);
        pp[3][3] = 0;
    } else {
        // Without a field of view w stays 1 and depth is linear: near 1 and far 3 give z = y - 2,
        // again -1 to 1.
        pp[1][2] = 2 / (f - n);
        pp[3][2] = 1 - 2 * f / (f - n);
        pp[3][3] = 1;
    }
    // World to view (affine) then P'.
    const Transform &v = WorldToCamera();
    // Points are row vectors, so row 3 is the translation, and it alone picks up P's last row.
    for (int i = 0; i < 4; i++) {
        float a[3] = {i < 3 ? v.m[i].x : v.v.x, i < 3 ? v.m[i].y : v.v.y, i < 3 ? v.m[i].z : v.v.z};
        for (int j = 0; j < 4; j++) {
            c.clip[i][j] = a[0] * pp[0][j] + a[1] * pp[1][j] + a[2] * pp[2][j] + (i == 3 ? pp[3][j] : 0);
        }
    }
}

void PsCam::Select() {
    // Read before the base Select, so that it is the camera being left, whose texture must be
    // finished before drawing moves elsewhere.
    RndCam *prev = RndCam::sCurrent;
    PsTex *prevTarget = TargetOf(prev);
    if (prevTarget) prevTarget->FinishDrawTarget();
    RndCam::Select();
    PsTex *target = TargetOf(this);
    // A texture that can't become a target falls back to the screen, size included.
    if (target && !target->MakeDrawTarget()) target = nullptr;
    int wt = target ? target->Width() : ThePsRnd.ScreenWidth();
    int ht = target ? target->Height() : ThePsRnd.ScreenHeight();
    // The screen needs to be made the target again only when drawing was going to a texture.
    if (!target && prevTarget) ThePsRnd.MakeDrawTarget();

    Constants c;
    Compute(wt, ht, c);
    ThePsRnd.SetRegister(GS_SCISSOR_1,
                         (uint64_t)(c.scissor[0] & 0x7FF) | (uint64_t)(c.scissor[1] & 0x7FF) << 16 |
                             (uint64_t)(c.scissor[2] & 0x7FF) << 32 | (uint64_t)(c.scissor[3] & 0x7FF) << 48,
                         0x07FF07FF07FF07FFull);
    if (target) {
        // The target is cleared to transparent black at depth 0.
        ThePsRnd.SetRegister(GS_TEST_1, 0, 1);
        ThePsRnd.SetRegister(GS_FBA_1, 0, 1);
        // Bit 32 masks depth writes: they stay on for a kRendered texture and off for other types.
        ThePsRnd.SetRegister(GS_ZBUF_1, target->GetType() == RndTex::kRendered ? 0 : 1ull << 32, 1ull << 32);
        ThePsRnd.SetRegister(GS_TEST_1, (uint64_t)SCE_GS_ZALWAYS << 17, 0x60000);
        DmaPacket &p = ThePsRnd.Packet();
        if (ThePsRnd.PacketQWords() < 4) ThePsRnd.FlushPacket();
        p.OpenGifTag(DmaPacket::REGLIST, 4, GS_PRIM | GS_RGBAQ << 4 | GS_XYZ2 << 8 | GS_XYZ2 << 12, 0);
        // Corners are in sixteenths of a pixel around 2048: a width of 640 runs from 27648 to
        // 37888. The upper 32 bits stay 0, which is the depth.
        uint64_t x0 = (uint64_t)(2048 - wt / 2) * 16, y0 = (uint64_t)(2048 - ht / 2) * 16;
        p.Put(6, 0);
        p.Put(x0 | y0 << 16, (x0 + (uint64_t)wt * 16) | (y0 + (uint64_t)ht * 16) << 16);
        // The registers set above no longer match the cached material, so it is forgotten.
        PsMat::sCache = nullptr;
    }
    PsEndGif(12);
    uint32_t *w = PsNextWords();
    // VU1 must have finished its program before the constants it reads are replaced.
    w[0] = kVifFlushe;
    w[1] = kVifStmask;
    // The top two bits of each byte protect w, so the fourth value of scale and offset is not
    // written.
    w[2] = 0xC0C0C0C0;
    w[3] = VifUnpack(kUnpackV4_32, 2, kVu1Viewport, true);
    PsPutFloats(c.scale[0], c.scale[1], c.scale[2], 0);
    PsPutFloats(c.offset[0], c.offset[1], c.offset[2], 0);
    w = PsNextWords();
    // The padding puts the unpack code in the quadword's last word, so its six vectors (eye,
    // extents, four matrix rows) begin on the next quadword.
    w[0] = w[1] = w[2] = kVifNop;
    w[3] = VifUnpack(kUnpackV4_32, 6, kVu1Eye, false);
    const Vector3 &eye = WorldXfm().v;
    PsPutFloats(eye.x, eye.y, eye.z, 1);
    PsPutFloats(c.extent[0], c.extent[1], 0, 0);
    PsPutQuads(c.clip, 4);
}

// Gives the depth value for a distance in front of the eye, limited to 0 to 65535. With near 1,
// far 3 and a range of 0 to 1, a depth of 2 gives ndc 0.5 and 16383.
unsigned int PsCam::ProjectZ(float depth) {
    float n = NearPlane(), f = FarPlane(), z0 = ZRange().x, z1 = ZRange().y;
    // At or behind the eye nothing is nearer than the farthest value.
    if (!(depth > 0)) return 0;
    double ndc = (double)(f + n) / (f - n) - 2.0 * f * n / ((double)(f - n) * depth);
    double z = 32767.5 * ((z0 - z1) * ndc + 2 - z0 - z1);
    // Written as a negated test so that a NaN also ends up as 0.
    if (!(z > 0)) return 0;
    if (z >= 65535) return 65535;
    return (unsigned int)z;
}
