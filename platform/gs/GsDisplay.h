#pragma once
#include <cstdint>
#include <vector>

// The display read-out: what the GS's two read circuits show, as an RGBA picture at the size
// of the displayed buffer area (DW / (MAGH + 1) by DH / (MAGV + 1), the larger of the enabled
// circuits). Each circuit reads its buffer (DISPFB) from DBX, DBY; its picture starts
// (DX - standard DX) / (MAGH + 1) pixels right and (DY - standard DY) / (MAGV + 1) lines down of
// the mode's standard picture start, fractions interpolated between neighbours, and it fetches
// only inside its own rectangle (DBX, DBY and its displayed size), repeating its edge pixels.
// Circuit 1, when enabled, is blended over circuit 2 (or the background colour with SLBG) by
// ALP (MMOD 1) or its own alpha (MMOD 0, 0x80 full). 16-bit pixels are A1B5G5R5 with each
// colour shifted left 3. Fields are not interlaced: each vertical blank reads out the whole
// picture.

struct GsFrame {
    int width = 0;
    int height = 0;
    // The vertical blank that showed it (0 for a read outside one).
    uint32_t vblank = 0;
    // One word a pixel, red in the lowest byte, alpha 0xFF.
    std::vector<uint32_t> rgba;
    bool operator==(const GsFrame &o) const { return width == o.width && height == o.height && rgba == o.rgba; }
};

// The picture the circuits show now.
void GsReadDisplay(GsFrame &frame);

// Called at each vertical blank whose picture differs from the one handed out before (the
// first one always), or that follows a write of the display registers (a swap, which shows a
// new frame even when it looks like the last), outside interrupts' way: no device lock is held. Watching costs a
// read-out at every vertical blank; nobody watching, nothing is read.
typedef void GsFrameFunc(const GsFrame &frame, void *arg);
int GsAddFrameWatcher(GsFrameFunc *func, void *arg);
void GsRemoveFrameWatcher(int id);

// For the vertical blank: reads out (device lock held) and says whether there is a new
// picture to hand out; then hands it out (lock not held).
bool GsDisplayCapture(uint32_t vblank, bool swapped);
void GsDisplayDeliver();
// Forgets the last picture handed out, so the next one counts as new (a new video output).
void GsDisplayForget();
