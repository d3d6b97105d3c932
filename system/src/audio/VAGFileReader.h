#pragma once
#include <cstdint>
#include <vector>

class File;
class StreamingBuffer;

// A stream file's reader: it reads the file a chunk at a time, asynchronously, and places each
// 16-byte ADPCM block (28 samples) in the ring of its channel, from which the stream feeds the
// sound module. In the rings byte 1 of a block holds its channel (low 7 bits) and, with bit 7,
// marks the channel's last block. Positions are byte offsets into the file's audio data; a
// jump goes back within the file (a loop) or on into a second file at a given position. Two
// layouts: VGS (VAGFileReader_New) and an older one (VAGFileReader_Old).
class VAGFileReader {
public:
    // A jump from the end of the file: the first block of the last time slice.
    static constexpr int kJumpFromEnd = 1000000000;
    // Rates a channel may have; anything else is no stream file.
    static constexpr int kMinSampleRate = 1000;
    static constexpr int kMaxSampleRate = 192000;

    // Owns the file.
    explicit VAGFileReader(File *file);
    virtual ~VAGFileReader();
    VAGFileReader(const VAGFileReader &) = delete;
    VAGFileReader &operator=(const VAGFileReader &) = delete;

    // Once a frame: waits for a read, places blocks, jumps, or starts the next read.
    virtual void Poll() = 0;
    // The position of the next block to place, and the file's audio, in ms.
    virtual float GetFilePos() const = 0;
    virtual float GetFileLength() const = 0;
    // The byte position of a time: Stream::kStreamEnd gives the end, a negative time counts
    // back from the end.
    virtual int MsToBytes(float ms) const = 0;

    // Each channel's ring, set once before the first poll; the reader does not own it.
    void SetBuffer(int channel, StreamingBuffer *buffer);
    int GetNumChannels() const { return mNumChannels; }
    int GetSampleRate(int channel) const;
    // Bytes a second: per channel (rate x 16) / 28, summed.
    int GetDataRate() const;
    // The VGS layout reads only while enabled.
    void EnableReads(bool enable) { mReadsEnabled = enable; }
    bool ReadsEnabled() const { return mReadsEnabled; }
    // On reaching `fromMs` playback goes on at `toMs` of `file` (".vgs" is added), or of this
    // file when `file` is empty or cannot be opened (a warning says so).
    void SetJump(float fromMs, float toMs, const char *file);
    void ClearJump();
    bool JumpActive() const { return mJumpActive; }
    // Bytes of audio data consumed so far.
    int DataPos() const { return mDataPos; }

    // The open mode of stream files: read, with the configuration's read-ahead
    // (`synth` `stream_readahead`) in bits 18 to 20.
    static int OpenMode();

protected:
    // Channels named in a header, each at its rate; no channel yet has a ring.
    void SetChannels(const std::vector<int> &rates);
    // `bytes` of audio data in ms, in 64 bits: a long song's positions pass 32 bits x 1000.
    float BytesToMs(int64_t bytes) const;
    // When a jump file is open it replaces this one and the jump is over. True when it did.
    bool SwitchToJumpFile();
    // A time's byte count at the data rate, kept within what an int holds.
    int64_t MsToRawBytes(float ms) const;

    File *mFile;
    std::vector<StreamingBuffer *> mDestBuffers;
    int mNumChannels;
    std::vector<int> mSampleRates;
    bool mJumpActive;
    int mJumpByteFrom;
    int mJumpByteTo;
    File *mJumpFile;
    int mDataPos;
    bool mReadsEnabled;
};
