#pragma once
#include "utl/RiffList.h"
#include "utl/Str.h"
#include <vector>

class BinStream;

// A cue point of a WAVE file with the text of its label.
struct WaveFileMarker {
    WaveFileMarker(int pos, int id, const char *name) : mPosition(pos), mID(id), mName(name) {}
    int mPosition;
    int mID;
    String mName;
};

// Reads a RIFF WAVE file: its format, its number of sample frames and its markers sorted by
// position; WaveFileData reads its sample bytes. The stream must outlive the reader.
class WaveFile {
public:
    explicit WaveFile(BinStream &bs);
    WaveFile(const WaveFile &) = delete;
    WaveFile &operator=(const WaveFile &) = delete;

    // Positions the list on the "data" chunk for a data reader.
    IListChunk &PrepareToProvideData();

    int FormatTag() const { return mFormatTag; }
    int NumChannels() const { return mNumChannels; }
    int SamplesPerSec() const { return mSamplesPerSec; }
    int AvgBytesPerSec() const { return mAvgBytesPerSec; }
    int BlockAlign() const { return mBlockAlign; }
    int BitsPerSample() const { return mBitsPerSample; }
    int NumSamples() const { return mNumSamples; }
    int NumMarkers() const { return (int)mMarkers.size(); }
    const std::vector<WaveFileMarker> &Markers() const { return mMarkers; }

private:
    void ReadFormat();
    void ReadMarkers();
    void ReadNumSamples();
    const char *Name() const;

    unsigned short mFormatTag;
    unsigned short mNumChannels;
    int mSamplesPerSec;
    int mAvgBytesPerSec;
    unsigned short mBlockAlign;
    unsigned short mBitsPerSample;
    int mNumSamples;
    std::vector<WaveFileMarker> mMarkers;
    IListChunk mRiffList;
};
