#pragma once
#include "platform/gs/GsClut.h"
#include "platform/gs/GsDraw.h"
#include "platform/gs/GsMem.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsVideo.h"
#include <cstdint>
#include <vector>

// The Graphics Synthesizer: its general registers as the GIF writes them, its privileged
// registers as the processor does, the 4 MB local memory and the transfers in and out of it
// (BITBLTBUF, TRXPOS, TRXREG, TRXDIR, then HWREG or IMAGE data), and the video output: a
// vertical blank per field on the one clock, as GsVideo.h times them, CSR's HSINT at every
// line, VSINT and FIELD. Each vertical blank calls the program's callback and hands the
// displayed picture to whoever watches (GsDisplay.h). Vertices draw through the rasteriser
// (GsDraw.h); TEX0 and TEX2 load the CLUT buffer (GsClut.h).

// The vertical blank's clock event.
void GsVblankEvent(void *);

class GsDevice {
public:
    GsDevice();
    GsDevice(const GsDevice &) = delete;
    GsDevice &operator=(const GsDevice &) = delete;

    // Local memory with every primitive kicked so far drawn.
    GsMemory &Mem() {
        mDraw.Flush(mMem);
        return mMem;
    }
    uint64_t Reg(int reg) const { return mRegs[reg & 0x7F]; }

    // A general register write by number; a number that names no register is a fault.
    void WriteReg(int reg, uint64_t value);
    // Image data (IMAGE packets and HWREG), for the host-to-local transfer in progress.
    void WriteImage(const uint8_t *data, size_t bytes);
    bool Uploading() const { return mUploading; }
    // The local-to-host transfer TRXDIR 1 set up: pixel data into `out` (bytes written).
    size_t Download(uint8_t *out, size_t bytes);
    bool Downloading() const { return mDownloading; }
    // Vertex kicks seen (XYZ2 and XYZF2).
    uint64_t Kicks() const { return mKicks; }
    GsDraw &Drawing() { return mDraw; }
    // Primitives kicked from here to the matching end are drawn together (GsBatch).
    void BeginBatch() { mDraw.BeginBatch(); }
    void EndBatch() { mDraw.EndBatch(mMem); }
    const GsClut &Clut() const { return mClut; }
    // True once after the program wrote a display register (PMODE to BGCOLOR): a swap shows a
    // new picture even when it looks the same as the last.
    bool TakeDisplayWritten() {
        bool w = mDisplayWritten;
        mDisplayWritten = false;
        return w;
    }

    static bool OwnsPrivileged(uint32_t addr);
    uint64_t ReadPrivileged(uint32_t addr);
    void WritePrivileged(uint32_t addr, uint64_t value);
    // The stored value, without CSR's live bits.
    uint64_t Privileged(uint32_t addr) const;

    // Video mode: starts (or restarts) the vertical blanks.
    void SetVideo(GsVideo video, bool interlace, bool fieldMode);
    GsVideo Video() const { return mVideo; }
    bool VideoRunning() const { return mVblankEvent != 0; }
    uint32_t VblankCount() const { return mVblanks; }
    int Field() const { return mField; }
    // The mode's standard picture start (DISPLAY DX, DY), the read-out's reference.
    void StandardStart(int &dx, int &dy) const;
    // Processor cycles per scan line, as num / den.
    void LinePeriod(uint64_t &num, uint64_t &den) const;

    // GS reset (CSR RESET, sceGsResetGraph): registers and transfers; memory when asked.
    void Reset(bool clearMemory);
    // Everything, video stopped too (tests).
    void PowerOff();

private:
    friend void GsVblankEvent(void *);
    void StartTransfer(int dir);
    void ScheduleVblank();
    uint64_t LineAt(uint64_t cycle) const;

    GsMemory mMem;
    GsClut mClut;
    GsDraw mDraw;
    bool mDisplayWritten = false;
    uint64_t mRegs[128];
    uint64_t mPriv[16];
    uint64_t mImr = 0x7F00;
    uint64_t mBusdir = 0;
    uint64_t mSiglblid = 0;
    uint64_t mCsrFlags = 0;
    uint64_t mHsClearLine = 0;
    GsTransfer mUpload, mDownload;
    bool mUploading = false;
    bool mDownloading = false;
    uint64_t mKicks = 0;

    GsVideo mVideo = kGsVideoNtsc;
    bool mInterlace = true;
    bool mFieldMode = true;
    uint64_t mVideoStart = 0;
    uint64_t mVblankIndex = 0;
    int mVblankEvent = 0;
    uint32_t mVblanks = 0;
    int mField = 0;
};

// The machine's (Machine.h).
GsDevice &TheGs();

// The primitives a transfer kicks, drawn together when the outermost of these ends: before the
// call that made the transfer returns.
class GsBatch {
public:
    GsBatch() : mGs(TheGs()) { mGs.BeginBatch(); }
    ~GsBatch() { mGs.EndBatch(); }
    GsBatch(const GsBatch &) = delete;
    GsBatch &operator=(const GsBatch &) = delete;

private:
    GsDevice &mGs;
};

// The vertical-blank side, for the graphics library: the program's callback (called as an
// interrupt with the cause 2, vertical blank start) and waiting for the next blank.
typedef int GsVblankFunc(int cause);
GsVblankFunc *GsSetVblankCallback(GsVblankFunc *func);
// Blocks the calling thread until the next vertical blank; the field it started. -1 when no
// video runs.
int GsWaitVblank();
