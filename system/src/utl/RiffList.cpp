#include "utl/RiffList.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/BinStream.h"

IListChunk::IListChunk(BinStream &bs, bool readHeader)
    : mParent(nullptr), mStream(bs), mStart(0), mEnd(0), mLocked(false), mSubHeaderValid(false),
      mRecentlyReset(false), mNextSubChunkPos(0), mSubChunkStart(0) {
    if (readHeader) {
        mHeader.Read(bs);
        mStart = bs.Tell();
        // A file cut short must not pass for a whole one.
        long long end = (long long)mStart + mHeader.Length();
        int size = bs.Length();
        if (mHeader.IsList() && (bs.Fail() || mHeader.Length() < 0 || end > size)) {
            // The size as the file holds it: an unsigned 32-bit count.
            DebugFail(MakeString("%s: RIFF list \"%s\" of %u bytes does not fit in the %d bytes of the file",
                                     bs.Name(), mHeader.ID().Str(), (unsigned)mHeader.Length(), size));
            mHeader = ChunkHeader(kListChunkID, 0, true);
        }
    } else {
        mStart = bs.Tell();
        int left = bs.Length() - mStart;
        mHeader = ChunkHeader(kListChunkID, left > 0 ? left : 0, true);
    }
    Init();
}

IListChunk::IListChunk(IListChunk &parent)
    : mParent(&parent), mStream(parent.mStream), mStart(0), mEnd(0), mLocked(false),
      mSubHeaderValid(false), mRecentlyReset(false), mNextSubChunkPos(0), mSubChunkStart(0) {
    const ChunkHeader *h = parent.CurSubChunkHeader();
    if (!ORV_CHECK(h)) {
        mHeader = ChunkHeader(kListChunkID, 0, true);
        mStart = parent.mNextSubChunkPos;
    } else {
        mHeader = *h;
        mStart = parent.mSubChunkStart;
    }
    Init();
}

void IListChunk::Init() {
    if (!ORV_CHECK(mHeader.IsList())) mHeader = ChunkHeader(mHeader.ID(), 0, true);
    // A negative length cannot reach this far: Next and the top-level open refuse it.
    mEnd = mStart + (mHeader.Length() > 0 ? mHeader.Length() : 0);
    Reset();
    if (mParent) mParent->Lock();
}

IListChunk::~IListChunk() {
    if (mParent) mParent->UnLock();
}

void IListChunk::Reset() {
    ORV_ASSERT(!mLocked);
    mStream.Seek(mStart, BinStream::kSeekBegin);
    mNextSubChunkPos = mStart;
    mSubChunkStart = mStart;
    mSubHeaderValid = false;
    mRecentlyReset = true;
}

const ChunkHeader *IListChunk::Next() {
    ORV_ASSERT(!mLocked);
    mRecentlyReset = false;
    mSubHeaderValid = false;
    // Fewer bytes than a header are padding, not a chunk.
    if ((long long)mNextSubChunkPos + kDataHeaderSize > mEnd) return nullptr;
    int pos = mNextSubChunkPos;
    mStream.Seek(pos, BinStream::kSeekBegin);
    ChunkHeader h(mStream);
    long long end = (long long)pos + h.HeaderSize() + h.Length();
    if (mStream.Fail() || h.Length() < 0 || end > mEnd) {
        // Without this a bad length would loop for ever or read past the list.
        DebugFail(MakeString("%s: RIFF chunk \"%s\" of %u bytes at offset %d runs past the end of its list at %d",
                                 mStream.Name(), h.ID().Str(), (unsigned)h.Length(), pos, mEnd));
        mNextSubChunkPos = mEnd;
        return nullptr;
    }
    mSubHeader = h;
    mSubHeaderValid = true;
    mSubChunkStart = pos + h.HeaderSize();
    long long next = end;
    // Chunks are padded to even lengths; MIDI tracks are not.
    if (h.ID() != kMidiTrackChunkID) next = (next - pos + 1) / 2 * 2 + pos;
    mNextSubChunkPos = next > mEnd ? mEnd : (int)next;
    return &mSubHeader;
}

const ChunkHeader *IListChunk::Next(const ChunkID &id) {
    for (const ChunkHeader *h = Next(); h; h = Next()) {
        if (h->ID() == id) return h;
    }
    return nullptr;
}

const ChunkHeader *IListChunk::CurSubChunkHeader() const {
    ORV_ASSERT(mRecentlyReset == false);
    return mSubHeaderValid ? &mSubHeader : nullptr;
}

void IListChunk::Lock() {
    ORV_ASSERT(mLocked == false);
    mLocked = true;
}

void IListChunk::UnLock() {
    ORV_ASSERT(mLocked == true);
    mLocked = false;
}
