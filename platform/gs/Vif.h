#pragma once
#include "platform/gs/VifCodes.h"
#include <cstddef>
#include <cstdint>
#include <string>

// VIF0 and VIF1: the decoders in front of the vector units. They take the words a DMA
// channel brings (tags' upper halves with TTE, then data), run the VIF codes (the 21 of the
// console: NOP, STCYCL, OFFSET, BASE, ITOP, STMOD, MSKPATH3, MARK, FLUSHE, FLUSH, FLUSHA,
// MSCAL, MSCALF, MSCNT, STMASK, STROW, STCOL, MPG, DIRECT, DIRECTHL, UNPACK), unpack data
// into VU data memory in the 13 UNPACK formats (sign or zero extension, write masks, offset and
// difference modes, skipping and filling write cycles, addresses wrapping in VU memory), load
// micro memory (MPG), start microprograms from the VU registry, and pass DIRECT data to GIF
// path 2 (VIF1). VIF1 double-buffers VU input: OFFSET sets DBF 0 and TOPS = BASE, every
// program start sets TOP = TOPS, flips DBF and makes TOPS BASE or BASE + OFFSET, and UNPACKs
// with FLG add TOPS. The VIF keeps a device time: a FLUSH or a start waits until the VU's
// program has run its cycles; one that never ends holds the VIF for good.

// The VIF's time for "never".
const uint64_t kVifNever = ~0ull;

class VuUnit;

class VifUnit {
public:
    // VIF1 takes the GIF packets its vector unit kicks (path 1).
    VifUnit(int unit, VuUnit *vu);
    int Unit() const { return mUnit; }
    // Takes n words that begin at word `pos` (0-3) of their quadword; the words used, fewer
    // when the VIF has to wait (Waiting says why) or stopped at a fault. `cursor` is the
    // device time at which the words arrive; waits for the VU move it on.
    size_t Feed(const uint32_t *words, size_t n, int pos, uint64_t &cursor);
    const std::string &Waiting() const { return mWaiting; }
    // Between codes, and no program still running at `now`.
    bool Idle(uint64_t now) const;
    // The running program keeps the unit busy until then (kVifNever: for good).
    uint64_t VuBusyUntil() const { return mVuBusyUntil; }
    std::string VuDescription() const;

    static bool OwnsRegister(uint32_t addr);
    uint32_t ReadRegister(uint32_t addr) const;
    void WriteRegister(uint32_t addr, uint32_t value);
    void Reset();

    // The registers, as the VIF keeps them.
    uint32_t mRow[4], mCol[4];
    uint32_t mMask, mMode, mCycle, mMark, mItops, mItop, mBase, mOfst, mTops, mTop, mCode, mNum;
    bool mDbf;

    // Unpacks one UNPACK code's data (public for the benchmark): `code` the VIF code, `data`
    // its words.
    void Unpack(uint32_t code, const uint32_t *data);
    // The data words an UNPACK code takes with the current cycle, or -1 for a format that does
    // not exist; sets `error` for a code that cannot run.
    int UnpackWords(uint32_t code, std::string &error) const;

private:
    bool Begin(uint32_t code, int pos, uint64_t &cursor);
    bool WaitVu(const char *what, uint64_t &cursor);
    bool Start(int pc, const char *what, uint64_t &cursor);
    void Finish();
    void Fail(const std::string &text);
    const char *Name() const { return mUnit ? "VIF1" : "VIF0"; }

    int mUnit;
    bool mInData = false;
    uint32_t mCmdCode = 0;
    uint32_t mNeed = 0;
    uint32_t mHave = 0;
    uint32_t mMpgAddr = 0;
    uint32_t mDirectLeft = 0;
    uint32_t mBuf[1024];
    uint64_t mVuBusyUntil = 0;
    int mVuPc = -1;
    std::string mWaiting;
};

// The machine's (Machine.h).
VifUnit &TheVif(int unit);
