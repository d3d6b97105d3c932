#pragma once
#include "platform/gs/GsClut.h"
#include "platform/gs/GsMem.h"
#include "platform/gs/GsTexture.h"
#include <cstdint>
#include <memory>

// The GS's drawing: vertices from XYZ2/XYZF2 (drawing kicks) and XYZ3/XYZF3 (queued only) with
// the RGBAQ, ST, UV and FOG of the moment, assembled into the primitive PRIM names (point,
// line, line strip, triangle, strip, fan, sprite; type 7 is refused), with its attributes from
// PRIM or PRMODE as PRMODECONT says: IIP (Gouraud, else the last vertex's colour), TME, FGE,
// ABE, FST (UV, else STQ divided per pixel), CTXT (the register context), FIX (RGBA, F, S, T,
// Q and UV held at the last vertex's values), AA1 (drawn without anti-aliasing).
//
// Coverage: 12.4 coordinates less XYOFFSET, sampled at whole pixels, with the top-left rule for
// triangles, [x0, x1) x [y0, y1) for sprites, each line step from its first vertex up to (not
// including) its last, and points at the nearest pixel; SCISSOR and SCANMSK limit it.
//
// Per pixel, in the GS's order: texture (the texture function MODULATE, DECAL, HIGHLIGHT or
// HIGHLIGHT2 with TCC, products shifted 7 and clamped), fog ((F x C + (255 - F) x FOGCOL) >> 8),
// alpha test (ATST, AREF, AFAIL), destination alpha test (DATE, DATM), depth test (ZTST, Z
// clamped to the depth format), alpha blending ((A - B) x C >> 7 + D over Cs, Cd, 0, As, Ad,
// FIX, with PABE), dither (DTHE, DIMX, 16-bit targets only), COLCLAMP (clamp, else wrap), FBA,
// FBMSK, ZMSK. Drawing takes no device time.

class GsDraw {
public:
    GsDraw();
    ~GsDraw();
    GsDraw(const GsDraw &) = delete;
    GsDraw &operator=(const GsDraw &) = delete;

    void Reset();
    // PRIM was written: the vertex queue starts again.
    void PrimWritten() { mCount = 0; }
    // A drawing register other than a vertex's changed: the next primitive reads them again.
    void StateChanged() { mStateValid = false; }
    // A vertex register (XYZ2, XYZF2, XYZ3, XYZF3) was written; `regs` are the general
    // registers with it.
    void Vertex(const uint64_t *regs, int reg, uint64_t value, GsMemory &mem, const GsClut &clut);

    // Pixels that reached the per-pixel tests, and primitives drawn (tests and benchmarks).
    uint64_t Pixels() const { return mPixels; }
    uint64_t Primitives() const { return mPrimitives; }

    struct Vert {
        int x, y;
        uint32_t z;
        int r, g, b, a;
        int f;
        float s, t, q;
        int u, v;
    };
    struct State;

private:
    void Draw(const uint64_t *regs, GsMemory &mem, const GsClut &clut, int type, const Vert *v);

    Vert mQueue[3];
    int mCount = 0;
    std::unique_ptr<State> mState;
    bool mStateValid = false;
    GsTexCache mTexCache;
    uint64_t mPixels = 0;
    uint64_t mPrimitives = 0;
};
