#pragma once
#include "platform/gs/GsClut.h"
#include "platform/gs/GsMem.h"
#include "platform/gs/GsTexture.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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
//
// Inside a batch (a GIF transfer, a VU1 kick: GsBatch in Gs.h) primitives are set up as they
// come and drawn when it ends, or sooner when something reads or writes local memory otherwise:
// the screen is cut into tiles, each drawn on one of several host threads with its primitives in
// their order, so every pixel sees the same primitives in the same order as on one thread and
// ends up the same. Primitives whose pixels could share memory across tiles (a depth buffer in
// the frame's pages, a buffer narrower than the scissor or wrapping round memory, two targets
// over the same pages, a texture the batch draws into) are drawn in order on the calling thread.
// While the caller sets up the rest of a long batch, the other threads draw what it has set up
// so far, a part at a time and each part after the one before, so the pixels are the same.

class GsWorkers;
struct GsDirty;

class GsDraw {
public:
    GsDraw();
    ~GsDraw();
    GsDraw(const GsDraw &) = delete;
    GsDraw &operator=(const GsDraw &) = delete;

    void Reset();
    // Host threads drawing a batch, the caller's included: 0 as many as the host has (small
    // batches then draw on the caller alone); 1 no batches, every primitive drawn on the caller
    // as it is kicked; above 1, every batch of two primitives or more is drawn in tiles (tests).
    void SetThreads(int threads);
    void BeginBatch() { mBatchDepth++; }
    void EndBatch(GsMemory &mem) {
        if (--mBatchDepth == 0) Flush(mem);
    }
    // Draws what the batch holds now.
    void Flush(GsMemory &mem) {
        if (Pending()) DrawBatch(mem);
    }
    bool Pending() const { return !mPrims.empty() || mInFlight || !mDone.empty(); }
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
    struct Prim;

private:
    void Draw(const uint64_t *regs, GsMemory &mem, const GsClut &clut, int type, const Vert *v);
    State &Decode(const uint64_t *regs, uint64_t attr);
    void DrawBatch(GsMemory &mem);
    // The part in flight has every tile taken and no other thread drawing one.
    bool PartDrawn() const;
    bool BatchEmpty() const { return mPrims.empty() && !mInFlight && mDone.empty(); }
    void MakeWorkers(int threads);
    void Bin(const std::vector<Prim> &prims);
    void Collect(const std::vector<Prim> &prims);
    void Launch(GsMemory &mem);
    void Land();
    void Drawn(const State &s, GsMemory &mem, uint64_t pixels, const GsDirty &dirty);
    static void TileJob(void *draw, int worker);

    Vert mQueue[3];
    int mCount = 0;
    // The state primitives draw with now; the batch's primitives may hold earlier ones, kept
    // until it is drawn.
    std::vector<std::unique_ptr<State>> mStates;
    size_t mState = 0;
    bool mStateValid = false;
    bool mStateInBatch = false;
    GsTexCache mTexCache;
    uint64_t mPixels = 0;
    uint64_t mPrimitives = 0;

    int mBatchDepth = 0;
    std::vector<Prim> mPrims;
    // The part of the batch the other threads draw now, and what the parts drawn drew, counted
    // and stamped in their order when the batch ends.
    std::vector<Prim> mFlight;
    bool mInFlight = false;
    struct Done;
    std::vector<Done> mDone;
    const std::vector<Prim> *mTilePrims = nullptr;
    // Pages the batch's primitives draw or test in, one bit each, and the targets they do it
    // with (-1 when they differ).
    uint64_t mBatchPages[8] = {};
    int64_t mBatchTarget = -1;
    int mThreads = 0;
    std::unique_ptr<GsWorkers> mWorkers;
    // The batch cut into tiles: each tile's primitives in order, with what each drew there.
    struct TileEntry;
    std::vector<TileEntry> mEntries;
    std::vector<uint32_t> mTileStart, mTileFill;
    std::vector<uint32_t> mTiles;
    std::atomic<uint32_t> mNextTile{0};
    uint32_t *mWords = nullptr;
};
