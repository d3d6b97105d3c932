#pragma once
#include <cstring>

class BinStream;

// A four-character chunk identifier.
class ChunkID {
public:
    constexpr ChunkID() : mStr{'?', '?', '?', '?', 0} {}
    constexpr ChunkID(const char (&s)[5]) : mStr{s[0], s[1], s[2], s[3], 0} {}

    void Set(const char *bytes) {
        memcpy(mStr, bytes, 4);
        mStr[4] = 0;
    }
    // Always terminated; characters read from a file may be anything, zero included.
    const char *Str() const { return mStr; }
    bool operator==(const ChunkID &c) const { return strncmp(mStr, c.mStr, 4) == 0; }
    bool operator!=(const ChunkID &c) const { return !(*this == c); }

private:
    char mStr[5];
};

extern const ChunkID kListChunkID;
extern const ChunkID kRiffChunkID;
extern const ChunkID kMidiChunkID;
extern const ChunkID kMidiHeaderChunkID;
extern const ChunkID kMidiTrackChunkID;
extern const ChunkID kWaveChunkID;
extern const ChunkID kWaveFormatChunkID;
extern const ChunkID kWaveDataChunkID;
extern const ChunkID kWaveInstChunkID;
extern const ChunkID kWaveFactChunkID;
extern const ChunkID kWaveSampleChunkID;
extern const ChunkID kWaveTextChunkID;
extern const ChunkID kWaveCueChunkID;
extern const ChunkID kWaveLabelChunkID;
extern const ChunkID kWaveAdditionalChunkID;

// The 8 bytes before every chunk's contents: identifier and little-endian length.
static const int kDataHeaderSize = 8;
// A "LIST" or "RIFF" chunk carries its form type after them.
static const int kListHeaderSize = 12;

// A chunk header as read. A list's form type becomes its identifier and its length counts only
// the list's contents.
class ChunkHeader {
public:
    ChunkHeader() : mLength(0), mIsList(false) {}
    ChunkHeader(const ChunkID &id, int length, bool isList) : mID(id), mLength(length), mIsList(isList) {}
    explicit ChunkHeader(BinStream &bs) : mLength(0), mIsList(false) { Read(bs); }

    void Read(BinStream &bs);
    const ChunkID &ID() const { return mID; }
    int Length() const { return mLength; }
    bool IsList() const { return mIsList; }
    // Bytes the header takes in the file.
    int HeaderSize() const { return mIsList ? kListHeaderSize : kDataHeaderSize; }

private:
    ChunkID mID;
    int mLength;
    bool mIsList;
};
