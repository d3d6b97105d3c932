// Reads any bytes as a BMP file: a file the reader cannot take must be refused with its notice,
// never read or written outside its buffers; one it takes is decoded pixel by pixel, given its
// mips and an alpha from itself, and written back out as a record.
#include "FuzzSupport.h"
#include "render/Bitmap.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(false), true);
    (void)sInit;
    fuzz::Run([&] {
        BufStream s((void *)data, (int)size, true);
        RndBitmap bm;
        if (!bm.LoadBmp(&s)) return;
        // Every pixel of a picture the input could hold.
        int64_t pixels = (int64_t)bm.Width() * bm.Height();
        if (pixels > (1 << 20)) return;
        uint8_t r, g, b, a;
        for (int y = 0; y < bm.Height(); y++)
            for (int x = 0; x < bm.Width(); x++) bm.PixelColor(x, y, r, g, b, a);
        RndBitmap copy;
        copy.Create(bm, 32, RndBitmap::kABGR_GS, nullptr);
        bm.SetAlpha(RndBitmap::kTransparentBlack);
        if (bm.Bpp() == 4) bm.ConvertTo8Bpp();
        bm.GenerateMips();
        MemStream out;
        bm.Save(out);
    });
    return 0;
}
