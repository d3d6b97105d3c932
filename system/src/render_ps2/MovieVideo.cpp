// The full-screen player's pictures: the video ring the toIPU channel reads, and the upload of
// each decoded picture into the back frame buffer.
#include "os/Debug.h"
#include "platform/ee/Arena.h"
#include "platform/ee/Timer0.h"
#include "platform/gs/Dmac.h"
#include "platform/gs/GsPsm.h"
#include "platform/gs/Regs.h"
#include "render_ps2/MoviePlayer_local.h"
#include "render_ps2/PsMovie.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <algorithm>
#include <cstring>

namespace {

const int kPiece = 4096;

// Where the CPU writes what the DMA reads without a cache write-back.
uint8_t *Uncached(uint8_t *p) { return ArenaContains(p) ? (uint8_t *)UncachedAddress(p) : p; }

int RingDistance(const uint8_t *from, const uint8_t *to) {
    return (int)(((intptr_t)(to - from)) & (Video::kRingBytes - 1));
}

}

Video::Video(sceMpeg *decoder, DemuxFunc *demux)
    : mRing(nullptr), mWrite(nullptr), mDmaStart(nullptr), mDmaEnd(nullptr), mPicture(nullptr), mMacroblocks(0),
      mUploadPacket(nullptr), mBackgroundLines(0), mSavedWidth(0), mSavedBpp(0), mSavedProgressive(false), mDemux(demux),
      mDecoder(decoder), mPictures(0) {
    PsMovie::Terminate();
    mSavedWidth = ThePsRnd.ScreenWidth();
    mSavedBpp = ThePsRnd.ScreenBpp();
    mSavedProgressive = ThePsRnd.Progressive();
    ThePsRnd.Reset(640, ThePsRnd.ScreenHeight(), 32, true, false);
    mMacroblocks = (ThePsRnd.ScreenWidth() * ThePsRnd.ScreenHeight() + 255) / 256;
    mRing = (uint8_t *)gMovieAlloc(kRingBytes, 64);
    mPicture = (uint8_t *)gMovieAlloc(mMacroblocks * 1024, 64);
    mDmaStart = mRing;
    mDmaEnd = mWrite = mRing + 16;
}

Video::~Video() {
    gMovieFree(mRing);
    gMovieFree(mPicture);
    MemFree(mUploadPacket);
    ThePsRnd.Reset(mSavedWidth, ThePsRnd.ScreenHeight(), mSavedBpp, false, mSavedProgressive);
    PsMovie::Init();
}

int Video::MaxSyncs() const { return ThePsRnd.ScreenHeight() == 448 ? 485 : 585; }

int Video::BackgroundTime() const {
    return std::min((int)RegRead(T0_COUNT) + mBackgroundLines, MaxSyncs());
}

int Video::Stream(unsigned char *data, int n) {
    if (n < 0 || n >= (int)kRingBytes) {
        // A packet no ring can hold would be offered for ever.
        TheDebug.Notify(MakeString("Movie: a video packet of %d bytes dropped (the ring holds %d)", n, (int)kRingBytes));
        return 1;
    }
    int free;
    if (mDmaStart == mWrite) free = mDmaStart == mDmaEnd ? kRingBytes : 0;
    else free = RingDistance(mWrite, mDmaStart);
    // The ring is never filled to the last byte: a full ring would read as an empty one.
    if (free <= n) return 0;
    int first = std::min(n, (int)(mRing + kRingBytes - mWrite));
    memcpy(Uncached(mWrite), data, first);
    memcpy(Uncached(mRing), data + first, n - first);
    mWrite = mRing + (mWrite - mRing + n) % kRingBytes;
    return 1;
}

void Video::Decode() {
    mDmaStart = mDmaEnd;
    int a = RingDistance(mDmaEnd, mWrite);
    bool gaveUp = false;
    while (a < kPiece) {
        if (!mDemux(mDecoder, true)) {
            gaveUp = true;
            break;
        }
        a = RingDistance(mDmaEnd, mWrite);
    }
    if (gaveUp && a < 16) {
        // The last bytes go in a whole quadword; the ring is padded with zeros up to its end
        // so that what comes later follows them.
        int up = (a + 15) & ~15;
        uint8_t *end = mDmaStart + up;
        if (end > mWrite) memset(Uncached(mWrite), 0, end - mWrite);
        a = up;
        mWrite = end == mRing + kRingBytes ? mRing : end;
    } else {
        a &= ~15;
    }
    int size = std::min(a, kPiece);
    size = std::min(size, (int)(mRing + kRingBytes - mDmaStart));
    RegWrite(D4_QWC, (uint32_t)(size / 16));
    RegWrite(D4_MADR, DmaPacket::Physical(mDmaStart));
    RegWrite(D4_CHCR, D_CHCR_STR | D_CHCR_DIR);
    mDmaEnd = mDmaStart + size;
    if (mDmaEnd == mRing + kRingBytes) mDmaEnd = mRing;
}

bool Video::ProcessPicture() {
    if (sceMpegGetPicture(mDecoder, mPicture, mMacroblocks) < 0) return false;
    int w = mDecoder->width, h = mDecoder->height;
    if (!mUploadPacket) {
        mBackgroundLines = (int)(w * h * 0.000151);
        mUploadPacket = PsTex::MakeMoviePacket(w, h, PSMCT32, (QWord *)mPicture, true);
    } else {
        while ((int)RegRead(T0_COUNT) < MaxSyncs()) mDemux(mDecoder, false);
    }
    ThePsRnd.BeginDrawing();
    const PsDrawSet &env = ThePsRnd.BufferEnv(true);
    int fbp = (int)(env.frame1 & 0x1FF), fbw = (int)((env.frame1 >> 16) & 0x3F), psm = (int)((env.frame1 >> 24) & 0x3F);
    PsTex::LoadMovie(mUploadPacket, fbp * 32, fbw, psm, w, h);
    ThePsRnd.EndDrawing();
    mPictures++;
    return true;
}
