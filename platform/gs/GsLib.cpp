/*
 * Turns the console's library calls into register writes, resets and waits on the emulated
 * devices. Syncing and reading back share one idle test, PathsIdle, asked after a DmacRun. The
 * default environments are plain records: filling one writes no GS register, and the display one
 * takes effect through sceGsPutDispEnv. sceGsResetGraph belongs first, since it sets the video
 * mode sceGsSyncV needs and the SMODE2 bits sceGsSetDefDispEnv copies. A bad video mode, a wait
 * that runs out and a vertical blank that will not come are reported with DeviceFault.
 */
#include "platform/gs/GsLib.h"
#include "platform/ee/Clock.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Gs.h"
#include "platform/gs/RegsControl.h"
#include "platform/gs/Vif.h"
#include "platform/vu1/Vu1.h"
#include <algorithm>

namespace {

// The lock is held over all four questions, so the answer describes a single moment and not a
// transfer passing from one device to the next.
bool PathsIdle() {
    DeviceLock lk;
    return !DmacChannelBusy(kDmaVif1) && !DmacChannelBusy(kDmaGif) && TheVif(1).Idle(ClockCycles()) && TheGif().Idle();
}

// Runs the DMA controller and looks again until the paths are idle. The limit is checked after the
// idle test, so paths that finish on the last turn still give 0.
int WaitPaths(const char *who) {
    uint64_t start = ClockCycles();
    for (;;) {
        DmacRun();
        if (PathsIdle()) return 0;
        if (ClockCycles() - start > RegWaitLimitCycles()) {
            std::string busy = RegDescribeBusy();
            DeviceCall call;
            DeviceFault("%s: the paths to the GS are still busy after %llu ms (%s)", who,
                        (unsigned long long)((ClockCycles() - start) / ClockMsToCycles(1)), busy.c_str());
            return -1;
        }
        ClockSpin();
    }
}

bool Is16Bit(int psm) { return psm == PSMCT16 || psm == PSMCT16S; }

}

int sceGsResetGraph(short mode, short inter, short omode, short ffmode) {
    DeviceCall call;
    GsVideo video;
    switch (omode) {
    case SCE_GS_NTSC: video = kGsVideoNtsc; break;
    case SCE_GS_PAL: video = kGsVideoPal; break;
    case SCE_GS_DTV480P: video = kGsVideoDtv480p; break;
    // An unknown mode leaves before the reset and the register writes, so the GS keeps its state.
    default: DeviceFault("sceGsResetGraph: video mode %d is not NTSC, PAL or DTV 480p", omode); return -1;
    }
    GsDevice &gs = TheGs();
    if (mode == 0) gs.Reset(false);
    gs.SetVideo(video, inter == SCE_GS_INTERLACE, ffmode == SCE_GS_FIELD);
    sceGsSmode2 smode2 = {};
    smode2.INT = inter == SCE_GS_INTERLACE;
    smode2.FFMD = ffmode == SCE_GS_FIELD;
    gs.WritePrivileged(GS_SMODE2, GsValue(smode2));
    return 0;
}

void sceGsResetPath() {
    DeviceCall call;
    TheVif(0).Reset();
    TheVif(1).Reset();
    TheGif().Reset();
    TheVu0().Reset();
    TheVu1().Reset();
}

int sceGsSyncPath(int mode, unsigned short timeout) {
    if (mode != 0) {
        // One DmacRun and one look, without waiting: a caller polling in this mode still moves the
        // transfers on.
        DmacRun();
        return PathsIdle() ? 0 : 1;
    }
    return WaitPaths("sceGsSyncPath");
}

int sceGsSyncV(int mode) {
    DmacRun();
    int field = GsWaitVblank();
    // A negative field means there is nothing to wait for; after the report the caller gets 0, the
    // same value as an even field.
    if (field < 0) {
        DeviceCall call;
        DeviceFault("sceGsSyncV: no vertical blank will come (no video mode set: sceGsResetGraph first)");
        return 0;
    }
    return field;
}

sceGsVSyncFunc *sceGsSyncVCallback(sceGsVSyncFunc *func) { return GsSetVblankCallback(func); }

void sceGsSetDefDispEnv(sceGsDispEnv *disp, short psm, short w, short h, short dx, short dy) {
    DeviceLock lk;
    GsDevice &gs = TheGs();
    *disp = sceGsDispEnv();
    int width = std::max<int>(1, std::min<int>(w, 2560));
    // The picture is widened to fill up to 2560 clock units: w = 640 gives mag 4, MAGH 3 and DW
    // 2559. MAGH holds mag - 1 in four bits, hence the limit of 16: w = 100 would ask for 25, gets
    // 16, and DW is 1599.
    int mag = std::min(16, std::max(1, 2560 / width));
    int sx, sy;
    gs.StandardStart(sx, sy);
    disp->pmode.EN1 = 0;
    disp->pmode.EN2 = 1;
    disp->pmode.CRTMD = 1;
    disp->pmode.MMOD = 1;
    disp->pmode.ALP = 0xFF;
    uint64_t smode2 = gs.Privileged(GS_SMODE2);
    disp->smode2.INT = smode2 & 1;
    disp->smode2.FFMD = (smode2 >> 1) & 1;
    disp->dispfb.FBW = (width + 63) / 64;
    disp->dispfb.PSM = psm & 0x1F;
    // dx counts picture pixels while DX counts the same units as DW, so it is scaled by mag; dy is
    // taken as lines.
    disp->display.DX = sx + dx * mag;
    disp->display.DY = sy + dy;
    disp->display.MAGH = mag - 1;
    disp->display.DW = width * mag - 1;
    disp->display.DH = std::max<int>(h, 1) - 1;
}

void sceGsPutDispEnv(const sceGsDispEnv *disp) {
    DeviceCall call;
    GsDevice &gs = TheGs();
    gs.WritePrivileged(GS_PMODE, GsValue(disp->pmode));
    gs.WritePrivileged(GS_SMODE2, GsValue(disp->smode2));
    gs.WritePrivileged(GS_DISPFB2, GsValue(disp->dispfb));
    gs.WritePrivileged(GS_DISPLAY2, GsValue(disp->display));
    gs.WritePrivileged(GS_BGCOLOR, GsValue(disp->bgcolor));
}

int sceGsSetDefDrawEnv(sceGsDrawEnv1 *draw, short psm, short w, short h, short ztest, short zpsm) {
    *draw = sceGsDrawEnv1();
    int fbw = (w + 63) / 64;
    int bytes = Is16Bit(psm) ? 2 : 4;
    draw->frame1.FBW = fbw;
    draw->frame1.PSM = psm;
    draw->frame1addr = GS_FRAME_1;
    // The depth buffer's base is the frame's size rounded up to whole 8192-byte pages, the frame
    // starting at page 0: 640 x 448 gives page 140 in 32 bits and 70 in 16 bits.
    draw->zbuf1.ZBP = (fbw * 64 * h * bytes + 8191) / 8192;
    draw->zbuf1.PSM = zpsm & 0xF;
    draw->zbuf1.ZMSK = ztest == SCE_GS_ZNEVER;
    draw->zbuf1addr = GS_ZBUF_1;
    // Puts the window's middle at 2048, 2048 of the drawing coordinates, in 1/16 pixel: w = 640
    // gives OFX 27648, so x = 1728 lands on the left edge.
    draw->xyoffset1.OFX = (2048 - w / 2) * 16;
    draw->xyoffset1.OFY = (2048 - h / 2) * 16;
    draw->xyoffset1addr = GS_XYOFFSET_1;
    draw->scissor1.SCAX1 = w - 1;
    draw->scissor1.SCAY1 = h - 1;
    draw->scissor1addr = GS_SCISSOR_1;
    draw->prmodecont.AC = 1;
    draw->prmodecontaddr = GS_PRMODECONT;
    draw->colclamp.CLAMP = 1;
    draw->colclampaddr = GS_COLCLAMP;
    draw->dthe.DTHE = Is16Bit(psm);
    draw->dtheaddr = GS_DTHE;
    draw->test1.ZTE = 1;
    draw->test1.ZTST = ztest & 3;
    draw->test1addr = GS_TEST_1;
    return 8;
}

void sceGsSetDefStoreImage(sceGsStoreImage *sp, short sbp, short sbw, short spsm, short x, short y, short w, short h) {
    sp->bitbltbuf = (uint64_t)(sbp & 0x3FFF) | (uint64_t)(sbw & 0x3F) << 16 | (uint64_t)(spsm & 0x3F) << 24;
    sp->trxpos = (uint64_t)(x & 0x7FF) | (uint64_t)(y & 0x7FF) << 16;
    sp->trxreg = (uint64_t)(w & 0xFFF) | (uint64_t)(h & 0xFFF) << 32;
    uint64_t bits = (uint64_t)(w & 0xFFF) * (h & 0xFFF) * GsPsmBits(spsm);
    // Bits are rounded up to bytes, then to 16: 100 x 3 pixels of 24 bits are 900 bytes, kept as
    // 912.
    sp->bytes = (uint32_t)(((bits + 7) / 8 + 15) & ~15ull);
}

int sceGsExecStoreImage(sceGsStoreImage *sp, u_long128 *dst) {
    if (WaitPaths("sceGsExecStoreImage") < 0) return -1;
    DeviceCall call;
    GsDevice &gs = TheGs();
    gs.WriteReg(GS_BITBLTBUF, sp->bitbltbuf);
    gs.WriteReg(GS_TRXPOS, sp->trxpos);
    gs.WriteReg(GS_TRXREG, sp->trxreg);
    // Writing TRXDIR starts the transfer, so the three registers describing it must be written
    // before.
    gs.WriteReg(GS_TRXDIR, 1);
    // No download after the start means either a failure or nothing to send; `dst` is left as it
    // was in both cases.
    if (!gs.Downloading()) return DeviceFaultPending() ? -1 : 0;
    gs.WritePrivileged(GS_BUSDIR, 1);
    uint8_t *out = (uint8_t *)dst;
    // Cleared first, so rounding bytes past the last pixel read as zero.
    memset(out, 0, sp->bytes);
    gs.Download(out, sp->bytes);
    gs.WritePrivileged(GS_BUSDIR, 0);
    return 0;
}

int sceDmaReset(int mode) {
    if (mode) DmacReset();
    return 0;
}
