/*
 * Keeps the GS's registers and acts on writes to them. WriteReg stores a general register, then
 * passes vertices to the rasteriser, palettes to the CLUT buffer and transfers to local memory,
 * flushing waiting primitives before a step that depends on that memory. SetVideo starts a chain
 * of clock events in which each vertical blank schedules the next, raises VSINT and captures the
 * display under the device lock, then runs the callback, wakes waiting threads and delivers the
 * frame with its own lock released. The callback, semaphore and waiter count are globals guarded
 * by that same lock.
 */
#include "platform/gs/Gs.h"
#include "platform/Machine.h"
#include "platform/ee/ClockControl.h"
#include "platform/ee/Kernel.h"
#include "platform/ee/Timer0Control.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/GsRegInfo.h"
#include <cstring>

namespace {

// The mode's standard picture start (DISPLAY DX, DY).
struct Start {
    int x, y;
};
// Indexed by the GsVideo value, so the order here must follow that enumeration.
const Start kStarts[3] = {{636, 50}, {656, 72}, {232, 35}};

// The product is formed in 128 bits because a long cycle count times `num` could overflow 64. The
// result is rounded down.
uint64_t MulDiv(uint64_t a, uint64_t num, uint64_t den) { return (uint64_t)((unsigned __int128)a * num / den); }

GsVblankFunc *gVblankCallback = nullptr;
int gVblankSema = -1;
int gVblankWaiters = 0;

// The registers lie 16 bytes apart, so GS_PMODE + 0x20 is index 2. Callers check the range first.
int PrivIndex(uint32_t addr) { return (int)((addr - GS_PMODE) >> 4); }

}

GsDevice::GsDevice() { PowerOff(); }

GsDevice &TheGs() { return TheMachine().Gs(); }

bool GsDevice::OwnsPrivileged(uint32_t addr) {
    if (addr >= GS_PMODE && addr <= GS_BGCOLOR) return (addr & 0xF) == 0;
    return addr == GS_CSR || addr == GS_IMR || addr == GS_BUSDIR || addr == GS_SIGLBLID;
}

uint64_t GsDevice::LineAt(uint64_t cycle) const {
    const GsVideoTiming &t = GsTiming(mVideo);
    uint64_t from = cycle > mVideoStart ? cycle - mVideoStart : 0;
    return MulDiv(from, t.lineDen, t.lineNum);
}

uint64_t GsDevice::Privileged(uint32_t addr) const {
    if (addr >= GS_PMODE && addr <= GS_BGCOLOR) return mPriv[PrivIndex(addr)];
    switch (addr) {
    case GS_CSR: return mCsrFlags;
    case GS_IMR: return mImr;
    case GS_BUSDIR: return mBusdir;
    case GS_SIGLBLID: return mSiglblid;
    default: return 0;
    }
}

uint64_t GsDevice::ReadPrivileged(uint32_t addr) {
    if (addr != GS_CSR) return Privileged(addr);
    uint64_t csr = mCsrFlags & (GS_CSR_SIGNAL | GS_CSR_FINISH | GS_CSR_VSINT | GS_CSR_EDWINT);
    if (LineAt(ClockCycles()) > mHsClearLine) csr |= GS_CSR_HSINT;
    if (mField) csr |= GS_CSR_FIELD;
    // FIFO empty, the revision and the id.
    csr |= 1ull << 14 | 0x1Bull << 16 | 0x55ull << 24;
    return csr;
}

void GsDevice::WritePrivileged(uint32_t addr, uint64_t value) {
    if (addr >= GS_PMODE && addr <= GS_BGCOLOR) {
        mPriv[PrivIndex(addr)] = value;
        // Set even when the value is the same, since the write itself marks a swap.
        mDisplayWritten = true;
        return;
    }
    switch (addr) {
    case GS_CSR:
        // RESET takes the whole write: the flag bits beside it are not looked at. Local memory
        // keeps its contents.
        if (value & GS_CSR_RESET) {
            Reset(false);
            return;
        }
        // Writing 1 clears a flag and writing 0 leaves it alone.
        mCsrFlags &= ~(value & (GS_CSR_SIGNAL | GS_CSR_FINISH | GS_CSR_VSINT | GS_CSR_EDWINT));
        if (value & GS_CSR_HSINT) mHsClearLine = LineAt(ClockCycles());
        break;
    case GS_IMR: mImr = value & 0x7F00; break;
    case GS_BUSDIR: mBusdir = value & 1; break;
    case GS_SIGLBLID: mSiglblid = value; break;
    default: break;
    }
}

namespace {

// The general registers that exist, by number: every write asks.
struct GeneralRegs {
    bool exists[128];
    GeneralRegs() {
        for (int r = 0; r < 128; r++) exists[r] = GsRegInfoFind(r) != nullptr;
    }
};

const GeneralRegs gRegs;

}

void GsDevice::WriteReg(int reg, uint64_t value) {
    if (reg < 0 || reg > 0x7F || !gRegs.exists[reg]) {
        DeviceFault("GS: register 0x%02x does not exist (value 0x%016llx)", reg, (unsigned long long)value);
        return;
    }
    // Drawing state is decoded again only when a register really changes.
    bool changed = mRegs[reg] != value;
    mRegs[reg] = value;
    switch (reg) {
    // Vertex attributes just wait in mRegs, which the next XYZ write hands to Vertex, so they do
    // not count as a change of drawing state.
    case GS_RGBAQ:
    case GS_ST:
    case GS_UV:
    case GS_FOG: return;
    case GS_XYZ2:
    case GS_XYZF2:
        mKicks++;
        mDraw.Vertex(mRegs, reg, value, mMem, mClut);
        return;
    case GS_XYZ3:
    case GS_XYZF3: mDraw.Vertex(mRegs, reg, value, mMem, mClut); return;
    // PrimWritten runs even when the value is the same; StateChanged below needs a real change.
    case GS_PRIM: mDraw.PrimWritten(); break;
    case GS_TEX0_1:
    case GS_TEX0_2:
        // The palette comes from memory as the primitives before it left it.
        mDraw.Flush(mMem);
        mClut.Load(value, mRegs[GS_TEXCLUT], mMem);
        break;
    case GS_TEX2_1:
    case GS_TEX2_2: {
        // TEX2 changes TEX0's format and palette fields only.
        const uint64_t mask = 0x3Full << 20 | 0x7FFFFFFull << 37;
        uint64_t &tex0 = mRegs[reg == GS_TEX2_1 ? GS_TEX0_1 : GS_TEX0_2];
        // TEX0 may have been written since the last TEX2, so an unchanged TEX2 value can still
        // change TEX0.
        changed |= (tex0 & mask) != (value & mask);
        tex0 = (tex0 & ~mask) | (value & mask);
        mDraw.Flush(mMem);
        mClut.Load(tex0, mRegs[GS_TEXCLUT], mMem);
        break;
    }
    case GS_TRXDIR:
        // Waiting primitives go first: the transfer may read what they draw or overwrite what they
        // use.
        mDraw.Flush(mMem);
        StartTransfer((int)(value & 3));
        break;
    case GS_HWREG: {
        uint8_t bytes[8];
        memcpy(bytes, &value, 8);
        WriteImage(bytes, 8);
        break;
    }
    case GS_FINISH: mCsrFlags |= GS_CSR_FINISH; break;
    case GS_SIGNAL: {
        // Only bits set in the mask change: id 0x1234 with a write of 0x00FF under mask 0x00FF
        // becomes 0x12FF.
        uint64_t id = value & 0xFFFFFFFF, mask = value >> 32;
        uint64_t old = mSiglblid & 0xFFFFFFFF;
        mSiglblid = (mSiglblid & 0xFFFFFFFF00000000ull) | ((old & ~mask) | (id & mask));
        mCsrFlags |= GS_CSR_SIGNAL;
        break;
    }
    case GS_LABEL: {
        uint64_t id = value & 0xFFFFFFFF, mask = value >> 32;
        uint64_t old = mSiglblid >> 32;
        // LABEL merges in the same way, but into the upper half, and raises no flag.
        mSiglblid = (mSiglblid & 0xFFFFFFFF) | (((old & ~mask) | (id & mask)) & 0xFFFFFFFF) << 32;
        break;
    }
    default: break;
    }
    if (changed) mDraw.StateChanged();
}

// Copies the rectangle out of the registers, so writing them later does not disturb a transfer
// under way.
void GsDevice::StartTransfer(int dir) {
    uint64_t blt = mRegs[GS_BITBLTBUF], pos = mRegs[GS_TRXPOS], size = mRegs[GS_TRXREG];
    GsTransfer src, dst;
    src.bp = (uint32_t)GsField(blt, 0, 14);
    src.bw = (int)GsField(blt, 16, 6);
    src.psm = (int)GsField(blt, 24, 6);
    src.x0 = (int)GsField(pos, 0, 11);
    src.y0 = (int)GsField(pos, 16, 11);
    dst.bp = (uint32_t)GsField(blt, 32, 14);
    dst.bw = (int)GsField(blt, 48, 6);
    dst.psm = (int)GsField(blt, 56, 6);
    dst.x0 = (int)GsField(pos, 32, 11);
    dst.y0 = (int)GsField(pos, 48, 11);
    src.w = dst.w = (int)GsField(size, 0, 12);
    src.h = dst.h = (int)GsField(size, 32, 12);
    // Each TRXDIR write drops an unfinished transfer, and direction 3 does no more than that.
    mUploading = mDownloading = false;
    if (dir == 3) return;
    // Only the sides this direction uses are checked; a stale format left in the other one is no
    // fault.
    bool srcUsed = dir == 1 || dir == 2, dstUsed = dir == 0 || dir == 2;
    if ((srcUsed && !GsPsmValid(src.psm)) || (dstUsed && !GsPsmValid(dst.psm))) {
        DeviceFault("GS: TRXDIR %d with BITBLTBUF 0x%016llx names no pixel format (SPSM 0x%02x, DPSM 0x%02x)",
                    dir, (unsigned long long)blt, src.psm, dst.psm);
        return;
    }
    if (dir == 0) {
        mUpload = dst;
        mUploading = !dst.Done();
    } else if (dir == 1) {
        mDownload = src;
        mDownloading = !src.Done();
    } else {
        // A local copy is finished within this write, so it leaves no transfer state behind.
        mMem.CopyLocal(src, dst, (int)GsField(pos, 59, 2));
    }
}

void GsDevice::WriteImage(const uint8_t *data, size_t bytes) {
    mDraw.Flush(mMem);
    if (!mUploading) {
        DeviceFault("GS: %u bytes of image data with no host-to-local transfer (TRXDIR 0) under way",
                    (unsigned)bytes);
        return;
    }
    // mUpload remembers how far it got, so the data may come in pieces of different sizes.
    mMem.WriteHost(mUpload, data, bytes);
    // Data past the rectangle (padding to a whole quadword) is dropped.
    if (mUpload.Done()) mUploading = false;
}

size_t GsDevice::Download(uint8_t *out, size_t bytes) {
    // Waiting primitives must be in memory before it is read back.
    mDraw.Flush(mMem);
    if (!mDownloading) return 0;
    size_t n = mMem.ReadHost(mDownload, out, bytes);
    if (mDownload.Done()) mDownloading = false;
    return n;
}

void GsDevice::StandardStart(int &dx, int &dy) const {
    dx = kStarts[mVideo].x;
    dy = kStarts[mVideo].y;
}

void GsDevice::LinePeriod(uint64_t &num, uint64_t &den) const {
    num = GsTiming(mVideo).lineNum;
    den = GsTiming(mVideo).lineDen;
}

void GsDevice::Reset(bool clearMemory) {
    memset(mRegs, 0, sizeof(mRegs));
    memset(mPriv, 0, sizeof(mPriv));
    mImr = 0x7F00;
    mBusdir = 0;
    mSiglblid = 0;
    mCsrFlags = 0;
    // HSINT is judged against this line; a plain 0 would make it read as set at once when video
    // has been running for a while.
    mHsClearLine = LineAt(ClockCycles());
    mUploading = mDownloading = false;
    mKicks = 0;
    mDraw.Reset();
    mClut.Reset();
    if (clearMemory) mMem.Clear();
}

void GsDevice::PowerOff() {
    if (mVblankEvent) ClockCancel(mVblankEvent);
    mVblankEvent = 0;
    mVideo = kGsVideoNtsc;
    mInterlace = true;
    mFieldMode = true;
    mVideoStart = 0;
    mVblankIndex = 0;
    mVblanks = 0;
    mField = 0;
    // Comes last because Reset works out the current line from the video mode and start set above.
    Reset(true);
}

void GsDevice::SetVideo(GsVideo video, bool interlace, bool fieldMode) {
    if (mVblankEvent) ClockCancel(mVblankEvent);
    mVblankEvent = 0;
    mVideo = video;
    mInterlace = interlace;
    mFieldMode = fieldMode;
    // Lines and fields are counted from now. mVblanks is not reset, so targets held by threads in
    // GsWaitVblank stay valid across a mode change.
    mVideoStart = ClockCycles();
    mVblankIndex = 0;
    mField = 0;
    mHsClearLine = 0;
    Timer0SetLinePeriod(GsTiming(video).lineNum, GsTiming(video).lineDen);
    ScheduleVblank();
}

void GsDevice::ScheduleVblank() {
    // Reckoned from the video start and not from the previous blank, so rounding does not add up
    // over time.
    uint64_t at = mVideoStart + GsFieldCycles(mVideo, mVblankIndex + 1);
    mVblankEvent = ClockSchedule(at, GsVblankEvent, nullptr);
}

void GsVblankEvent(void *) {
    GsVblankFunc *callback;
    int wake, sema;
    bool show;
    {
        DeviceLock lk;
        GsDevice &gs = TheGs();
        // The video was stopped after this event came due.
        if (!gs.mVblankEvent) return;
        gs.mVblanks++;
        gs.mVblankIndex++;
        gs.mField = gs.mInterlace ? gs.mField ^ 1 : 0;
        gs.mCsrFlags |= GS_CSR_VSINT;
        gs.ScheduleVblank();
        // The capture takes DeviceLock again while it is held here, so the lock has to allow that.
        show = GsDisplayCapture(gs.mVblanks, gs.TakeDisplayWritten());
        callback = gVblankCallback;
        wake = gVblankWaiters;
        sema = gVblankSema;
    }
    // Called on the copies made under the lock, so the callback is free to replace itself through
    // GsSetVblankCallback.
    if (callback) callback(2);
    for (int i = 0; i < wake; i++) iSignalSema(sema);
    if (show) GsDisplayDeliver();
}

GsVblankFunc *GsSetVblankCallback(GsVblankFunc *func) {
    DeviceLock lk;
    GsVblankFunc *old = gVblankCallback;
    gVblankCallback = func;
    return old;
}

int GsWaitVblank() {
    uint32_t target;
    int sema;
    {
        DeviceLock lk;
        if (!TheGs().VideoRunning()) return -1;
        // Created by the first waiter and kept for later ones.
        if (gVblankSema < 0) {
            SemaParam p = {};
            p.initCount = 0;
            p.maxCount = 64;
            gVblankSema = CreateSema(&p);
            if (gVblankSema < 0) return -1;
        }
        target = TheGs().VblankCount() + 1;
        sema = gVblankSema;
        // Joins the count under the same lock that fixed the target, so no blank can slip in
        // between and leave this thread without its signal.
        gVblankWaiters++;
    }
    int result = 0;
    // A signal left from an earlier blank can wake the thread too soon, so the count decides:
    // called at count 10, it waits until 11.
    for (;;) {
        {
            DeviceLock lk;
            if (TheGs().VblankCount() >= target || !TheGs().VideoRunning()) break;
        }
        if (WaitSema(sema) < 0) {
            result = -1;
            break;
        }
    }
    DeviceLock lk;
    gVblankWaiters--;
    return result < 0 || !TheGs().VideoRunning() ? -1 : TheGs().Field();
}
