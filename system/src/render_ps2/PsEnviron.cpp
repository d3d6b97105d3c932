// Environments on the GS and VU1.
#include "render_ps2/PsEnviron.h"
#include "platform/gs/GsRegs.h"
#include "render/Lit.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsVif.h"
#include <cmath>
#include <cstring>

// Turns an environment's fog and lights into the constants the VU1 lighting programs read, and
// sends them. Select writes the fog colour to the GS, has Compute fill a zeroed block, then queues
// the block as VIF data. The chosen program goes to sLitFunc, which PsMat::Select reads for
// materials that use the environment, so the environment has to be selected before them.
int PsEnviron::sLitFunc = kVu1BasicLitSub;

void PsEnviron::Init() { RegisterFactory(RndEnviron::StaticClassName(), NewObject); }

void PsEnviron::Compute(Constants &c) const {
    memset(&c, 0, sizeof(c));
    if (FogEnable() && FogStart() != FogEnd()) {
        // 255 (no fog) at the start, 0 (the fog colour) at the end.
        float d = FogStart() - FogEnd();
        // Start 100 and end 300 give a scale of -1.275 and an offset of 382.5: 255 at depth 100
        // and 0 at 300.
        c.fog[0] = 255 / d;
        c.fog[1] = -FogEnd() * 255 / d;
    } else {
        c.fog[0] = 0;
        c.fog[1] = 255;
    }
    const Orv::Color &a = AmbientColor();
    c.quads[0][0] = a.r;
    c.quads[0][1] = a.g;
    c.quads[0][2] = a.b;
    c.quads[0][3] = 1;
    c.program = kVu1BasicLitSub;
    for (RndLight *l : Lights()) {
        // The first point light fills the block and returns, so directional lights in the same
        // list are left out.
        if (!l || l->LightType() != RndLight::kPoint) continue;
        c.program = kVu1PointLitSub;
        const Orv::Color &col = l->GetColor();
        c.quads[1][0] = col.r;
        c.quads[1][1] = col.g;
        c.quads[1][2] = col.b;
        const Vector3 &p = l->WorldXfm().v;
        float range = l->Range();
        // A light of no reach lights nothing: its terms make every distance out of range.
        bool reaches = range > 0 && std::isfinite(range);
        c.quads[4][0] = p.x;
        c.quads[4][3] = reaches ? -1 / range : 0;
        c.quads[5][0] = p.y;
        c.quads[5][3] = reaches ? range * range : 0;
        c.quads[6][0] = p.z;
        if (!reaches) c.quads[1][0] = c.quads[1][1] = c.quads[1][2] = 0;
        return;
    }
    int slot = 0;
    for (RndLight *l : Lights()) {
        // Colours have quads 1 to 3 and directions columns 0 to 2; a fourth light would write its
        // colour over quad 4.
        if (slot == 3) break;
        if (!l || l->LightType() != RndLight::kDirectional) continue;
        c.program = kVu1DirLitSub;
        const Orv::Color &col = l->GetColor();
        c.quads[1 + slot][0] = col.r;
        c.quads[1 + slot][1] = col.g;
        c.quads[1 + slot][2] = col.b;
        Vector3 d = l->WorldXfm().m.y;
        float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len > 0) {
            d.x /= len;
            d.y /= len;
            d.z /= len;
        }
        c.quads[4][slot] = -d.x;
        c.quads[5][slot] = -d.y;
        c.quads[6][slot] = -d.z;
        slot++;
    }
}

void PsEnviron::Select() {
    // The material block already sent may name the old lighting program, so the next material has
    // to send its own in full.
    PsMat::sCache = nullptr;
    const Orv::Color &fc = FogColor();
    auto byte = [](float f) { return (uint64_t)((unsigned)(int)(f * 255) & 0xFF); };
    ThePsRnd.SetRegister(GS_FOGCOL, byte(fc.r) | byte(fc.g) << 8 | byte(fc.b) << 16, 0xFFFFFF);
    Constants c;
    Compute(c);
    PsEndGif(10);
    uint32_t *w = PsNextWords();
    w[0] = kVifFlushe;
    w[1] = kVifStmask;
    w[2] = 0x3F3F3F3F;
    // Under the mask this unpack writes only the w of two quadwords, so the viewport's x, y and z
    // stay as the camera set them.
    w[3] = VifUnpack(kUnpackS32, 2, kVu1Viewport, true);
    w = PsNextWords();
    memcpy(&w[0], &c.fog[0], 4);
    memcpy(&w[1], &c.fog[1], 4);
    w[2] = kVifNop;
    w[3] = VifUnpack(kUnpackV4_32, 7, kVu1Ambient, false);
    PsPutQuads(c.quads, 7);
    sLitFunc = c.program;
    RndEnviron::Select();
    ThePsRnd.FlushPacket();
}
