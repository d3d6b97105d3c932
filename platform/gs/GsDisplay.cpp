/*
 * Builds the picture the GS puts out and hands it to the frame watchers. GsReadDisplay turns the
 * display registers into two read circuits and blends circuit 1 over circuit 2 or the background
 * colour. At a vertical blank GsDisplayCapture decides whether there is a frame to show and keeps
 * it in gLast; when it returns true, GsDisplayDeliver passes a copy to the watchers. The watcher
 * list, the last frame and its source are guarded by gWatchLock, the GS itself by the device lock.
 */
#include "platform/gs/GsDisplay.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/Gs.h"
#include <algorithm>
#include <mutex>

namespace {

struct Circuit {
    bool on;
    uint32_t bp;
    int bw, psm;
    int dbx, dby;
    int width, height;
    // Shift against the standard start, in 1/256 pixel.
    int shiftX, shiftY;
};

// Rounds down for negative values too: -1 over 256 gives -1, where plain division gives 0. `b`
// must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

Circuit ReadCircuit(GsDevice &gs, int n, bool on) {
    uint64_t fb = gs.Privileged(n == 1 ? GS_DISPFB1 : GS_DISPFB2);
    uint64_t disp = gs.Privileged(n == 1 ? GS_DISPLAY1 : GS_DISPLAY2);
    Circuit c;
    c.on = on;
    // The register counts in pages, ReadPixel in blocks, 32 to a page.
    c.bp = (uint32_t)GsField(fb, 0, 9) * 32;
    c.bw = (int)GsField(fb, 9, 6);
    c.psm = (int)GsField(fb, 15, 5);
    c.dbx = (int)GsField(fb, 32, 11);
    c.dby = (int)GsField(fb, 43, 11);
    int dx = (int)GsField(disp, 0, 12), dy = (int)GsField(disp, 12, 11);
    int magh = (int)GsField(disp, 23, 4) + 1, magv = (int)GsField(disp, 27, 2) + 1;
    // Sizes are stored less one and in magnified units: a width field of 2559 with magh 4 is 2560
    // / 4 = 640 pixels.
    c.width = ((int)GsField(disp, 32, 12) + 1) / magh;
    c.height = ((int)GsField(disp, 44, 11) + 1) / magv;
    int sx, sy;
    gs.StandardStart(sx, sy);
    // With a standard start of 636, DX 640 and magh 4 the shift is 4 * 256 / 4 = 256, one whole
    // pixel.
    c.shiftX = FloorDiv((dx - sx) * 256, magh);
    c.shiftY = FloorDiv((dy - sy) * 256, magv);
    return c;
}

// One buffer pixel as r, g, b and alpha (GS range, 0x80 full).
void Pixel(const GsMemory &mem, const Circuit &c, int x, int y, int rgba[4]) {
    // Positions past the buffer's 2048 x 2048 range stick to its edge and do not wrap.
    x = std::max(0, std::min(x, 2047));
    y = std::max(0, std::min(y, 2047));
    switch (c.psm) {
    case PSMCT32:
    case PSMCT24: {
        uint32_t v = mem.ReadPixel(PSMCT32, c.bp, c.bw, x, y);
        rgba[0] = v & 0xFF;
        rgba[1] = (v >> 8) & 0xFF;
        rgba[2] = (v >> 16) & 0xFF;
        // The 24-bit format has no alpha of its own and counts as full.
        rgba[3] = c.psm == PSMCT24 ? 0x80 : (int)(v >> 24);
        break;
    }
    case PSMCT16:
    case PSMCT16S: {
        uint32_t v = mem.ReadPixel(c.psm, c.bp, c.bw, x, y);
        rgba[0] = (v & 0x1F) << 3;
        rgba[1] = ((v >> 5) & 0x1F) << 3;
        rgba[2] = ((v >> 10) & 0x1F) << 3;
        rgba[3] = v & 0x8000 ? 0x80 : 0;
        break;
    }
    default: rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0; break;
    }
}

// Where output pixel (x, y) falls in the circuit's rectangle, in 1/256 pixel: its display
// area starts the shift later on the line (DX) and lower on the screen (DY).
void Place(const Circuit &c, int x, int y, int &qx, int &qy) {
    qx = x * 256 - c.shiftX;
    qy = y * 256 - c.shiftY;
}

// Whether the circuit's display area covers any of output pixel (x, y).
bool Covers(const Circuit &c, int x, int y) {
    int qx, qy;
    Place(c, x, y, qx, qy);
    // A pixel covered only in part still counts, hence -256 and not 0 as the lower bound.
    return c.on && qx > -256 && qx < c.width * 256 && qy > -256 && qy < c.height * 256;
}

// The circuit's colour at output pixel (x, y), interpolated where its shift has a fraction;
// a read circuit fetches only inside its own rectangle, its edge pixels standing for beyond.
void Sample(const GsMemory &mem, const Circuit &c, int x, int y, int out[4]) {
    int qx, qy;
    Place(c, x, y, qx, qy);
    // Rounding down keeps the fractions within 0-255: qx -64 gives px -1 and fx 192.
    int px = FloorDiv(qx, 256), py = FloorDiv(qy, 256), fx = qx - px * 256, fy = qy - py * 256;
    auto fetch = [&](int u, int v, int rgba[4]) {
        u = std::max(0, std::min(u, c.width - 1));
        v = std::max(0, std::min(v, c.height - 1));
        Pixel(mem, c, c.dbx + u, c.dby + v, rgba);
    };
    int a[4], b[4];
    fetch(px, py, a);
    if (fx) {
        fetch(px + 1, py, b);
        // The weights add up to 256 and the 128 rounds: 100 and 200 with fx 64 give 32128 >> 8 =
        // 125.
        for (int i = 0; i < 4; i++) a[i] = (a[i] * (256 - fx) + b[i] * fx + 128) >> 8;
    }
    if (fy) {
        int d[4];
        fetch(px, py + 1, d);
        if (fx) {
            fetch(px + 1, py + 1, b);
            for (int i = 0; i < 4; i++) d[i] = (d[i] * (256 - fx) + b[i] * fx + 128) >> 8;
        }
        // Mixes the two rows, each already mixed across, by the vertical fraction.
        for (int i = 0; i < 4; i++) a[i] = (a[i] * (256 - fy) + d[i] * fy + 128) >> 8;
    }
    for (int i = 0; i < 4; i++) out[i] = a[i];
}

std::mutex gWatchLock;
struct Watcher {
    int id;
    GsFrameFunc *func;
    void *arg;
};
std::vector<Watcher> gWatchers;
int gNextWatcher = 1;
GsFrame gLast;
bool gHaveLast = false;

// What the picture is made of: the memory's write count and the display registers. While
// none of it moves, neither does the picture, so a blank that follows no drawing (a load, a
// frame held) is not read back again.
struct Source {
    uint64_t memGen, pmode, fb1, fb2, disp1, disp2, bg;
    int sx, sy;
    bool operator==(const Source &o) const {
        return memGen == o.memGen && pmode == o.pmode && fb1 == o.fb1 && fb2 == o.fb2 && disp1 == o.disp1 &&
               disp2 == o.disp2 && bg == o.bg && sx == o.sx && sy == o.sy;
    }
};
Source gLastSource;

Source ReadSource() {
    DeviceLock lk;
    GsDevice &gs = TheGs();
    Source s;
    // Mem() draws the waiting primitives first, so the count takes in what they write.
    s.memGen = gs.Mem().Generation();
    s.pmode = gs.Privileged(GS_PMODE);
    s.fb1 = gs.Privileged(GS_DISPFB1);
    s.fb2 = gs.Privileged(GS_DISPFB2);
    s.disp1 = gs.Privileged(GS_DISPLAY1);
    s.disp2 = gs.Privileged(GS_DISPLAY2);
    s.bg = gs.Privileged(GS_BGCOLOR);
    gs.StandardStart(s.sx, s.sy);
    return s;
}

}

void GsReadDisplay(GsFrame &frame) {
    DeviceLock lk;
    GsDevice &gs = TheGs();
    uint64_t pmode = gs.Privileged(GS_PMODE);
    Circuit c1 = ReadCircuit(gs, 1, pmode & 1), c2 = ReadCircuit(gs, 2, pmode & 2);
    bool useAlp = pmode & (1 << 5), background = pmode & (1 << 7);
    int alp = (int)GsField(pmode, 8, 8);
    uint64_t bg = gs.Privileged(GS_BGCOLOR);
    int bgc[3] = {(int)(bg & 0xFF), (int)((bg >> 8) & 0xFF), (int)((bg >> 16) & 0xFF)};
    int w = 0, h = 0;
    // The picture is as large as the larger circuit in each direction; with both off it is empty,
    // 0 x 0.
    for (const Circuit *c : {&c1, &c2}) {
        if (!c->on) continue;
        w = std::max(w, c->width);
        h = std::max(h, c->height);
    }
    frame.width = w;
    frame.height = h;
    frame.vblank = gs.VblankCount();
    frame.rgba.assign((size_t)w * h, 0);
    const GsMemory &mem = gs.Mem();
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int lower[4] = {bgc[0], bgc[1], bgc[2], 0x80};
            // PMODE bit 7 puts the background colour in circuit 2's place; it also shows where
            // circuit 2 does not reach.
            if (!background && Covers(c2, x, y)) Sample(mem, c2, x, y, lower);
            int out[3] = {lower[0], lower[1], lower[2]};
            if (Covers(c1, x, y)) {
                int upper[4];
                Sample(mem, c1, x, y, upper);
                // Pixel alpha is scaled so that 0x80 becomes 255 and 0x40 becomes 127; higher
                // values are capped at full.
                int a = useAlp ? alp : std::min(upper[3], 0x80) * 255 / 0x80;
                // Rounded to nearest: 200 over 100 with alpha 127 gives (25400 + 12800 + 127) /
                // 255 = 150.
                for (int i = 0; i < 3; i++) out[i] = (upper[i] * a + lower[i] * (255 - a) + 127) / 255;
            }
            frame.rgba[(size_t)y * w + x] = (uint32_t)out[0] | (uint32_t)out[1] << 8 | (uint32_t)out[2] << 16 | 0xFF000000u;
        }
    }
}

int GsAddFrameWatcher(GsFrameFunc *func, void *arg) {
    std::lock_guard<std::mutex> lk(gWatchLock);
    gWatchers.push_back(Watcher{gNextWatcher, func, arg});
    // Ids count up and are not handed out again after a removal.
    return gNextWatcher++;
}

void GsRemoveFrameWatcher(int id) {
    std::lock_guard<std::mutex> lk(gWatchLock);
    gWatchers.erase(std::remove_if(gWatchers.begin(), gWatchers.end(), [id](const Watcher &w) { return w.id == id; }),
                    gWatchers.end());
}

// True means gLast holds a frame that should be delivered. `swapped` forces this even when the
// picture is the same.
bool GsDisplayCapture(uint32_t vblank, bool swapped) {
    {
        std::lock_guard<std::mutex> lk(gWatchLock);
        // With nobody watching, the costly read-out is skipped.
        if (gWatchers.empty()) return false;
    }
    // gWatchLock is let go before this. GsVblankEvent comes in holding the device lock, so the
    // order is device lock, then watch lock; taking them the other way round could deadlock.
    Source source = ReadSource();
    {
        std::lock_guard<std::mutex> lk(gWatchLock);
        if (gHaveLast && source == gLastSource) {
            if (!swapped) return false;
            // The same source means the same pixels, so only the blank number is renewed.
            gLast.vblank = vblank;
            return true;
        }
    }
    GsFrame frame;
    GsReadDisplay(frame);
    frame.vblank = vblank;
    std::lock_guard<std::mutex> lk(gWatchLock);
    gLastSource = source;
    // Memory can change outside the shown area and leave an equal frame. The source is stored
    // before this test, so the next blank can still take the short way above.
    if (gHaveLast && frame == gLast && !swapped) return false;
    gLast = std::move(frame);
    gHaveLast = true;
    return true;
}

void GsDisplayDeliver() {
    std::vector<Watcher> watchers;
    GsFrame frame;
    {
        std::lock_guard<std::mutex> lk(gWatchLock);
        // Copied so that the functions run without the lock and may add or remove watchers
        // themselves. One removed after this point can still be called with this frame.
        watchers = gWatchers;
        frame = gLast;
    }
    for (const Watcher &w : watchers) w.func(frame, w.arg);
}

void GsDisplayForget() {
    std::lock_guard<std::mutex> lk(gWatchLock);
    // Makes the next capture read the display in full, even if its source has not changed.
    gHaveLast = false;
    gLast = GsFrame();
}
