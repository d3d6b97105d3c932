// The frame: waiting for the last one's GS work, freeing what it used, the vertical-blank
// policy, the swap and the clear, and the close of the frame's packet.
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Kernel.h"
#include "platform/ee/Timer0.h"
#include "platform/gs/Dmac.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/Regs.h"
#include "render/Bitmap.h"
#include "render/Flare.h"
#include "render/Overlay.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include <cstring>

namespace {

// A busy-wait that ends with a failure once the register wait limit passes without `done`.
template <class F> bool WaitUntil(const char *what, F done) {
    // The elapsed time is an unsigned difference, so a counter that wraps during the wait still
    // measures right. A time-out reports through Fail and returns false; VSync goes on either way.
    uint64_t start = ClockCycles();
    while (!done()) {
        if (ClockCycles() - start > RegWaitLimitCycles()) {
            TheDebug.Fail(MakeString("PsRnd: %s did not come within %llu ms", what,
                                     (unsigned long long)(RegWaitLimitCycles() / ClockMsToCycles(1))));
            return false;
        }
        ClockSpin();
    }
    return true;
}

// Only the MFD field changes; the other bits of D_CTRL are read and written back. The drain must
// be off while the GS is read, since the pixels come back through VIF1 too.
void DrainOn(bool on) {
    uint32_t ctrl = (uint32_t)RegRead(D_CTRL) & ~D_CTRL_MFD_MASK;
    RegWrite(D_CTRL, on ? ctrl | D_CTRL_MFD_VIF1 : ctrl);
}

#ifdef ORV_DEBUG
void TimerStart(const char *name) {
    if (Timer *t = AutoTimer::GetTimer(Symbol(name))) t->Start();
}
void TimerStop(const char *name) {
    if (Timer *t = AutoTimer::GetTimer(Symbol(name))) t->Stop();
}
#endif

}

// The order matters: the last copy out of the scratchpad ends before its half is built in again,
// the GS goes idle before blocks are freed and depth is read, and the swap follows because it
// clears that depth.
void PsRnd::BeginDrawing() {
    // The last frame's final half may still be on its way into the ring.
    DmaPacket::Sync(kDmaFromSpr);
    mPacket.Set(HalfA(), kHalfQWords, true);
    mPacket.OpenDmaTag();
    FreePackets();
    if (!mPointTests.empty()) DoPointTests();
    // VIF1 goes on from the ring's write position; the last frame ended at its END tag.
    RegWrite(D1_TADR, RegRead(D8_MADR));
    RegWrite(D1_CHCR, 0x105);
    VSync();
    Rnd::BeginDrawing();
#ifdef ORV_DEBUG
    TimerStart("cpu");
    TimerStart("gs");
#endif
    SwapBuffers();
    ThePsStats.Clear();
    PsTex::BeginDrawing();
    PsMat::sCache = nullptr;
    MemCompact(MemFindHeap("rnd"), 40000, false);
}

void PsRnd::FreePackets() {
#ifdef ORV_DEBUG
    TimerStop("cpu");
#endif
    // A transfer of the last frame may still read a queued block, so the GS paths are waited out
    // before the first one is freed.
    sceGsSyncPath(0, 0);
#ifdef ORV_DEBUG
    TimerStop("gs");
#endif
    for (MemHandle *h : mDeferred) MemFreeH(h);
    mDeferred.clear();
}

// A null block is ignored. Others wait for FreePackets in the next BeginDrawing, which frees each
// entry, so a block may be queued only once.
void PsRnd::SyncFree(MemHandle *block) {
    if (block) mDeferred.push_back(block);
}

// The sign of the difference decides: with a target of 11, a count of 10 gives -1, not due, and 11
// gives 0, due.
bool PsRnd::FrameDue() const { return (int)(gVCount - mSwapTarget) >= 0; }

void PsRnd::VSync() {
    // The loop ends at the first call that returns 0, or at the fifth call whatever it returns.
    if (mMovieSync) {
        // Swaps during a movie always come on the same field.
        for (int tries = 0; sceGsSyncV(0) != 0 && tries < 4; tries++) {
        }
    } else if (mFocusDepth) {
        // The passes are queued and flushed here, before SwapBuffers changes the draw target.
        sceGsSyncV(0);
        DepthOfFieldPasses();
        FlushPacket();
    } else if (mSync) {
        if (!FrameDue()) {
            WaitUntil("the vertical blank", [this] { return FrameDue(); });
        } else {
            // A late frame swaps at the next scan line, then 5255 bus cycles on.
            RegWrite(GS_IMR, 0x400);
            // Writing the HSINT bit clears the old event, so the wait below sees a scan line that
            // starts after this point.
            RegWrite(GS_CSR, GS_CSR_HSINT);
            WaitUntil("the scan line (CSR HSINT)", [] { return (RegRead(GS_CSR) & GS_CSR_HSINT) != 0; });
            RegWrite(T0_MODE, T_MODE_CUE | T_MODE_CLKS_BUS);
            RegWrite(T0_COUNT, 0);
            WaitUntil("timer 0", [] { return RegRead(T0_COUNT) >= 0x1487; });
        }
    }
    // Whichever branch ran, the next swap is due one blank after the present count, so a late
    // frame moves the schedule on and leaves nothing to catch up.
    mSwapTarget = gVCount + 1;
}

// After the flip mDisplayIndex names the buffer being drawn, which the next swap shows. A negative
// index is the state after a reset: buffer 1 is shown, 0 flips to 1, and buffer 1 is drawn too.
void PsRnd::SwapBuffers() {
    if (mDisplayIndex < 0) {
        PutDispBuffer(mBuffers, 1, true);
        mDisplayIndex = 0;
        mShown = 1;
    } else {
        PutDispBuffer(mBuffers, mDisplayIndex, !(mProgressive || mMovieSync));
        mShown = mDisplayIndex;
    }
    mDisplayIndex ^= 1;
    MakeDrawTarget();
    const PsDrawSet &d = BufferEnv(true);
    SetRegister(GS_PRMODECONT, d.prmodecont, 0);
    SetRegister(GS_COLCLAMP, d.colclamp, 0);
    SetRegister(GS_TEST_1, d.test1, 0);
    // The clear must reach every pixel, so the alpha test goes off, depth writes are unmasked and
    // the depth test always passes. A nonzero mask changes only those bits of the shadowed
    // register.
    SetRegister(GS_TEST_1, 0, 1);
    SetRegister(GS_FBA_1, 0, 1);
    SetRegister(GS_ZBUF_1, 0, 1ull << 32);
    SetRegister(GS_TEST_1, (uint64_t)SCE_GS_ZALWAYS << 17, 0x60000);
    SetRegister(GS_PRIM, 6, 0);
    SetRegister(GS_RGBAQ, MakeRGBAQ(mClearColor, 0), 0);
    // Colour and depth cleared by sprites 32 pixels wide and the full height, at depth 0.
    int strips = mScreenWidth / 32;
    // One quadword for each strip plus room for the tags: a width of 640 gives 20 strips, so a
    // half with 22 or fewer left is flushed first.
    if (PacketQWords() <= strips + 2) FlushPacket();
    mPacket.OpenGifTag(DmaPacket::REGLIST, 2, GS_XYZ2 | GS_XYZ2 << 4, 0);
    // Positions are in sixteenths of a pixel around a centre of 2048: a height of 448 gives y0 =
    // 1824 * 16 = 29184 and y1 = 36352.
    uint64_t y0 = (uint64_t)(2048 - mScreenHeight / 2) * 16, y1 = y0 + (uint64_t)mScreenHeight * 16;
    for (int i = 0; i < strips; i++) {
        // At a width of 640 the first strip starts at 1728 * 16 = 27648 and each next one 512
        // further. The width must be a multiple of 32 for the strips to cover it.
        uint64_t x0 = (uint64_t)(2048 - mScreenWidth / 2 + 32 * i) * 16;
        mPacket.Put(x0 | y0 << 16, (x0 + 32 * 16) | y1 << 16);
    }
    FlushPacket();
}

// These are the registers PsTex::MakeDrawTarget changes, so this call also brings drawing back
// from a texture to the frame buffer. The zero masks write them whole.
void PsRnd::MakeDrawTarget() {
    const PsDrawSet &d = BufferEnv(true);
    SetRegister(GS_FRAME_1, d.frame1, 0);
    SetRegister(GS_XYOFFSET_1, d.xyoffset1, 0);
    SetRegister(GS_ZBUF_1, d.zbuf1, 0);
    SetRegister(GS_DTHE, d.dthe, 0);
}

void PsRnd::EndDrawing() {
#ifdef ORV_DEBUG
    UpdateStats();
#endif
    Rnd::EndDrawing();
    StopDrawing();
}

void PsRnd::StopDrawing() {
    // VIF1 stops at the end of this frame.
    mPacket.CloseDmaTag(DmaPacket::END, nullptr, 0);
    // The END tag reaches VIF1 only once this half is in the ring. Clearing mDrawing then allows
    // ScreenDump and the read-back of render targets.
    FlushPacket();
    mDrawing = false;
}

void PsRnd::DoPointTests() {
    DrainOn(false);
    const PsDrawSet &d = BufferEnv(true);
    // ZBUF counts its base in pages of 32 blocks and keeps only the low four bits of the format,
    // so 0x30 is put back: a field of 0xA becomes 0x3A. The buffer width is the frame's.
    int zbp = (int)(d.zbuf1 & 0x1FF), fbw = (int)((d.frame1 >> 16) & 0x3F), zpsm = 0x30 | (int)((d.zbuf1 >> 24) & 0xF);
    for (const PointTest &t : mPointTests) {
        bool visible = false;
        // A point off the screen is not seen, and nothing is read for it.
        if (t.x >= 0 && t.x < mScreenWidth && t.y >= 0 && t.y < mScreenHeight) {
            sceGsStoreImage store;
            sceGsSetDefStoreImage(&store, (short)(zbp * 32), (short)fbw, (short)zpsm, (short)t.x, (short)t.y, 1, 1);
            FlushCache(0);
            u_long128 pixel = 0;
            int failed = sceGsExecStoreImage(&store, &pixel);
            ORV_ASSERT_MSG(!failed, "!sceGsExecStoreImage(&store, &pixel.u128)");
            // Only the low 16 bits of the stored depth count, and a tie is hidden: a stored 500
            // shows a point at 501 but not one at 500. A failed read counts as hidden.
            visible = !failed && ((uint32_t)pixel & 0xFFFF) < (uint32_t)t.z;
        }
        if (t.flare) t.flare->SetVisible(visible);
    }
    DrainOn(true);
}

void PsRnd::ScreenDump(const char *base) {
    ORV_ASSERT(!mDrawing);
    if (mDrawing || !base) return;
    RndBitmap bm;
    bm.Create(mScreenWidth, mScreenHeight, 0, mScreenBpp, RndBitmap::kABGR_GS, nullptr, nullptr, nullptr);
    sceGsSyncPath(0, 0);
    DrainOn(false);
    // The buffer on screen (right after a reset, the one drawn too).
    const PsDrawSet &d = mBuffers.draw[mShown & 1];
    // The base is in pages here, while the store call below takes blocks, hence the factor of 32.
    int fbp = (int)(d.frame1 & 0x1FF), fbw = (int)((d.frame1 >> 16) & 0x3F), psm = (int)((d.frame1 >> 24) & 0x3F);
    sceGsStoreImage store;
    sceGsSetDefStoreImage(&store, (short)(fbp * 32), (short)fbw, (short)psm, 0, 0, (short)mScreenWidth, (short)mScreenHeight);
    FlushCache(0);
    // A store larger than the bitmap is refused before the transfer, which would write past the
    // end of the pixels.
    int failed = (int)store.bytes > bm.PixelBytes() ? -1 : sceGsExecStoreImage(&store, (u_long128 *)bm.Pixels());
    ORV_ASSERT_MSG(!failed, "!sceGsExecStoreImage(&store, (uint128*) bm.Pixels())");
    (void)failed;
    DrainOn(true);
    RndBitmap out;
    out.Create(bm, 24, RndBitmap::kARGB, nullptr);
    out.SaveBmp(MakeString("%s_%d.bmp", base, mScreenDumps++));
}

// The counters run from the Clear in BeginDrawing, so this has to be called before the next frame
// starts.
void PsRnd::UpdateStats() {
    if (!mStatsOverlay || !mStatsOverlay->Showing()) return;
    RndOverlay &o = *mStatsOverlay;
    o << MakeString("tris %d\n", ThePsStats.mTris);
    o << MakeString("strip_verts %d\n", ThePsStats.mStripVerts);
    o << MakeString("sprites %d\n", ThePsStats.mSprites);
    o << MakeString("meshes %d\n", ThePsStats.mMeshes);
    o << MakeString("multimesh %d\n", ThePsStats.mMultiMesh);
    o << MakeString("mats %d\n", ThePsStats.mMats);
    o << MakeString("packets %d\n", ThePsStats.mPackets);
    o << MakeString("tex_loads %d\n", ThePsStats.mTexLoads);
    o << MakeString("free_ranges %d\n", (int)PsTex::sFreeRanges.size());
    o << MakeString("used_blocks %d/%d\n", PsTex::NumUsedBlocks(), PsTex::NumTotalBlocks());
}
