#pragma once
#include <cstdint>

// ADPCM block decoding. A block is 16 bytes: byte 0 the shift (bits 3-0; above 12 taken as 9)
// and the filter (bits 6-4; above 4 taken as 4), byte 1 the flags, then 28 four-bit samples,
// two a byte, low nibble first. Each sample is its nibble scaled by the shift plus the filter's
// prediction from the two samples before it, kept within 16 bits; those two samples continue
// from the block before, so a decoder reads them from out[-2] and out[-1].

// Decodes one block into out[0..27].
void Spu2DecodeBlock(const uint8_t *block, int16_t *out);

// One block to decode and where its samples go (out[-2] and out[-1] already hold the two
// samples before it).
struct Spu2DecodeJob {
    const uint8_t *block;
    int16_t *out;
};

// Lists of blocks, each list in order (a block continues the one before it in its list, whose
// samples it reads back from memory), the lists apart from each other: the lists are decoded
// side by side, which gives the same samples as Spu2DecodeBlock over each list in turn.
struct Spu2DecodeList {
    const Spu2DecodeJob *jobs;
    int count;
};
void Spu2DecodeLists(const Spu2DecodeList *lists, int count);
