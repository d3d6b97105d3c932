#include "RndTestSupport.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "obj/DirLoader.h"
#include <cstring>
#include <unistd.h>

namespace {

// Glyphs drawn into 16x16 cells of a 64x32 picture: each glyph a block of visible columns.
struct GlyphBox {
    int cell;
    int left, right;
};

class FontTest : public RndTest {
protected:
    // A font over a picture whose cells hold the boxes, measured from it.
    RndFont *GlyphFont(const char *name, const char *chars, std::initializer_list<GlyphBox> boxes, bool mono = false) {
        RndBitmap bm;
        bm.Create(64, 32, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 64; x++) bm.SetPixelColor(x, y, 255, 255, 255, 0);
        for (const GlyphBox &b : boxes) {
            int x0 = (b.cell % 4) * 16, y0 = (b.cell / 4) * 16;
            for (int x = b.left; x <= b.right; x++) bm.SetPixelColor(x0 + x, y0 + 5, 255, 255, 255, 200);
        }
        std::string base(name);
        RndTex *tex = Make<RndTex>((base + ".tex").c_str());
        tex->SetBitmap(bm);
        RndMat *mat = Make<RndMat>((base + ".mat").c_str());
        mat->SetDiffuseTex(tex);
        RndFont *font = Make<RndFont>((base + ".font").c_str());
        font->SetMat(mat);
        font->SetMonospace(mono);
        font->SetChars(chars);
        EXPECT_TRUE(font->SetCellSize(Vector2(16, 16)));
        font->UpdateChars();
        return font;
    }
    static void ExpectInfo(const RndFont::CharInfo &e, float u, float v, float width, float advance) {
        EXPECT_FLOAT_EQ(e.mU, u);
        EXPECT_FLOAT_EQ(e.mV, v);
        EXPECT_FLOAT_EQ(e.mTexWidth, width);
        EXPECT_FLOAT_EQ(e.mAdvance, advance);
    }
};

TEST_F(FontTest, CellsAreMeasuredFromAlpha) {
    // A: columns 3-10 of cell 0; B: an empty cell; C: the whole of cell 3; D: one column of the
    // second row's second cell, after the row wraps.
    RndFont *f = GlyphFont("a", "AB C\tD", {{0, 3, 10}, {3, 0, 15}, {5, 7, 7}});
    ExpectInfo(f->GetCharInfo('A'), 3 / 64.0f, 0, 0.5f, 0.5f);
    ExpectInfo(f->GetCharInfo('B'), 16 / 64.0f, 0, 0.25f, 0.25f);
    // The space's cell is empty: it advances a quarter cell and is never drawn.
    ExpectInfo(f->GetCharInfo(' '), 32 / 64.0f, 0, 0, 0.25f);
    ExpectInfo(f->GetCharInfo('C'), 48 / 64.0f, 0, 1, 1);
    // The tab is three spaces, whatever its own cell held.
    ExpectInfo(f->GetCharInfo('\t'), 32 / 64.0f, 0, 0, 0.75f);
    ExpectInfo(f->GetCharInfo('D'), 23 / 64.0f, 0.5f, 1 / 16.0f, 1 / 16.0f);
    EXPECT_FLOAT_EQ(f->CellTexSize().x, 0.25f);
    EXPECT_FLOAT_EQ(f->CellTexSize().y, 0.5f);
    EXPECT_TRUE(f->CharDefined('A'));
    EXPECT_FALSE(f->CharDefined('Z'));

    Vector2 tl, br;
    f->GetTexCoords('A', tl, br);
    EXPECT_FLOAT_EQ(tl.x, 3 / 64.0f);
    EXPECT_FLOAT_EQ(br.x, 3 / 64.0f + 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(tl.y, 0);
    EXPECT_FLOAT_EQ(br.y, 0.5f);
}

TEST_F(FontTest, MonospaceCellsAreWholeAndUnkerned) {
    RndFont *f = GlyphFont("m", "AB", {{0, 3, 10}}, true);
    ExpectInfo(f->GetCharInfo('A'), 0, 0, 1, 1);
    ExpectInfo(f->GetCharInfo('B'), 16 / 64.0f, 0, 1, 1);
    f->SetBaseKerning(0.5f);
    f->SetKerning({{'A', 'B', 0.25f}});
    EXPECT_EQ(f->Kerning('A', 'B'), 0);
    EXPECT_EQ(f->CharAdvance('A', 'B'), 1);
}

TEST_F(FontTest, CharactersBeyondTheCellsAndALeadingNonBreakingSpaceAreNoticed) {
    NoticeCatcher notices;
    // Eight cells: the ninth character and those after it go.
    RndFont *f = GlyphFont("t", "\xA0" "ABCDEFGHIJ", {{1, 0, 3}, {7, 2, 3}});
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(notices.Notices()[0], "t.font: first character is ascii 160, converting to the space character.\n");
    EXPECT_EQ(notices.Notices()[1], "t.font: too many characters for bitmap, truncating.\n");
    EXPECT_STREQ(f->Chars(), " ABCDEFG");
    EXPECT_FLOAT_EQ(f->GetCharInfo('G').mAdvance, 2 / 16.0f);
    EXPECT_FALSE(f->CharDefined('H'));
    EXPECT_FALSE(f->CharDefined((char)0xA0));
    // A cell wider than the picture fits nowhere: nothing is read outside it.
    notices.Clear();
    f->SetCellSize(Vector2(80, 16));
    f->UpdateChars();
    EXPECT_STREQ(f->Chars(), "");
    EXPECT_EQ(notices.Notices().size(), 1u);
}

TEST_F(FontTest, KerningAddsTheBaseToEveryPairAndThePairsAmount) {
    RndFont *f = GlyphFont("k", "AB", {{0, 0, 7}, {1, 0, 15}});
    f->SetBaseKerning(-0.125f);
    // A second character of 0x80 and above has a key sign-extended above the first.
    f->SetKerning({{'A', 'B', 0.25f}, {'B', 'A', -0.5f}, {'A', (char)0xE9, 1.0f}, {(char)0xE9, 'A', 2.0f}});
    const struct {
        char a, b;
        float kerning;
    } cases[] = {
        {'A', 'B', 0.125f}, {'B', 'A', -0.625f}, {'A', 'A', -0.125f}, {'A', (char)0xE9, 0.875f},
        {(char)0xE9, 'A', 1.875f}, {0, 'A', 0}, {'A', 0, 0},
    };
    for (const auto &c : cases) EXPECT_FLOAT_EQ(f->Kerning(c.a, c.b), c.kerning) << (int)c.a << " " << (int)c.b;
    EXPECT_FLOAT_EQ(f->CharAdvance('A', 'B'), 0.125f + 1);
    EXPECT_FLOAT_EQ(f->CharAdvance(0, 'A'), 0.5f);
    EXPECT_EQ(f->GetKerningTable()->EntryAt(2).mKey, 'A' | (int)0xFFFFE900);

    std::vector<RndFont::KernInfo> pairs;
    f->GetKerning(pairs);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[2].mSecond, (char)0xE9);
    EXPECT_EQ(pairs[3].mAmount, 2.0f);
    f->SetKerning({});
    EXPECT_EQ(f->GetKerningTable(), nullptr);
    EXPECT_FLOAT_EQ(f->Kerning('A', 'B'), -0.125f);
}

TEST_F(FontTest, FontsSharingATextureOwnerAnswerFromIt) {
    RndFont *owner = GlyphFont("o", "AB", {{0, 0, 7}, {1, 0, 15}});
    owner->SetBaseKerning(0.5f);
    owner->SetKerning({{'A', 'B', 1.0f}});
    RndFont *shared = Make<RndFont>("shared.font");
    shared->OwnCharInfo('A').mAdvance = 3;
    shared->SetTextureOwner(owner);
    EXPECT_FLOAT_EQ(shared->CharAdvance(0, 'A'), 0.5f);
    EXPECT_FLOAT_EQ(shared->Kerning('A', 'B'), 1.5f);
    EXPECT_TRUE(shared->CharDefined('B'));
    // Its own monospace flag decides the advance; the owner's decides the kerning.
    shared->SetMonospace(true);
    EXPECT_FLOAT_EQ(shared->CharAdvance('A', 'B'), 2.5f);

    shared->SetMonospace(false);
    // A copy of the instance kind shares the owner; a full copy takes the owner's kerning.
    RndFont *instance = Make<RndFont>("instance.font");
    instance->Copy(shared, Orv::kCopyInstance);
    EXPECT_EQ(instance->TextureOwner(), owner);
    RndFont *merged = Make<RndFont>("merged.font");
    merged->Copy(shared, Orv::kCopyMerge);
    EXPECT_EQ(merged->TextureOwner(), owner);
    RndFont *full = Make<RndFont>("full.font");
    full->Copy(shared, Orv::kCopyFull);
    EXPECT_EQ(full->TextureOwner(), full);
    EXPECT_FLOAT_EQ(full->Kerning('A', 'B'), 1.5f);
    EXPECT_FLOAT_EQ(full->OwnCharInfo('A').mAdvance, 3);

    // Replaced, a font takes the new one's owner; the owner gone, each is its own again.
    RndFont *other = GlyphFont("p", "A", {{0, 0, 15}});
    RndFont *otherShared = Make<RndFont>("other_shared.font");
    otherShared->SetTextureOwner(other);
    instance->Replace(owner, otherShared);
    EXPECT_EQ(instance->TextureOwner(), other);
    delete owner;
    EXPECT_EQ(shared->TextureOwner(), shared);
    EXPECT_EQ(merged->TextureOwner(), merged);
}

TEST_F(FontTest, RecordRoundTripKeepsTheMetrics) {
    RndFont *f = GlyphFont("r", "AB", {{0, 3, 10}, {1, 0, 15}});
    f->SetBaseKerning(0.25f);
    f->SetKerning({{'A', 'B', -0.5f}, {'B', (char)0xC0, 0.75f}});
    f->SetKeepCharInfo(true);
    RndFont *back = RoundTrip(f, "back.font");
    EXPECT_EQ(back->Mat(), f->Mat());
    // The owner is a reference by name: the font the record came from.
    EXPECT_EQ(back->TextureOwner(), f);
    EXPECT_STREQ(back->Chars(), "AB");
    EXPECT_TRUE(back->KeepCharInfo());
    EXPECT_FALSE(back->Monospace());
    EXPECT_EQ(back->CellSize(), Vector2(16, 16));
    EXPECT_EQ(back->CellTexSize(), f->CellTexSize());
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(memcmp(&back->OwnCharInfo(c), &f->OwnCharInfo(c), sizeof(RndFont::CharInfo)), 0) << c;
    }
    EXPECT_FLOAT_EQ(back->Kerning('A', 'B'), -0.25f);
    EXPECT_FLOAT_EQ(back->Kerning('B', (char)0xC0), 1.0f);

    NoticeCatcher notices;
    Image newer;
    newer.Int(16).ObjectPart();
    back->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Font"});
    EXPECT_STREQ(back->Chars(), "AB");
}

// The fields of a record from the material on, as every revision from 4 up lays them out.
Image &Tail(Image &im, int rev, const char *mat, float cellW, float cellH, float size, float kerning,
            const char *chars) {
    im.Str(mat);
    if (rev == 10 || rev == 11) im.Str("");
    return im.Floats({cellW, cellH, size, kerning}).Str(chars);
}

TEST_F(FontTest, OldRecordsOfEveryLayoutLoad) {
    RndFont *glyphs = GlyphFont("g", "AB", {{0, 3, 10}, {1, 0, 15}});
    RndMat *mat = glyphs->Mat();
    CaptureDebug debug;
    NoticeCatcher notices;
    // Revision 14: three floats an entry, the advance equal to the width.
    {
        Image im;
        im.Int(14).ObjectPart();
        Tail(im, 14, "g.mat", 16, 16, 0, 0, "AB").Byte(0).Str("").Byte(1).Int(64).Int(32).Floats({0.25f, 0.5f});
        for (int c = 0; c < 256; c++) im.Floats({c == 'A' ? 0.5f : 0, 0, c == 'A' ? 0.75f : 0});
        RndFont *f = Make<RndFont>("f14.font");
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_TRUE(f->Monospace());
        EXPECT_FLOAT_EQ(f->OwnCharInfo('A').mAdvance, 0.75f);
        EXPECT_FLOAT_EQ(f->OwnCharInfo('A').mTexWidth, 0.75f);
        EXPECT_EQ(debug.Text(), "");
    }
    // Revision 13: the cells follow the texture's size then and now, and are measured again.
    {
        Image im;
        im.Int(13).ObjectPart();
        Tail(im, 13, "g.mat", 32, 8, 0, 0, "AB").Byte(0).Str("").Byte(0).Int(128).Int(16);
        RndFont *f = Make<RndFont>("f13.font");
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(f->CellSize(), Vector2(16, 16));
        EXPECT_FLOAT_EQ(f->OwnCharInfo('A').mAdvance, 0.5f);
        EXPECT_NE(debug.Text().find("NOTIFY: main/f13.font is old version, please resave\n"), std::string::npos);
    }
    // Revision 7: kerning entries read straight into the table, keys as stored.
    {
        Image im;
        im.Int(7);
        Tail(im, 7, "g.mat", 16, 16, 0, 0.5f, "AB").Byte(1).Int(2);
        im.Int(RndFont::KerningTable::Key('A', 'B')).Float(1).Int(RndFont::KerningTable::Key('B', (char)0xF0)).Float(2);
        RndFont *f = Make<RndFont>("f7.font");
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_FLOAT_EQ(f->Kerning('A', 'B'), 1.5f);
        EXPECT_FLOAT_EQ(f->Kerning('B', (char)0xF0), 2.5f);
    }
    // Revisions 5 and 6: pair lists, padded in 5.
    for (int rev : {5, 6}) {
        Image im;
        im.Int(rev);
        Tail(im, rev, "g.mat", 16, 16, 0, 0, "AB").Byte(1).Int(1).Byte('A').Byte(0xE0);
        if (rev == 5) im.Byte(0).Byte(0);
        im.Float(0.5f);
        RndFont *f = Make<RndFont>(MakeString("f%d.font", rev));
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << rev;
        EXPECT_FLOAT_EQ(f->Kerning('A', (char)0xE0), 0.5f) << rev;
        EXPECT_EQ(f->TextureOwner(), f);
    }
    // Revisions 1 to 3: rows and columns of the texture, and a kerning base in units of the size.
    for (int rev : {1, 2, 3}) {
        Image im;
        if (rev < 3) im.Int(rev).Int(0).Int(0).Int(0).Byte(0).Int(0).Str("");
        else im.Int(rev);
        im.Str("g.mat");
        if (rev < 2) im.Int(2).Int(4);
        else im.Floats({2, 4});
        im.Floats({2, 0.5f});
        if (rev >= 2) im.Str("BA");
        RndFont *f = Make<RndFont>(MakeString("f%d.font", rev));
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << rev;
        EXPECT_EQ(f->CellSize(), Vector2(16, 16)) << rev;
        EXPECT_FLOAT_EQ(f->BaseKerning(), 0.25f) << rev;
        EXPECT_EQ(f->DeprecatedSize(), 2) << rev;
        // The 95 printable characters before revision 2, as many as there are cells.
        EXPECT_STREQ(f->Chars(), rev < 2 ? " !\"#$%&'" : "BA") << rev;
        EXPECT_FLOAT_EQ(f->GetCharInfo(rev < 2 ? '!' : 'A').mAdvance, 1) << rev;
    }
    // Revision 0: per-character materials, and nothing of the material or the cells.
    {
        Image im;
        im.Int(0).Int(0).Int(0).Int(0).Byte(0).Int(0).Str("");
        im.Int(1).Byte('A').Str("x.mat").Floats({1, 2});
        RndFont *f = Make<RndFont>("f0.font");
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(f->Mat(), nullptr);
        EXPECT_EQ(f->CellSize(), Vector2(1, 1));
    }
    // Revisions 10 and 11: a material by name, found or made when the reference is empty.
    {
        Image im;
        im.Int(10).ObjectPart().Str("").Str("made");
        im.Floats({16, 16, 0, 0}).Str("A").Byte(0).Str("");
        RndFont *f = Make<RndFont>("f10.font");
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        ASSERT_NE(f->Mat(), nullptr);
        EXPECT_STREQ(f->Mat()->Name(), "made.mat");
    }
    EXPECT_NE(mat, nullptr);
}

TEST_F(FontTest, RecordsThatWouldDivideByNothingOrAllocateWithoutBoundAreRefused) {
    RndFont *glyphs = GlyphFont("g", "AB", {{0, 3, 10}, {1, 0, 15}});
    glyphs->SetKerning({{'A', 'B', 1}});
    CaptureDebug debug;
    NoticeCatcher notices;
    auto load = [&](Image &im) {
        notices.Clear();
        glyphs->Load(im.Stream());
        return im.AllRead();
    };
    // Kerning counts of 0 or less: no table; beyond the record: nothing more is read, and the
    // table the font had stays.
    for (int count : {0, -3}) {
        Image im;
        im.Int(7);
        Tail(im, 7, "g.mat", 16, 16, 0, 0, "AB").Byte(1).Int(count);
        EXPECT_TRUE(load(im)) << count;
        EXPECT_EQ(glyphs->GetKerningTable(), nullptr) << count;
        EXPECT_EQ(notices.Notices().size(), 1u) << count;
        glyphs->SetKerning({{'A', 'B', 1}});
    }
    for (int rev : {5, 7}) {
        Image im;
        im.Int(rev);
        Tail(im, rev, "g.mat", 16, 16, 0, 0, "AB").Byte(1).Int(0x10000000).Int(1).Float(1);
        load(im);
        ASSERT_NE(glyphs->GetKerningTable(), nullptr) << rev;
        EXPECT_FLOAT_EQ(glyphs->Kerning('A', 'B'), 1) << rev;
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{"main/g.font: kerning count 268435456 is beyond the record"});
    }
    // Cells of no size, and a grid of no rows or columns, keep the cell size the font had.
    const struct {
        float w, h;
    } cells[] = {{0, 16}, {16, 0}, {-4, 16}, {NAN, 16}};
    for (const auto &c : cells) {
        Image im;
        im.Int(7);
        Tail(im, 7, "g.mat", c.w, c.h, 0, 0, "AB").Byte(0);
        EXPECT_TRUE(load(im));
        EXPECT_EQ(glyphs->CellSize(), Vector2(16, 16)) << c.w << " " << c.h;
        EXPECT_EQ(notices.Notices().size(), 1u);
    }
    for (int rows : {0, 2}) {
        Image im;
        im.Int(3).Str("g.mat").Floats({(float)rows, (float)(2 - rows)});
        // A size of 0 leaves the kerning base as it stands.
        im.Floats({0, 0.5f}).Str("AB");
        EXPECT_TRUE(load(im));
        EXPECT_EQ(glyphs->CellSize(), Vector2(16, 16)) << rows;
        EXPECT_EQ(glyphs->BaseKerning(), 0.5f);
    }
    // A saved texture size of 0 or less scales nothing.
    {
        Image im;
        im.Int(13).ObjectPart();
        Tail(im, 13, "g.mat", 16, 16, 0, 0, "AB").Byte(0).Str("").Byte(0).Int(0).Int(-32);
        EXPECT_TRUE(load(im));
        EXPECT_EQ(glyphs->CellSize(), Vector2(16, 16));
    }
}

}

namespace {

// The font the build makes of the system's DejaVu Sans, read from the built data as the game
// reads its scenes.
class BuiltFontTest : public RndTest {
protected:
    void SetUp() override {
        char cwd[1024];
        mOldDir = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        ASSERT_EQ(chdir(ORV_BUILD_DATA_DIR), 0) << ORV_BUILD_DATA_DIR;
        RndTest::SetUp();
    }
    void TearDown() override {
        delete mDir;
        RndTest::TearDown();
        EXPECT_EQ(chdir(mOldDir.c_str()), 0);
    }
    std::string mOldDir;
    ObjectDir *mDir = nullptr;
};

TEST_F(BuiltFontTest, TheDejaVuFontIsMeasuredFromItsGlyphs) {
    mDir = DirLoader::LoadObjects(FilePath("fonts/dejavu.kr"), nullptr, nullptr);
    ASSERT_NE(mDir, nullptr);
    RndFont *f = mDir->Find<RndFont>("dejavu.font");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->ValidTexture(), nullptr);
    EXPECT_EQ(strlen(f->Chars()), 94u);
    for (const char *c = f->Chars(); *c; c++) EXPECT_TRUE(f->CharDefined(*c)) << *c;
    EXPECT_FALSE(f->CharDefined('\\'));
    // Narrow and wide glyphs, all within their cells; the space advances a quarter cell.
    EXPECT_LT(f->GetCharInfo('i').mAdvance, f->GetCharInfo('n').mAdvance);
    EXPECT_LT(f->GetCharInfo('n').mAdvance, f->GetCharInfo('W').mAdvance);
    EXPECT_LE(f->GetCharInfo('W').mAdvance, 1);
    EXPECT_FLOAT_EQ(f->GetCharInfo(' ').mAdvance, 0.25f);
    EXPECT_FLOAT_EQ(f->GetCharInfo(' ').mTexWidth, 0);
    EXPECT_FLOAT_EQ(f->Kerning('a', 'b'), 0.1f);
    // Cells in order, row by row: the second character's cell is right of the first's.
    EXPECT_LT(f->GetCharInfo(' ').mU, f->GetCharInfo('!').mU);
    EXPECT_FLOAT_EQ(f->GetCharInfo(' ').mV, f->GetCharInfo('!').mV);
    EXPECT_GT(f->GetCharInfo('~').mV, 0);
    Vector2 tl, br;
    f->GetTexCoords('W', tl, br);
    EXPECT_GT(br.x, tl.x);
    EXPECT_LE(br.x, 1);
    EXPECT_LE(br.y, 1);
}

}
