#include "render_ps2/PsMovieDecode.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "platform/ee/DmacHandlers.h"
#include "platform/ee/Kernel.h"
#include "platform/gs/Dmac.h"
#include "platform/gs/Regs.h"
#include "render/Utl.h"
#include "utl/File.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <algorithm>
#include <cstring>

namespace {

PsMovieDecode *gCurrDecode = nullptr;

const int kRingBytes = 65536;
const uint32_t kChunkBytes = 0xFFFF0;

// The low 64 bits of a source-chain tag.
void scTag(QWord *tag, uint32_t addr, int id, uint32_t qwc) {
    tag->d[0] = (uint64_t)addr << 32 | (uint64_t)(id & 7) << 28 | qwc;
}

// `size` bytes at `addr` in pieces of at most 0xFFFF0: REF tags, the last a REFE.
void setToIPUtags(QWord *tags, uint32_t addr, uint32_t size) {
    for (int i = 0; size > 0; i++) {
        uint32_t piece = std::min(size, kChunkBytes);
        size -= piece;
        scTag(tags + i, addr, size ? DmaPacket::REF : DmaPacket::REFE, (piece + 15) / 16);
        tags[i].d[1] = 0;
        addr += piece;
    }
}

void setDMAtoIPU(const QWord *tags) {
    RegWrite(D4_TADR, DmaPacket::Physical(tags) & 0x0FFFFFFF);
    RegWrite(D4_QWC, 0);
    RegWrite(D4_CHCR, 0x105);
}

int getFlags() {
    RegWrite(IPU_CMD, 0x40000000);
    sceIpuSync(0, 0);
    int flags = (int)((RegRead(IPU_CMD) >> 24) & 0xFF);
    sceIpuSync(0, 0);
    RegWrite(IPU_CMD, 0x40000008);
    sceIpuSync(0, 0);
    return flags;
}

int Get16(const uint8_t *p) { return p[0] | p[1] << 8; }
int Get32(const uint8_t *p) { return (int)((uint32_t)Get16(p) | (uint32_t)Get16(p + 2) << 16); }

// A wait on the decode queue, which only the interrupt moves: it watches the fromIPU channel
// (whose reads report a transfer that hangs) and gives up after the register wait limit.
template <class F> bool WaitFor(F done) {
    uint64_t start = ClockCycles();
    while (!done()) {
        if (ClockCycles() - start > RegWaitLimitCycles()) return false;
        RegRead(D3_CHCR);
        ClockSpin();
    }
    return true;
}

// After the frame's macroblocks have all gone out: whether the unit ends its decode at the
// start code that should follow them. A stream that goes on with more macroblocks keeps it
// decoding into an output nothing takes (or waiting for input that never comes), and no
// command can be given to it then.
bool DecodeEnds() {
    uint64_t start = ClockCycles();
    for (;;) {
        uint32_t ctrl = (uint32_t)RegRead(IPU_CTRL);
        if (!(ctrl & IPU_CTRL_BUSY)) return true;
        if ((ctrl >> IPU_CTRL_OFC_SHIFT) & 0xF) return false;
        if (ClockCycles() - start > RegWaitLimitCycles()) return false;
        ClockSpin();
    }
}

} // namespace

PsMovieDecode::PsMovieDecode(Target *target) : mTarget(target) {}

PsMovieDecode::~PsMovieDecode() { DeactivateDecode(); }

PsMovieDecode *PsMovieDecode::Current() { return gCurrDecode; }

int PsMovieDecode::HandleEnd(int) {
    if (gCurrDecode) gCurrDecode->EndDecode();
    return 0;
}

void PsMovieDecode::WaitAllIdle() {
    // Each wait ends or drops the head of the queue, so the walk cannot stall on one movie.
    while (PsMovieDecode *d = gCurrDecode) {
        d->WaitIdle();
        if (gCurrDecode == d) break;
    }
}

uint32_t PsMovieDecode::BufferAddr() const { return DmaPacket::Physical(mBuffer); }

bool PsMovieDecode::WaitIdle() {
    if (WaitFor([this] { return !mPending; })) return true;
    // The unit never ended this movie's frame: it is taken out of the queue and the unit and
    // its channels stopped, so nothing writes into the texture once it is gone.
    TheDebug.Notify(MakeString("%s: the movie's decode did not end; stopped", mName));
    DisableDmac(kDmaFromIpu);
    if (gCurrDecode == this) {
        RegWrite(D4_CHCR, 0);
        RegWrite(D3_CHCR, 0);
        RegWrite(IPU_CTRL, IPU_CTRL_RST);
        if (mLocked) mTarget->UnlockPixels();
        mLocked = false;
        gCurrDecode = mNextDecode;
        if (gCurrDecode) gCurrDecode->StartDecode();
    } else {
        for (PsMovieDecode *m = gCurrDecode; m; m = m->mNextDecode) {
            if (m->mNextDecode == this) {
                m->mNextDecode = mNextDecode;
                break;
            }
        }
    }
    mNextDecode = nullptr;
    mPending = false;
    EnableDmac(kDmaFromIpu);
    return false;
}

void PsMovieDecode::DeactivateDecode() {
    WaitIdle();
    MemFree(mBuffer);
    MemFree(mPacket);
    delete mFile;
    mBuffer = nullptr;
    mPacket = nullptr;
    mFile = nullptr;
}

bool PsMovieDecode::Refuse(const char *why) {
    TheDebug.Notify(MakeString("%s: %s; the movie stays empty", mName, why));
    DeactivateDecode();
    return false;
}

void PsMovieDecode::SetFile(const FilePath &path, bool stream) {
    DeactivateDecode();
    mStream = stream;
    if (path.empty()) return;
    if (stream) {
        int readahead = 0;
        static Symbol rnd("rnd"), movie_readahead("movie_readahead");
        SystemConfig(rnd)->FindData(movie_readahead, readahead, true);
        const char *name = MakeString("%s/%s.%s", FileGetPath(path.c_str()), FileGetBase(path.c_str()),
                                      MovieExtension(FileGetExt(path.c_str()), TheLoadMgr.GetPlatform()));
        mFile = NewFile(name, FILE_OPEN_READ | (readahead & 7) << FILE_OPEN_READAHEAD_SHIFT);
        if (!mFile) {
#ifdef ORV_DEBUG
            TheDebug.Notify(MakeString("%s not found", name));
#endif
            return;
        }
        mBuffer = (uint8_t *)MemAlloc(kRingBytes, "Movie stream", 16);
        memset(mBuffer, 0, kRingBytes);
        mFileSize = mFile->Size();
        if (mFileSize < 16 || mFile->Read(mBuffer, 16) != 16) {
            Refuse("the file is shorter than its 16-byte header");
            return;
        }
        mReadDone = true;
    } else {
        FileLoader *loader = dynamic_cast<FileLoader *>(TheLoadMgr.GetLoader(path, true));
        void *buffer = loader ? loader->Buffer() : nullptr;
        int size = loader ? loader->Size() : 0;
        delete loader;
        if (!buffer) {
#ifdef ORV_DEBUG
            TheDebug.Notify(MakeString("%s not found", path.c_str()));
#endif
            return;
        }
        mBuffer = (uint8_t *)buffer;
        mFileSize = size;
        if (mFileSize < 16) {
            Refuse("the file is shorter than its 16-byte header");
            return;
        }
        // The DMA reads the stream in whole quadwords: a file that does not end on one is
        // copied with zeros after it, so nothing past its buffer is read.
        if ((mFileSize - 16) % 16) {
            int padded = 16 + (mFileSize - 16 + 15) / 16 * 16;
            uint8_t *copy = (uint8_t *)MemAlloc(padded, "Movie", 16);
            memcpy(copy, mBuffer, mFileSize);
            memset(copy + mFileSize, 0, padded - mFileSize);
            MemFree(mBuffer);
            mBuffer = copy;
        }
    }
    mWidth = Get16(mBuffer + 8);
    mHeight = Get16(mBuffer + 10);
    mNumFrames = Get32(mBuffer + 12);
    mCurFrame = mNumFrames;
    mBlocks = (mWidth / 16) * (mHeight / 16);
    if (mNumFrames <= 0) {
        Refuse(MakeString("a frame count of %d", mNumFrames));
        return;
    }
    if (mWidth <= 0 || mHeight <= 0 || mWidth % 16 || mHeight % 16) {
        Refuse(MakeString("%d x %d is not a whole number of macroblocks", mWidth, mHeight));
        return;
    }
    // More would not fit one fromIPU transfer: refused in every configuration.
    if (mBlocks >= MAX_BLOCKS) {
        Refuse(MakeString("%d macroblocks a frame (fewer than %d fit one transfer)", mBlocks, MAX_BLOCKS));
        return;
    }
    if (mStream) {
        int n = (mFileSize + kRingBytes - 1) / kRingBytes;
        mPacket = (QWord *)MemAlloc(n * 16, "Movie packet", 16);
        mPacketQwords = n;
        DmaPacket packet;
        packet.Set(mPacket, n, false);
        for (int i = 0; i < n - 1; i++) {
            QWord &tag = packet.Next();
            scTag(&tag, BufferAddr(), DmaPacket::REF, kRingBytes / 16);
        }
        QWord &last = packet.Next();
        scTag(&last, BufferAddr(), DmaPacket::REFE, (uint32_t)(mFileSize - (n - 1) * kRingBytes + 15) / 16);
    } else {
        int n = std::max(1, (int)(((uint32_t)mFileSize + kChunkBytes - 17) / kChunkBytes));
        mPacket = (QWord *)MemAlloc(n * 16, "Movie packet", 64);
        mPacketQwords = n;
        memset(mPacket, 0, n * 16);
        // A header with no stream after it still gets a chain (of nothing).
        if (mFileSize == 16) scTag(mPacket, BufferAddr() + 16, DmaPacket::REFE, 0);
        else setToIPUtags(mPacket, BufferAddr() + 16, (uint32_t)mFileSize - 16);
    }
    SyncDCache(mPacket, mPacket + mPacketQwords);
}

int PsMovieDecode::StreamChunk() { return std::max(0, std::min((int)STREAM_BUF, mFileSize - mFile->Tell())); }

void PsMovieDecode::WaitRead() {
    if (mReadDone) return;
#ifdef ORV_DEBUG
    TheDebug << MakeString("%s: stream not done\n", mName);
#endif
    while (!mFile->ReadDone()) ClockSpin();
    mReadDone = true;
    SyncDCache(mBuffer + mStreamOffset, mBuffer + mStreamOffset + 0x7FFF);
}

void PsMovieDecode::StreamNextBuffer() {
    ORV_ASSERT_MSG(mStreamAddr - BufferAddr() - (uint32_t)mStreamOffset < STREAM_BUF / 2,
                   "mStreamAddr - (uint)mBuffer - mStreamOffset < STREAM_BUF / 2");
    WaitRead();
    mStreamOffset = mStreamOffset ? 0 : 0x8000;
    mFile->ReadAsync(mBuffer + mStreamOffset, StreamChunk());
    mReadDone = false;
}

void PsMovieDecode::SetFrame(float frame, bool loop) {
    if (!mBuffer || !mTarget || !mTarget->Ready()) return;
    if (mFile && !mReadDone && mFile->ReadDone()) {
        mReadDone = true;
        SyncDCache(mBuffer + mStreamOffset, mBuffer + mStreamOffset + 0x7FFF);
    }
    int f = (int)frame;
    if (loop) {
        f %= mNumFrames;
        if (f < 0) f += mNumFrames;
    } else {
        f = std::max(0, std::min(mNumFrames - 1, f));
    }
    if (f == mCurFrame) return;
    if (mPending) {
#ifdef ORV_DEBUG
        TheDebug << MakeString("%s: blocked on movie decode\n", mName);
#endif
        return;
    }
    if (f < mCurFrame) {
        mCurFrame = 0;
        if (mFile) {
            WaitRead();
            mFile->Seek(16, FILE_SEEK_SET);
            mFile->Read(mBuffer, StreamChunk());
            mStreamOffset = 0;
            mReadDone = true;
            mStreamAddr = BufferAddr();
            StreamNextBuffer();
        }
    } else {
        mCurFrame++;
        if (mFile) {
            uint32_t p = mStreamAddr - BufferAddr();
            if ((mStreamOffset == 0 && p >= 0x101 && p < 0x8000) || (mStreamOffset == 0x8000 && p > 0x8100))
                StreamNextBuffer();
        }
    }
    DisableDmac(kDmaFromIpu);
    mPending = true;
    if (!gCurrDecode) {
        gCurrDecode = this;
        StartDecode();
    } else {
        PsMovieDecode *m = gCurrDecode;
        while (m->mNextDecode) m = m->mNextDecode;
        m->mNextDecode = this;
    }
    EnableDmac(kDmaFromIpu);
}

void PsMovieDecode::StartDecode() {
    if (mCurFrame == 0) {
        RegWrite(D_ENABLEW, 0x10000);
        RegWrite(D4_CHCR, 0);
        RegWrite(D_ENABLEW, 0);
        RegWrite(IPU_CTRL, IPU_CTRL_RST);
        sceIpuSync(0, 0);
        RegWrite(IPU_CMD, 0);
        sceIpuSync(0, 0);
        RegWrite(IPU_CMD, 0x91000001);
        sceIpuSync(0, 0);
        setDMAtoIPU(mPacket);
        RegWrite(IPU_CTRL, 0);
        sceIpuStopDMA(&mIpuEnv);
    }
    if (mFile) {
        // What the unit fetched and did not use is sent again from the ring.
        uint32_t k = ((mIpuEnv.ipubp >> 8) & 0xF) + ((mIpuEnv.ipubp >> 16) & 3);
        mIpuEnv.d4madr -= 16 * k;
        mIpuEnv.d4qwc += k;
        mIpuEnv.ipubp &= 0x7F;
        if (mIpuEnv.d4madr < BufferAddr()) {
            // Back across the ring's start: the tail of the last pass, then the current tag
            // again, whatever tag that is (the saved ID would end a REFE's chain there).
            mIpuEnv.d4qwc = (BufferAddr() - mIpuEnv.d4madr) / 16;
            mIpuEnv.d4madr += kRingBytes;
            mIpuEnv.d4tadr -= 16;
            mIpuEnv.d4chcr = (mIpuEnv.d4chcr & ~0x70000000u) | (uint32_t)DmaPacket::REF << 28;
        }
    }
    sceIpuRestartDMA(&mIpuEnv);
    void *pixels = mTarget->LockPixels(mWidth, mHeight);
    mLocked = pixels != nullptr;
    if (!pixels) {
        // Nowhere to put the frame: it is dropped and the queue goes on.
        TheDebug.Notify(MakeString("%s: the texture has no pixels for the frame", mName));
        sceIpuStopDMA(&mIpuEnv);
        mPending = false;
        gCurrDecode = mNextDecode;
        mNextDecode = nullptr;
        if (gCurrDecode) gCurrDecode->StartDecode();
        return;
    }
    RegWrite(D3_MADR, DmaPacket::Physical(pixels) & 0x0FFFFFFF);
    RegWrite(D3_QWC, (uint32_t)mBlocks * 32);
    RegWrite(D3_CHCR, 0x100);
    int flags = getFlags();
    RegWrite(IPU_CTRL, (uint32_t)(flags & ~4) << 16);
    RegWrite(IPU_CMD, 0x18010000u | (uint32_t)(flags & 4) << 22);
}

void PsMovieDecode::EndDecode() {
    if (mLocked) mTarget->UnlockPixels();
    mLocked = false;
    if (DecodeEnds()) {
        RegWrite(IPU_CMD, 0x40000020);
        sceIpuSync(0, 0);
    } else {
        // Where its next frame starts is lost: the unit is reset, and the movie starts again
        // from its first frame at the next call.
#ifdef ORV_DEBUG
        TheDebug << MakeString("%s: frame %d does not end after its %d macroblocks\n", mName, mCurFrame, mBlocks);
#endif
        RegWrite(IPU_CTRL, IPU_CTRL_RST);
        mCurFrame = mNumFrames;
    }
    sceIpuStopDMA(&mIpuEnv);
    mStreamAddr = (uint32_t)RegRead(D4_MADR);
    mPending = false;
    gCurrDecode = mNextDecode;
    if (gCurrDecode) {
        mNextDecode = nullptr;
        gCurrDecode->StartDecode();
    }
}
