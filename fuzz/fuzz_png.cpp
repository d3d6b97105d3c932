// Reads any bytes as a PNG file: one the reader cannot take must be refused with its notice and
// the bitmap left as it was, never read or written outside its buffers; one it takes is decoded
// pixel by pixel and made into the console's form, as the resource cache does.
#include "FuzzSupport.h"
#include "render/Bitmap.h"
#include "utl/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(false), true);
    (void)sInit;
    fuzz::Run([&] {
        RndBitmap bm;
        bm.Create(2, 2, 0, 8, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        if (!bm.LoadPng(data, (int)size, "fuzz")) {
            if (bm.Width() != 2 || bm.Bpp() != 8) __builtin_trap();
            return;
        }
        int64_t pixels = (int64_t)bm.Width() * bm.Height();
        if (pixels > (1 << 20)) return;
        uint8_t r, g, b, a;
        for (int y = 0; y < bm.Height(); y++)
            for (int x = 0; x < bm.Width(); x++) bm.PixelColor(x, y, r, g, b, a);
        RndBitmap ps2;
        ps2.Create(bm, bm.Bpp(), RndBitmap::kABGR_GS, nullptr);
        MemStream out;
        ps2.Save(out);
    });
    return 0;
}
