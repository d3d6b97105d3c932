/*
 * Streams the layout that stores one chunk per channel in turn, so that a row of chunks covers the
 * same stretch of every channel. Poll collects a read into mChunk, DoStreamData delivers it to the
 * ring of mCurChannel, DoJump moves the file once a row is complete, and then the next read
 * starts. Jump and seek positions are bytes within one channel, while mDataPos counts bytes over
 * all channels, so the code multiplies or divides by mNumChannels between the two.
 */
#include "audio/VAGFileReader_Old.h"
#include "os/Debug.h"
#include "os/File.h"
#include "utl/StreamingBuffer.h"
#include <cstring>
#include <vector>

namespace {
const int kBlockBytes = 16;
}

bool VAGFileReader_Old::HeaderFits(const int32_t header[4], int fileSize) {
    int64_t channels = header[0], rate = header[1], blocks = header[2];
    if (channels < 1 || channels > 15) return false;
    if (rate < kMinSampleRate || rate > kMaxSampleRate) return false;
    int64_t data = (int64_t)fileSize - kHeaderBytes;
    if (blocks < 0 || data <= 0 || data % kChunkBytes != 0) return false;
    // Two channels of 512 blocks need 8192 bytes each, so 16384 bytes of data just fit.
    return blocks * kBlockBytes <= data / channels;
}

VAGFileReader_Old::VAGFileReader_Old(File *file, float startMs, const void *header)
    : VAGFileReader(file), mStartMs(startMs), mBufferFull(false), mReadInProgress(false), mTimeToJump(false),
      mFirstBlock(0), mEndBlock(kChunkBlocks), mCurChannel(0) {
    memcpy(mHeader, header, sizeof(mHeader));
    // A count outside 1 to 15 becomes 0 channels, which makes Poll and SeekToByte return at once.
    int channels = mHeader[0] > 0 && mHeader[0] <= 15 ? mHeader[0] : 0;
    SetChannels(std::vector<int>(channels, mHeader[1]));
    SeekToByte(MsToBytes(startMs));
}

void VAGFileReader_Old::Poll() {
    ORV_ASSERT(!(mReadInProgress && mBufferFull));
    if (mNumChannels <= 0) return;
    if (mReadInProgress) {
        int bytes = 0;
        if (mFile->ReadDone(bytes)) {
            ORV_ASSERT(bytes == kChunkBytes || bytes == 0);
            if (bytes > 0) {
                // A short chunk at a broken end: the rest is silence, not the last chunk's.
                if (bytes < kChunkBytes) memset(mChunk + bytes, 0, kChunkBytes - bytes);
                mBufferFull = true;
            }
            mReadInProgress = false;
        }
    }
    if (mBufferFull) DoStreamData();
    if (mJumpActive && mTimeToJump) DoJump();
    if (!mReadInProgress && !mBufferFull && !mFile->Eof()) mReadInProgress = mFile->ReadAsync(mChunk, kChunkBytes);
}

void VAGFileReader_Old::DoStreamData() {
    StreamingBuffer *ring = mDestBuffers[mCurChannel];
    ORV_ASSERT(ring);
    if (!ring || ring->BytesWriteable() < kChunkBytes) return;
    if (mCurChannel == 0 && mJumpActive) {
        int64_t chunkStart = mDataPos / mNumChannels;
        // The cut is worked out at channel 0 and kept for the whole row, so that the channels stop
        // at the same block. With a row starting at 16384 and a jump from 20000, the end is (20000
        // - 16384) / 16 = block 226.
        if (chunkStart + kChunkBytes >= mJumpByteFrom) {
            int64_t end = (mJumpByteFrom - chunkStart) / kBlockBytes;
            mEndBlock = (int)(end < mFirstBlock ? mFirstBlock : end > kChunkBlocks ? kChunkBlocks : end);
        }
    }
    // This flag has to be read before the next loop writes the channel number over byte 1 of each
    // block.
    bool last = !(mChunk[1] & 2);
    for (int b = 0; b < kChunkBlocks; b++) mChunk[b * kBlockBytes + 1] = (unsigned char)mCurChannel;
    if (last && mEndBlock == kChunkBlocks) mChunk[(kChunkBlocks - 1) * kBlockBytes + 1] |= 0x80;
    if (mEndBlock > mFirstBlock)
        ring->WriteFrom(mChunk + mFirstBlock * kBlockBytes, (mEndBlock - mFirstBlock) * kBlockBytes, true);
    if (++mCurChannel == mNumChannels) {
        mCurChannel = 0;
        mFirstBlock = 0;
        // A jump point on a row boundary leaves mEndBlock at full length and needs its own test:
        // with two channels and a jump from 8192, the second chunk gives 8192 + 8192 = 8192 x 2.
        bool rowEndsAtJump = mJumpActive && (int64_t)mDataPos + kChunkBytes == (int64_t)mJumpByteFrom * mNumChannels;
        if (mEndBlock != kChunkBlocks || rowEndsAtJump) {
            mEndBlock = kChunkBlocks;
            mTimeToJump = true;
        }
    }
    mBufferFull = false;
    mDataPos += kChunkBytes;
}

void VAGFileReader_Old::DoJump() {
    ORV_ASSERT(mCurChannel == 0);
    ORV_ASSERT(mJumpActive);
    SwitchToJumpFile();
    SeekToByte(mJumpByteTo);
    mTimeToJump = false;
}

void VAGFileReader_Old::SeekToByte(int64_t b) {
    if (mNumChannels <= 0) return;
    if (b < 0) b = 0;
    // The seek goes to the start of a row and the rest becomes mFirstBlock: with two channels, b =
    // 20000 gives chunk 16384, file offset 32784, first block 226 and mDataPos 32768.
    int64_t chunk = b & ~(int64_t)(kChunkBytes - 1);
    int64_t at = chunk * mNumChannels + kHeaderBytes;
    if (at > mFile->Size()) {
        // Past the end: the start of the last whole row.
        chunk = ((int64_t)mFile->Size() - kHeaderBytes) / mNumChannels & ~(int64_t)(kChunkBytes - 1);
        if (chunk < 0) chunk = 0;
        at = chunk * mNumChannels + kHeaderBytes;
        b = chunk;
    }
    mFile->Seek((int)at, FILE_SEEK_SET);
    mFirstBlock = (int)((b - chunk) / kBlockBytes);
    mDataPos = (int)(chunk * mNumChannels);
}

float VAGFileReader_Old::GetFilePos() const { return BytesToMs(mDataPos); }

float VAGFileReader_Old::GetFileLength() const { return BytesToMs((int64_t)mFile->Size() - kHeaderBytes); }

int VAGFileReader_Old::MsToBytes(float ms) const {
    if (mNumChannels <= 0) return 0;
    int64_t b = MsToRawBytes(ms) / mNumChannels;
    // Counting back starts from the header's length, not the file's size, since a channel's last
    // chunk may reach beyond its audio.
    if (ms < 0) b += (int64_t)mHeader[2] * kBlockBytes;
    if (b < 0) b = 0;
    return (int)(b & ~(int64_t)(kBlockBytes - 1));
}
