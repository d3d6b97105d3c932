/*
 * Renders a string of characters into one bitmap of equal cells, and sets up a font object to read
 * such a bitmap back. The atlas command first copies every glyph out of FreeType, so that the
 * common cell size is known before the picture is sized and filled. The cell size it returns is
 * what the measuring command takes as its CELL. Both report a refusal through Fail and hand 0 to
 * the script.
 */
#include "FontAtlas.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "utl/MakeString.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Where Debian puts the system's TrueType fonts.
const char *const kFontFolders[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype",
                                    "/usr/share/fonts"};

// A name with a slash, or one readable from the working folder, is taken as it stands. One found
// nowhere comes back unchanged, so that FreeType's refusal names what the script wrote.
std::string FindFontFile(const char *ttf) {
    if (strchr(ttf, '/') || access(ttf, R_OK) == 0) return ttf;
    for (const char *dir : kFontFolders) {
        std::string path = std::string(dir) + "/" + ttf;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return ttf;
}

// The smallest power of two from 8 that holds n.
int PowerOf2(int n) {
    int p = 8;
    while (p < n) p <<= 1;
    return p;
}

// One character's coverage and its place in the cell, in pixels from the cell's left edge and the
// top of the line. Rows in coverage are pitch bytes apart, which may be more than width.
struct Glyph {
    int left, top, width, rows, pitch;
    std::vector<uint8_t> coverage;
};

DataNode Fail(const char *text) {
    TheDebug.Notify(text);
    return DataNode(0);
}

DataNode OnFontAtlas(DataArray *a) {
    const char *file = a->Str(1);
    std::string ttf = FindFontFile(a->Str(2));
    int pixels = a->Int(3);
    const char *chars = a->Str(4);
    int n = (int)strlen(chars);
    if (pixels < 4 || pixels > 256) return Fail(MakeString("font_atlas: %d pixels is not a size it renders", pixels));
    if (n == 0) return Fail("font_atlas: no characters");
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return Fail("font_atlas: FreeType does not start");
    FT_Face face;
    if (FT_New_Face(lib, ttf.c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        return Fail(MakeString("font_atlas: cannot read the font %s", ttf.c_str()));
    }
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels);
    int ascender = (int)(face->size->metrics.ascender >> 6);
    int descender = (int)(face->size->metrics.descender >> 6);
    // Every glyph, then the cell that holds the widest and the line's full height.
    std::vector<Glyph> glyphs(n);
    int cellW = 1, cellH = ascender - descender;
    for (int i = 0; i < n; i++) {
        Glyph &g = glyphs[i];
        // A character that does not load keeps this blank entry, so its cell stays empty and the
        // later ones keep their places.
        g = Glyph{0, 0, 0, 0, 0, {}};
        if (FT_Load_Char(face, (unsigned char)chars[i], FT_LOAD_RENDER)) continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        g.left = slot->bitmap_left > 0 ? slot->bitmap_left : 0;
        // bitmap_top counts up from the baseline, top counts down from the line's top: ascender 15
        // and bitmap_top 11 give row 4.
        g.top = ascender - slot->bitmap_top;
        g.width = (int)bm.width;
        g.rows = (int)bm.rows;
        g.pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
        // The next FT_Load_Char reuses the slot's buffer, so the bytes must be copied now.
        g.coverage.assign(bm.buffer, bm.buffer + (size_t)g.pitch * g.rows);
        if (g.left + g.width > cellW) cellW = g.left + g.width;
        if (g.top + g.rows > cellH) cellH = g.top + g.rows;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    // A column between cells, and a row over and under each glyph: a glyph's quad spans its
    // whole cell height, and filtering at the quad's top and bottom edges takes in half a row
    // beyond them, which must be empty rather than the neighbouring cell's descender or top.
    cellW += 1;
    cellH += 2;
    int width = 0, height = 0;
    // Takes the first width whose height is no greater. For 95 characters in 12 by 21 cells, 128
    // gives 10 columns, 10 rows and a height of 256, too tall; 256 gives 21 columns, 5 rows and a
    // height of 128, and is taken.
    for (int w = PowerOf2(cellW); w <= 1024; w <<= 1) {
        int cols = w / cellW;
        int rows = (n + cols - 1) / cols;
        width = w;
        height = PowerOf2(rows * cellH);
        if (height <= w) break;
    }
    if (height > 1024) return Fail(MakeString("font_atlas: %d characters at %d pixels do not fit", n, pixels));
    RndBitmap out;
    out.Create(width, height, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) out.SetPixelColor(x, y, 255, 255, 255, 0);
    int cols = width / cellW;
    for (int i = 0; i < n; i++) {
        const Glyph &g = glyphs[i];
        int x0 = (i % cols) * cellW, y0 = (i / cols) * cellH;
        for (int r = 0; r < g.rows; r++) {
            // The 1 steps over the cell's empty top row. A glyph reaching above the ascender has a
            // negative top, and its rows that would land in that margin are dropped.
            int y = 1 + g.top + r;
            if (y < 1 || y >= cellH - 1) continue;
            for (int c = 0; c < g.width; c++) {
                uint8_t cov = g.coverage[(size_t)r * g.pitch + c];
                out.SetPixelColor(x0 + g.left + c, y0 + y, 255, 255, 255, cov);
            }
        }
    }
    if (!out.SaveBmp(file)) return Fail(MakeString("font_atlas: cannot write %s", file));
    DataArray *cell = new DataArray(2);
    cell->Node(0) = DataNode(cellW);
    cell->Node(1) = DataNode(cellH);
    DataNode result(cell, kDataArray);
    cell->Release();
    return result;
}

DataNode OnFontMeasure(DataArray *a) {
    RndFont *font = dynamic_cast<RndFont *>(a->GetObj(1));
    RndMat *mat = dynamic_cast<RndMat *>(a->GetObj(2));
    DataArray *cell = a->Array(3);
    if (!font || !mat) return Fail("font_measure: needs a font and a material");
    if (!cell || cell->Size() < 2 || !font->SetCellSize(Vector2(cell->Float(0), cell->Float(1))))
        return Fail("font_measure: needs a cell size above 0");
    // UpdateChars comes last because it measures with the material, characters and kerning set
    // here.
    font->SetMat(mat);
    font->SetChars(a->Str(4));
    if (a->Size() > 5) font->SetBaseKerning(a->Float(5));
    font->UpdateChars();
    return DataNode(1);
}

}

void FontAtlasInit() {
    DataRegisterFunc(Symbol("font_atlas"), OnFontAtlas);
    DataRegisterFunc(Symbol("font_measure"), OnFontMeasure);
}
