// Reads any bytes as a font record, in the order the first byte picks, into a font whose
// material shows a small glyph picture: a record that cannot hold what it says must be refused,
// never divide by nothing, allocate without bound or read outside the picture. What it read is
// measured again, asked for every metric and saved, and the saved record must read back whole.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/Tex.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstdlib>

namespace {

RndMat *gMat;

void Init() {
    fuzz::StartRndObjects("(Font (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    // Glyphs in 8x8 cells of a 32x16 picture, each a few columns wide.
    RndBitmap bm;
    bm.Create(32, 16, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) bm.SetPixelColor(x, y, 255, 255, 255, (x % 8) > (y % 8) ? 255 : 0);
    RndTex *tex = Orv::Object::New<RndTex>();
    tex->SetName("glyphs.tex", ObjectDir::sMainDir);
    tex->SetBitmap(bm);
    gMat = Orv::Object::New<RndMat>();
    gMat->SetName("glyphs.mat", ObjectDir::sMainDir);
    gMat->SetDiffuseTex(tex);
}

void Exercise(RndFont *font) {
    float sum = 0;
    for (int a = 0; a < 256; a += 3) {
        for (int b = 0; b < 256; b += 5) sum += font->CharAdvance((char)a, (char)b) + font->Kerning((char)a, (char)b);
        Vector2 tl, br;
        font->GetTexCoords((char)a, tl, br);
        sum += tl.x + br.y + (font->CharDefined((char)a) ? 1 : 0);
    }
    (void)sum;
    std::vector<RndFont::KernInfo> pairs;
    font->GetKerning(pairs);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    RndFont *font = new RndFont;
    font->SetName("fuzz.font", ObjectDir::sMainDir);
    font->SetMat(gMat);
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        font->Load(s);
    });
    fuzz::Run([&] {
        Exercise(font);
        font->UpdateChars();
        Exercise(font);
        MemStream out(little);
        font->Save(out);
        int saved = out.Tell();
        out.Seek(0, BinStream::kSeekBegin);
        RndFont *back = new RndFont;
        back->SetName("back.font", ObjectDir::sMainDir);
        back->Load(out);
        if (out.Tell() != saved) abort();
        delete back;
    });
    delete font;
    return 0;
}
