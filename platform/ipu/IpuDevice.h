#pragma once
#include "platform/gs/DmacControl.h"
#include "platform/ipu/Ipu.h"
#include "platform/ipu/IpuCodec.h"
#include <cstdint>
#include <string>

// The image processing unit as a device of the machine (Machine.h owns it), for the register
// bus, the DMA controller, the movie library and tests; programs use Ipu.h.
//
// Its input is what the toIPU channel brought: up to 10 quadwords (IFC counts those in the
// FIFO, FP the 2 of the bit-stream buffer), the bit pointer in the first. A command runs as
// far as the bits it holds allow and goes on when more come; a command that needs bits while
// the channel has nothing more to move ends as its kind does when input ends (IDEC with ECD).
// Its output waits, a macroblock at a time, for the fromIPU channel. Time: a macroblock is
// ready kIpuMacroblockCycles after the previous one (or after the command started); BUSY holds
// until the clock reaches the command's end.
class IpuDevice : public DmaSink, public DmaSource {
public:
    IpuDevice();
    IpuDevice(const IpuDevice &) = delete;
    IpuDevice &operator=(const IpuDevice &) = delete;

    // Power-on: FIFO empty, no command, default intra matrix, thresholds 0, registers clear;
    // and the unit on its two channels.
    void PowerOn();

    static bool OwnsRegister(uint32_t addr);
    uint64_t Read(uint32_t addr);
    void Write(uint32_t addr, uint64_t value);
    bool Busy() const;
    // What the unit waits for, for the messages of waits that fail; empty when idle.
    std::string Describe() const;

    // toIPU.
    size_t Take(const uint32_t *words, size_t n, int pos, uint64_t &cursor) override;
    std::string Waiting() const override;
    // fromIPU.
    size_t Give(uint8_t *dst, size_t qwords, uint64_t &cursor) override;
    std::string SourceWaiting() const override;

    // The movie library decodes from the unit's input itself: up to `max` bytes of what the
    // toIPU channel brings, whole quadwords from the bit pointer's, the channel run meanwhile
    // (as far as the drain policy lets it).
    size_t ReadInput(uint8_t *dst, size_t max);
    // Quadwords held and whether the toIPU channel still has data to move.
    int HeldQwords() const { return mHeld / 16; }
    bool InputComing() const;

    // Macroblocks IDEC has put out since power-on (tests, benchmarks).
    uint64_t Macroblocks() const { return mMacroblocks; }
    const uint8_t *IntraMatrix() const { return mIntraMatrix; }

private:
    static const int kMaxHeld = 10 * 16;
    enum Phase {
        kIdle,
        kSkip,
        kFdec,
        kSetiq,
        kMbStart,
        kAddr,
        kType,
        kDctType,
        kQsc,
        kDc,
        kAc,
        kOutput,
    };

    void Run();
    void RunIdec();
    void StartCommand(uint32_t value);
    void EndCommand();
    void EndIdec(bool error);
    void FinishBlock();
    void Clear(int bp);

    int Avail() const { return mHeld * 8 - mBit; }
    uint32_t Peek32() const;
    void Skip(int bits);

    // Input: quadwords as they came, the bit pointer in the first.
    uint8_t mIn[kMaxHeld + 8];
    int mHeld = 0;
    int mBit = 0;

    uint32_t mCtrl = 0;
    uint32_t mData = 0;
    int mTh0 = 0, mTh1 = 0;
    uint8_t mIntraMatrix[64];
    uint8_t mNonIntraMatrix[64];

    // The command.
    int mCmd = -1;
    uint32_t mCmdValue = 0;
    Phase mPhase = kIdle;
    Phase mAfterSkip = kIdle;
    int mSkipLeft = 0;
    bool mRanOut = false;
    uint64_t mTime = 0;
    int mIqLeft = 0;
    bool mIqNonIntra = false;

    // IDEC.
    ipu::Settings mSettings;
    bool mOfm16 = false;
    bool mDtd = false;
    int mQsc = 1;
    bool mField = false;
    bool mQuant = false;
    int mDcPred[3] = {};
    int mBlock = 0;
    int mIndex = 0;
    int32_t mCoef[64];
    // The block's dequantised sum so far, and its quantiser scale.
    int32_t mSum = 0;
    int mScale = 2;
    ipu::Macroblock mMb;
    bool mMbStarted = false;
    int mAddrInc = 0;
    // The macroblock in hand goes out, then the command ends with ECD.
    bool mEndAfterOutput = false;

    // Output: one macroblock, and after an error zeros for the channel.
    alignas(16) uint8_t mOut[1024];
    int mOutBytes = 0;
    int mOutPos = 0;
    uint64_t mOutTime = 0;
    bool mPadOutput = false;
    uint64_t mMacroblocks = 0;
};

IpuDevice &TheIpu();
