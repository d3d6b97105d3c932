#pragma once
#include "utl/BinStream.h"
#include "utl/Str.h"

class File;

// A binary stream over a file cut into chunks, each compressed on its own with raw deflate.
// The writer closes a chunk only at a MarkChunk, so no record spans two chunks; the reader
// inflates each chunk in place while the next one is read asynchronously into a second
// buffer. A file that carries no chunk header reads as one plain chunk.
class ChunkStream : public BinStream {
public:
    enum FileType { kRead = 0, kWrite = 1 };
    enum { MAX_CHUNKS = 128 };
    static constexpr unsigned int kPlainID = 0xCABEDEAF;
    static constexpr unsigned int kDeflateID = 0xCBBEDEAF;
    static constexpr unsigned int kGzipID = 0xCCBEDEAF;
    static constexpr int kChunkInfoSize = 528;
    // The gzip member's head and tail around its deflate stream.
    static constexpr int kGzipHead = 10;
    static constexpr int kGzipTail = 8;

    // The file header, little-endian whatever the stream's byte order.
    struct ChunkInfo {
        explicit ChunkInfo(bool compressed = true);
        unsigned int mID;
        int mChunkInfoSize;
        int mNumChunks;
        int mMaxChunkSize;
        int mChunks[MAX_CHUNKS];
    };

    ChunkStream(const char *file, FileType type, int chunkSize, bool compress, bool littleEndian);
    // Over a file already open (or null for a failed open); the stream owns it.
    ChunkStream(File *file, const char *name, FileType type, int chunkSize, bool compress, bool littleEndian);
    virtual ~ChunkStream();

    virtual void Flush() {}
    virtual int Tell();
    // Reading: true while no byte can be read now (the header or the next chunk is in flight,
    // or the stream has ended or failed). Polling it is what moves from chunk to chunk.
    virtual bool Eof();
    virtual bool Fail() { return mFail; }
    virtual const char *Name() const { return mFilename.c_str(); }

    // Writing: closes the gathering chunk once chunkSize bytes have gathered, or when forced.
    void MaybeWriteChunk(bool force);
    // Writing: the last chunk and the header; true when every byte reached the file. The
    // destructor closes a stream not closed before.
    bool Close();
    // Reading: no more bytes will ever come (the last chunk is used up, or the stream failed).
    // Only meaningful after Eof() has answered true.
    bool Ended() const;
    // Reading: the bytes of the current chunk not yet read.
    int ChunkBytesLeft() const;
    const ChunkInfo &Info() const { return mChunkInfo; }
    virtual int ReadLimit() { return ChunkBytesLeft(); }

protected:
    virtual void ReadImpl(void *data, int bytes);
    virtual void WriteImpl(const void *data, int bytes);
    virtual void SeekImpl(int offset, SeekType type);

private:
    void Init(File *file, int chunkSize, bool compress);
    bool TakeHeader(int bytesRead);
    bool AllocBuffers();
    void RequestNextChunk();
    bool InflateCurrent();
    void WriteChunk();
    // Marks the stream failed with a report naming the file; false.
    bool Failed(const char *why);
    int CurSize() const { return mCurChunk >= 0 ? mChunkInfo.mChunks[mCurChunk] : 0; }
    // Reading: the current chunk's bytes are opened as the read window while the stream is
    // whole; the place in the chunk is then the window's.
    int ReadOffset() const { return mReadEnd ? int(mReadAt - mCurReadBuffer) : mCurBufOffset; }
    void OpenWindow() {
        mReadAt = mCurReadBuffer + mCurBufOffset;
        mReadEnd = mCurReadBuffer + CurSize();
    }
    void CloseWindow() {
        mCurBufOffset = ReadOffset();
        mReadAt = mReadEnd = nullptr;
    }
    char *Buffer(int i) const { return mBuffers[i]; }

    File *mFile;
    String mFilename;
    bool mFail;
    FileType mType;
    ChunkInfo mChunkInfo;
    int mChunkSize;
    int mBufSize;
    char *mBuffers[2];
    char *mCurReadBuffer;
    int mCurBufferIdx;
    bool mCurBufferReady;
    int mCurBufOffset;
    // Index of the current chunk's entry; -1 before the first.
    int mCurChunk;
    int mChunkEnd;
    bool mHeaderPending;
    // Reading: the stored size of the chunk in flight.
    int mPendingSize;
    int mFileSize;
    bool mClosed;
    // Writing: the compressed form of a chunk, and its room.
    char *mOutBuffer;
    int mOutSize;
};

// Closes a chunk on a ChunkStream that has gathered enough; nothing on any other stream.
BinStream &MarkChunk(BinStream &s);
