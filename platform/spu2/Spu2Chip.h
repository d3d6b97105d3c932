#pragma once
#include "platform/ee/ClockControl.h"
#include "platform/spu2/Spu2.h"
#include "platform/spu2/Spu2Reverb.h"
#include "platform/spu2/Spu2Voice.h"
#include <vector>

// The chip's state and mixing, behind the sound library and the host calls. One lock guards
// it all: the sound processor's threads, the main processor (tests, movie sound) and clock
// events all reach it. It holds the turn: a clock read under it runs no event (the chip's own
// live render takes it) and hands over to no thread that could wait for it.

const int kSpu2Voices = 24;
const int kSpu2Cores = 2;
// The chip renders this many samples at a time at most.
const int kSpu2BlockFrames = 256;
// Core attributes by code / 2.
const int kSpu2FxEnableIndex = 1;
const int kSpu2MuteIndex = 3;

// A block transfer: sound-data input played from a buffer, or the output captured into one.
struct Spu2Block {
    enum Kind { kNone = 0, kInput, kCapture };
    int kind = kNone;
    bool running = false;
    bool loop = false;
    uint8_t *buf = nullptr;
    uint32_t size = 0;
    // Samples since it started (from its start position).
    uint64_t pos = 0;
    // Where it stands in its buffer, in bytes.
    uint32_t Offset() const;
};

struct Spu2Core {
    Spu2Voice voices[kSpu2Voices];
    uint32_t endFlags = 0;
    // Dry left, effect left, dry right, effect right.
    uint32_t route[4] = {};
    uint32_t pitchMod = 0;
    uint32_t noise = 0;
    uint16_t mixer = 0;
    Spu2Volume master[2];
    int16_t effectVol[2] = {};
    int16_t inputVol[2] = {};
    int16_t dataVol[2] = {};
    uint16_t attr[6] = {};
    uint32_t effectStart = 0;
    uint32_t effectEnd = 0;
    uint32_t transferStart = 0;
    uint32_t irqAddr = 0;
    Spu2Reverb reverb;
    Spu2Block block;
    // When the channel's voice transfer ends.
    uint64_t transferEnd = 0;
};

// What one core made of a run of samples: its dry mix, its effect return and its output.
struct Spu2Taps {
    int32_t dryL[kSpu2BlockFrames], dryR[kSpu2BlockFrames];
    int32_t fxL[kSpu2BlockFrames], fxR[kSpu2BlockFrames];
    int32_t outL[kSpu2BlockFrames], outR[kSpu2BlockFrames];
};

class Spu2Chip {
public:
    // The machine's (Machine.h).
    static Spu2Chip &Get();

    void Reset();
    // Renders up to the clock. Call with the lock held.
    void CatchUp();
    void RenderTo(uint64_t target);
    void ApplyEffectArea(int core);

    ClockTurnMutex mLock;
    // Sound RAM, an allocation of its own so that the sanitisers see its edges.
    uint8_t *mRam;
    Spu2Core mCores[kSpu2Cores];
    std::vector<Spu2Sink *> mSinks;
    uint64_t mSample = 0;
    bool mStarted = false;
    // Each voice's share of the run being rendered.
    Spu2VoiceRun mRuns[kSpu2Cores * kSpu2Voices];

private:
    friend class Machine;
    Spu2Chip();
    bool Idle() const;
    void Skip(uint64_t n);
    void RenderBlock(int n, int16_t *out);
    void MixCore(int c, int n, const int32_t *extL, const int32_t *extR, Spu2Taps &taps);
};
