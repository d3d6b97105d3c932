#pragma once
#include "platform/spu2/Spu2.h"
#include "platform/spu2/Spu2Envelope.h"
#include <cstdint>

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

private:
    // The most source samples one run of 256 output samples can take.
    static const int kMaxTake = 1025;

    void Decode(const uint8_t *ram);
    // Moves on to the next block; false when the block just played ends the voice.
    bool NextBlock(const uint8_t *ram);
    // Takes up to `count` source samples into lin[4...] (lin[0..3] get the four taken last);
    // fewer when a block ends the voice (which falls silent once they have played).
    int Take(const uint8_t *ram, int count, int16_t *lin);

    int mPrev1 = 0;
    int mPrev2 = 0;
    // Four samples of history, then the block's 28.
    int16_t mBuf[32] = {};
    // The newest source sample taken.
    int mPos = 3;
    uint32_t mCounter = 0;
    bool mEnded = false;
};
