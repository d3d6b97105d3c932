#pragma once
#include "platform/spu2/Spu2.h"
#include "platform/spu2/Spu2Decode.h"
#include "platform/spu2/Spu2Envelope.h"
#include <cstdint>

// One voice's share of a run of output samples: the source samples it takes, in one line after
// the four it took last, and the blocks still to decode into that line.
struct Spu2VoiceRun {
    // The most source samples one run of 256 output samples can take, and the blocks they span.
    static const int kMaxTake = 1025;
    static const int kMaxBlocks = kMaxTake / 28 + 2;

    alignas(16) int16_t line[4 + 28 + 28 * kMaxBlocks];
    Spu2DecodeJob jobs[kMaxBlocks];
    int blocks = 0;
    // Where the last of them lies in the line (it becomes the voice's block playing), or -1.
    int last = -1;
    int want = 0;
    int taken = 0;
};

// One of the chip's 48 voices: it plays ADPCM from sound RAM, 16-byte blocks of 28 samples
// (byte 0 the shift in bits 3-0 and the filter in bits 6-4, byte 1 the flags, then two samples
// a byte, low nibble first). Flags: 0x04 loop start (the block's address becomes the loop
// address when the block starts), 0x01 loop end (after the block the voice goes to the loop
// address and sets its end flag), 0x02 repeat (with 0x01 the voice plays on; without it the
// voice falls silent at once).
//
// The pitch register steps a 12-bit counter once per output sample: 4096 takes one sample of
// the source a sample, so a source recorded at 48 kHz plays at its own speed; 0 freezes the
// voice where it is. Between source samples it interpolates over four of them with a
// gaussian-shaped kernel of our own. The envelope and the two volumes then scale it.
struct Spu2Voice {
    uint16_t pitch = 0;
    uint16_t adsr1 = 0;
    uint16_t adsr2 = 0;
    uint32_t ssa = 0;
    uint32_t lsa = 0;
    // The block playing now.
    uint32_t addr = 0;
    Spu2Volume vol[2];
    Spu2Envelope env;

    void KeyOn(const uint8_t *ram);
    void KeyOff() { env.KeyOff(); }
    bool Active() const { return env.phase != Spu2Envelope::kOff; }
    // Renders n samples into outL and outR (overwriting them). True when a block with the loop
    // end flag finished meanwhile.
    bool Render(const uint8_t *ram, int n, int32_t *outL, int32_t *outR);
    // The same in steps, so that the chip decodes the blocks of all its voices together: Plan
    // takes what n output samples need of the block playing and lists the blocks after it
    // (fewer when a block ends the voice, which falls silent once they have played); once they
    // are decoded (Spu2DecodeLists), Play renders as Render does, or with `add` adds what it
    // renders to what outL and outR hold.
    void Plan(const uint8_t *ram, int n, Spu2VoiceRun &run);
    bool Play(Spu2VoiceRun &run, int n, int32_t *outL, int32_t *outR, bool add = false);

private:
    // Moves on to the next block; false when the block just played ends the voice.
    bool NextBlock(const uint8_t *ram);
    uint32_t Step() const;

    // Four samples of history, then the block's 28 (the last two carry the decoding on).
    int16_t mBuf[32] = {};
    // The newest source sample taken.
    int mPos = 3;
    uint32_t mCounter = 0;
    bool mEnded = false;
};

// Tests: false renders every voice a sample at a time, its envelope and volumes stepped at each.
void Spu2VoiceChunks(bool on);
