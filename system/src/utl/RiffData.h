#pragma once
#include "utl/BinStream.h"
#include "utl/RiffChunk.h"

class IListChunk;

// A little-endian stream confined to the parent list's current sub-chunk, which must be a data
// chunk. Reads stop at the chunk's end; a seek outside it fails the stream.
class IDataChunk : public BinStream {
public:
    explicit IDataChunk(IListChunk &parent);
    virtual ~IDataChunk();
    IDataChunk(const IDataChunk &) = delete;
    IDataChunk &operator=(const IDataChunk &) = delete;

    virtual void Flush() {}
    virtual int Tell();
    virtual bool Eof() { return mEof; }
    virtual bool Fail() { return mFail; }

    const ChunkHeader &Header() const { return mHeader; }

protected:
    virtual void ReadImpl(void *data, int bytes);
    virtual void WriteImpl(const void *data, int bytes) {}
    virtual void SeekImpl(int offset, SeekType type);

private:
    IListChunk *mParent;
    BinStream &mStream;
    ChunkHeader mHeader;
    int mStart;
    int mEnd;
    bool mFail;
    bool mEof;
    bool mLockedParent;
};
