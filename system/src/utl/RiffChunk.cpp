#include "utl/RiffChunk.h"
#include "utl/Fail.h"
#include "utl/BinStream.h"
#include <climits>

const ChunkID kListChunkID("LIST");
const ChunkID kRiffChunkID("RIFF");
const ChunkID kMidiChunkID("MIDI");
const ChunkID kMidiHeaderChunkID("MThd");
const ChunkID kMidiTrackChunkID("MTrk");
const ChunkID kWaveChunkID("WAVE");
const ChunkID kWaveFormatChunkID("fmt ");
const ChunkID kWaveDataChunkID("data");
const ChunkID kWaveInstChunkID("inst");
const ChunkID kWaveFactChunkID("fact");
const ChunkID kWaveSampleChunkID("smpl");
const ChunkID kWaveTextChunkID("ltxt");
const ChunkID kWaveCueChunkID("cue ");
const ChunkID kWaveLabelChunkID("labl");
const ChunkID kWaveAdditionalChunkID("adtl");

namespace {
// RIFF lengths are little-endian whatever the stream's own byte order.
int ReadLittleInt(BinStream &bs) {
    unsigned char b[4] = {0, 0, 0, 0};
    bs.Read(b, 4);
    return (int)((unsigned)b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24);
}
}

void ChunkHeader::Read(BinStream &bs) {
    char id[4] = {0, 0, 0, 0};
    bs.Read(id, 4);
    mID.Set(id);
    mLength = ReadLittleInt(bs);
    mIsList = mID == kListChunkID || mID == kRiffChunkID;
    if (mIsList) {
        char form[4] = {0, 0, 0, 0};
        bs.Read(form, 4);
        mID.Set(form);
        // The form type is part of the stored length; one too short for it stays negative
        // (and in range) so that the list is refused.
        long long contents = (long long)mLength - 4;
        mLength = contents < INT_MIN ? INT_MIN : (int)contents;
        ORV_ASSERT(mLength == 0 || mLength >= kDataHeaderSize);
    }
}
