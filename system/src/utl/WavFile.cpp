/*
 * Walks the chunks of a WAVE file and keeps its format, its frame count and its labelled cue
 * points. The constructor does all the parsing, in an order that matters, because the frame count
 * needs the block align from the format. The steps share one chunk list, so each rewinds it before
 * searching and does not depend on the order of chunks in the file. Markers join two separate
 * chunks, cue positions and label texts, by their identifier. PrepareToProvideData later leaves
 * the same list on the sample chunk for a reader.
 */
#include "utl/WavFile.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/RiffData.h"
#include <algorithm>

namespace {
// The reader's structural checks hold in every configuration: a bad file must not reach memory
// outside what was read.
bool Check(bool cond, int line, const char *text) {
    if (!cond) DebugFail(MakeString("File: %s Line: %d Error: %s\n", FileNameOnly(__FILE__), line, text));
    return cond;
}

// Bytes of one cue point: identifier, position, chunk identifier, chunk start, block start and
// sample offset.
const int kCuePointSize = 24;
const int kFormatSize = 16;

struct CuePoint {
    int mPosition;
    int mID;
};

struct Label {
    String mText;
    int mID;
};
}

WaveFile::WaveFile(BinStream &bs)
    : mFormatTag(0), mNumChannels(0), mSamplesPerSec(0), mAvgBytesPerSec(0), mBlockAlign(0),
      mBitsPerSample(0), mNumSamples(0), mRiffList(bs, true) {
    ReadFormat();
    ReadMarkers();
    ReadNumSamples();
}

const char *WaveFile::Name() const { return mRiffList.Stream().Name(); }

void WaveFile::ReadFormat() {
    mRiffList.Reset();
    const ChunkHeader *chunk = mRiffList.Next(kWaveFormatChunkID);
    if (!Check(chunk != nullptr, __LINE__, "chunk != null")) return;
    // A longer chunk is accepted; only its first 16 bytes are read.
    if (chunk->Length() < kFormatSize) {
        DebugFail(MakeString("%s: WAV \"fmt \" chunk of %d bytes is too short", Name(), chunk->Length()));
        return;
    }
    IDataChunk d(mRiffList);
    d >> mFormatTag >> mNumChannels >> mSamplesPerSec >> mAvgBytesPerSec >> mBlockAlign >> mBitsPerSample;
    ORV_ASSERT_MSG((long long)mAvgBytesPerSec == (long long)mSamplesPerSec * mBlockAlign,
                   "mAvgBytesPerSec == mSamplesPerSec * mBlockAlign");
    // In 64 bits: two 16-bit fields multiplied overflow an int.
    ORV_ASSERT_MSG(mBlockAlign == (long long)mNumChannels * mBitsPerSample / 8,
                   "mBlockAlign == mNumChannels * mBitsPerSample / 8");
    // Sample frames are counted by division by it.
    if (mBlockAlign == 0) DebugFail(MakeString("%s: WAV block align is 0", Name()));
}

void WaveFile::ReadNumSamples() {
    mRiffList.Reset();
    const ChunkHeader *chunk = mRiffList.Next(kWaveDataChunkID);
    if (!Check(chunk != nullptr, __LINE__, "chunk != null")) return;
    // Whole frames only: 176400 bytes at a block align of 4 give 44100. A block align of 0 gives 0
    // instead of a division by zero.
    mNumSamples = mBlockAlign ? chunk->Length() / mBlockAlign : 0;
}

// Works in three passes: cue points, then label texts, then the join by identifier. Cue points are
// optional, but a file that has them must label each one; on a failure mMarkers stays empty, never
// half filled.
void WaveFile::ReadMarkers() {
    mMarkers.clear();
    mRiffList.Reset();
    const ChunkHeader *cueChunk = mRiffList.Next(kWaveCueChunkID);
    if (!cueChunk) return;

    std::vector<CuePoint> cues;
    {
        IDataChunk d(mRiffList);
        int count = 0;
        d >> count;
        // The count comes from the file: it must fit in the chunk before anything is sized by it.
        long long room = ((long long)cueChunk->Length() - 4) / kCuePointSize;
        // The first 4 bytes hold the count, so a chunk of 52 bytes has room for (52 - 4) / 24 = 2
        // cue points.
        if (count < 0 || count > room) {
            DebugFail(MakeString("%s: WAV \"cue \" chunk of %d bytes cannot hold %d cue points", Name(),
                                     cueChunk->Length(), count));
            return;
        }
        if (count == 0) {
            DebugPrint("WARNING: WAV file has unnecessary \"cue \" chunk\n");
            return;
        }
        cues.resize(count);
        for (CuePoint &c : cues) {
            d >> c.mID >> c.mPosition;
            // Identifier and position are the first 8 bytes; the other 16 are skipped to reach the
            // next cue point.
            d.Seek(kCuePointSize - 8, BinStream::kSeekCur);
        }
    }

    mRiffList.Reset();
    if (!mRiffList.Next(kWaveAdditionalChunkID)) {
        DebugFail(MakeString("%s: WAV file has %d cue points but no \"adtl\" list for their labels", Name(),
                                 (int)cues.size()));
        return;
    }
    std::vector<Label> labels;
    {
        IListChunk adtl(mRiffList);
        // Reads as many labels as there are cue points. Their order need not match, since the join
        // goes by identifier.
        for (size_t i = 0; i < cues.size(); i++) {
            const ChunkHeader *h = adtl.Next(kWaveLabelChunkID);
            if (!h) {
                DebugFail(MakeString("%s: WAV file has %d cue points but %d \"labl\" chunks", Name(),
                                         (int)cues.size(), (int)i));
                return;
            }
            // The identifier takes 4 bytes, so this also keeps the text length computed below from
            // going negative.
            if (h->IsList() || h->Length() < 4) {
                DebugFail(MakeString("%s: WAV \"labl\" chunk of %d bytes is shorter than its cue identifier",
                                         Name(), h->Length()));
                return;
            }
            IDataChunk d(adtl);
            Label label;
            d >> label.mID;
            // The stored text ends with a zero; one that does not still ends here.
            std::vector<char> text(h->Length() - 4 + 1, 0);
            d.Read(text.data(), h->Length() - 4);
            label.mText = text.data();
            labels.push_back(label);
        }
    }

    // Cue points at the same position keep their order in the file.
    std::stable_sort(cues.begin(), cues.end(),
                     [](const CuePoint &a, const CuePoint &b) { return a.mPosition < b.mPosition; });
    mMarkers.reserve(cues.size());
    for (const CuePoint &c : cues) {
        // If two labels carry the same identifier, the first one read is used.
        auto j = std::find_if(labels.begin(), labels.end(), [&](const Label &l) { return l.mID == c.mID; });
        if (j == labels.end()) {
            DebugFail(MakeString("%s: WAV cue point %d has no label", Name(), c.mID));
            mMarkers.clear();
            return;
        }
        mMarkers.push_back(WaveFileMarker(c.mPosition, c.mID, j->mText.c_str()));
    }
}

// Rewinds first, so it can be called again. The list belongs to this object and is returned by
// reference, so the WaveFile must outlive whatever reads through it.
IListChunk &WaveFile::PrepareToProvideData() {
    mRiffList.Reset();
    const ChunkHeader *chunk = mRiffList.Next(kWaveDataChunkID);
    Check(chunk != nullptr, __LINE__, "chunk != null");
    return mRiffList;
}
