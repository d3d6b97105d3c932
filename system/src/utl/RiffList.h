#pragma once
#include "utl/RiffChunk.h"

// Walks the sub-chunks of a list chunk: a RIFF file, a LIST chunk, or a whole stream taken as a
// list. A child list or data chunk locks its parent while it is open, so only the innermost open
// view moves the stream.
class IListChunk {
public:
    // With readHeader the stream's next bytes are a RIFF or LIST header; without it the rest of
    // the stream is the list.
    IListChunk(BinStream &bs, bool readHeader);
    // The list that is the parent's current sub-chunk.
    explicit IListChunk(IListChunk &parent);
    ~IListChunk();
    IListChunk(const IListChunk &) = delete;
    IListChunk &operator=(const IListChunk &) = delete;

    void Reset();
    // The next sub-chunk's header, or null at the end of the list.
    const ChunkHeader *Next();
    // Skips to the next sub-chunk with that identifier, or to the end (null).
    const ChunkHeader *Next(const ChunkID &id);
    const ChunkHeader *CurSubChunkHeader() const;
    const ChunkHeader &Header() const { return mHeader; }

    void Lock();
    void UnLock();
    bool Locked() const { return mLocked; }

    BinStream &Stream() const { return mStream; }
    // Stream offset of the current sub-chunk's contents (right after its header).
    int SubChunkStart() const { return mSubChunkStart; }
    // Stream offset at which this list's contents end.
    int End() const { return mEnd; }

private:
    void Init();

    IListChunk *mParent;
    BinStream &mStream;
    ChunkHeader mHeader;
    int mStart;
    int mEnd;
    bool mLocked;
    ChunkHeader mSubHeader;
    bool mSubHeaderValid;
    bool mRecentlyReset;
    int mNextSubChunkPos;
    int mSubChunkStart;
};
