// PNG files through libpng's in-memory reader, into bitmaps of the BMP reader's order.
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/Str.h"
#include "utl/File.h"
#include <cstring>
#include <vector>
#include <png.h>

namespace {

// What a picture may take, so a small file cannot ask for a huge block.
const int kMaxSide = 4096;
// The side limit alone would let 4096 x 4096 at 32 bits through, which is 64 MiB.
const int64_t kMaxPixelBytes = 16 << 20;
// And the file itself.
const int kMaxFileBytes = 64 << 20;

// Releases what libpng holds for the image on each way out of LoadPng, early returns included.
struct ImageFree {
    png_image &image;
    ~ImageFree() { png_image_free(&image); }
};

}

// Works in libpng's two steps: the begin call gives the size and format, which are checked before
// memory is taken, and the finish call decodes. The bitmap itself is not touched until Create at
// the end, so a failed load leaves it as it was.
bool RndBitmap::LoadPng(const void *data, int bytes, const char *name) {
    if (!name) name = "PNG";
    if (!data || bytes <= 0) {
        TheDebug.Notify(MakeString("%s: no PNG data", name));
        return false;
    }
    png_image image;
    // libpng needs the structure zeroed and its version set before the begin call, and the release
    // at scope end relies on the zeroed state too.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ImageFree release{image};
    if (!png_image_begin_read_from_memory(&image, data, (size_t)bytes)) {
        TheDebug.Notify(MakeString("%s: not a PNG it reads (%s)", name, image.message));
        return false;
    }
    int w = (int)image.width, h = (int)image.height;
    bool paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && image.colormap_entries > 0 &&
                    image.colormap_entries <= 256;
    bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Up to 16 colours fit in 4 bits a pixel; 17 already need 8.
    int bpp = paletted ? (image.colormap_entries <= 16 ? 4 : 8) : alpha ? 32 : 24;
    // An oversized width goes in as 0, which keeps it out of the row calculation; the test below
    // still sees the real w and refuses it.
    int64_t rowBytes = BitmapRowBytes(w > kMaxSide ? 0 : w, bpp);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || rowBytes * h > kMaxPixelBytes) {
        TheDebug.Notify(MakeString("%s: a PNG of %d x %d is larger than a bitmap takes", name, w, h));
        return false;
    }
    // Four bytes an entry for 2^bpp entries: 64 bytes at 4 bits, 1024 at 8, none for true colour.
    // The palette sits in front of the pixels in one block.
    int palette = bpp <= 8 ? 4 << bpp : 0;
    int64_t pixelBytes = rowBytes * h;
    uint8_t *block = (uint8_t *)MemAlloc((int)(palette + pixelBytes), "Bitmap_buf");
    if (!block) return false;
    // Palette entries past the file's own count and any row padding are not written below, so they
    // stay zero.
    memset(block, 0, (size_t)(palette + pixelBytes));
    uint8_t *pixels = block + palette;
    bool ok;
    if (paletted) {
        // Indices one a byte and the file's own palette in its order, then packed.
        image.format = PNG_FORMAT_RGBA_COLORMAP;
        uint8_t colormap[256 * 4];
        memset(colormap, 0, sizeof(colormap));
        uint8_t *indices = (uint8_t *)MemAlloc((int)((int64_t)w * h), "Bitmap_png");
        // The stride is w because the indices are unpacked with no padding; a failed allocation
        // skips the decode and ends in the error path below.
        ok = indices && png_image_finish_read(&image, nullptr, indices, w, colormap);
        if (ok) {
            int entries = 1 << bpp;
            for (int i = 0; i < entries && i < (int)image.colormap_entries; i++) {
                // The BMP reader's order: blue first.
                block[4 * i] = colormap[4 * i + 2];
                block[4 * i + 1] = colormap[4 * i + 1];
                block[4 * i + 2] = colormap[4 * i];
                block[4 * i + 3] = colormap[4 * i + 3];
            }
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    uint8_t index = indices[(int64_t)y * w + x];
                    if (bpp == 8) {
                        pixels[y * rowBytes + x] = index;
                    } else {
                        uint8_t &b = pixels[y * rowBytes + x / 2];
                        // The even pixel takes the low nibble and the odd one the high: indices 3
                        // then 10 make 0xA3. The other half of the byte is kept.
                        b = (uint8_t)((x & 1) ? (b & 0x0F) | (index & 0xF) << 4 : (b & 0xF0) | (index & 0xF));
                    }
                }
            }
        }
        if (indices) MemFree(indices);
    } else {
        image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
        // The stride counts components, which are one byte each in these formats, so the bitmap's
        // row size can be passed as it is.
        ok = png_image_finish_read(&image, nullptr, pixels, (png_int_32)rowBytes, nullptr);
    }
    if (!ok) {
        TheDebug.Notify(MakeString("%s: PNG cut short or broken (%s)", name, image.message));
        MemFree(block);
        return false;
    }
    // The failure paths above free block; from here it goes to Create along with the pointers into
    // it.
    Create(w, h, (int)rowBytes, bpp, kARGB, palette ? block : nullptr, pixels, block);
    return true;
}

bool RndBitmap::LoadPng(const char *path, bool mipsByDefault) {
    std::vector<uint8_t> data;
    {
        File *file = NewFile(path, FILE_OPEN_READ);
        if (!file) return false;
        // The size is tested before the resize, where a negative one would turn into an enormous
        // unsigned count.
        int size = file->Size();
        if (size <= 0 || size > kMaxFileBytes) {
            delete file;
            TheDebug.Notify(MakeString("%s: a PNG of %d bytes is not read", path, size));
            return false;
        }
        data.resize((size_t)size);
        int got = file->Read(data.data(), size);
        delete file;
        // The tail of a short read would still be the zeros from resize, so the data is refused
        // before decoding.
        if (got != size) {
            TheDebug.Notify(MakeString("%s: only %d of its %d bytes could be read", path, got, size));
            return false;
        }
    }
    if (!LoadPng(data.data(), (int)data.size(), path)) return false;
    // The adjustments that go by file name run on a decoded bitmap, so they come after the load
    // has succeeded.
    AlphaFromName(String(FileGetBase(path)).c_str());
    MipsFromName(path, mipsByDefault);
    return true;
}
