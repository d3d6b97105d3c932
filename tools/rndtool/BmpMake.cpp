/*
 * Draws generated pictures for content scripts and saves them as BMP files. OnBmpMake reads the
 * script call, hands digits and times signs to MakeSign, and for the other patterns collects
 * colour stops, fills a palette where the depth needs one and colours pixel by pixel. Ramp turns a
 * position from 0 to 1 into a colour and serves both palette and pixels. The result is 1 when the
 * file was saved, otherwise 0.
 */
#include "BmpMake.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
};

// Red sits in the low byte, so 0x0000FF is pure red and 0xFF0000 pure blue.
Rgb Unpack(int packed) {
    return {(packed & 0xFF) / 255.0f, ((packed >> 8) & 0xFF) / 255.0f, ((packed >> 16) & 0xFF) / 255.0f};
}

// The colour at t (0 to 1) along the stops.
Rgb Ramp(const std::vector<Rgb> &stops, float t) {
    // Callers must pass at least one stop; a single one needs no blending.
    if (stops.size() == 1) return stops[0];
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    // With three stops and t = 0.75, at is 1.5: i is 1, f is 0.5, and the colour lies halfway
    // between the second and third stops.
    float at = t * (float)(stops.size() - 1);
    int i = (int)at;
    // At t = 1 i is the last stop, and stops[i + 1] would read past the end.
    if (i >= (int)stops.size() - 1) return stops.back();
    float f = at - (float)i;
    const Rgb &a = stops[i], &b = stops[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// The same picture from every run: a hash of the position.
float Noise(int x, int y) {
    // Unsigned arithmetic wraps on overflow by definition, so the hash comes out the same
    // everywhere. Its low 16 bits are scaled to 0 to 1, both ends included.
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Clamps first, then rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t Byte(float f) { return (uint8_t)(f <= 0 ? 0 : f >= 1 ? 255 : (int)(f * 255 + 0.5f)); }

// Whether (x, y) lies on a seven-segment digit's lit segments (top, top right, bottom right,
// bottom, bottom left, top left, middle), strokes a sixth of the width thick, inside a margin.
bool OnDigit(int digit, int x, int y, int w, int h) {
    static const unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // A width of 60 gives strokes of 10 and a margin of 5, so the left stroke covers columns 5 to
    // 14 and the right one 45 to 54. Narrow pictures still get a stroke of one pixel.
    int t = w / 6 > 0 ? w / 6 : 1, m = t / 2;
    int l = m, r = w - 1 - m, top = m, bot = h - 1 - m, mid = h / 2;
    bool left = x >= l && x < l + t, right = x > r - t && x <= r;
    bool across = x >= l && x <= r;
    // Both halves include the middle row, so a side lit in both has no gap there.
    bool upper = y >= top && y <= mid, lower = y >= mid && y <= bot;
    bool on[7] = {across && y >= top && y < top + t, right && upper, right && lower, across && y > bot - t && y <= bot,
                  left && lower, left && upper, across && y >= mid - t / 2 && y < mid - t / 2 + t};
    // Bit i of the digit's entry switches on[i], so the order of that array and of the bits must
    // stay matched.
    for (int i = 0; i < 7; i++)
        if ((kSegments[digit] >> i & 1) && on[i]) return true;
    return false;
}

// Whether (x, y) lies on a times sign: both diagonals, a sixth of the width thick.
bool OnTimes(int x, int y, int w, int h) {
    float t = w / 6.0f > 1 ? w / 6.0f : 1;
    // y is stretched to the width's scale, so the diagonals run corner to corner in pictures that
    // aren't square. The 1.4 below is about the square root of 2, turning thickness across a
    // diagonal into distance along x.
    float fx = x + 0.5f, fy = (y + 0.5f) * (float)w / (float)h;
    return std::fabs(fx - fy) < t / 2 * 1.4f || std::fabs(fx + fy - w) < t / 2 * 1.4f;
}

// {bmp_make FILE digit W H D} and {bmp_make FILE times W H}: white strokes on clear, 32 bits.
DataNode MakeSign(DataArray *a, Symbol kind) {
    static Symbol digit("digit");
    const char *file = a->Str(1);
    // The digit is read only for that kind, as a times call ends after its height.
    int w = a->Int(3), h = a->Int(4), d = kind == digit ? a->Int(5) : 0;
    if (w < 4 || h < 4 || w > 4096 || h > 4096 || d < 0 || d > 9) {
        TheDebug.Notify(MakeString("bmp_make: %s %dx%d (%d) is not a picture it makes", kind.Str(), w, h, d));
        return DataNode(0);
    }
    RndBitmap bm;
    bm.Create(w, h, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            bool on = kind == digit ? OnDigit(d, x, y, w, h) : OnTimes(x, y, w, h);
            // Alpha follows the stroke, leaving the background fully transparent.
            bm.SetPixelColor(x, y, on ? 255 : 0, on ? 255 : 0, on ? 255 : 0, on ? 255 : 0);
        }
    return DataNode(bm.SaveBmp(file) ? 1 : 0);
}

DataNode OnBmpMake(DataArray *a) {
    const char *file = a->Str(1);
    Symbol kind = a->Sym(2);
    static Symbol checker("checker"), gradient("gradient"), radial("radial"), noise("noise"), digit("digit"),
        times("times");
    // Must come before the depth is read below, since signs have no depth argument.
    if (kind == digit || kind == times) return MakeSign(a, kind);
    int w = a->Int(3), h = a->Int(4), bpp = a->Int(5);
    if (kind != checker && kind != gradient && kind != radial && kind != noise) {
        TheDebug.Notify(MakeString("bmp_make: no pattern %s", kind.Str()));
        return DataNode(0);
    }
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || !(bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) {
        TheDebug.Notify(MakeString("bmp_make: %dx%d at %d bpp is not a picture it makes", w, h, bpp));
        return DataNode(0);
    }
    std::vector<Rgb> stops;
    // At least 1, because the checker divides by it: a width of 64 gives 8, a width of 5 gives 1.
    int cell = w / 8 > 0 ? w / 8 : 1;
    static Symbol cellSym("cell");
    for (int i = 6; i < a->Size(); i++) {
        // (cell N): the checker's squares, N pixels a side.
        if (a->Type(i) == kDataArray) {
            DataArray *opt = a->Array(i);
            if (opt->Size() > 1 && opt->Sym(0) == cellSym && opt->Int(1) > 0) cell = opt->Int(1);
            continue;
        }
        stops.push_back(Unpack(a->Int(i)));
    }
    // From here stops is never empty, which Ramp and the checker's remainder both rely on.
    if (stops.empty()) stops = {Unpack(0xFFFFFF), Unpack(0)};
    RndBitmap bm;
    bm.Create(w, h, 0, bpp, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    if (bpp <= 8) {
        int n = 1 << bpp;
        for (int i = 0; i < n; i++) {
            // Dividing by n - 1 puts the first stop in entry 0 and the last stop in the last
            // entry, 15 or 255.
            Rgb c = Ramp(stops, (float)i / (float)(n - 1));
            bm.SetPaletteColor(i, Byte(c.r), Byte(c.g), Byte(c.b), 255);
        }
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Rgb c;
            if (kind == checker) {
                // With cells of 8, pixel (20, 9) is in column 2, row 1; 3 % 2 picks the second of
                // two colours. More colours form diagonal bands.
                c = stops[((x / cell) + (y / cell)) % stops.size()];
            } else if (kind == gradient) {
                // The last column reaches the last stop exactly; a width of 1 would otherwise
                // divide zero by zero.
                c = Ramp(stops, w > 1 ? (float)x / (float)(w - 1) : 0);
            } else if (kind == radial) {
                float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
                // Doubling the distance from the centre puts the last stop at the middle of each
                // edge, and the corners, about 1.41, are clamped to it. The rings stretch with the
                // picture's sides.
                c = Ramp(stops, std::sqrt(dx * dx + dy * dy) * 2);
            } else {
                c = Ramp(stops, Noise(x, y));
            }
            bm.SetPixelColor(x, y, Byte(c.r), Byte(c.g), Byte(c.b), 255);
        }
    return DataNode(bm.SaveBmp(file) ? 1 : 0);
}

}

void BmpMakeInit() { DataRegisterFunc(Symbol("bmp_make"), OnBmpMake); }
