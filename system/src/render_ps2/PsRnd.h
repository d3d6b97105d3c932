#pragma once
#include "os/Debug.h"
#include "render/Rnd.h"
#include "render_ps2/DmaPacket.h"
#include <atomic>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

class MemHandle;
class PsMat;
class RndCam;

// One buffer's register values: what the display circuits read, and what drawing into it sets.
struct PsDispSet {
    uint64_t pmode, smode2, dispfb2, display2, bgcolor, dispfb1, display1;
};
struct PsDrawSet {
    uint64_t frame1, zbuf1, xyoffset1, scissor1, prmodecont, colclamp, dthe, test1;
};

// The double-buffer record: both buffers' sets, and once the size, the colour format, the
// buffers' base pages and the depth buffer's format and base page.
struct PsAABuff {
    PsDispSet disp[2];
    PsDrawSet draw[2];
    uint16_t width, height, psm;
    uint16_t fbp[2];
    uint16_t zpsm, zbp;
};

// Lays the two frame buffers and the depth buffer out from page 0 (each buffer width x height
// x bytes per pixel / 8 KB pages, the depth buffer 16-bit after them) and fills both buffers'
// sets: circuit 1 reads the buffer, circuit 2 the same one a line lower, half a pixel right and
// a line shorter, blended at one half.
void SetupFS_AA_buffer(PsAABuff &record, int width, int height, int psm, int ztest, int zpsm, bool clear);
// Writes one buffer's display set to the privileged registers: PMODE (circuit 2 on, circuit 1
// when anti-aliasing), SMODE2, DISPFB2, DISPLAY2, BGCOLOR, DISPLAY1, DISPFB1.
void PutDispBuffer(const PsAABuff &record, int buffer, bool antiAlias);

// The PlayStation 2 renderer. Each frame builds DMA packets in the scratchpad's two halves,
// copies each full half into a 512 KB ring with the fromSPR channel, and VIF1 drains the ring
// to the GS; the display is double-buffered (shown with the anti-alias blend of the two read
// circuits) and the frame clears the buffer it draws. GS registers go through a shadow so
// unchanged state is not sent again. Handle blocks that a frame's DMA still reads are freed at
// the start of the next frame (SyncFree). The waits of the frame (vertical blank, scan line,
// timer 0, ring space) end with a failure after a limit instead of hanging.
class PsRnd : public Rnd {
public:
    PsRnd();
    virtual ~PsRnd();

    DataNode Handle(DataArray *msg, bool warn) override;
    void Init() override;
    void Terminate() override;
    void ScreenDump(const char *base) override;
    void BeginDrawing() override;
    void EndDrawing() override;
    void MakeDrawTarget() override;
    void SetAspect(Aspect aspect) override;
    void SetTexClearWarning(bool on) override;

    // Immediate drawing straight into the frame packet, each flushed after it (CopyBuf is not).
    void DrawRect(const Orv::Rect &rect, const Orv::Color &color, RndMat *mat, const Orv::Color *rightColor,
                  const Orv::Color *bottomColor) override;
    float DrawString(const char *text, const Vector2 &pos, const Orv::Color &color) override;
    void DrawLine(const Vector3 &a, const Vector3 &b, const Orv::Color &color, bool depthTest) override;
    // The draw target's depth to 0 (farthest), its colour untouched.
    void ClearZBuffer() override;
    // The other buffer from this one (fromDrawn) or back, the source rectangle in texels,
    // blended by ALPHA when alpha is non-zero and depth-tested (GEQUAL) against z when non-zero.
    void CopyBuf(bool fromDrawn, float left, float top, float right, float bottom, uint64_t alpha, unsigned int z);
    void SetDepthOfField(RndCam *cam, float a, float b, float distance, float d) override;
    void UnSetDepthOfField() override;
    uint32_t FocusDepth() const { return mFocusDepth; }
    // The debug font's glyphs as offsets in 1/16 pixel, from the configuration's font.
    void FixFont();
    // The failure and notice screen: white text on dark blue, shown at once; waits for a
    // button on pad 0 only where one can be pressed.
    void Modal(bool &fatal, char *text);

    // A display mode: 640 or 512 wide (640 only for 480p), 448 (NTSC) or 512 (PAL) high, 16 or
    // 32 bits a pixel; movie sync not with 480p. Any other mode is refused with a notice: false.
    bool Reset(int width, int height, int bpp, bool movieSync, bool dtv);
    // Ends the frame's packet without the base renderer's end of frame.
    void StopDrawing();
    void SwapBuffers();
    void VSync();
    void FreePackets();
    void DoPointTests();
    // Frees a handle block once the GS has finished this frame; null is ignored.
    void SyncFree(MemHandle *block);

    // The draw set of the buffer being drawn (true) or of the other one.
    const PsDrawSet &BufferEnv(bool drawn) const;
    // The first 32-bit word of local memory after the depth buffer.
    int BuffersEndWord() const;
    const PsAABuff &Buffers() const { return mBuffers; }

    // The packet.
    void SetRegister(int reg, uint64_t value, uint64_t mask);
    void FlushPacket();
    int PacketQWords() const;
    DmaPacket &Packet() { return mPacket; }
    uint64_t Shadow(int reg) const { return mShadow[reg & 0x7F]; }
    const QWord *Ring() const { return mRing; }
    static QWord *HalfA();
    static QWord *HalfB();
    static const int kHalfQWords = 511;
    static const int kRingBytes = 512 << 10;

    int DisplayIndex() const { return mDisplayIndex; }
    int SwapTarget() const { return mSwapTarget; }
    int ScreenDumpCount() const { return mScreenDumps; }
    bool MovieSync() const { return mMovieSync; }
    bool Progressive() const { return mProgressive; }
    const std::list<MemHandle *> &DeferredFrees() const { return mDeferred; }

    // The cameras whose projection follows the aspect.
    void AddCamera(RndCam *cam) { mCameras.push_back(cam); }
    void RemoveCamera(RndCam *cam) { mCameras.remove(cam); }

private:
    void UpdateStats();
    void UploadMicrocode();
    void RingOn();
    void RingOff();
    bool FrameDue() const;
    void DepthOfFieldPasses();
    DataNode OnSetDepthOfField(DataArray *msg);

    // A glyph: its strokes, each a polyline of (x, y) offsets; the font's points in all.
    struct Glyph {
        std::vector<std::vector<std::pair<int, int>>> strokes;
        int points = 0;
    };
    std::vector<Glyph> mGlyphs;
    // The modal callback before Init put the screen's there.
    Debug::ModalCallbackFunc *mOldModal = nullptr;

    uint64_t mShadow[128];
    int mSwapTarget;
    int mDisplayIndex;
    // The buffer the display shows.
    int mShown;
    PsAABuff mBuffers;
    int mScreenDumps;
    QWord *mRing;
    bool mMovieSync;
    bool mProgressive;
    // A video mode this renderer set since its Init runs: a reset waits for its vertical blank.
    bool mVideoSet = false;
    uint32_t mFocusDepth;
    std::list<MemHandle *> mDeferred;
    std::list<RndCam *> mCameras;
    // The frame packet's record: five pointers do not fit the 32 bytes before the scratchpad's
    // first half, so it lives here and the halves stay where the console has them.
    DmaPacket mPacket;
};

extern PsRnd ThePsRnd;
// The frame's counters (the renderer's statistics block).
extern RndStats &ThePsStats;
// Vertical blanks counted by SyncHandler.
extern std::atomic<int> gVCount;
int SyncHandler(int cause);

// A colour as the RGBAQ register, and Q: R, G, B = component x 255 and A = alpha x 128, or with
// a material its colour scales (HIGHLIGHT: A is the small constant it adds), each truncated and
// held to its 8-bit field.
uint64_t MakeRGBAQ(const Orv::Color &color, float q, PsMat *mat = nullptr);
// The debug service's modal callback: PsRnd::Modal on the renderer.
void PsModal(bool &fatal, char *text);
