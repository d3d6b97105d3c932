#pragma once
#include "platform/ipu/Ipu.h"
#include "render_ps2/DmaPacket.h"
#include <cstdint>

class File;
class FilePath;

// A movie texture's decoding: an IPU movie file ("ipu": 16 bytes of header, then its frames'
// bit stream) held whole in memory or streamed from the disc through a 64 KB ring of two 32 KB
// halves, fed to the image processing unit by a toIPU chain, each frame's macroblocks (16-bit
// pixels) taken by fromIPU into the texture's pixel memory. All movies share the one unit: a
// frame decodes while the others wait in a queue, and the fromIPU end interrupt completes it
// and starts the next; between two frames the unit's bit position and its input DMA are saved,
// so movies interleave frame by frame. A movie goes forward one frame a call, or restarts at
// frame 0.
//
// The texture class of the renderer's movies holds one of these with the texture's side as
// its target. A header the unit cannot decode (no frames, sides that are not whole
// macroblocks, 2047 macroblocks or more, a file shorter than its header) leaves the movie
// empty with a notice, as does a target that has no pixels for it.
class PsMovieDecode {
public:
    enum { MAX_BLOCKS = 2047 };
    enum { STREAM_BUF = 0x8000 };

    // Where the frames go: the texture's pixels (width x height of 16 bits, the macroblocks
    // one after another), locked while the unit writes them. Null when it has none.
    class Target {
    public:
        virtual ~Target() {}
        virtual void *LockPixels(int width, int height) = 0;
        virtual void UnlockPixels() = 0;
        // The texture holds the movie's pixels (one that refused the movie's size does not):
        // until then no frame is decoded.
        virtual bool Ready() const { return true; }
    };

    explicit PsMovieDecode(Target *target);
    ~PsMovieDecode();
    PsMovieDecode(const PsMovieDecode &) = delete;
    PsMovieDecode &operator=(const PsMovieDecode &) = delete;

    // The movie's name in messages.
    void SetName(const char *name) { mName = name; }
    void SetFile(const FilePath &path, bool stream);
    // Asks for the frame (truncated; wrapped with `loop`, else held at the ends).
    void SetFrame(float frame, bool loop);
    // Waits (at most the register wait limit) until no frame of this movie is queued or
    // decoding, then lets the file go.
    void DeactivateDecode();
    bool Pending() const { return mPending; }
    // Waits as DeactivateDecode does, keeping the file; false when the wait gave up.
    bool WaitIdle();

    bool Loaded() const { return mBuffer != nullptr; }
    bool Streaming() const { return mFile != nullptr; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int NumFrames() const { return mNumFrames; }
    int CurFrame() const { return mCurFrame; }
    int Blocks() const { return mBlocks; }
    const QWord *Packet() const { return mPacket; }

    // The fromIPU end handler (the movie textures' Init installs it), and the head of the
    // queue (null while the unit is idle).
    static int HandleEnd(int channel);
    static PsMovieDecode *Current();
    // Waits until the unit has ended every queued frame: a movie texture going away must not
    // be written into, nor unlocked, once it is no longer whole.
    static void WaitAllIdle();

private:
    void StartDecode();
    void EndDecode();
    int StreamChunk();
    void StreamNextBuffer();
    void WaitRead();
    bool Refuse(const char *why);
    uint32_t BufferAddr() const;

    Target *mTarget;
    const char *mName = "movie";
    bool mStream = false;
    uint8_t *mBuffer = nullptr;
    int mFileSize = 0;
    int mWidth = 0, mHeight = 0, mNumFrames = 0, mCurFrame = 0, mBlocks = 0;
    QWord *mPacket = nullptr;
    int mPacketQwords = 0;
    sceIpuDmaEnv mIpuEnv = {};
    PsMovieDecode *mNextDecode = nullptr;
    File *mFile = nullptr;
    int mStreamOffset = 0;
    bool mReadDone = true;
    // The toIPU channel's (physical) address when this movie's last frame ended.
    uint32_t mStreamAddr = 0;
    bool mPending = false;
    bool mLocked = false;
};
