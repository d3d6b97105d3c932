/*
 * Holds one sample's bytes with the format, frame count, rate and size that describe them, and
 * reads or writes them in several file forms. Every way of filling the object starts with Reset,
 * so old data never mixes with new, and takes its memory through Alloc and the static hooks, which
 * therefore have to be set first. Load picks a reader by the first word of the stream. Sizes read
 * from a cached file are checked against the stream before memory is taken, and a refused file
 * leaves the object reset.
 */
#include "audio/SampleData.h"
#include "os/Debug.h"
#include "audio/Adpcm.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/FilePath.h"
#include "obj/LoadMgr.h"
#include "utl/Mem.h"
#include "utl/WavData.h"
#include "utl/WavFile.h"
#include <cstring>
#include <string>

SampleData::AllocFunc *SampleData::sAlloc = nullptr;
SampleData::FreeFunc *SampleData::sFree = nullptr;

namespace {

// An old cached sample starts with its rate instead of a revision.
const int kOldRateMin = 1001;
const int kOldRateMax = 149999;

// Frames per ADPCM group of four blocks, and its bytes.
const int kGroupFrames = 4 * kAdpcmBlockFrames;
const int kGroupBytes = 4 * kAdpcmBlockBytes;

} // namespace

void *SampleAlloc(int size) { return MemAlloc(size, "Sample Data", 0); }

// The hooks are shared by all samples, and a block goes back through the one set at that moment.
// Change the pair only while no sample holds data, unless the new one accepts the old one's
// blocks.
void SampleData::SetAllocator(AllocFunc *alloc, FreeFunc *free) {
    sAlloc = alloc;
    sFree = free;
}

// mData must be null before Reset runs, because Reset calls Dealloc, which would otherwise free a
// garbage pointer.
SampleData::SampleData() : mData(nullptr) { Reset(); }

SampleData::~SampleData() { Dealloc(); }

void SampleData::Reset() {
    Dealloc();
    mNumSamples = 0;
    mSampleRate = 0;
    mSizeBytes = 0;
    mFormat = kPCM;
}

void SampleData::Dealloc() {
    if (mData && sFree) sFree(mData);
    mData = nullptr;
}

// The old block goes first, so a failure leaves no data at all; the other fields are not touched.
bool SampleData::Alloc(int size) {
    Dealloc();
    // Without hooks the bytes could not be given back.
    if (!ORV_CHECK(sAlloc && sFree) || size <= 0) return false;
    mData = sAlloc(size);
    return mData != nullptr;
}

int SampleData::SizeAs(Format format) const {
    switch (format) {
    case kPCM:
    case kOldPCM:
        return mNumSamples * 2;
    case kADPCM:
        // Rounds up to whole groups of 112 frames and 64 bytes: 112 frames take 64 bytes, 113 take
        // 128.
        return (mNumSamples + kGroupFrames - 1) / kGroupFrames * kGroupBytes;
    case kXMA:
        TheDebug.Notify("don't know size as XMA");
        // Only an estimate: a fifth of the frame count.
        return mNumSamples / 5;
    default:
        ORV_ASSERT_MSG(false, "0");
        return 0;
    }
}

// Reset frees the present block before the copy, so data must not point into this object's own
// bytes.
void SampleData::Set(Format format, int frames, int rate, const void *data, int size) {
    Reset();
    mFormat = format;
    mNumSamples = frames;
    mSampleRate = rate;
    mSizeBytes = size;
    // Without data, or without memory for it, the fields stay set and Data() is null.
    // SampleToADPCM uses the first case to compute a size.
    if (data && Alloc(size)) memcpy(mData, data, size);
}

void SampleData::Save(BinStream &s) const {
    ORV_ASSERT_MSG(TheLoadMgr.CacheMode() || mData, "TheLoadMgr.CacheMode() || mData");
    // LoadRecord reads these fields in the same order, so a change here needs a new revision. The
    // final flag says whether bytes follow, as the size is written even when there are none.
    s << kRev << (int)mFormat << mNumSamples << mSampleRate << mSizeBytes << (mData != nullptr);
    if (mData) s.Write(mData, mSizeBytes);
}

void SampleData::Load(BinStream &s, const FilePath &path) {
    Reset();
    int r = 0;
    s >> r;
    // Revisions and rates cannot be confused, since their ranges lie apart: 11 is a record, 22050
    // an old sample's rate, and 12 is refused.
    if (r >= 0 && r <= kRev) {
        LoadRecord(s, r, path.c_str());
    } else if (r >= kOldRateMin && r <= kOldRateMax) {
        TheDebug << MakeString("%s: loading old cached sample\n", path.c_str());
        LoadOldCached(s, r, path.c_str());
    } else {
        // A negative first word is no revision either.
        TheDebug.Notify(MakeString("can't load new SampleData: %s", path.c_str()));
    }
}

void SampleData::LoadRecord(BinStream &s, int rev, const char *name) {
    int format = 0;
    bool hasData = true;
    s >> format >> mNumSamples >> mSampleRate >> mSizeBytes;
    // Records before revision 11 have no flag and are read as having data.
    if (rev >= 11) s >> hasData;
    if (format < kPCM || format > kXMA) {
        TheDebug.Notify(MakeString("can't load new SampleData: %s", name));
        Reset();
        return;
    }
    mFormat = (Format)format;
    // Sizes come from the file: the data must be there before memory is taken for it.
    if (s.Fail() || mNumSamples < 0 || mSizeBytes < 0 || (hasData && mSizeBytes > StreamReadLimit(s))) {
        TheDebug.Notify(MakeString("SampleData %s: %d bytes of data do not fit in the file", name, mSizeBytes));
        Reset();
        return;
    }
    // An empty sample is valid and keeps its fields. It must leave here, because Alloc refuses a
    // size of 0 and the branch below would reset them.
    if (!hasData || mSizeBytes == 0) return;
    if (!Alloc(mSizeBytes)) {
        Reset();
        return;
    }
    s.Read(mData, mSizeBytes);
    if (s.Fail()) {
        TheDebug.Notify(MakeString("SampleData %s: %d bytes of data do not fit in the file", name, mSizeBytes));
        Reset();
    }
}

// The rate has already been read as the first word, so only a size and the bytes follow; format
// and frame count are derived from the platform and the size.
void SampleData::LoadOldCached(BinStream &s, int rate, const char *name) {
    int size = 0;
    s >> size;
    if (s.Fail() || size < 0 || size > StreamReadLimit(s)) {
        TheDebug.Notify(MakeString("SampleData %s: %d bytes of data do not fit in the file", name, size));
        Reset();
        return;
    }
    mSampleRate = rate;
    mSizeBytes = size;
    if (TheLoadMgr.GetPlatform() == kPlatformPS2) {
        mFormat = kADPCM;
        // Whole blocks only: 160 bytes are 10 blocks of 16, which hold 280 frames.
        mNumSamples = size / kAdpcmBlockBytes * kAdpcmBlockFrames;
    } else {
        mFormat = kOldPCM;
        mNumSamples = size / 2;
    }
    if (size == 0 || !Alloc(size)) return;
    s.Read(mData, size);
    if (s.Fail()) {
        TheDebug.Notify(MakeString("SampleData %s: %d bytes of data do not fit in the file", name, size));
        Reset();
    }
}

void SampleData::LoadWAV(BinStream &s, const FilePath &path) {
    Reset();
    const char *name = path.c_str();
    // The reader reports a broken file as a failure; a sample refuses it and the game goes on.
    std::string err;
    // The checks run in order and the first that fails gives the single notice; the fields are
    // still as Reset left them then.
    bool read = DebugTry(
        [&] {
            WaveFile wav(s);
            if (wav.NumChannels() > 1) {
                TheDebug.Notify(MakeString("Wave file %s has multiple channels", name));
            } else if (wav.BitsPerSample() != 16) {
                TheDebug.Notify(MakeString("Wave file %s is not 16-bit", name));
            } else if (wav.FormatTag() != 1) {
                TheDebug.Notify(MakeString("Wave file %s is compressed", name));
            } else if (wav.NumChannels() == 0) {
                TheDebug.Notify(MakeString("Wave file %s has no channels", name));
            } else if (wav.SamplesPerSec() <= 0) {
                TheDebug.Notify(MakeString("Wave file %s has a sample rate of %d", name, wav.SamplesPerSec()));
            } else if (wav.BlockAlign() != 2) {
                // The frames are counted by it: a wrong one would size the data past its chunk.
                TheDebug.Notify(MakeString("Wave file %s has frames of %d bytes", name, wav.BlockAlign()));
            } else {
                mFormat = kPCM;
                mNumSamples = wav.NumSamples();
                mSampleRate = wav.SamplesPerSec();
                mSizeBytes = mNumSamples * 2;
                // A file without frames keeps its rate and format but takes no memory.
                if (mSizeBytes > 0) {
                    if (!Alloc(mSizeBytes)) {
                        Reset();
                        // Leaves only the lambda, not LoadWAV.
                        return;
                    }
                    WaveFileData data(wav);
                    data.Read(mData, mSizeBytes);
                    if (data.Fail()) {
                        TheDebug.Notify(MakeString("Wave file %s is cut short", name));
                        Reset();
                    }
                }
            }
        },
        &err);
    // The failure may have come after the fields were set or memory taken, so both are undone
    // here.
    if (!read) {
        Reset();
        while (!err.empty() && err.back() == '\n') err.pop_back();
        TheDebug.Notify(MakeString("Wave file %s is unreadable: %s", name, err.c_str()));
    }
}
