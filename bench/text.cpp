// Laying out and building a wrapped text of 2,000 characters with markup on the null renderer
// (lines, widths, the tags' styles, a quad per glyph and the mesh synced), against the same work
// over plain arrays: a width table, greedy breaks at spaces and four vertices written a glyph.
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Text.h"
#include <string>
#include <vector>

namespace {

// Set once by Init and shared by both benchmarks, so each calls Init before it touches the font.
RndFont *gFont;

// Words of three to nine letters, a tag pair every twelfth word, 2,000 characters.
std::string SampleText() {
    static const char *kTags[][2] = {{"<it>", "</it>"}, {"<sup>", "</sup>"}, {"<color 255 128 0>", "</color>"}};
    std::string s;
    int word = 0;
    while (s.size() < 2000) {
        // Words 5, 17, 29 and 41 take <it>, <sup>, <color> and <it> again, since word / 12 % 3
        // steps through the table.
        bool tag = word % 12 == 5;
        if (tag) s += kTags[word / 12 % 3][0];
        for (int i = 0, n = 3 + word * 7 % 7; i < n; i++) s += (char)('a' + (word * 5 + i * 3) % 26);
        if (tag) s += kTags[word / 12 % 3][1];
        s += word % 9 == 8 ? '-' : ' ';
        word++;
    }
    // The loop stops at or past 2,000, so this trims the overshoot and may cut the last word or
    // tag short.
    s.resize(2000);
    return s;
}

void Init() {
    static bool sInit = [] {
        BenchNullRnd("(Font (types)) (Mesh (types)) (Text (types))");
        RndBitmap bm;
        bm.Create(8, 8, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        RndTex *tex = Orv::Object::New<RndTex>();
        tex->SetBitmap(bm);
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetDiffuseTex(tex);
        gFont = Orv::Object::New<RndFont>();
        gFont->SetMat(mat);
        gFont->SetBitmapSize(Vector2(16, 32), 256, 512);
        for (int c = 32; c < 127; c++) {
            // Widths cycle from 0.4 to 0.8 of a cell: 'a' is 97, 97 % 5 is 2, so 0.6. A space has
            // no width but still advances 0.3.
            float w = c == ' ' ? 0 : 0.4f + (c % 5) * 0.1f;
            gFont->OwnCharInfo(c) = {(c % 16) / 16.0f, (c / 16) / 16.0f, w, c == ' ' ? 0.3f : w};
        }
        return true;
    }();
    (void)sInit;
}

void BM_TextLayout(benchmark::State &state) {
    Init();
    std::string a = SampleText(), b = a;
    // The strings differ in their first character alone, so alternating them means no iteration
    // sets the text already held.
    b[0] = 'Z';
    RndText *t = Orv::Object::New<RndText>();
    // The 30 matches the limit in BM_PlainLayout's break test; change both together or the two
    // stop doing comparable work.
    t->SetData(RndText::kTopLeft, a.c_str(), gFont, 1, 30, 1, 0, Orv::Color(1, 1, 1, 1), true,
               RndText::kCapsModeNone, 0);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        t->SetText(flip ? b.c_str() : a.c_str());
    }
    state.counters["lines"] = (double)t->Lines().size();
    state.counters["quads"] = (double)t->DisplayableChars();
    delete t;
}
BENCHMARK(BM_TextLayout)->Unit(benchmark::kMicrosecond);

// Nine floats, so a glyph's four vertices write 144 bytes.
struct PlainVert {
    float x, y, z, u, v, r, g, b, a;
};

// The text without tags, broken greedily at spaces by a width table, each glyph's quad written.
void BM_PlainLayout(benchmark::State &state) {
    Init();
    std::string text = SampleText();
    float width[256] = {}, u[256] = {}, v[256] = {};
    for (int c = 0; c < 256; c++) {
        width[c] = gFont->GetCharInfo((char)c).mAdvance;
        u[c] = gFont->GetCharInfo((char)c).mU;
        v[c] = gFont->GetCharInfo((char)c).mV;
    }
    // Every character writes one quad, spaces included, and the lines split the text without
    // overlap, so p ends exactly at the buffer's end.
    std::vector<PlainVert> verts(text.size() * 4);
    std::vector<int> lineStarts;
    for (auto _ : state) {
        lineStarts.clear();
        lineStarts.push_back(0);
        float x = 0, lastSpaceX = 0;
        int lastSpace = -1;
        for (int i = 0; i < (int)text.size(); i++) {
            unsigned char c = text[i];
            if (c == ' ') {
                lastSpace = i;
                lastSpaceX = x;
            }
            // With no space since the last break the line simply runs past 30, so an overlong word
            // is never split.
            if (x + width[c] > 30 && lastSpace >= 0) {
                lineStarts.push_back(lastSpace + 1);
                // Carries over what was measured since the space. A space met at 28.6 and two
                // letters of 0.6 give 29.5 + 0.6, past 30, so x becomes 0.9 before the second
                // letter is added.
                x -= lastSpaceX;
                lastSpace = -1;
            }
            x += width[c];
        }
        PlainVert *p = verts.data();
        float top = 0;
        for (size_t l = 0; l < lineStarts.size(); l++) {
            // The last line has no successor, so it runs to the end of the text.
            int end = l + 1 < lineStarts.size() ? lineStarts[l + 1] : (int)text.size();
            float px = 0;
            for (int i = lineStarts[l]; i < end; i++) {
                unsigned char c = text[i];
                float w = width[c];
                p[0] = {px, 0, top, u[c], v[c], 1, 1, 1, 1};
                p[1] = {px, 0, top - 2, u[c], v[c] + 0.0625f, 1, 1, 1, 1};
                // A cell is 1/16 of the texture, hence 0.0625: for 'a', u runs from 0.0625 to 0.1.
                p[2] = {px + w, 0, top - 2, u[c] + w * 0.0625f, v[c] + 0.0625f, 1, 1, 1, 1};
                p[3] = {px + w, 0, top, u[c] + w * 0.0625f, v[c], 1, 1, 1, 1};
                p += 4;
                px += w;
            }
            top -= 2;
        }
        // Nothing else reads the results, so without these calls the compiler could drop the work
        // being timed.
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(lineStarts.data());
    }
}
BENCHMARK(BM_PlainLayout)->Unit(benchmark::kMicrosecond);

}

// The benchmarks are named by string, so renaming either function means changing it here too.
ORV_BENCH_RATIO_MAIN({"BM_TextLayout", "BM_PlainLayout", 3.0})
