// Reads any bytes as a bitmap record, from a stream (Load) and adopted in place (Create of a
// whole image): a header that does not fit must be refused, never read or written outside the
// block; a record taken is decoded level by level, converted and saved again.
#include "FuzzSupport.h"
#include "render/Bitmap.h"
#include "utl/BufStream.h"
#include "utl/Mem.h"
#include "utl/MemStream.h"
#include <cstring>

namespace {

void Exercise(RndBitmap &bm) {
    for (const RndBitmap *m = &bm; m; m = m->Mip()) {
        if ((int64_t)m->Width() * m->Height() > (1 << 20)) return;
        uint8_t r, g, b, a;
        for (int y = 0; y < m->Height(); y++)
            for (int x = 0; x < m->Width(); x++) m->PixelColor(x, y, r, g, b, a);
    }
    RndBitmap copy;
    copy.Create(bm, 32, RndBitmap::kARGB, nullptr);
    MemStream out;
    bm.Save(out);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(false), true);
    (void)sInit;
    fuzz::Run([&] {
        BufStream s((void *)data, (int)size, true);
        RndBitmap bm;
        if (bm.Load(s)) Exercise(bm);
    });
    fuzz::Run([&] {
        // The block is the bitmap's once taken, and stays the caller's when refused.
        void *block = MemAlloc((int)size ? (int)size : 1, "fuzz");
        if (size) memcpy(block, data, size);
        RndBitmap bm;
        if (bm.Create(block, (int)size)) Exercise(bm);
        else MemFree(block);
    });
    return 0;
}
