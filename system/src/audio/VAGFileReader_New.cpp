/*
 * Streams the layout whose blocks each name their own channel. Poll first collects a finished
 * read, then ScanData hands blocks to the rings, then DoJump moves the file if ScanData reached
 * the jump point, and last a new read starts if the buffer is used up. mNextBlock links these
 * steps: it says where placing goes on and, at kBufferBlocks, that the buffer may be overwritten.
 * mDataPos advances with each block passed, placed or not, except those a jump throws away.
 */
#include "audio/VAGFileReader_New.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "os/File.h"
#include "audio/Stream.h"
#include "utl/StreamingBuffer.h"
#include <cstring>
#include <vector>

namespace {
const int kHeaderBytes = 128;
const int kBlockBytes = 16;
}

bool VGSHeader::HasMagic() const { return memcmp(mMagic, "VgS!", 4) == 0; }

int VGSHeader::NumChannels() const {
    int n = 0;
    while (n < kMaxChannels && mChannels[n].mRate != 0) n++;
    return n;
}

// Starting mNextBlock at kBufferBlocks marks the buffer as used up, so the first Poll has nothing
// to scan and goes on to reading.
VAGFileReader_New::VAGFileReader_New(File *file, float startMs, const VGSHeader &header)
    : VAGFileReader(file), mStartMs(startMs), mHeader(header), mNextBlock(kBufferBlocks), mReadInProgress(false),
      mTimeToJump(false), mSkipping(false) {
    if (!mHeader.HasMagic()) {
        TheDebug.Fail("Attempt to read prehistoric VGS file.\n");
        return;
    }
    std::vector<int> rates;
    for (int i = 0; i < mHeader.NumChannels(); i++) rates.push_back(mHeader.mChannels[i].mRate);
    SetChannels(rates);
    if (startMs != 0) {
        mDataPos = MsToBytes(startMs);
        mFile->Seek(mDataPos + kHeaderBytes, FILE_SEEK_SET);
        mSkipping = true;
    }
}

void VAGFileReader_New::Poll() {
    if (mReadInProgress) {
        int bytes = 0;
        if (mFile->ReadDone(bytes)) {
            mReadInProgress = false;
            ORV_ASSERT_MSG(mFile->Eof() || bytes == kBufferBytes, "mFile->Eof() || bytes == kBufferBytes");
            ORV_ASSERT_MSG(bytes % kBlockBytes == 0, "bytes % sizeof(VAGBlock) == 0");
            // A broken tail (not a whole block) is no audio.
            if (bytes < 0) bytes = 0;
            if (bytes > kBufferBytes) bytes = kBufferBytes;
            bytes &= ~(kBlockBytes - 1);
            if (bytes < kBufferBytes) {
                // A short read is pushed to the end of the buffer so that scanning can stop at
                // kBufferBlocks in every case: 4096 bytes move to offset 4096 and placing starts
                // at block 256.
                memmove(mBuffer + kBufferBytes - bytes, mBuffer, bytes);
                mNextBlock = (kBufferBytes - bytes) / kBlockBytes;
            } else {
                mNextBlock = 0;
            }
        }
    }
    if (!mReadInProgress) ScanData();
    if (mTimeToJump) DoJump();
    if (!mReadInProgress && mReadsEnabled && !mFile->Eof() && mNextBlock == kBufferBlocks) {
        static Timer *sTimer = AutoTimer::GetTimer(Symbol("file_read"));
        AutoTimer timing(sTimer);
        mReadInProgress = mFile->ReadAsync(mBuffer, kBufferBytes);
    }
}

void VAGFileReader_New::ScanData() {
    ORV_ASSERT(!mReadInProgress);
    int space[VGSHeader::kMaxChannels];
    for (int chan = 0; chan < mNumChannels; chan++) {
        ORV_ASSERT(mDestBuffers[chan]);
        if (!mDestBuffers[chan]) return;
        space[chan] = mDestBuffers[chan]->BytesWriteable();
    }
    while (mNextBlock < kBufferBlocks) {
        const unsigned char *block = mBuffer + mNextBlock * kBlockBytes;
        int chan = block[1] & 0x7F;
        if (chan >= mNumChannels) {
            TheDebug << MakeString("WARNING: VGS Block with bad channel ID (%i)\n", chan);
            mDataPos += kBlockBytes;
            mNextBlock++;
            continue;
        }
        if (mSkipping) {
            if (chan != 0) {
                mDataPos += kBlockBytes;
                mNextBlock++;
                continue;
            }
            mSkipping = false;
        }
        // The jump is tested only at channel 0, so blocks of the other channels ahead of it still
        // go out. A jump from the end goes by channel 0's last-block mark instead of a position,
        // and the marked block itself is not placed.
        if (mJumpActive && chan == 0 &&
            (mDataPos >= mJumpByteFrom || (mJumpByteFrom == kJumpFromEnd && (block[1] & 0x80)))) {
            // The rest of the buffer belongs to what the jump skips.
            mNextBlock = kBufferBlocks;
            mTimeToJump = true;
            return;
        }
        // One full ring holds up all channels: the block stays at mNextBlock for the next Poll,
        // which keeps the file's order.
        if (space[chan] < kBlockBytes) return;
        mDestBuffers[chan]->WriteFrom(block, kBlockBytes, true);
        space[chan] -= kBlockBytes;
        mDataPos += kBlockBytes;
        mNextBlock++;
    }
}

void VAGFileReader_New::DoJump() {
    ORV_ASSERT(!mReadInProgress);
    ORV_ASSERT(mTimeToJump);
    ORV_ASSERT(mJumpActive);
    mTimeToJump = false;
    SwitchToJumpFile();
    // ScanData has already marked the buffer as used up, so the same Poll can start reading at the
    // target.
    mFile->Seek(mJumpByteTo + kHeaderBytes, FILE_SEEK_SET);
    mSkipping = true;
    mDataPos = mJumpByteTo;
}

float VAGFileReader_New::GetFilePos() const { return BytesToMs(mDataPos); }

float VAGFileReader_New::GetFileLength() const { return BytesToMs((int64_t)mFile->Size() - kHeaderBytes); }

int VAGFileReader_New::MsToBytes(float ms) const {
    if (ms == Stream::kStreamEnd) return kJumpFromEnd;
    int64_t b = MsToRawBytes(ms);
    if (b < 0) {
        // The file size includes the header, which is not audio: with 100128 bytes and one 44100
        // Hz channel, -1000 ms gives -25200 - 128 + 100128 = 74800.
        b = b - kHeaderBytes + mFile->Size();
        if (b < 0) b = 0;
    }
    // Rounding down keeps seeks on block boundaries; 252 becomes 240.
    return (int)(b & ~(int64_t)(kBlockBytes - 1));
}
