/*
 * Cuts a binary stream into chunks on the way out and hands them back one at a time on the way in.
 * A writer gathers bytes in mBuffers[0] until MarkChunk or Close sends them through WriteChunk,
 * which also fills the size table; Close then rewinds and writes the finished header. A reader
 * moves only through Eof: it waits for the header, checks it, then swaps two buffers, one being
 * read by the caller while the other fills. A read is valid only after Eof has answered false. The
 * first failure sticks in mFail and stops both directions.
 */
#include "utl/ChunkStream.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/Compress.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <climits>
#include <cstring>

// Four fields of 4 bytes and 128 table entries of 4 make 16 + 512 = 528, with no padding.
static_assert(sizeof(ChunkStream::ChunkInfo) == ChunkStream::kChunkInfoSize, "the header is read and written as held");

namespace {

// Raw deflate inflates at most about 1032 bytes from one; a header that promises more than its
// chunks can hold is corrupt.
const int kMaxInflateRatio = 1032;
// No chunk buffer larger than this is ever taken, whatever a header says.
const int kMaxBufSize = 0x10000000;
// The room in front of a compressed chunk for inflating it in place.
const int kInflateRoom = 256;

bool Compressed(unsigned int id) { return id == ChunkStream::kDeflateID || id == ChunkStream::kGzipID; }

void FreeBuffer(char *&buf) {
    MemFree(buf);
    buf = nullptr;
}

}

ChunkStream::ChunkInfo::ChunkInfo(bool compressed)
    : mID(compressed ? kDeflateID : kPlainID), mChunkInfoSize(kChunkInfoSize), mNumChunks(0),
      mMaxChunkSize(0) {
    memset(mChunks, 0, sizeof(mChunks));
}

ChunkStream::ChunkStream(const char *file, FileType type, int chunkSize, bool compress, bool littleEndian)
    : BinStream(littleEndian), mFilename(file), mType(type), mChunkInfo(compress) {
    Init(NewFile(file, type == kRead ? FILE_OPEN_READ : kFileOpenWrite), chunkSize, compress);
}

ChunkStream::ChunkStream(File *file, const char *name, FileType type, int chunkSize, bool compress,
                         bool littleEndian)
    : BinStream(littleEndian), mFilename(name), mType(type), mChunkInfo(compress) {
    Init(file, chunkSize, compress);
}

void ChunkStream::Init(File *file, int chunkSize, bool compress) {
    mFile = file;
    mFail = false;
    mChunkSize = chunkSize;
    mBufSize = 0;
    mBuffers[0] = mBuffers[1] = nullptr;
    mCurReadBuffer = nullptr;
    mCurBufferIdx = -1;
    mCurBufferReady = false;
    mCurBufOffset = 0;
    mCurChunk = -1;
    mChunkEnd = 0;
    mHeaderPending = false;
    mPendingSize = 0;
    mFileSize = 0;
    mClosed = false;
    mOutBuffer = nullptr;
    mOutSize = 0;
    if (!mFile) {
        mFail = true;
        return;
    }
    if (mType == kWrite) {
        // Holds the header's place at the front. Its chunk count is still 0, which TakeHeader
        // refuses, so a file never closed does not read as a whole one.
        if (mFile->Write(&mChunkInfo, kChunkInfoSize) != kChunkInfoSize) mFail = true;
        // Twice the chunk size leaves room for the records that pass the limit before the next
        // MarkChunk. The size must not be 0, since WriteImpl grows it by doubling.
        mBufSize = chunkSize > 0 && chunkSize < kMaxBufSize / 2 ? chunkSize * 2 : 0x1000;
        mBuffers[0] = (char *)MemAllocTemp(mBufSize, "ChunkStreamBuf");
        if (!mBuffers[0]) mFail = true;
        mCurBufferIdx = 0;
    } else {
        mFileSize = mFile->Size();
        mChunkInfo.mID = 0;
        mHeaderPending = true;
        if (!mFile->ReadAsync(&mChunkInfo, kChunkInfoSize)) Failed("Could not read the header of");
    }
}

ChunkStream::~ChunkStream() {
    if (mType == kWrite) Close();
    delete mFile;
    FreeBuffer(mBuffers[0]);
    FreeBuffer(mBuffers[1]);
    FreeBuffer(mOutBuffer);
}

bool ChunkStream::Failed(const char *why) {
    CloseWindow();
    if (!mFail) DebugNotify(MakeString("%s %s", why, mFilename.c_str()));
    mFail = true;
    return false;
}

int ChunkStream::Tell() {
    DebugFail("Can't tell on chunkstream");
    return 0;
}

void ChunkStream::SeekImpl(int, SeekType) { DebugFail("Can't seek on chunkstream"); }

// Writing.

void ChunkStream::WriteImpl(const void *data, int bytes) {
    // After a failed chunk write the rest goes nowhere; Close reports the failure.
    if (mFail || mType != kWrite || bytes <= 0) return;
    // Doubles until the bytes fit: 0xF00 held in 0x1000 plus 0x300 more needs 0x1200 and takes
    // 0x2000. The sums are in long long, as an int could overflow before the limit is tested.
    if (bytes > mBufSize - mCurBufOffset) {
        long long need = (long long)mCurBufOffset + bytes;
        long long size = mBufSize;
        while (size < need) size *= 2;
        if (size > kMaxBufSize) {
            Failed("Chunk too large for");
            return;
        }
        char *grown = (char *)MemAllocTemp((int)size, "ChunkStreamBuf");
        if (!grown) {
            Failed("Out of memory writing");
            return;
        }
        memcpy(grown, mBuffers[0], mCurBufOffset);
        MemFree(mBuffers[0]);
        mBuffers[0] = grown;
        mBufSize = (int)size;
    }
    memcpy(mBuffers[0] + mCurBufOffset, data, bytes);
    mCurBufOffset += bytes;
}

void ChunkStream::MaybeWriteChunk(bool force) {
    if (mType != kWrite || mFail) return;
    // Close forces a chunk even when nothing has gathered, so an empty stream still has one chunk
    // and passes the reader's count test. That forced chunk needs a free table entry too.
    if (!force && mCurBufOffset < mChunkSize) return;
    if (mChunkInfo.mNumChunks >= MAX_CHUNKS) {
        // The table has no room: fatal. Failed first, since the report may not return and the
        // destructor must not close again.
        mFail = true;
        ORV_CHECK(mChunkInfo.mNumChunks < MAX_CHUNKS);
        return;
    }
    WriteChunk();
}

void ChunkStream::WriteChunk() {
    const char *stored = mBuffers[0];
    int storedSize = mCurBufOffset;
    if (mChunkInfo.mID == kDeflateID) {
        int room = CompressBound(mCurBufOffset);
        // The buffer is kept from chunk to chunk and replaced only when the bound outgrows it.
        // mOutSize drops to 0 first, so it never claims room that a failed allocation did not
        // give.
        if (room > mOutSize) {
            FreeBuffer(mOutBuffer);
            mOutSize = 0;
            mOutBuffer = (char *)MemAllocTemp(room, "ChunkStreamBuf");
            if (!mOutBuffer) {
                Failed("Out of memory writing");
                return;
            }
            mOutSize = room;
        }
        storedSize = mOutSize;
        if (!CompressMem(mBuffers[0], mCurBufOffset, mOutBuffer, storedSize)) {
            Failed("Could not compress a chunk of");
            return;
        }
        stored = mOutBuffer;
    }
    if (mFile->Write(stored, storedSize) != storedSize) {
        Failed("Could not write");
        return;
    }
    ChunkInfo &info = mChunkInfo;
    info.mChunks[info.mNumChunks++] = storedSize;
    // The reader sizes its buffers from this, so it must cover both forms: 100 bytes that deflate
    // to 105 make it 105.
    if (mCurBufOffset > info.mMaxChunkSize) info.mMaxChunkSize = mCurBufOffset;
    if (storedSize > info.mMaxChunkSize) info.mMaxChunkSize = storedSize;
    mCurBufOffset = 0;
}

bool ChunkStream::Close() {
    if (mType != kWrite) return !mFail;
    if (mClosed) return !mFail;
    // Set before any writing, so the destructor does not try again after a failure part way.
    mClosed = true;
    if (mFail) return false;
    MaybeWriteChunk(true);
    if (mFail) return false;
    if (mFile->Seek(0, FILE_SEEK_SET) != 0) return Failed("Could not rewind");
    if (mFile->Write(&mChunkInfo, kChunkInfoSize) != kChunkInfoSize) return Failed("Could not write the header of");
    mFile->Flush();
    if (mFile->Fail()) return Failed("Could not write");
    return true;
}

BinStream &MarkChunk(BinStream &s) {
    ChunkStream *cs = dynamic_cast<ChunkStream *>(&s);
    if (cs) cs->MaybeWriteChunk(false);
    return s;
}

// Reading.

bool ChunkStream::TakeHeader(int bytesRead) {
    ChunkInfo &info = mChunkInfo;
    bool known = bytesRead >= 4 && (info.mID == kPlainID || info.mID == kDeflateID || info.mID == kGzipID);
    if (!known) {
        // An ordinary file: all of it, as one plain chunk.
        info.mID = kPlainID;
        info.mNumChunks = 1;
        // With no header to skip, Eof seeks back to 0 and the bytes first read as a header are
        // read again as data.
        info.mChunkInfoSize = 0;
        info.mMaxChunkSize = mFileSize;
        info.mChunks[0] = mFileSize;
        if (mFileSize < 0 || mFileSize > kMaxBufSize) return Failed("File too large:");
        return true;
    }
    // Nothing in the header is trusted until it agrees with itself and with the file.
    if (bytesRead != kChunkInfoSize || info.mChunkInfoSize != kChunkInfoSize) return Failed("Bad chunk header in");
    if (info.mNumChunks <= 0) return Failed("No chunks in");
    if (info.mNumChunks > MAX_CHUNKS) return Failed("Bad chunk count in");
    if (info.mMaxChunkSize < 0 || info.mMaxChunkSize > kMaxBufSize) return Failed("Bad chunk size in");
    // 128 entries of up to 0x10000000 bytes would overflow an int.
    long long total = kChunkInfoSize;
    int largest = 0;
    for (int i = 0; i < info.mNumChunks; i++) {
        int size = info.mChunks[i];
        if (size < 0 || size > info.mMaxChunkSize) return Failed("Bad chunk size in");
        // Keeps the length from going below 0 when InflateCurrent takes the 18 bytes of head and
        // tail off.
        if (info.mID == kGzipID && size < kGzipHead + kGzipTail) return Failed("Chunk too short in");
        if (size > largest) largest = size;
        total += size;
    }
    if (total > mFileSize) return Failed("Truncated file");
    if (!Compressed(info.mID) && info.mMaxChunkSize > mFileSize) return Failed("Bad chunk size in");
    // A largest stored chunk of 100 bytes allows at most 100 * 1032 + 1024 = 104224 inflated. This
    // stops a small file from asking for a huge buffer.
    if (Compressed(info.mID) && (long long)largest * kMaxInflateRatio + 1024 < info.mMaxChunkSize)
        return Failed("Bad chunk size in");
    return true;
}

bool ChunkStream::AllocBuffers() {
    long long size = mChunkInfo.mMaxChunkSize;
    if (Compressed(mChunkInfo.mID)) size += kInflateRoom;
    if (size < 1) size = 1;
    mBufSize = (int)size;
    mBuffers[1] = (char *)MemAllocTemp(mBufSize, "ChunkStreamBuf");
    // A single chunk needs only buffer 1, where the first one lands because Eof starts with
    // mCurBufferIdx at 0.
    if (mChunkInfo.mNumChunks >= 2) mBuffers[0] = (char *)MemAllocTemp(mBufSize, "ChunkStreamBuf");
    if (!mBuffers[1] || (mChunkInfo.mNumChunks >= 2 && !mBuffers[0])) return Failed("Out of memory reading");
    return true;
}

void ChunkStream::RequestNextChunk() {
    int size = mChunkInfo.mChunks[mCurChunk + 1];
    char *buf = mBuffers[mCurBufferIdx ^ 1];
    // Compressed bytes go to the end of the buffer so they can inflate towards its start: 300
    // stored bytes in a buffer of 1256 start at 956.
    if (Compressed(mChunkInfo.mID)) buf += mBufSize - size;
    mPendingSize = size;
    if (!mFile->ReadAsync(buf, size)) Failed("Could not read");
}

bool ChunkStream::InflateCurrent() {
    // The table entry changes meaning here, from stored to inflated size, which is what CurSize
    // reports from then on. So a chunk may be inflated only once, and its stored size must be read
    // first.
    int &entry = mChunkInfo.mChunks[mCurChunk];
    unsigned int id = mChunkInfo.mID;
    if (!Compressed(id)) return true;
    int stored = entry;
    int offset = mBufSize - stored;
    int len = stored;
    if (id == kGzipID) {
        // The member's head and tail are skipped, not checked.
        offset += kGzipHead;
        len -= kGzipHead + kGzipTail;
    }
    int inflated = 0;
    // The buffer has kInflateRoom bytes beyond mMaxChunkSize, so a stream can fit it and still
    // break the header's promise.
    if (!DecompressInPlace(mCurReadBuffer, mBufSize, offset, len, inflated) || inflated > mChunkInfo.mMaxChunkSize) {
        entry = 0;
        return Failed(MakeString("Bad chunk %d in", mCurChunk));
    }
    entry = inflated;
    return true;
}

bool ChunkStream::Ended() const {
    if (mType != kRead || mFail) return true;
    // While the header is pending, the chunk numbers alone would already say the end: -1 + 1 >= 0.
    return !mHeaderPending && mCurChunk + 1 >= mChunkEnd && ReadOffset() >= CurSize();
}

int ChunkStream::ChunkBytesLeft() const {
    if (mType != kRead || mFail || mHeaderPending || !mCurBufferReady) return 0;
    return CurSize() - ReadOffset();
}

bool ChunkStream::Eof() {
    ORV_ASSERT(mType == kRead);
    if (mType != kRead || mFail) return true;
    int bytes = 0;
    if (mHeaderPending) {
        if (!mFile->ReadDone(bytes)) return true;
        mHeaderPending = false;
        if (!TakeHeader(bytes) || !AllocBuffers()) return true;
        mCurChunk = -1;
        mCurBufOffset = 0;
        mChunkEnd = mChunkInfo.mNumChunks;
        mCurBufferIdx = 0;
        if (mFile->Seek(mChunkInfo.mChunkInfoSize, FILE_SEEK_SET) != mChunkInfo.mChunkInfoSize) {
            Failed("Could not read");
            return true;
        }
        RequestNextChunk();
        if (mFail) return true;
    }
    // A used-up chunk takes one pass to replace and another to answer false. Chunks that inflate
    // to nothing are passed over by the same loop.
    for (;;) {
        if (ReadOffset() < CurSize()) return false;
        ORV_ASSERT(ReadOffset() == CurSize());
        // Saves the read place while mCurReadBuffer still points at the old buffer, before the
        // swap below.
        CloseWindow();
        mCurBufferReady = false;
        if (mCurChunk + 1 >= mChunkEnd) return true;
        if (!mFile->ReadDone(bytes)) return true;
        if (bytes != mPendingSize) {
            Failed("Truncated file");
            return true;
        }
        mCurChunk++;
        mCurBufferIdx ^= 1;
        mCurReadBuffer = mBuffers[mCurBufferIdx];
        mCurBufferReady = true;
        mCurBufOffset = 0;
        if (mCurChunk + 1 < mChunkEnd) {
            // The next read goes into the buffer just used up, and starts before the inflating so
            // that both go on together. It uses the next entry, which InflateCurrent leaves alone.
            RequestNextChunk();
            if (mFail) return true;
        }
        if (!InflateCurrent()) return true;
        OpenWindow();
    }
}

void ChunkStream::ReadImpl(void *data, int bytes) {
    if (bytes <= 0) return;
    // Checked in every configuration: a corrupt record must not read past its chunk. The
    // debug configuration fails; the final one leaves the stream failed for its caller.
    if (mFail || mType != kRead || !mCurBufferReady || bytes > CurSize() - ReadOffset()) {
        memset(data, 0, bytes);
        bool failed = mFail;
        (void)failed;
        // Failed first: the report may not return.
        CloseWindow();
        mFail = true;
        ORV_ASSERT_MSG(!failed, "!mFail");
        ORV_ASSERT(mCurBufferIdx != -1);
        ORV_ASSERT(mCurBufferReady);
        ORV_ASSERT_MSG((long long)mCurBufOffset + bytes <= CurSize(), "mCurBufOffset + bytes <= *mCurChunk");
        return;
    }
    // Only a scrambled read comes here with the window open.
    memcpy(data, mCurReadBuffer + ReadOffset(), bytes);
    if (mReadEnd) {
        mReadAt += bytes;
    } else {
        mCurBufOffset += bytes;
    }
}
