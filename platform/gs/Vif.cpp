/*
 * Turns a stream of 32-bit words into register changes, VU memory writes, program starts and GIF
 * packets. Feed drives it: a word outside data goes to Begin, which carries out the code or
 * records how much data must follow, and later words go to the GIF, to micro memory or to Unpack,
 * by way of mBuf and Finish when they arrive in pieces. A code that has to wait is not consumed,
 * so the caller must offer the same word again. Time is only a number here: waits push the
 * caller's cursor forward, and Start derives from it when the VU will be free.
 */
#include "platform/gs/Vif.h"
#include "platform/gs/Gs.h"
#include "platform/Machine.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/Gif.h"
#include "platform/vu1/Vu1.h"
#include <algorithm>
#include <cstring>

namespace {

enum {
    kNop = 0x00,
    kStcycl = 0x01,
    kOffset = 0x02,
    kBase = 0x03,
    kItop = 0x04,
    kStmod = 0x05,
    kMskpath3 = 0x06,
    kMark = 0x07,
    kFlushe = 0x10,
    kFlush = 0x11,
    kFlusha = 0x13,
    kMscal = 0x14,
    kMscalf = 0x15,
    kMscnt = 0x17,
    kStmask = 0x20,
    kStrow = 0x30,
    kStcol = 0x31,
    kMpg = 0x4A,
    kDirect = 0x50,
    kDirectHl = 0x51,
};

const uint32_t kVif0Base = 0x10003800, kVif1Base = 0x10003C00;

// Path 1: a VU1 XGKICK sends the packet at `addr` of its data memory, wrapping, to its EOP.
void KickPath1(VuUnit &vu, int addr) {
    GifUnit &gif = TheGif();
    GsBatch batch;
    // The packet in runs up to where data memory wraps, each fed in one go.
    const int size = vu.DataQwords();
    // The bound ends the walk for a packet that never closes, since the address wraps and would go
    // round data memory for good.
    for (int n = 0; n < 65536;) {
        const int at = (addr + n) & (size - 1);
        // With 1024 quadwords of data memory and addr 1020, the first run is 4 quadwords and the
        // next starts at 0. The mask above needs the size to be a power of two.
        const size_t run = (size_t)std::min(size - at, 65536 - n);
        const size_t took = gif.FeedPacket(1, vu.Word(at), run);
        if (took == 0) {
            DeviceFault("VU1 XGKICK at 0x%03x: %s", addr, gif.Waiting(1).c_str());
            return;
        }
        // Tested before the short count below, because a packet that ends inside the run also
        // takes fewer quadwords than offered, and that is the normal end.
        if (gif.PathIdle(1) || DeviceFaultPending()) return;
        if (took < run) {
            // The GIF stopped inside the run and would take no more now.
            DeviceFault("VU1 XGKICK at 0x%03x: %s", addr, gif.Waiting(1).c_str());
            return;
        }
        n += (int)took;
    }
    DeviceFault("VU1 XGKICK at 0x%03x: the packet has no EOP", addr);
}

}

const char *VifCodeName(int cmd) {
    // Bit 7 of the command byte is not part of the code, so 0x80 is named NOP just like 0x00.
    cmd &= 0x7F;
    if (cmd >= 0x60) return "UNPACK";
    switch (cmd) {
    case kNop: return "NOP";
    case kStcycl: return "STCYCL";
    case kOffset: return "OFFSET";
    case kBase: return "BASE";
    case kItop: return "ITOP";
    case kStmod: return "STMOD";
    case kMskpath3: return "MSKPATH3";
    case kMark: return "MARK";
    case kFlushe: return "FLUSHE";
    case kFlush: return "FLUSH";
    case kFlusha: return "FLUSHA";
    case kMscal: return "MSCAL";
    case kMscalf: return "MSCALF";
    case kMscnt: return "MSCNT";
    case kStmask: return "STMASK";
    case kStrow: return "STROW";
    case kStcol: return "STCOL";
    case kMpg: return "MPG";
    case kDirect: return "DIRECT";
    case kDirectHl: return "DIRECTHL";
    default: return "";
    }
}

VifUnit::VifUnit(int unit, VuUnit *vu) : mUnit(unit) {
    Reset();
    if (vu) vu->SetKickHandler(KickPath1);
}

VifUnit &TheVif(int unit) { return TheMachine().Vif(unit); }

// This also forgets how long the VU is busy, so a caller that resets only the decoder must keep
// mVuBusyUntil itself, as WriteRegister does.
void VifUnit::Reset() {
    memset(mRow, 0, sizeof(mRow));
    memset(mCol, 0, sizeof(mCol));
    mMask = mMode = mCycle = mMark = mItops = mItop = mBase = mOfst = mTops = mTop = mCode = mNum = 0;
    mDbf = false;
    mInData = false;
    mNeed = mHave = mMpgAddr = mDirectLeft = 0;
    mVuBusyUntil = 0;
    mVuPc = -1;
    mWaiting.clear();
}

// kVifNever is the largest 64-bit value, so a program that never ends keeps this false for any
// smaller time.
bool VifUnit::Idle(uint64_t now) const { return !mInData && mVuBusyUntil <= now; }

std::string VifUnit::VuDescription() const {
    const char *name = mVuPc >= 0 ? VuProgramName(mUnit, mVuPc) : nullptr;
    return DeviceFormat("the VU%d microprogram at 0x%03x%s%s%s", mUnit, mVuPc, name ? " (" : "", name ? name : "",
                        name ? ")" : "");
}

void VifUnit::Fail(const std::string &text) {
    DeviceFault("%s: %s", Name(), text.c_str());
    // The next transfer starts on a clean decoder.
    mInData = false;
    // Only the data state is dropped. Registers such as mCycle, mMask and mTops keep their values
    // after a fault.
    mNeed = mHave = mDirectLeft = 0;
}

// Does not block: it moves the cursor to the program's end. With the VU busy until 250, a cursor
// of 100 becomes 250 and one of 300 stays. False means the end never comes, and mWaiting then
// holds the reason.
bool VifUnit::WaitVu(const char *what, uint64_t &cursor) {
    if (mVuBusyUntil == kVifNever) {
        mWaiting = DeviceFormat("%s waits at %s for %s, which never ends", Name(), what, VuDescription().c_str());
        return false;
    }
    cursor = std::max(cursor, mVuBusyUntil);
    return true;
}

// Callers go through WaitVu first, so the cursor is not before the end of the previous program.
bool VifUnit::Start(int pc, const char *what, uint64_t &cursor) {
    if (mUnit) {
        // TOP must take the old TOPS before the flip, so the program reads the buffer just filled
        // while the next UNPACKs fill the other. With BASE 0x10, OFFSET 0x100 and DBF 0, TOP
        // becomes 0x10 and TOPS 0x110; the next start swaps them.
        mTop = mTops;
        mDbf = !mDbf;
        mTops = mBase + (mDbf ? mOfst : 0);
    }
    mItop = mItops;
    std::string error;
    int cycles = TheVu(mUnit).Run(pc, mTop, mItop, error);
    mVuPc = pc;
    if (cycles == -2) {
        Fail(DeviceFormat("%s: %s", what, error.c_str()));
        return false;
    }
    // The cursor itself stays put, so codes that need no wait carry on while the program counts as
    // running. A start at 1000 that takes 300 cycles keeps the VU busy until 1300.
    mVuBusyUntil = cycles == kVuNeverEnds ? kVifNever : cursor + (uint64_t)cycles;
    return true;
}

// In a filling write only the first CL of every WL writes take data: 10 writes with CL 2 and WL 4
// take 2 * 2 + 2 = 6 vectors. A WL of 0 falls into the first case, so nothing is divided by it.
int VifUnpackVectors(int num, int cl, int wl) { return wl <= cl ? num : (num / wl) * cl + std::min(num % wl, cl); }

int VifUnpackDataWords(uint32_t code, int cl, int wl) {
    int cmd = (code >> 24) & 0x7F;
    int vn = (cmd >> 2) & 3, vl = cmd & 3;
    if (vl == 3 && vn != 3) return -1;
    int num = (code >> 16) & 0xFF;
    // The field has 8 bits, and 0 stands for 256 vectors.
    if (!num) num = 256;
    int bits = vl == 3 ? 16 : (vn + 1) * (32 >> vl);
    // Rounds up to whole words: five V3 vectors of 16 bits are 240 bits, or 7.5 words, and take 8.
    return (VifUnpackVectors(num, cl, wl) * bits + 31) / 32;
}

int VifUnit::UnpackWords(uint32_t code, std::string &error) const {
    int words = VifUnpackDataWords(code, mCycle & 0xFF, (mCycle >> 8) & 0xFF);
    if (words < 0) {
        error = DeviceFormat("UNPACK format 0x%x does not exist", (code >> 24) & 0xF);
        return -1;
    }
    if (((mCycle >> 8) & 0xFF) == 0) {
        error = "UNPACK with a write cycle length (STCYCL WL) of 0";
        return -1;
    }
    if (!mUnit && (code & 0x8000)) {
        error = "UNPACK with FLG on VIF0, which has no double buffer";
        return -1;
    }
    return words;
}

// True means the code is consumed. False means it has to wait, with mWaiting set, or has failed
// through Fail; in both cases mCode and mCmdCode keep the previous code. `pos` is the place of the
// code word itself in its quadword.
bool VifUnit::Begin(uint32_t code, int pos, uint64_t &cursor) {
    int cmd = (code >> 24) & 0x7F;
    uint32_t imm = code & 0xFFFF;
    int num = (code >> 16) & 0xFF;
    const char *name = VifCodeName(cmd);
    if (!*name) {
        Fail(DeviceFormat("unknown VIF code 0x%08x", code));
        return false;
    }
    bool vif1Only = cmd == kOffset || cmd == kBase || cmd == kMskpath3 || cmd == kFlush || cmd == kFlusha ||
                    cmd == kDirect || cmd == kDirectHl;
    if (vif1Only && !mUnit) {
        Fail(DeviceFormat("%s (0x%08x) is only valid on VIF1", name, code));
        return false;
    }
    GifUnit &gif = TheGif();
    mWaiting.clear();
    mNeed = 0;
    mDirectLeft = 0;
    switch (cmd) {
    case kNop: break;
    case kStcycl: mCycle = imm; break;
    case kOffset:
        mOfst = imm & 0x3FF;
        mDbf = false;
        mTops = mBase;
        break;
    // mTops does not follow at once; it picks up the new base at the next OFFSET or program start.
    case kBase: mBase = imm & 0x3FF; break;
    // Programs see this only after the next Start, which copies mItops to mItop.
    case kItop: mItops = imm & 0x3FF; break;
    case kStmod: mMode = imm & 3; break;
    case kMskpath3: gif.SetPath3Masked(imm & 0x8000); break;
    case kMark: mMark = imm; break;
    case kFlushe:
        if (!WaitVu(name, cursor)) return false;
        break;
    case kFlush:
    case kFlusha:
    case kMscalf: {
        if (!WaitVu(name, cursor)) return false;
        int owner = gif.Owner();
        // FLUSH and MSCALF wait for paths 1 and 2; FLUSHA waits for path 3 as well.
        bool busy = owner == 1 || owner == 2 || (cmd == kFlusha && owner == 3);
        if (busy) {
            mWaiting = DeviceFormat("%s waits at %s for GIF path %d to end its packet", Name(), name, owner);
            return false;
        }
        if (cmd == kMscalf && !Start(imm, name, cursor)) return false;
        break;
    }
    case kMscal:
        if (!WaitVu(name, cursor) || !Start(imm, name, cursor)) return false;
        break;
    case kMscnt: {
        if (!WaitVu(name, cursor)) return false;
        int pc = TheVu(mUnit).ContinuePc();
        if (pc < 0) {
            Fail("MSCNT, but the last microprogram left no address to continue at");
            return false;
        }
        if (!Start(pc, name, cursor)) return false;
        break;
    }
    case kStmask: mNeed = 1; break;
    case kStrow:
    case kStcol: mNeed = 4; break;
    case kMpg:
        // The data begins in the word after the code, so the code has to be in word 1 or 3 of its
        // quadword.
        if (((pos + 1) & 1) != 0) {
            Fail(DeviceFormat("MPG (0x%08x) data is not on a 64-bit boundary", code));
            return false;
        }
        // NUM counts 64-bit instructions, two words each, and 0 means 256. The address in imm
        // counts instructions too, hence the 8 bytes below.
        mNeed = (num ? num : 256) * 2;
        mMpgAddr = imm * 8;
        break;
    case kDirect:
    case kDirectHl:
        // Data that begins a quadword means the code sits in word 3.
        if (((pos + 1) & 3) != 0) {
            Fail(DeviceFormat("%s (0x%08x) data is not on a quadword boundary", name, code));
            return false;
        }
        // Counted in quadwords, not in words like mNeed; 0 stands for 65536.
        mDirectLeft = imm ? imm : 65536;
        break;
    default: {
        std::string error;
        int words = UnpackWords(code, error);
        if (words < 0) {
            Fail(DeviceFormat("0x%08x: %s", code, error.c_str()));
            return false;
        }
        // At most 1024 words, for 256 vectors of V4 with 32 bits, which is exactly what mBuf
        // holds.
        mNeed = (uint32_t)words;
        break;
    }
    }
    mCode = code;
    mCmdCode = code;
    mHave = 0;
    mInData = mNeed > 0 || mDirectLeft > 0;
    // An UNPACK with CL 0 takes no data, as every write is a fill. No later word would trigger it,
    // so it runs here, and mBuf is not read.
    if (cmd >= 0x60 && !mInData) Unpack(code, mBuf);
    return true;
}

// Runs once mBuf holds all mNeed words of a code. MPG and DIRECT never come here, as Feed passes
// their data straight on.
void VifUnit::Finish() {
    int cmd = (mCmdCode >> 24) & 0x7F;
    switch (cmd) {
    case kStmask: mMask = mBuf[0]; break;
    case kStrow: memcpy(mRow, mBuf, 16); break;
    case kStcol: memcpy(mCol, mBuf, 16); break;
    default:
        if (cmd >= 0x60) Unpack(mCmdCode, mBuf);
        break;
    }
    mInData = false;
}

// Data may be split between calls at any word: mHave, mNeed and mDirectLeft carry the progress
// over to the next call.
size_t VifUnit::Feed(const uint32_t *words, size_t n, int pos, uint64_t &cursor) {
    size_t i = 0;
    while (i < n) {
        if (DeviceFaultPending()) break;
        if (!mInData) {
            if (!Begin(words[i], (pos + (int)i) & 3, cursor)) break;
            i++;
            continue;
        }
        int cmd = (mCmdCode >> 24) & 0x7F;
        if (mDirectLeft) {
            // The GIF takes whole quadwords only. One to three words left at the end are not
            // consumed, and the caller has to bring them again with the rest.
            size_t whole = (n - i) / 4;
            size_t offer = std::min<size_t>(whole, mDirectLeft);
            if (!offer) break;
            size_t took = TheGif().Feed(2, words + i, offer);
            i += took * 4;
            mDirectLeft -= (uint32_t)took;
            if (!mDirectLeft) mInData = false;
            if (took < offer) {
                if (!DeviceFaultPending()) mWaiting = DeviceFormat("%s DIRECT waits: %s", Name(), TheGif().Waiting(2).c_str());
                break;
            }
            continue;
        }
        size_t take = std::min<size_t>(n - i, mNeed - mHave);
        if (cmd == kMpg) {
            VuUnit &vu = TheVu(mUnit);
            for (size_t k = 0; k < take; k++) {
                // mHave counts words and the address counts bytes, so the offset is times 4: with
                // imm 0x10, word 3 goes to 0x80 + 12 = 0x8C. The mask wraps the load at the end of
                // micro memory.
                uint32_t at = (mMpgAddr + (mHave + (uint32_t)k) * 4) & (vu.MicroBytes() - 1);
                memcpy(vu.Micro() + at, &words[i + k], 4);
            }
            mHave += (uint32_t)take;
            i += take;
            if (mHave == mNeed) mInData = false;
            continue;
        }
        // Pieces already gathered in mBuf rule this out, since Unpack needs its words in one
        // contiguous block.
        if (cmd >= 0x60 && mHave == 0 && take == mNeed) {
            // All of it in one piece: unpack in place.
            Unpack(mCmdCode, words + i);
            i += take;
            mInData = false;
            continue;
        }
        memcpy(mBuf + mHave, words + i, take * 4);
        mHave += (uint32_t)take;
        i += take;
        if (mHave == mNeed) Finish();
    }
    return i;
}

bool VifUnit::OwnsRegister(uint32_t addr) {
    for (uint32_t base : {kVif0Base, kVif1Base}) {
        if (addr < base || addr > base + 0x170 || (addr & 0xF)) continue;
        uint32_t off = addr - base;
        // Registers lie 16 bytes apart, with a hole at 0xF0 between TOP and the first row
        // register.
        return off <= 0xE0 || off >= 0x100;
    }
    return false;
}

uint32_t VifUnit::ReadRegister(uint32_t addr) const {
    // Both bases are multiples of 0x400, so the same offsets serve either unit.
    uint32_t off = addr & 0x3FF;
    switch (off) {
    case 0x00: {
        uint32_t stat = mInData ? (mDirectLeft ? 3 : 1) : 0;
        // There is no current time to compare with here, so the bit shows only a program that
        // never ends, not one with cycles left to run.
        if (mVuBusyUntil == kVifNever) stat |= 1 << 2;
        if (mDbf) stat |= 1 << 7;
        return stat;
    }
    case 0x30: return mMark;
    case 0x40: return mCycle;
    case 0x50: return mMode;
    case 0x60: return mNum;
    case 0x70: return mMask;
    case 0x80: return mCode;
    case 0x90: return mItops;
    case 0xA0: return mBase;
    case 0xB0: return mOfst;
    case 0xC0: return mTops;
    case 0xD0: return mItop;
    case 0xE0: return mTop;
    default:
        if (off >= 0x100 && off <= 0x130) return mRow[(off - 0x100) >> 4];
        if (off >= 0x140 && off <= 0x170) return mCol[(off - 0x140) >> 4];
        return 0;
    }
}

void VifUnit::WriteRegister(uint32_t addr, uint32_t value) {
    uint32_t off = addr & 0x3FF;
    if (off == 0x10 && (value & 1)) {
        // FBRST.RST: the decoder and its registers start again.
        uint64_t busy = mVuBusyUntil;
        Reset();
        // The reset concerns the decoder, not the VU, so later waits must still see the running
        // program's end.
        mVuBusyUntil = busy;
    } else if (off == 0x30) {
        // Apart from the reset above, MARK is the only register a write changes; other writes are
        // ignored.
        mMark = value & 0xFFFF;
    }
}
