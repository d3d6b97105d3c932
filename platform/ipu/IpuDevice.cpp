/*
 * Models a decoder that takes a bit stream from one DMA channel and hands converted macroblocks to
 * another. A write to IPU_CMD reaches StartCommand, which sets up the command and enters Run, a
 * state machine that keeps its place in mPhase and returns when bits or output room are lacking.
 * Take adds input and resumes Run, Give empties mOut and resumes it, and a register read gives it
 * a turn too. Commands look at the input through Peek32 and consume it through Skip, while mTime
 * carries the modelled finish time.
 */
#include "platform/ipu/IpuDevice.h"
#include "platform/Machine.h"
#include "platform/ee/Clock.h"
#include "platform/gs/DeviceFault.h"
#include <algorithm>
#include <cstring>

namespace {

const uint32_t kCtrlWritable = 0x07FF0000u;
// One name for each value of the top four bits of IPU_CMD, so a code taken with value >> 28 is in
// range as an index.
const char *const kCommandNames[16] = {"BCLR", "IDEC", "BDEC", "VDEC", "FDEC", "SETIQ", "SETVQ", "CSC",
                                       "PACK", "SETTH", "0xA", "0xB",  "0xC",  "0xD",  "0xE",   "0xF"};

}

IpuDevice &TheIpu() { return TheMachine().Ipu(); }

IpuDevice::IpuDevice() {
    memcpy(mIntraMatrix, ipu::kDefaultIntraMatrix, 64);
    memset(mNonIntraMatrix, 16, 64);
    memset(mIn, 0, sizeof(mIn));
    DmacSetSink(kDmaToIpu, this);
    DmacSetSource(kDmaFromIpu, this);
}

void IpuDevice::PowerOn() {
    DeviceCall call;
    Clear(0);
    mCtrl = 0;
    mData = 0;
    mTh0 = mTh1 = 0;
    memcpy(mIntraMatrix, ipu::kDefaultIntraMatrix, 64);
    memset(mNonIntraMatrix, 16, 64);
    mCmd = -1;
    mPhase = kIdle;
    mRanOut = false;
    mTime = 0;
    mOutBytes = mOutPos = 0;
    mOutTime = 0;
    mPadOutput = false;
    mMacroblocks = 0;
    DmacSetSink(kDmaToIpu, this);
    DmacSetSource(kDmaFromIpu, this);
}

bool IpuDevice::OwnsRegister(uint32_t addr) {
    return addr == IPU_CMD || addr == IPU_CTRL || addr == IPU_BP || addr == IPU_TOP;
}

bool IpuDevice::InputComing() const { return DmacChannelFeeding(kDmaToIpu); }

// A command that has ended can still leave the unit busy, through output not yet taken or a clock
// that has not reached mTime.
bool IpuDevice::Busy() const { return mCmd >= 0 || mOutPos < mOutBytes || ClockCycles() < mTime; }

void IpuDevice::Clear(int bp) {
    mHeld = 0;
    // The pointer may lie past what is held: with the FIFO empty, Avail() is negative until data
    // comes, and kSkip in Run allows for that.
    mBit = bp & 0x7F;
    memset(mIn, 0, sizeof(mIn));
}

uint32_t IpuDevice::Peek32() const {
    // Bytes past what is held are kept zero, and the buffer has room to read 8 at the end.
    uint64_t v;
    memcpy(&v, mIn + (mBit >> 3), sizeof(v));
    v = __builtin_bswap64(v);
    // The shift drops the bits of the first byte already consumed. With mBit 13 the load starts at
    // byte 1, the shift is 5, and the top half holds stream bits 13 to 44.
    return (uint32_t)((v << (mBit & 7)) >> 32);
}

void IpuDevice::Skip(int bits) {
    mBit += bits;
    // Only whole quadwords leave the buffer, and no more than are held. From mBit 120, skipping 16
    // gives 136, so one quadword goes and mBit becomes 8.
    int drop = std::min(mBit >> 7, mHeld >> 4);
    if (drop > 0) {
        memmove(mIn, mIn + drop * 16, mHeld - drop * 16);
        mHeld -= drop * 16;
        // Clearing the freed tail keeps the zeros that Peek32 relies on past the held bytes.
        memset(mIn + mHeld, 0, drop * 16);
        mBit -= drop * 128;
    }
}

uint64_t IpuDevice::Read(uint32_t addr) {
    DeviceCall call;
    // The command first goes as far as it can, so that the status below shows its present state.
    if (mCmd >= 0) Run();
    uint64_t busy = Busy() ? 1 : 0;
    // The first two quadwords count as FP and the rest as IFC: 10 held read as FP 2 and IFC 8.
    int count = mHeld / 16, fp = std::min(count, 2), ifc = count - fp;
    switch (addr) {
    case IPU_CMD: return mData | busy << 63;
    case IPU_CTRL: {
        // The count is capped at 8 quadwords, so a full 1024-byte macroblock, which is 64 of them,
        // reads as 8.
        uint32_t ofc = (uint32_t)std::min(8, (mOutBytes - mOutPos) / 16);
        return (uint32_t)ifc | ofc << IPU_CTRL_OFC_SHIFT | (mCtrl & (IPU_CTRL_ECD | IPU_CTRL_SCD | kCtrlWritable)) |
               (uint32_t)busy << 31;
    }
    case IPU_BP: return (uint32_t)mBit | (uint32_t)ifc << IPU_BP_IFC_SHIFT | (uint32_t)fp << IPU_BP_FP_SHIFT;
    // Bit 63 tells that fewer than 32 bits are held, so the low bits of the value may be padding
    // zeros.
    case IPU_TOP: return Peek32() | (uint64_t)(Avail() < 32 ? 1 : 0) << 63;
    default: return 0;
    }
}

void IpuDevice::Write(uint32_t addr, uint64_t value) {
    DeviceCall call;
    uint32_t v = (uint32_t)value;
    if (addr == IPU_CMD) {
        StartCommand(v);
    } else if (addr == IPU_CTRL) {
        if (v & IPU_CTRL_RST) {
            // A reset drops the command, both FIFOs and the settings.
            Clear(0);
            mCmd = -1;
            mPhase = kIdle;
            mRanOut = false;
            mOutBytes = mOutPos = 0;
            mPadOutput = false;
            mCtrl = 0;
            memcpy(mIntraMatrix, ipu::kDefaultIntraMatrix, 64);
        } else {
            // Bits outside the mask, such as the ECD and SCD results, survive a plain write.
            mCtrl = (mCtrl & ~kCtrlWritable) | (v & kCtrlWritable);
        }
    }
    // IPU_BP and IPU_TOP are read only.
    if (DmacDrainMode() == kDmacDrainEager) DmacRun();
}

void IpuDevice::StartCommand(uint32_t value) {
    int code = (int)(value >> 28);
    // A second command is reported and dropped, and the running one keeps its state.
    if (mCmd >= 0) {
        DeviceFault("IPU: IPU_CMD written (0x%08x, %s) while %s runs", value, kCommandNames[code], kCommandNames[mCmd]);
        return;
    }
    mPadOutput = false;
    mRanOut = false;
    mCmdValue = value;
    // Work is timed from now, or from the end of earlier work if that is still ahead of the clock.
    mTime = std::max(mTime, ClockCycles());
    switch (code) {
    case IPU_BCLR: Clear((int)(value & 0x7F)); return;
    case IPU_SETTH:
        mTh0 = (int)(value & 0x1FF);
        mTh1 = (int)((value >> 16) & 0x1FF);
        return;
    case IPU_FDEC:
    case IPU_SETIQ:
    case IPU_IDEC: break;
    default: DeviceFault("IPU: %s (IPU_CMD 0x%08x) is not stood in", kCommandNames[code], value); return;
    }
    // Reached only by the commands that read the stream; BCLR and SETTH have returned and leave
    // the old ECD and SCD in place.
    mCtrl &= ~(IPU_CTRL_ECD | IPU_CTRL_SCD);
    mCmd = code;
    mSkipLeft = (int)(value & 0x3F);
    mPhase = kSkip;
    if (code == IPU_FDEC) {
        mAfterSkip = kFdec;
    } else if (code == IPU_SETIQ) {
        mAfterSkip = kSetiq;
        mIqLeft = 64;
        mIqNonIntra = (value >> 27) & 1;
    } else {
        mAfterSkip = kMbStart;
        mSettings.idp = (int)((mCtrl >> IPU_CTRL_IDP_SHIFT) & 3);
        mSettings.alternateScan = mCtrl & IPU_CTRL_AS;
        mSettings.intraVlc1 = mCtrl & IPU_CTRL_IVF;
        mSettings.nonLinearScale = mCtrl & IPU_CTRL_QST;
        mSettings.mpeg1 = mCtrl & IPU_CTRL_MP1;
        mOfm16 = (value >> 27) & 1;
        mDtd = (value >> 24) & 1;
        mQsc = (int)((value >> 16) & 0x1F);
        // The predictors start at the middle value for the DC precision. With idp 0 that is 128
        // and with idp 2 it is 512; scaled by 8 >> idp in kDc, both give 1024.
        for (int &p : mDcPred) p = 1 << (7 + mSettings.idp);
        mMbStarted = false;
        mAddrInc = 0;
        mEndAfterOutput = false;
    }
    Run();
}

void IpuDevice::EndCommand() {
    mCmd = -1;
    mPhase = kIdle;
}

void IpuDevice::Run() {
    while (mCmd >= 0) {
        switch (mPhase) {
        case kSkip: {
            // Avail() is negative when BCLR set a pointer into an empty FIFO. The negative count
            // then moves that offset into mSkipLeft: pointer 5 and skip 0 become pointer 0 and
            // skip 5, to be skipped once data arrives.
            int n = std::min(mSkipLeft, Avail());
            Skip(n);
            mSkipLeft -= n;
            if (mSkipLeft) {
                if (InputComing()) return;
                mRanOut = true;
                if (mCmd == IPU_IDEC) {
                    EndIdec(true);
                } else {
                    mData = 0;
                    EndCommand();
                }
                return;
            }
            mPhase = mAfterSkip;
            break;
        }
        case kFdec:
            // Fewer than 32 bits are accepted only when no more will come; the missing low bits
            // then read as zeros. The bits are not consumed.
            if (Avail() < 32 && InputComing()) return;
            mData = Peek32();
            EndCommand();
            return;
        case kSetiq:
            // mIqLeft keeps the place across returns. Bytes arrive in scan order and are stored at
            // their matrix positions; if the input ends early, the remaining entries become zero.
            while (mIqLeft > 0) {
                if (Avail() < 8 && InputComing()) return;
                uint8_t byte = (uint8_t)(Peek32() >> 24);
                Skip(std::min(8, Avail()));
                (mIqNonIntra ? mNonIntraMatrix : mIntraMatrix)[ipu::kScan[0][64 - mIqLeft]] = byte;
                mIqLeft--;
            }
            EndCommand();
            return;
        default: RunIdec(); return;
        }
    }
}

// Decodes one syntax element per turn and fetches the bits afresh after each. In the switch below,
// continue means the element was good, and break leads to EndIdec(true).
void IpuDevice::RunIdec() {
    const ipu::Tables &t = ipu::GetTables();
    for (;;) {
        if (mPhase == kOutput) {
            // The previous macroblock is still being taken from mOut. The next one can be decoded
            // into mMb meanwhile, but its conversion waits here until Give has emptied mOut.
            if (mOutPos < mOutBytes) return;
            if (mOfm16) {
                ipu::MacroblockToRgb16(mMb, mTh0, (uint16_t *)mOut);
                mOutBytes = 512;
            } else {
                ipu::MacroblockToRgb32(mMb, mTh0, mTh1, (uint32_t *)mOut);
                mOutBytes = 1024;
            }
            mOutPos = 0;
            mTime += kIpuMacroblockCycles;
            mOutTime = mTime;
            mMacroblocks++;
            mMbStarted = false;
            if (mEndAfterOutput) {
                EndIdec(true);
                return;
            }
            mPhase = kMbStart;
            continue;
        }
        int avail = Avail();
        // Past this line, fewer than 32 bits means the input is over, so each step compares its
        // code length with avail instead of waiting.
        if (avail < 32 && InputComing()) return;
        uint32_t top = Peek32();
        switch (mPhase) {
        case kMbStart:
            // 23 zero bits are the beginning of a start code, which ends the slice normally. The
            // bits stay in the input.
            if (avail >= 23 && !(top >> 9)) {
                mCtrl |= IPU_CTRL_SCD;
                EndIdec(false);
                return;
            }
            mPhase = kAddr;
            continue;
        case kAddr: {
            ipu::Vlc::Entry e = t.addr.Lookup(top);
            if (!e.len || e.len > avail) break;
            Skip(e.len);
            if (e.a == 0) {
                // An escape adds 33 and another address code follows: an escape and then 4 make an
                // increment of 37. Negative entries are consumed without changing the count.
                mAddrInc += 33;
            } else if (e.a > 0) {
                // A skipped macroblock resets the DC predictors, as in a slice.
                if (mAddrInc + e.a > 1)
                    for (int &p : mDcPred) p = 1 << (7 + mSettings.idp);
                mAddrInc = 0;
                mPhase = kType;
            }
            continue;
        }
        case kType: {
            ipu::Vlc::Entry e = t.mbType.Lookup(top);
            if (!e.len || e.len > avail) break;
            Skip(e.len);
            mQuant = e.a;
            mPhase = kDctType;
            continue;
        }
        case kDctType:
            // The DCT type comes before the quantiser scale code.
            mField = false;
            if (mDtd) {
                if (avail < 1) break;
                mField = top >> 31;
                Skip(1);
            }
            mPhase = kQsc;
            continue;
        case kQsc: {
            if (mQuant) {
                int qsc = (int)(top >> 27);
                if (avail < 5 || !qsc) break;
                Skip(5);
                mQsc = qsc;
            }
            mBlock = 0;
            // From here on an error makes EndIdec complete and output this macroblock instead of
            // dropping it.
            mMbStarted = true;
            mPhase = kDc;
            continue;
        }
        case kDc: {
            ipu::Vlc::Entry e = (mBlock < 4 ? t.dcLuma : t.dcChroma).Lookup(top);
            int size = e.a, used = e.len + size;
            if (!e.len || used > avail) break;
            int diff = 0;
            // A size of 0 means no difference bits, and it must not reach the shift by 32 - size.
            if (size) {
                int v = (int)((top << e.len) >> (32 - size));
                // A leading 0 bit marks a negative difference. For size 3, bits 101 give 5, and
                // bits 010 give 2 - 8 + 1 = -5.
                diff = v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
            }
            Skip(used);
            int &pred = mDcPred[mBlock < 4 ? 0 : mBlock - 3];
            // The clamp keeps a broken stream from growing the predictor without limit over many
            // macroblocks.
            pred = std::max(-(1 << 20), std::min(1 << 20, pred + diff));
            memset(mCoef, 0, sizeof(mCoef));
            // Each coefficient is dequantised as it comes (ipu::Dequantise's rules).
            mCoef[0] = std::max(-2048, std::min(2047, pred * (8 >> mSettings.idp)));
            mSum = mCoef[0];
            mScale = ipu::QuantiserScale(mQsc, mSettings);
            mIndex = 1;
            mPhase = kAc;
            continue;
        }
        case kAc: {
            ipu::Vlc::Entry e = t.dct[mSettings.intraVlc1 ? 1 : 0].Lookup(top);
            if (!e.len || e.len > avail) break;
            int run, level, used;
            if (e.a == 0 && e.b == ipu::kEob) {
                Skip(e.len);
                FinishBlock();
                continue;
            }
            if (e.a == ipu::kEscape) {
                run = (int)((top >> 20) & 63);
                if (!mSettings.mpeg1) {
                    // The level is a signed 12-bit field after the 6-bit escape code and the 6-bit
                    // run; 0 and -2048 are rejected.
                    level = (int32_t)(top << 12) >> 20;
                    used = 24;
                    if (level == 0 || level == -2048) break;
                } else {
                    int l8 = (int)((top >> 12) & 0xFF);
                    // These two values announce a second byte for larger levels. After 0, a byte
                    // of 200 means 200; after 0x80, a byte of 100 means 100 - 256 = -156. Values
                    // that would have fitted in one byte are rejected.
                    if (l8 == 0 || l8 == 0x80) {
                        level = (int)((top >> 4) & 0xFF) - (l8 ? 256 : 0);
                        used = 28;
                        if (l8 ? level >= -128 : level < 128) break;
                    } else {
                        level = (int8_t)l8;
                        used = 20;
                    }
                }
            } else {
                run = e.a;
                // The sign is the bit right after the code, hence one more bit used.
                level = (top >> (31 - e.len)) & 1 ? -e.b : e.b;
                used = e.len + 1;
            }
            if (used > avail) break;
            Skip(used);
            // The run skips zero coefficients; a broken run can pass the block's end, so the index
            // is checked before it reaches the scan table.
            mIndex += run;
            if (mIndex > 63) break;
            int pos = ipu::kScan[mSettings.alternateScan ? 1 : 0][mIndex++];
            int32_t f = (2 * level * mIntraMatrix[pos] * mScale) / 32;
            // MPEG-1 makes even results odd by moving them towards zero. Level 3 with matrix entry
            // 16 and scale 4 gives 384 / 32 = 12, which becomes 11.
            if (mSettings.mpeg1 && f && !(f & 1)) f -= f > 0 ? 1 : -1;
            f = std::max(-2048, std::min(2047, f));
            mCoef[pos] = f;
            mSum += f;
            continue;
        }
        default: break;
        }
        // A code the tables do not hold, or input over before the code's end.
        EndIdec(true);
        return;
    }
}

void IpuDevice::FinishBlock() {
    // MPEG-2's mismatch control.
    if (!mSettings.mpeg1 && !(mSum & 1)) mCoef[63] ^= 1;
    uint8_t pixels[64];
    ipu::Idct(mCoef, pixels);
    if (mBlock < 4) {
        ipu::PutLumaBlock(mMb, mBlock, mField, pixels);
    } else {
        memcpy(mBlock == 4 ? mMb.cb : mMb.cr, pixels, 64);
    }
    // EndIdec may call this next for a block whose DC was never read, which must not inherit these
    // coefficients.
    memset(mCoef, 0, sizeof(mCoef));
    mSum = 0;
    mIndex = 64;
    // Four luma blocks come first, then cb and cr; after the sixth the macroblock is ready to
    // convert.
    mPhase = ++mBlock == 6 ? kOutput : kDc;
}

// An error with a macroblock in hand takes two passes: the first completes the blocks and lets
// RunIdec output them, and RunIdec then calls back with mMbStarted false, which ends the command.
void IpuDevice::EndIdec(bool error) {
    if (!error) {
        EndCommand();
        return;
    }
    mCtrl |= IPU_CTRL_ECD;
    if (mMbStarted && !mEndAfterOutput) {
        // The macroblock in hand is completed with what was decoded of it.
        if (mPhase != kDc && mPhase != kOutput) FinishBlock();
        while (mPhase == kDc) FinishBlock();
        mEndAfterOutput = true;
        mRanOut = false;
        RunIdec();
        return;
    }
    mEndAfterOutput = false;
    // Lets Give answer the rest of the channel's request with zeros, so the transfer can complete
    // although no more macroblocks come.
    mPadOutput = true;
    EndCommand();
}

size_t IpuDevice::Take(const uint32_t *words, size_t n, int pos, uint64_t &) {
    if (pos != 0) {
        DeviceFault("IPU: the toIPU data starts inside a quadword (word %d)", pos);
        return 0;
    }
    size_t taken = 0;
    // Only whole quadwords are taken, as many as fit, and the result is in words. Offered 12
    // quadwords with an empty FIFO and no command, it takes 10 and returns 40.
    while (n - taken >= 4 && mHeld < kMaxHeld) {
        size_t q = std::min((n - taken) / 4, (size_t)(kMaxHeld - mHeld) / 16);
        memcpy(mIn + mHeld, words + taken, q * 16);
        mHeld += (int)q * 16;
        taken += q * 4;
        if (mCmd < 0) break;
        int before = mHeld;
        Run();
        // The command freed no whole quadword, so there is no new room to fill.
        if (mHeld == before) break;
    }
    return taken;
}

std::string IpuDevice::Waiting() const {
    if (mCmd < 0) return "the IPU's input FIFO is full (no command takes its bits)";
    return DeviceFormat("the IPU's input FIFO is full (%s waits for fromIPU to take its output)", kCommandNames[mCmd]);
}

size_t IpuDevice::Give(uint8_t *dst, size_t qwords, uint64_t &cursor) {
    size_t done = 0;
    while (done < qwords) {
        if (mOutPos < mOutBytes) {
            size_t n = std::min(qwords - done, (size_t)(mOutBytes - mOutPos) / 16);
            memcpy(dst + done * 16, mOut + mOutPos, n * 16);
            mOutPos += (int)n * 16;
            done += n;
            // The data cannot reach the channel before the time at which its macroblock was
            // finished.
            cursor = std::max(cursor, mOutTime);
            if (mOutPos == mOutBytes) {
                mOutPos = mOutBytes = 0;
                // With mOut empty, the command may convert a macroblock it holds ready, and the
                // loop goes on with that.
                if (mCmd >= 0) Run();
            }
            continue;
        }
        // Padding begins only after real output is used up, and lasts until the next accepted
        // command, a reset or power-on clears the flag.
        if (mPadOutput) {
            memset(dst + done * 16, 0, (qwords - done) * 16);
            cursor = std::max(cursor, mTime);
            done = qwords;
        }
        break;
    }
    return done;
}

std::string IpuDevice::SourceWaiting() const {
    if (mCmd < 0) return "the IPU has no output (no command runs)";
    return DeviceFormat("the IPU's %s waits for input (IFC %d, toIPU %s)", kCommandNames[mCmd], mHeld / 16,
                        InputComing() ? "running" : "idle");
}

std::string IpuDevice::Describe() const {
    if (!Busy()) return "";
    bool output = mOutPos < mOutBytes;
    // With no command and no output left, only the clock keeps the unit busy.
    if (mCmd < 0) return output ? "IPU output waits for fromIPU" : "IPU finishing";
    if (mPhase == kOutput && output) return DeviceFormat("IPU %s waits for fromIPU to take its output", kCommandNames[mCmd]);
    return DeviceFormat("IPU %s waits for input (%d bits held, toIPU %s)", kCommandNames[mCmd], Avail(),
                        InputComing() ? "running" : "idle");
}

size_t IpuDevice::ReadInput(uint8_t *dst, size_t max) {
    DeviceCall call;
    size_t done = 0;
    while (done < max) {
        int bytes = mHeld - mBit / 8;
        if (bytes > 0) {
            size_t n = std::min(max - done, (size_t)bytes);
            memcpy(dst + done, mIn + mBit / 8, n);
            done += n;
            Skip((int)n * 8);
            continue;
        }
        if (!InputComing()) break;
        // The channel moves on while the library waits; a held channel brings nothing now.
        int before = mHeld;
        // Running the channel can bring data in through Take, which raises mHeld; if it does not,
        // the caller gets what was copied so far, possibly nothing.
        DmacRun();
        if (mHeld == before) break;
    }
    return done;
}
