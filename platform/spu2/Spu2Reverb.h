#pragma once
#include <cstdint>

// A core's effect unit: a reverb of our own on the chip's parameters (the mode, the delay and
// the feedback; the depths are the core's effect return volumes, applied by the core). Like
// the chip's, it keeps its delay lines in the core's work area of sound RAM, one circular run
// of 16-bit words from the start address to the end address, so the area must not hold sample
// data and a larger area sounds larger.
//
// Room modes (room, studios, hall, space, pipe): four damped combs and two all-passes per side,
// their lengths in proportion to the area. Echo and delay: one delay line per side, `delay`
// (0 to 127) of the longest the area allows, fed back by `feedback` / 128 (echo crosses the
// sides). Fixed-point throughout, rounded towards zero, so a tail dies out to silence.

enum {
    kSpu2FxOff = 0,
    kSpu2FxRoom,
    kSpu2FxStudioA,
    kSpu2FxStudioB,
    kSpu2FxStudioC,
    kSpu2FxHall,
    kSpu2FxSpace,
    kSpu2FxEcho,
    kSpu2FxDelay,
    kSpu2FxPipe,
    kSpu2FxModes
};

// The work area a mode takes, in bytes, ending at the core's end address.
int Spu2EffectAreaBytes(int mode);

class Spu2Reverb {
public:
    void SetMode(int mode);
    int Mode() const { return mMode; }
    void SetDelay(int delay);
    void SetFeedback(int feedback);
    int Delay() const { return mDelay; }
    int Feedback() const { return mFeedback; }
    // The area [start, end] in bytes; nothing runs when it is too small.
    void SetArea(uint32_t start, uint32_t end);
    // Forgets the state kept outside sound RAM.
    void Reset();
    // One sample: the effect's input in, its output (before the return volume) out.
    void Process(uint8_t *ram, int inL, int inR, int &outL, int &outR);
    // n samples of it, the inputs clamped to 16 bits first.
    void Run(uint8_t *ram, const int32_t *inL, const int32_t *inR, int32_t *outL, int32_t *outR, int n);
    // Its input has been silent and everything it wrote zero for a whole pass over the area:
    // it would only keep writing zeros.
    bool Quiet() const;

private:
    struct Line {
        uint32_t start;
        uint32_t length;
    };
    void Layout();
    uint32_t Wrap(uint32_t word) const;
    int Read(const uint8_t *ram, const Line &line) const;
    void Write(uint8_t *ram, const Line &line, int value);

    int mMode = kSpu2FxOff;
    int mDelay = 0;
    int mFeedback = 0;
    uint32_t mStart = 0;
    uint32_t mWords = 0;
    uint32_t mCur = 0;
    // Combs 0-3 left, 4-7 right; all-passes 8-9 left, 10-11 right; echo lines 0 and 1.
    Line mLines[12] = {};
    int mDamp[8] = {};
    int mGain = 0;
    int mDampCoef = 0;
    bool mWritten = false;
    int mQuiet = 0;
};
