// The PS2 renderer's start-up, shut-down and display modes.
#include "render_ps2/PsRnd.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/DisplayModes.h"
#include "render/ScreenCopy.h"
#include "platform/ee/Arena.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/Dmac.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/Regs.h"
#include "render_ps2/PsCam.h"
#include "render_ps2/PsEnviron.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsMovie.h"
#include "render_ps2/PsMultiMesh.h"
#include "render_ps2/PsParticleSys.h"
#include "render_ps2/PsTex.h"
#include "render_ps2/PsVu1.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cstring>

// Brings the console's renderer up and down and switches its display mode. Static initialisation
// makes this object, display modes and screen copy the program's current ones. Init registers the
// console's classes, takes the DMA ring and calls Reset, which refuses to run without that ring.
// Reset stops drawing, detaches the ring, resets the GS and DMA, lays out the buffers, uploads the
// microcode by plain DMA, then attaches the ring again and opens and closes a first frame.
// Terminate waits for the GS before it releases what Init set up.
PsRnd ThePsRnd;
namespace {
class PsDisplayModes : public RndDisplayModes {
public:
    Rnd *Renderer() const override { return &ThePsRnd; }
    bool Reset(int width, int height, int bpp, bool movieSync, bool progressive) override {
        return ThePsRnd.Reset(width, height, bpp, movieSync, progressive);
    }
    bool Progressive() const override { return ThePsRnd.Progressive(); }
};
PsDisplayModes gDisplayModes;
class PsScreenCopy : public RndScreenCopy {
public:
    Rnd *Renderer() const override { return &ThePsRnd; }
    bool CopyFromScreen(RndTex *tex, int x, int y) override {
        PsTex *t = dynamic_cast<PsTex *>(tex);
        if (!t) {
            TheDebug.Notify(MakeString("%s: CopyFromScreen needs a texture of the console's renderer",
                                       tex ? PathName(tex) : "(null)"));
            return false;
        }
        return t->CopyFromScreen(x, y);
    }
};
PsScreenCopy gScreenCopy;
// A program that links the console's renderer renders with it, in its display modes, and copies
// its frames with it.
const bool gChosen =
    (TheRnd = &ThePsRnd, TheRndDisplayModes = &gDisplayModes, TheRndScreenCopy = &gScreenCopy, true);
}
RndStats &ThePsStats = ThePsRnd.mStats;
std::atomic<int> gVCount(0);

// Runs as the vertical blank callback, so it does no more than count; the counter is atomic
// because the main code reads it meanwhile.
int SyncHandler(int) {
    gVCount++;
    return 0;
}

namespace {

// The ring when the heaps cannot give memory the DMA reaches (the sanitiser build): taken from
// the arena once and kept.
QWord *gArenaRing = nullptr;

// The ring is aligned to its own size because the DMA controller wraps addresses by masking them.
// `owned` tells Terminate whether the block came from the heap and must be freed there.
QWord *AllocRing(bool &owned) {
    void *p = MemAlloc(PsRnd::kRingBytes, "MFIFO", PsRnd::kRingBytes);
    if (p && DmaPhysical(p) != 0xFFFFFFFFu) {
        owned = true;
        return (QWord *)p;
    }
    if (p) MemFree(p);
    owned = false;
    if (!gArenaRing) {
        // Twice the size guarantees an aligned ring inside: a block at 0x90000 rounds up to
        // 0x100000, and the ring ends at 0x180000, before the block's end at 0x190000.
        uintptr_t raw = (uintptr_t)ArenaTake(2 * PsRnd::kRingBytes);
        if (!raw) {
            TheDebug.Fail("PsRnd: no memory the DMA reaches for the ring (MFIFO)");
            return nullptr;
        }
        gArenaRing = (QWord *)((raw + PsRnd::kRingBytes - 1) & ~(uintptr_t)(PsRnd::kRingBytes - 1));
    }
    return gArenaRing;
}

bool gRingOwned = false;

}

PsRnd::PsRnd()
    : mSwapTarget(0), mDisplayIndex(-1), mShown(1), mScreenDumps(1), mRing(nullptr), mMovieSync(false), mProgressive(false),
      mFocusDepth(0) {
    memset(mShadow, 0, sizeof(mShadow));
    memset(&mBuffers, 0, sizeof(mBuffers));
}

PsRnd::~PsRnd() {
    // The heaps may be gone by now: the lists are only forgotten.
    mCameras.clear();
    mDeferred.clear();
    mPointTests.clear();
    mEndDrawCallbacks.clear();
}

// The halves meet exactly: 0x20 + 511 * 16 = 0x2010, and the second ends at 0x4000, the end of the
// 16 KB scratchpad.
QWord *PsRnd::HalfA() { return (QWord *)((uint8_t *)ScratchpadAddress() + 0x20); }
QWord *PsRnd::HalfB() { return (QWord *)((uint8_t *)ScratchpadAddress() + 0x2010); }

void PsRnd::Init() {
    mSwapTarget = 0;
    mRing = nullptr;
    mFocusDepth = 0;
    mScreenDumps = 1;
    Rnd::Init();
    FixFont();
    // The console's classes under the generic names, so the defaults are made anew as them.
    PsCam::Init();
    PsMat::Init();
    PsTex::Init();
    PsEnviron::Init();
    PsMesh::Init();
    PsMultiMesh::Init();
    PsParticleSys::Init();
    CreateDefaults();
    if (!ArenaMapped()) ArenaInit(kArenaDefaultSize);
    Debug::ModalCallbackFunc *old = TheDebug.SetModalCallback(PsModal);
    // When PsModal was already installed, keeping it as the old callback would make Terminate
    // restore it to itself.
    if (old != PsModal) mOldModal = old;
    PsVu1Init();
    mRing = AllocRing(gRingOwned);
    // Without a ring no display mode is set and the movie set-up is not reached.
    if (!mRing) return;
    // An arena ring is cleared through its uncached address, so the zeros reach memory and no
    // dirty cache lines are written over the ring later.
    memset(ArenaContains(mRing) ? UncachedAddress(mRing) : (void *)mRing, 0, kRingBytes);
    mVideoSet = false;
    sceGsResetPath();
    sceDmaReset(1);
    if (!Reset(mScreenWidth, mScreenHeight, mScreenBpp, false, false)) {
        // A configured size the console cannot show: its NTSC mode instead.
        Reset(640, 448, mScreenBpp == 16 ? 16 : 32, false, false);
    }
    PsMovie::Init();
}

void PsRnd::Terminate() {
    PsMovie::Terminate();
    sceGsSyncPath(0, 0);
    Rnd::Terminate();
    PsMat::Terminate();
    sceGsSyncVCallback(nullptr);
    // Failures go back to whoever showed them before, unless someone took them since.
    Debug::ModalCallbackFunc *now = TheDebug.SetModalCallback(mOldModal);
    // The swap returned what was installed. If that was not PsModal, another owner has taken the
    // callback since, and it is put back.
    if (now != PsModal) TheDebug.SetModalCallback(now);
    mOldModal = nullptr;
    mGlyphs.clear();
    // The ring is detached before its memory is freed, so the DMA controller no longer uses it.
    RingOff();
    if (mRing && gRingOwned) MemFree(mRing);
    mRing = nullptr;
}

bool PsRnd::Reset(int width, int height, int bpp, bool movieSync, bool dtv) {
    const char *bad = nullptr;
    // The mode is checked before any state changes, so a refused call leaves the current display
    // running. 512x448 at 16 bits passes; 512 wide with 480p does not.
    if (!(width == 640 || (width == 512 && !dtv))) bad = "width == 640 || width == 512 && !dtv";
    else if (!(height == 448 || (height == 512 && !dtv))) bad = "height == 448 || height == 512 && !dtv";
    else if (!(bpp == 16 || bpp == 32)) bad = "bpp == 16 || bpp == 32";
    else if (movieSync && dtv) bad = "!movieSync || !dtv";
    if (bad) {
        TheDebug.Notify(MakeString("Reset(%d, %d, %d, %d, %d) refused: %s", width, height, bpp, movieSync, dtv, bad));
        return false;
    }
    if (!mRing) return false;
    // A frame in progress is closed first, since the resets below would cut off its packet.
    if (mDrawing) EndDrawing();
    sceGsSyncPath(0, 0);
    // The console comes up with a video mode; the stand-in has none before the first reset.
    if (mVideoSet) sceGsSyncV(0);
    mScreenWidth = width;
    mScreenHeight = height;
    mScreenBpp = bpp;
    mMovieSync = movieSync;
    mProgressive = dtv;
    // From here to RingOn the DMA runs without the ring, which lets UploadMicrocode send its
    // chains directly on VIF1.
    RingOff();
    memset(mShadow, 0, sizeof(mShadow));
    sceGsResetPath();
    sceDmaReset(1);
    sceGsSyncPath(0, 0);
    if (dtv) sceGsResetGraph(0, SCE_GS_NOINTERLACE, SCE_GS_DTV480P, SCE_GS_FRAME);
    else sceGsResetGraph(0, SCE_GS_INTERLACE, height == 448 ? SCE_GS_NTSC : SCE_GS_PAL, SCE_GS_FIELD);
    mVideoSet = true;
    // Depth is 16 bits a pixel in both modes; the format changes because the GS pairs PSMZ16 with
    // PSMCT16 and PSMZ16S with PSMCT32.
    SetupFS_AA_buffer(mBuffers, width, height, bpp == 16 ? SCE_GS_PSMCT16 : SCE_GS_PSMCT32, SCE_GS_ZGREATER,
                      bpp == 16 ? SCE_GS_PSMZ16 : SCE_GS_PSMZ16S, true);
    mSwapTarget = gVCount + 1;
    sceGsSyncVCallback(SyncHandler);
    PsTex::ClearVram(false);
    UploadMicrocode();
    RingOn();
    mDisplayIndex = -1;
    mShown = 1;
    mSwapTarget = gVCount;
    BeginDrawing();
    StopDrawing();
    return true;
}

void PsRnd::UploadMicrocode() {
    int qwords;
    QWord *chain = PsLoadVu0(qwords);
    // The frame packet's record is borrowed for each microcode chain, then pointed at the first
    // scratchpad half for the register set-up.
    mPacket.Set(chain, qwords, false);
    mPacket.Send(kDmaVif0, DmaPacket::kChainTte, nullptr);
    chain = PsLoadVu1(qwords);
    mPacket.Set(chain, qwords, false);
    mPacket.Send(kDmaVif1, DmaPacket::kChainTte, nullptr);
    // Start VU1's output-buffer set-up, then the registers nothing else sets.
    mPacket.Set(HalfA(), kHalfQWords, true);
    QWord &mscal = mPacket.Next();
    mscal.w[0] = 0x14u << 24 | kPsVu1OutputSetup;
    SetRegister(GS_PABE, 0, 0);
    // Expands a 16-bit texel's alpha bit to 0x80 when set and to 0 when clear.
    SetRegister(GS_TEXA, 0x80ull << 32, 0);
    // The whole screen until a camera selection narrows it.
    SetRegister(GS_SCISSOR_1, mBuffers.draw[0].scissor1, 0);
    // The VU1 chain may still be running on this channel, so it must end before the next send. The
    // second wait lets RingOn rewrite the channel's address afterwards.
    DmaPacket::Sync(kDmaVif1);
    mPacket.Send(kDmaVif1, DmaPacket::kNormal, nullptr);
    DmaPacket::Sync(kDmaVif1);
}

// The reader (channel 1) and the writer (channel 8) both start at the base, which means an empty
// ring. The size register takes a mask, 0x80000 - 16 = 0x7FFF0. The controller is switched to ring
// mode last, once the addresses are valid.
void PsRnd::RingOn() {
    uint32_t ring = DmaPacket::Physical(mRing);
    RegWrite(D_RBOR, ring);
    RegWrite(D_RBSR, kRingBytes - 16);
    RegWrite(D1_TADR, ring);
    RegWrite(D8_MADR, ring);
    RegWrite(D_CTRL, (RegRead(D_CTRL) & ~D_CTRL_MFD_MASK) | D_CTRL_MFD_VIF1);
}

void PsRnd::RingOff() { RegWrite(D_CTRL, RegRead(D_CTRL) & ~D_CTRL_MFD_MASK); }

void PsRnd::SetTexClearWarning(bool on) { PsTex::sWarnOnClear = on; }

void PsRnd::SetAspect(Aspect aspect) {
    Rnd::SetAspect(aspect);
    // The base call has stored the new aspect by now, so the cameras rebuild their projection from
    // it.
    for (RndCam *cam : mCameras) cam->UpdateLocal();
}
