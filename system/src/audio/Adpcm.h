#pragma once
#include <cstdint>
#include <vector>

// The sound chip's 4-bit ADPCM: 16-byte blocks of 28 frames. Byte 0 holds the prediction
// filter (high nibble) and the shift (low nibble), byte 1 the loop flags, bytes 2 to 15 the 28
// samples as signed nibbles, low nibble first. Samples, cached banks, the stream files and the
// sound chip's stand-in all share this one codec, so every side decodes the same values.

const int kAdpcmBlockBytes = 16;
const int kAdpcmBlockFrames = 28;

// Byte 1 of a block. A block with kAdpcmLoopEnd is the last one played: without
// kAdpcmLoopRepeat the voice ends there, with it the voice goes on at the block marked
// kAdpcmLoopStart.
enum AdpcmFlags {
    kAdpcmLoopEnd = 1,
    kAdpcmLoopRepeat = 2,
    kAdpcmLoopStart = 4,
};

// Blocks for `frames` frames (a last, partial block is filled with silence).
inline int AdpcmBlocks(int frames) { return frames > 0 ? (frames + kAdpcmBlockFrames - 1) / kAdpcmBlockFrames : 0; }

// Encodes one channel block by block, keeping the decoded history that the next block's
// prediction starts from, so a long signal can be encoded in pieces.
class AdpcmEncoder {
public:
    AdpcmEncoder() : mHist1(0), mHist2(0) {}

    // `count` frames (at most 28; the rest of the block is silence) from `pcm`, every
    // `stride`-th sample, into one 16-byte block with the given flags. Of the prediction
    // filters and shifts the one with the least squared error is kept.
    void EncodeBlock(const int16_t *pcm, int count, int stride, uint8_t *block, int flags);

private:
    int mHist1;
    int mHist2;
};

// Decodes one channel block by block.
class AdpcmDecoder {
public:
    AdpcmDecoder() : mHist1(0), mHist2(0) {}

    // The 28 frames of one block; returns its flags. Reserved shifts (13 to 15) decode as 9,
    // reserved filters (5 to 15) without prediction, as the chip does with them.
    int DecodeBlock(const uint8_t *block, int16_t *pcm);
    void Reset() { mHist1 = mHist2 = 0; }

private:
    int mHist1;
    int mHist2;
};

// Whole buffers. A loop is given in frames, end inclusive; loopStart < 0 for none. The loop
// runs over whole blocks: from the block holding loopStart to the block holding loopEnd, where
// the encoding ends. Without a loop the last block carries kAdpcmLoopEnd.
struct AdpcmLoop {
    AdpcmLoop() : mStart(-1), mEnd(-1) {}
    AdpcmLoop(int start, int end) : mStart(start), mEnd(end) {}
    bool Looped() const { return mStart >= 0; }
    int mStart;
    int mEnd;
};

// The bytes AdpcmEncode writes for `frames` frames with that loop.
int AdpcmEncodedSize(int frames, const AdpcmLoop &loop = AdpcmLoop());
// `frames` frames from `pcm`, every `stride`-th sample (interleaved channels: stride = channel
// count, pcm at the channel's first sample). Returns the bytes written, AdpcmEncodedSize.
int AdpcmEncode(const int16_t *pcm, int frames, int stride, uint8_t *out, const AdpcmLoop &loop = AdpcmLoop());
std::vector<uint8_t> AdpcmEncode(const int16_t *pcm, int frames, const AdpcmLoop &loop = AdpcmLoop());

// Decodes whole blocks of `bytes` (a trailing partial block is ignored), stopping after the
// first block with kAdpcmLoopEnd when `stopAtEnd` is set. Returns the frames appended to `out`.
int AdpcmDecode(const uint8_t *in, int bytes, std::vector<int16_t> &out, bool stopAtEnd);
