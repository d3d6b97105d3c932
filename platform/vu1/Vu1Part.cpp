// PART: particle sprites, 24 a kick; a sprite with a corner outside the clip volume, or on its
// edge, is left out whole.
#include "platform/vu1/Vu1Image.h"
#include "platform/vu1/Vu1Output.h"
#include <algorithm>

namespace {

// Written as a negated strict test, so a coordinate equal to |w| is rejected, and so is a NaN,
// which fails each comparison.
bool OutsideOrOnEdge(Vu1Vec c) {
    float a = std::fabs(c.w);
    return c.w == 0 || !(std::fabs(c.x) < a && std::fabs(c.y) < a && std::fabs(c.z) < a);
}

const int kSpritesPerKick = 24;

}

int Vu1PartProgram(VuUnit &vu) {
    int top = vu.Top();
    Vu1View view(vu);
    Vu1Mat clipXfm = Vu1Combine(Vu1LoadMat(vu, kVu1Model), Vu1LoadMat(vu, kVu1WorldToClipQw));
    if (Vu1Int(vu, kVu1MaterialQw, 3)) view.colorScale = view.colorScale * Vu1Load(vu, kVu1AmbientQw);
    Vu1Vec extent = Vu1Load(vu, kVu1ExtentQw);
    Vu1OutBuffer out(vu);
    int count = 0;
    // A particle takes two quadwords, colour then position, so the header's count is held to half
    // the data area; a negative count draws nothing.
    int n = std::max(0, std::min(Vu1Int(vu, top, 0), vu.DataQwords() / 2));
    int cycles = 20 + n * 8;
    for (int i = 0; i < n; i++) {
        Vu1Vec color = Vu1Load(vu, top + 1 + 2 * i), p = Vu1Load(vu, top + 2 + 2 * i);
        Vu1Vec c = clipXfm.Point(p);
        // The fourth component of the position scales the sprite's size. With z and w zero here,
        // both corners keep the centre's w, so one q serves for both.
        Vu1Vec d(extent.x * p.w, extent.y * p.w, 0, 0);
        Vu1Vec c0 = c - d, c1 = c + d;
        if (OutsideOrOnEdge(c0) || OutsideOrOnEdge(c1)) continue;
        if (count == kSpritesPerKick) {
            if (!out.Kick(count)) return cycles;
            count = 0;
        }
        // Six quadwords a sprite after the tag: sprite 0 starts at +1, sprite 1 at +7. The address
        // is read after a possible kick, which switches buffers.
        int a = out.Addr() + 1 + 6 * count++;
        float q = Vu1InvW(c.w);
        Vu1Store(vu, a, Vu1Vec(0, 0, 0, 0));
        Vu1WriteColor(vu, a + 1, color, view.colorScale);
        Vu1WriteXyz(vu, a + 2, view, c0, q, 0);
        Vu1Store(vu, a + 3, Vu1Vec(q, q, q, 0));
        Vu1WriteColor(vu, a + 4, color, view.colorScale);
        Vu1WriteXyz(vu, a + 5, view, c1, q, 0);
    }
    if (count) out.Kick(count);
    vu.SetNextPc(kVu1Part);
    return cycles;
}
