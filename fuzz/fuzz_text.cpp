// Lays out and builds the glyphs of any text, markup on, over a font made here from a small
// glyph picture with kerning; or, when the first byte's second bit is set, reads the rest as a
// text record in the order the first bit picks. The first bytes pick the wrap width, alignment,
// caps mode, size, slant and fixed length. Every line must lie in the text and in order, the
// mesh must hold a quad for every character laid out, index only its vertices and hold finite
// positions for finite settings; the text is saved and the saved record must read back whole.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/Tex.h"
#include "render/Text.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

RndFont *gFont;

void Init() {
    fuzz::StartRndObjects("(Font (types)) (Mesh (types)) (Text (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    // 8x8 cells of a 64x32 picture, each glyph a few columns wide.
    RndBitmap bm;
    bm.Create(64, 32, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) bm.SetPixelColor(x, y, 255, 255, 255, (x % 8) > (y % 8) ? 255 : 0);
    RndTex *tex = Orv::Object::New<RndTex>();
    tex->SetName("glyphs.tex", ObjectDir::sMainDir);
    tex->SetBitmap(bm);
    RndMat *mat = Orv::Object::New<RndMat>();
    mat->SetName("glyphs.mat", ObjectDir::sMainDir);
    mat->SetDiffuseTex(tex);
    gFont = Orv::Object::New<RndFont>();
    gFont->SetName("glyphs.font", ObjectDir::sMainDir);
    gFont->SetMat(mat);
    gFont->SetChars(" abcdefghijklmnopqrstuvwxyz-ABCDEF");
    gFont->SetCellSize(Vector2(8, 8));
    gFont->UpdateChars();
    gFont->SetBaseKerning(0.05f);
    gFont->SetKerning({{'a', 'b', -0.25f}, {'-', 'a', 0.5f}, {'A', (char)0xE9, 1}});
}

void Check(RndText *t) {
    const char *text = t->Text();
    const char *end = text + strlen(text);
    const char *prev = text;
    for (const RndText::Line &l : t->Lines()) {
        if (l.mStart < prev || l.mEnd < l.mStart || l.mEnd > end) abort();
        prev = l.mEnd;
    }
    if (t->DisplayableChars() > RndText::kMaxChars) abort();
    RndMesh *mesh = t->Mesh();
    RndMesh::VertVector &verts = mesh->Verts();
    if (t->Font() && verts.size() < 4 * t->DisplayableChars()) abort();
    for (const RndMesh::Face &f : mesh->Faces()) {
        for (int i = 0; i < 3; i++)
            if (f.idx[i] >= verts.size()) abort();
    }
    const RndText::Style &st = t->GetStyle();
    bool finite = std::isfinite(st.mSize) && std::isfinite(st.mItalics) && std::fabs(st.mSize) < 1e6f &&
                  std::fabs(st.mItalics) < 1e6f;
    if (finite && t->Font()) {
        for (const RndMesh::Vert &v : verts)
            if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.z)) abort();
    }
    int len = (int)strlen(text);
    float sum = t->MaxLineWidth() + t->GetStringWidth(text, nullptr, false, nullptr);
    for (int i = 0; i <= len; i += 1 + len / 64) sum += t->GetCharPos(i).x;
    float top, bottom;
    t->GetVerticalBounds(top, bottom);
    (void)sum;
}

void SaveAndReload(RndText *t, bool little) {
    MemStream out(little);
    t->Save(out);
    int saved = out.Tell();
    out.Seek(0, BinStream::kSeekBegin);
    RndText *back = new RndText;
    back->SetName("back.text", ObjectDir::sMainDir);
    back->Load(out);
    if (out.Tell() != saved) abort();
    Check(back);
    delete back;
}

float Pick(uint8_t b, float scale) { return (b & 0x80) ? 0 : (b - 40) * scale; }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    RndText *t = new RndText;
    t->SetName("fuzz.text", ObjectDir::sMainDir);
    if (data[0] & 2) {
        fuzz::Run([&] {
            BufStream s((void *)(data + 1), (int)size - 1, little);
            t->Load(s);
        });
    } else {
        if (size < 7) {
            delete t;
            return 0;
        }
        static const RndText::Alignment kAligns[] = {
            RndText::kTopLeft,    RndText::kTopCenter,    RndText::kTopRight,    RndText::kMiddleLeft, RndText::kMiddleCenter,
            RndText::kMiddleRight, RndText::kBottomLeft, RndText::kBottomCenter, RndText::kBottomRight};
        std::string text((const char *)data + 7, size - 7);
        text = text.c_str();
        fuzz::Run([&] {
            t->SetData(kAligns[data[2] % 9], text.c_str(), gFont, 1 + (data[3] & 7) * 0.25f, Pick(data[1], 0.125f),
                       (data[4] & 15) * 0.25f, Pick(data[5], 0.01f), Orv::Color(1, 1, 1, 1), true,
                       (RndText::CapsMode)(data[3] >> 3 & 3), (data[6] & 1) ? data[6] >> 1 : 0);
            Check(t);
            // Changing the text with the fixed length kept rewrites the same mesh.
            t->SetText(text.c_str() + text.size() / 2);
            Check(t);
            t->SetLeading(2);
            t->SetMarkup(false);
            Check(t);
        });
    }
    fuzz::Run([&] {
        Check(t);
        SaveAndReload(t, little);
    });
    delete t;
    return 0;
}
