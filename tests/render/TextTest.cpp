#include "RndTestSupport.h"
#include "obj/DirLoader.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Text.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

// A mesh that keeps the flags of every sync, for the text's private mesh.
class SyncMesh : public NullMesh {
    ORV_NEWOBJECT(SyncMesh)
public:
    void Sync(int flags) override {
        sFlags.push_back(flags);
        NullMesh::Sync(flags);
    }
    static std::vector<int> sFlags;
};
std::vector<int> SyncMesh::sFlags;

class TextTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        Orv::Object::RegisterFactory(RndMesh::StaticClassName(), SyncMesh::NewObject);
        SyncMesh::sFlags.clear();
        mFont = TestFont("test.font");
        mText = Make<RndText>("text");
        mText->SetFont(mFont);
    }

    // Cells of 16 x 32 pixels (a line is two units high at size 1) on a 256 x 512 texture.
    // Letters and digits are one unit wide and advance one; 'i', '-' and ',' half; the space
    // advances half and has no glyph; the tab advances 1.5. Each character's cell is its own.
    RndFont *TestFont(const char *name) {
        RndBitmap bm;
        bm.Create(8, 8, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        RndTex *tex = Make<RndTex>((std::string(name) + ".tex").c_str());
        tex->SetBitmap(bm);
        RndMat *mat = Make<RndMat>((std::string(name) + ".mat").c_str());
        mat->SetDiffuseTex(tex);
        RndFont *f = Make<RndFont>(name);
        f->SetMat(mat);
        f->SetBitmapSize(Vector2(16, 32), 256, 512);
        for (int c = 0; c < 256; c++) {
            float w = 0, adv = 0;
            if (isalnum(c)) w = adv = 1;
            if (c == 'i' || c == '-' || c == ',') w = adv = 0.5f;
            if (c == ' ') adv = 0.5f;
            if (c == '\t') adv = 1.5f;
            if (adv == 0) continue;
            f->OwnCharInfo(c) = {(c % 16) / 16.0f, (c / 16) / 16.0f, w, adv};
        }
        return f;
    }

    static std::vector<std::string> LineTexts(const RndText *t) {
        std::vector<std::string> out;
        for (const RndText::Line &l : t->Lines()) out.push_back(std::string(l.mStart, l.mEnd));
        return out;
    }
    // The quads written, by their top-left corner's position.
    static std::vector<Vector3> QuadCorners(RndText *t) {
        std::vector<Vector3> out;
        RndMesh::VertVector &v = t->Mesh()->Verts();
        for (int i = 0; i + 3 < v.size(); i += 4) {
            if (v[i].pos == Vector3(0, 0, 0) && v[i + 2].pos == Vector3(0, 0, 0)) continue;
            out.push_back(v[i].pos);
        }
        return out;
    }

    RndFont *mFont = nullptr;
    RndText *mText = nullptr;
};

TEST_F(TextTest, LayoutBreaksLinesAtNewlinesSpacesAndHyphens) {
    const struct {
        const char *text;
        float wrap;
        std::vector<std::string> lines;
        std::vector<float> widths;
        int chars;
    } cases[] = {
        {"", 0, {""}, {0}, 0},
        {"ab\n", 0, {"ab"}, {2}, 2},
        {"\nab", 0, {"", "ab"}, {0, 2}, 2},
        {"\n\n", 0, {"", ""}, {0, 0}, 0},
        // A word wider than the limit breaks between characters; a first character always fits.
        {"abcdef", 2.5f, {"ab", "cd", "ef"}, {2, 2, 2}, 6},
        {"ab", 0.5f, {"a", "b"}, {1, 1}, 2},
        // One space or tab at the break is dropped and not counted.
        {"ab cd", 3.5f, {"ab", "cd"}, {2, 2}, 4},
        {"ab\tcd", 3.5f, {"ab", "cd"}, {2, 2}, 4},
        {"ab cd ef", 0, {"ab cd ef"}, {7}, 8},
        {"ab cd ef", -1, {"ab cd ef"}, {7}, 8},
        {"ab cd ef", 5.5f, {"ab cd", "ef"}, {4.5f, 2}, 7},
        // After a hyphen: the hyphen stays, nothing is dropped.
        {"ab-cd", 3.5f, {"ab-", "cd"}, {2.5f, 2}, 5},
        {"ab-\ncd", 0, {"ab-", "cd"}, {2.5f, 2}, 5},
        // Without a break point since the line began the overflowing character starts the next.
        {"a b-cdef", 4.5f, {"a b-", "cdef"}, {3, 4}, 8},
    };
    for (const auto &c : cases) {
        mText->SetWrapWidth(c.wrap);
        mText->SetText(c.text);
        EXPECT_EQ(LineTexts(mText), c.lines) << c.text << " " << c.wrap;
        std::vector<float> widths;
        for (const RndText::Line &l : mText->Lines()) widths.push_back(l.mLineWidth);
        EXPECT_EQ(widths, c.widths) << c.text << " " << c.wrap;
        EXPECT_EQ(mText->DisplayableChars(), c.chars) << c.text << " " << c.wrap;
        EXPECT_EQ(mText->Mesh()->Verts().size(), 4 * c.chars) << c.text;
        EXPECT_EQ(mText->Mesh()->Faces().size(), 2u * c.chars) << c.text;
    }
}

TEST_F(TextTest, AWrapInsideTwoSpacesDropsOnlyTheFirst) {
    // A space with a glyph half a unit wide: the first space overflows and is dropped.
    mFont->OwnCharInfo(' ').mTexWidth = 0.5f;
    mText->SetWrapWidth(3.25f);
    mText->SetText("abc  d");
    EXPECT_EQ(LineTexts(mText), (std::vector<std::string>{"abc", " d"}));
}

TEST_F(TextTest, MarkupTagsChangeTheRunningStyle) {
    mText->SetItalics(0.3f);
    mText->SetSize(2);
    mText->SetColor(Orv::Color(0.2f, 0.4f, 0.6f, 0.5f));
    const struct {
        const char *tag;
        float size, italics;
        Orv::Color color;
        int consumed;
    } cases[] = {
        {"<it>", 5, 0.1f, Orv::Color(1, 1, 1, 1), 4},
        // Closing gives 0, not the base slant.
        {"</it>", 5, 0, Orv::Color(1, 1, 1, 1), 5},
        // From the base size, whatever the running one.
        {"<sup>", 1.4f, 0.7f, Orv::Color(1, 1, 1, 1), 5},
        {"</sup>", 2, 0.7f, Orv::Color(1, 1, 1, 1), 6},
        {"<color 10 20 30 40>x", 5, 0.7f, Orv::Color(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f), 19},
        // Three numbers keep the running alpha, truncated to a byte.
        {"<color 255 0 51>", 5, 0.7f, Orv::Color(1, 0, 0.2f, 191 / 255.0f), 16},
        {"<color>", 5, 0.7f, Orv::Color(0, 0, 0, 191 / 255.0f), 7},
        {"</color>", 5, 0.7f, Orv::Color(0.2f, 0.4f, 0.6f, 0.5f), 8},
        {"<bold>b", 5, 0.7f, Orv::Color(1, 1, 1, 1), 6},
        // Without '>' the tag runs to the end.
        {"<it b c", 5, 0.1f, Orv::Color(1, 1, 1, 1), 7},
    };
    for (const auto &c : cases) {
        RndText::Style st;
        st.mSize = 5;
        st.mItalics = 0.7f;
        st.mColor = Orv::Color(1, 1, 1, 0.75f);
        if (strncmp(c.tag, "<color", 6)) st.mColor = Orv::Color(1, 1, 1, 1);
        const char *end = mText->ParseMarkup(c.tag, &st);
        EXPECT_EQ(end - c.tag, c.consumed) << c.tag;
        EXPECT_FLOAT_EQ(st.mSize, c.size) << c.tag;
        EXPECT_FLOAT_EQ(st.mItalics, c.italics) << c.tag;
        EXPECT_FLOAT_EQ(st.mColor.r, c.color.r) << c.tag;
        EXPECT_FLOAT_EQ(st.mColor.g, c.color.g) << c.tag;
        EXPECT_FLOAT_EQ(st.mColor.b, c.color.b) << c.tag;
        EXPECT_FLOAT_EQ(st.mColor.a, c.color.a) << c.tag;
    }
}

TEST_F(TextTest, MarkupIsLaidOutOnlyWhenOn) {
    const struct {
        bool markup;
        const char *text;
        float wrap;
        std::vector<std::string> lines;
        int chars;
    } cases[] = {
        {false, "a<it>b", 0, {"a<it>b"}, 6},
        {true, "a<it>b", 0, {"a<it>b"}, 2},
        {true, "a<zz>b", 0, {"a<zz>b"}, 2},
        {true, "a<it b", 0, {"a<it b"}, 1},
        // A tag after a hyphen is parsed there; the line still breaks after the hyphen.
        {true, "ab-<sup>cd", 3.5f, {"ab-<sup>", "cd"}, 5},
        // The break style: the next line starts in the style before the tags after the break.
        {true, "ab <sup>cd", 3, {"ab", "<sup>cd"}, 4},
    };
    for (const auto &c : cases) {
        mText->SetMarkup(c.markup);
        mText->SetWrapWidth(c.wrap);
        mText->SetText(c.text);
        EXPECT_EQ(LineTexts(mText), c.lines) << c.text;
        EXPECT_EQ(mText->DisplayableChars(), c.chars) << c.text;
    }
    EXPECT_FLOAT_EQ(mText->Lines()[1].mStyle.mSize, 1);
    EXPECT_FLOAT_EQ(mText->Lines()[1].mLineWidth, 1.4f);
    // Sizes change widths: "<sup>" glyphs are 0.7 wide.
    EXPECT_FLOAT_EQ(mText->GetStringWidth("a<sup>bc</sup>d", nullptr, false, nullptr), 3.4f);
    mText->SetMarkup(false);
    // Off, a tag is characters: '<' and '>' have no width in this font.
    EXPECT_FLOAT_EQ(mText->GetStringWidth("a<sup>", nullptr, false, nullptr), 4);
}

TEST_F(TextTest, CapsModesConvertTheStoredText) {
    NoticeCatcher notices;
    mText->SetText("ab\xE9\xFE\xC0Z");
    mText->SetCapsMode(RndText::kForceUpper);
    EXPECT_STREQ(mText->Text(), "AB\xC9\xFE\xC0Z");
    // Back to none: the text stays converted.
    mText->SetCapsMode(RndText::kCapsModeNone);
    EXPECT_STREQ(mText->Text(), "AB\xC9\xFE\xC0Z");
    mText->SetCapsMode(RndText::kForceLower);
    EXPECT_STREQ(mText->Text(), "ab\xE9\xFE\xE0z");
    mText->SetText("Hello \xDE\xDD");
    EXPECT_STREQ(mText->Text(), "hello \xDE\xFD");
}

TEST_F(TextTest, AFixedLengthKeepsTheMeshAndRewritesOnlyVertices) {
    mText->SetFixedLength(4);
    mText->SetText("abcdefgh");
    EXPECT_STREQ(mText->Text(), "abcd");
    EXPECT_EQ(Send(mText, "(get_text_size)").Int(), 4);
    EXPECT_EQ(mText->Mesh()->Verts().size(), 16);
    EXPECT_EQ(mText->Mesh()->Mutable(), RndMesh::kSyncVerts);
    SyncMesh::sFlags.clear();
    mText->SetText("ab");
    mText->SetText("xy z");
    EXPECT_EQ(SyncMesh::sFlags, (std::vector<int>{0x1f, 0x1f}));
    EXPECT_EQ(mText->Mesh()->Verts().size(), 16);
    EXPECT_EQ(mText->Mesh()->Faces().size(), 8u);
    mText->SetText("ab");
    EXPECT_EQ(Send(mText, "(get_text_size)").Int(), 4);
    // The quads after the last glyph collapse.
    RndMesh::VertVector &v = mText->Mesh()->Verts();
    for (int i = 8; i < 16; i++) EXPECT_EQ(v[i].pos, Vector3(0, 0, 0)) << i;

    // Variable again: the mesh follows the text and rebuilds its topology.
    SyncMesh::sFlags.clear();
    mText->SetFixedLength(0);
    mText->SetText("abcdefgh");
    EXPECT_EQ(SyncMesh::sFlags.back(), 0x13f);
    EXPECT_EQ(Send(mText, "(get_text_size)").Int(), 8);
    EXPECT_EQ(mText->Mesh()->Verts().size(), 32);
    // Lengths that cannot be indexed are limited.
    mText->SetFixedLength(-3);
    EXPECT_EQ(mText->FixedLength(), 0);
    mText->SetFixedLength(1 << 30);
    EXPECT_EQ(mText->FixedLength(), RndText::kMaxChars);
}

TEST_F(TextTest, AlignmentsPlaceLines) {
    // Lines two units high, leading 1.5.
    mText->SetLeading(1.5f);
    mText->SetText("abcd\nab");
    const struct {
        RndText::Alignment align;
        float left0, left1, top0;
    } cases[] = {
        {RndText::kTopLeft, 0, 0, 0},          {RndText::kTopCenter, -2, -1, 0},
        {RndText::kTopRight, -4, -2, 0},       {RndText::kMiddleLeft, 0, 0, 1.5f * 2 / 2 + 1},
        {RndText::kMiddleCenter, -2, -1, 2.5f}, {RndText::kBottomRight, -4, -2, 1.5f * 2 + 2},
    };
    for (const auto &c : cases) {
        mText->SetAlignment(c.align);
        ASSERT_EQ(mText->Lines().size(), 2u);
        EXPECT_FLOAT_EQ(mText->Lines()[0].mLeft, c.left0) << c.align;
        EXPECT_FLOAT_EQ(mText->Lines()[1].mLeft, c.left1) << c.align;
        EXPECT_FLOAT_EQ(mText->Lines()[0].mTop, c.top0) << c.align;
        EXPECT_FLOAT_EQ(mText->Lines()[1].mTop, c.top0 - 3) << c.align;
    }
    float top, bottom;
    mText->GetVerticalBounds(top, bottom);
    EXPECT_FLOAT_EQ(top, 5);
    EXPECT_FLOAT_EQ(bottom, 2 - 1.5f);
    EXPECT_FLOAT_EQ(mText->MaxLineWidth(), 4);

    // One line at the bottom stands on z = 0; in the middle it is centred on it.
    mText->SetText("a");
    mText->SetAlignment(RndText::kBottomLeft);
    RndMesh::VertVector &v = mText->Mesh()->Verts();
    EXPECT_FLOAT_EQ(v[1].pos.z, 0);
    mText->SetAlignment(RndText::kMiddleLeft);
    EXPECT_FLOAT_EQ(v[0].pos.z, 1);
    EXPECT_FLOAT_EQ(v[1].pos.z, -1);
}

TEST_F(TextTest, LeadingAloneMovesNoLine) {
    mText->SetText("a\nb");
    mText->SetLeading(2);
    EXPECT_FLOAT_EQ(mText->Lines()[1].mTop, -2);
    float top, bottom;
    mText->GetVerticalBounds(top, bottom);
    EXPECT_FLOAT_EQ(bottom, -2 - 2);
    mText->SetWrapWidth(10);
    EXPECT_FLOAT_EQ(mText->Lines()[1].mTop, -4);
}

TEST_F(TextTest, GlyphQuadsAndTextureCoordinates) {
    mText->SetItalics(0.25f);
    mText->SetSize(2);
    mText->SetColor(Orv::Color(1, 0, 0, 1));
    mFont->SetKerning({{'b', 'c', -0.25f}});
    mText->SetText("a bc");
    RndMesh::VertVector &v = mText->Mesh()->Verts();
    ASSERT_EQ(v.size(), 16);
    // 'a' at 0: slant 0.5, 4 high, 2 wide; corners top-left, bottom-left, bottom-right, top-right.
    const Vector3 quadA[] = {{0.5f, 0, 0}, {-0.5f, 0, -4}, {1.5f, 0, -4}, {2.5f, 0, 0}};
    for (int i = 0; i < 4; i++) EXPECT_TRUE(Near(v[i].pos, quadA[i])) << i;
    float u = ('a' % 16) / 16.0f, vt = ('a' / 16) / 16.0f;
    EXPECT_FLOAT_EQ(v[0].tex.x, u);
    EXPECT_FLOAT_EQ(v[0].tex.y, vt);
    EXPECT_FLOAT_EQ(v[1].tex.y, vt + 1 / 16.0f);
    EXPECT_FLOAT_EQ(v[2].tex.x, u + 1 / 16.0f);
    EXPECT_FLOAT_EQ(v[3].tex.y, vt);
    EXPECT_EQ(v[2].color, Orv::Color(1, 0, 0, 1));
    // The space draws nothing; 'b' after it at 2 + 1, 'c' kerned back half a unit.
    EXPECT_TRUE(Near(v[4].pos, Vector3(3.5f, 0, 0)));
    EXPECT_TRUE(Near(v[8].pos, Vector3(5 - 0.5f + 0.5f, 0, 0)));
    for (int i = 12; i < 16; i++) EXPECT_EQ(v[i].pos, Vector3(0, 0, 0));
    const std::vector<RndMesh::Face> &faces = mText->Mesh()->Faces();
    EXPECT_EQ(faces[2], RndMesh::Face(4, 5, 6));
    EXPECT_EQ(faces[3], RndMesh::Face(4, 6, 7));
    // The string's width counts every pair's kerning.
    EXPECT_FLOAT_EQ(mText->GetStringWidth("bc", nullptr, false, nullptr), 2 * (1 - 0.25f + 1));
    const char *abc = "abc";
    EXPECT_FLOAT_EQ(mText->GetStringWidth(abc, abc + 2, true, nullptr), 2 * (1 + 1 - 0.25f));
    Vector3 pos = mText->GetCharPos(3);
    EXPECT_FLOAT_EQ(pos.x, 2 * (1 + 0.5f + 1 - 0.25f));
    EXPECT_EQ(mText->GetCharPos(40), Vector3(0, 0, 0));
    EXPECT_EQ(mText->Mesh()->Mat(), mFont->Mat());
    EXPECT_EQ(mText->Mat(), mFont->Mat());
}

// The report exists only in the debug build; the final build collects the characters silently.
#ifdef ORV_DEBUG
TEST_F(TextTest, MissingCharactersAreReportedOncePerFont) {
    NoticeCatcher notices;
    mText->SetText("a\x01\x02\x01");
    mText->SetText("\x02\x01");
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"RndText text: '\x01\x02' missing from test.font"});
    notices.Clear();
    // The untranslated token's text is compared by pointer.
    static const char token[] = "\x03";
    RndText::sIgnoreMissingText = token;
    Make<RndText>("token")->SetData(RndText::kTopLeft, token, mFont, 1, 0, 1, 0, Orv::Color(1, 1, 1, 1), false,
                                    RndText::kCapsModeNone, 0);
    EXPECT_TRUE(notices.Notices().empty());
    std::string copy(token);
    RndText *copied = Make<RndText>("copied");
    copied->SetFont(mFont);
    copied->SetText(copy.c_str());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"RndText copied: '\x03' missing from test.font"});
    RndText::sIgnoreMissingText = nullptr;
    // A new font forgets what went missing from the old.
    notices.Clear();
    mText->SetFont(TestFont("other.font"));
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"RndText text: '\x02\x01' missing from other.font"});
}
#else
TEST_F(TextTest, MissingCharactersAreCollectedSilently) {
    NoticeCatcher notices;
    mText->SetText("a\x01\x02\x01");
    EXPECT_STREQ(mText->MissingChars(), "\x01\x02");
    EXPECT_TRUE(notices.Notices().empty());
}
#endif

TEST_F(TextTest, WithoutAFontOneLineAndNoQuads) {
    RndText *t = Make<RndText>("bare");
    t->SetText("ab\ncd");
    EXPECT_EQ(LineTexts(t), std::vector<std::string>{"ab\ncd"});
    EXPECT_EQ(t->Mesh()->Verts().size(), 0);
    EXPECT_FALSE(t->Mesh()->Showing());
    EXPECT_EQ(t->Mat(), nullptr);
    float top, bottom;
    t->GetVerticalBounds(top, bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0);
    // The font deleted: the text keeps its lines without it.
    mText->SetText("abc");
    delete mFont;
    EXPECT_EQ(mText->Font(), nullptr);
    EXPECT_EQ(LineTexts(mText), std::vector<std::string>{"abc"});
}

TEST_F(TextTest, ATextTooLongToIndexIsLaidOutNoFurther) {
    NoticeCatcher notices;
    std::string s(RndText::kMaxChars + 100, 'a');
    s[10] = '\n';
    mText->SetText(s.c_str());
    EXPECT_EQ(mText->DisplayableChars(), RndText::kMaxChars);
    EXPECT_EQ(mText->Lines().size(), 2u);
    EXPECT_EQ(mText->Mesh()->Verts().size(), 4 * RndText::kMaxChars);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"RndText text: more than 16383 characters, laid out no further"});
}

TEST_F(TextTest, DrawingDrawsTheMeshWithTheTextureClearWarningOff) {
    mText->SetText("ab");
    mText->SetLocalXfm(Translation(1, 2, 3));
    TakeLog();
    mText->DrawShowing(RndDrawable::kDrawNormal);
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "texclearwarn 0");
    EXPECT_EQ(log[1].compare(0, 5, "mesh "), 0);
    EXPECT_NE(log[1].find("test.font.mat"), std::string::npos);
    EXPECT_NE(log[1].find("1 2 3"), std::string::npos) << log[1];
    EXPECT_EQ(log[2], "texclearwarn 1");
    mText->UpdateSphere();
    EXPECT_GT(mText->GetSphere().radius, 0);
    Sphere s;
    EXPECT_TRUE(mText->MakeWorldSphere(s, false));
    Vector3 c = mText->GetSphere().center;
    EXPECT_TRUE(Near(s.center, Vector3(c.x + 1, c.y + 2, c.z + 3)));
}

TEST_F(TextTest, MessagesAndCopies) {
    Send(mText, "(set_text \"ab cd\")");
    Send(mText, "(set_wrap_width 3)");
    Send(mText, "(set_align 68)");
    Send(mText, "(set_color 1 0 0 0.5)");
    EXPECT_EQ(LineTexts(mText), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(mText->GetAlignment(), RndText::kBottomRight);
    EXPECT_EQ(mText->GetStyle().mColor, Orv::Color(1, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(Send(mText, "(get_string_width \"ab\")").Float(), 2);
    Send(mText, "(set_fixed_length 6)");
    EXPECT_EQ(mText->FixedLength(), 6);
    Send(mText, "(set_font \"\")");
    EXPECT_EQ(mText->Font(), nullptr);
    mText->SetFont(mFont);

    RndText *copy = Make<RndText>("copy");
    copy->Copy(mText, Orv::kCopyFull);
    EXPECT_STREQ(copy->Text(), "ab cd");
    EXPECT_EQ(copy->Font(), mFont);
    EXPECT_EQ(copy->FixedLength(), 6);
    EXPECT_EQ(LineTexts(copy), (std::vector<std::string>{"ab", "cd"}));
    RndText *merged = Make<RndText>("merged");
    merged->Copy(mText, Orv::kCopyMerge);
    EXPECT_EQ(merged->Font(), nullptr);
}

TEST_F(TextTest, TheRecordSavesAndLoadsWhole) {
    mText->SetData(RndText::kMiddleCenter, "x<it>y", mFont, 1.25f, 7, 1.5f, 0.2f, Orv::Color(0.5f, 0.25f, 1, 1), true,
                   RndText::kForceUpper, 8);
    RndText *back = RoundTrip(mText, "back");
    EXPECT_STREQ(back->Text(), "X<IT>Y");
    EXPECT_EQ(back->Font(), mFont);
    EXPECT_EQ(back->GetAlignment(), RndText::kMiddleCenter);
    EXPECT_EQ(back->Leading(), 1.25f);
    EXPECT_EQ(back->WrapWidth(), 7);
    EXPECT_EQ(back->GetStyle().mSize, 1.5f);
    EXPECT_EQ(back->GetStyle().mItalics, 0.2f);
    EXPECT_EQ(back->GetStyle().mColor, Orv::Color(0.5f, 0.25f, 1, 1));
    EXPECT_TRUE(back->Markup());
    EXPECT_EQ(back->GetCapsMode(), RndText::kForceUpper);
    EXPECT_EQ(back->FixedLength(), 8);
    // Tags are matched as written: upper case, this one is no tag it knows.
    EXPECT_EQ(back->DisplayableChars(), 2);

    NoticeCatcher notices;
    Image newer;
    newer.Int(18);
    back->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Text"});
    EXPECT_STREQ(back->Text(), "X<IT>Y");
}

TEST_F(TextTest, ARecordsWrapWidthOrLeadingThatIsNoNumberReadsAsNone) {
    mText->SetData(RndText::kTopLeft, "ab ab ab", mFont, NAN, NAN, 1, 0, Orv::Color(1, 1, 1, 1), false,
                   RndText::kCapsModeNone, 0);
    RndText *back = RoundTrip(mText, "back");
    EXPECT_EQ(back->WrapWidth(), 0);
    EXPECT_EQ(back->Leading(), 1);
    for (const RndMesh::Vert &v : back->Mesh()->Verts())
        EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.z));
}

TEST_F(TextTest, OldRecordsOfEveryRevision) {
    mFont->SetMat(mFont->Mat());
    // The font's size of old records.
    MemStream fs;
    mFont->Save(fs);
    const struct {
        int rev;
        int align;
        const char *text;
        RndText::Alignment wantAlign;
        float wrap;
        float wantWrap;
        int fixed;
        int wantFixed;
        const char *wantText;
    } cases[] = {
        {0, 3, "ab", RndText::kBottomLeft, 0, 0, 0, 0, "ab"},
        {1, 5, "ab", RndText::kBottomRight, 0, 0, 0, 0, "ab"},
        {2, 3, "ab", RndText::kBottomLeft, 0, 0, 0, 0, "ab"},
        {3, 0x22, "ab", RndText::kMiddleCenter, 0, 0, 0, 0, "ab"},
        // Revision 4's widths out of 0 to 1000 are none.
        {4, 0x11, "ab", RndText::kTopLeft, 2000, 0, 0, 0, "ab"},
        {5, 0x11, "ab", RndText::kTopLeft, 3, 3, 0, 0, "ab"},
        {8, 0x11, "ab", RndText::kTopLeft, 3, 3, 0, 0, "ab"},
        // A fixed-length flag takes the text's length.
        {9, 0x11, "abc", RndText::kTopLeft, 3, 3, 1, 3, "abc"},
        {11, 0x11, "abc", RndText::kTopLeft, 3, 3, 0, 0, "abc"},
        {12, 0x11, "abcdef", RndText::kTopLeft, 3, 3, 4, 4, "abcd"},
        {13, 0x11, "abc", RndText::kTopLeft, 3, 3, 2, 2, "ab"},
        {14, 0x11, "abc", RndText::kTopLeft, 3, 3, 0, 0, "abc"},
        {15, 0x11, "abc", RndText::kTopLeft, 3, 3, 0, 0, "ABC"},
        {16, 0x11, "abc", RndText::kTopLeft, 3, 3, 0, 0, "ABC"},
        // Revision 17 stores the converted text: it is not converted again.
        {17, 0x11, "abc", RndText::kTopLeft, 3, 3, 0, 0, "abc"},
        // A fixed length no mesh can index is limited.
        {17, 0x11, "abc", RndText::kTopLeft, 3, 3, 1 << 30, RndText::kMaxChars, "abc"},
        {17, 0x11, "abc", RndText::kTopLeft, 3, 3, -5, 0, "abc"},
    };
    for (const auto &c : cases) {
        Image im;
        im.Int(c.rev);
        if (c.rev >= 16) im.ObjectPart();
        im.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
        if (c.rev < 7) im.Int(0).Int(0);
        if (c.rev >= 2) {
            Transform t;
            t.Reset();
            t.v.Set(1, 2, 3);
            im.Int(9).Xfm(t).Xfm(t).Int(0).Str("").Byte(0).Str("");
        }
        im.Str("test.font").Int(c.align);
        if (c.rev < 2) im.Floats({4, 8});
        im.Str(c.text);
        if (c.rev >= 1) im.Floats({1, 0, 0, 1});
        if (c.rev >= 13) im.Float(c.wrap);
        else if (c.rev >= 4) im.Byte(c.wrap != 0).Float(c.wrap);
        if (c.rev == 5) im.Str("dropped");
        if (c.rev >= 5 && c.rev <= 10) im.Byte(1);
        if (c.rev >= 8) im.Float(1.5f);
        if (c.rev >= 12) im.Int(c.fixed);
        else if (c.rev >= 9) im.Byte(c.fixed);
        if (c.rev >= 10) im.Float(0.5f);
        if (c.rev >= 13) im.Float(2);
        if (c.rev >= 14) im.Byte(0);
        if (c.rev >= 15) im.Int(RndText::kForceUpper);
        RndText *t = Make<RndText>(MakeString("t%d_%d", c.rev, c.fixed));
        t->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << c.rev;
        EXPECT_EQ(t->Font(), mFont) << c.rev;
        EXPECT_EQ(t->GetAlignment(), c.wantAlign) << c.rev;
        EXPECT_EQ(t->WrapWidth(), c.wantWrap) << c.rev;
        EXPECT_EQ(t->FixedLength(), c.wantFixed) << c.rev;
        EXPECT_STREQ(t->Text(), c.wantText) << c.rev;
        EXPECT_EQ(t->LocalXfm().v, c.rev < 2 ? Vector3(4, 0, -6) : Vector3(1, 2, 3)) << c.rev;
        if (c.rev >= 1) {
            EXPECT_EQ(t->GetStyle().mColor, Orv::Color(1, 0, 0, 1)) << c.rev;
        }
        EXPECT_FLOAT_EQ(t->Leading(), c.rev >= 8 ? 1.5f : 1) << c.rev;
        if (c.rev >= 13) {
            EXPECT_FLOAT_EQ(t->GetStyle().mSize, 2);
            EXPECT_FLOAT_EQ(t->GetStyle().mItalics, 0.5f);
        } else {
            // The font's old size; the italics read are per size.
            EXPECT_FLOAT_EQ(t->GetStyle().mSize, mFont->DeprecatedSize()) << c.rev;
        }
    }
    // Depth bytes of revisions 5 to 10 set the font's material.
    EXPECT_EQ(mFont->Mat()->GetZMode(), RndMat::kZModeTransparent);
}

// The font the build makes from DejaVu Sans, in a text.
class BuiltFontTextTest : public TextTest {
protected:
    void SetUp() override {
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        mOldDir = cwd;
        ASSERT_EQ(chdir(ORV_BUILD_DATA_DIR), 0) << ORV_BUILD_DATA_DIR;
        TextTest::SetUp();
    }
    void TearDown() override {
        delete mDir;
        TextTest::TearDown();
        EXPECT_EQ(chdir(mOldDir.c_str()), 0);
    }
    std::string mOldDir;
    ObjectDir *mDir = nullptr;
};

TEST_F(BuiltFontTextTest, TheDejaVuFontLaysOutAndWraps) {
    mDir = DirLoader::LoadObjects(FilePath("fonts/dejavu.kr"), nullptr, nullptr);
    ASSERT_NE(mDir, nullptr);
    RndFont *f = mDir->Find<RndFont>("dejavu.font");
    ASSERT_NE(f, nullptr);
    NoticeCatcher notices;
    mText->SetFont(f);
    mText->SetMarkup(true);
    const char *text = "The quick brown fox jumps over the <it>lazy</it> dog, well-known.";
    mText->SetText(text);
    ASSERT_EQ(mText->Lines().size(), 1u);
    float full = mText->MaxLineWidth();
    EXPECT_FLOAT_EQ(full, mText->GetStringWidth(text, nullptr, false, nullptr));
    // Wrapped to a third: every line within the width, words whole, nothing lost but the
    // spaces at the breaks.
    mText->SetWrapWidth(full / 3);
    std::vector<std::string> lines = LineTexts(mText);
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_LE(mText->Lines()[i].mLineWidth, full / 3) << lines[i];
        EXPECT_NE(lines[i].front(), ' ') << lines[i];
        char last = lines[i].back();
        if (i + 1 < lines.size()) {
            EXPECT_NE(last, ' ') << lines[i];
        }
        joined += lines[i];
        if (i + 1 < lines.size() && last != '-') joined += ' ';
    }
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(notices.Notices().empty());
    // Every glyph but the spaces made a quad inside the texture.
    int spaces = 0;
    for (const char *c = text; *c; c++) spaces += *c == ' ';
    EXPECT_EQ(QuadCorners(mText).size(), strlen("The quick brown fox jumps over the lazy dog, well-known.") - spaces);
    for (const RndMesh::Vert &v : mText->Mesh()->Verts()) {
        EXPECT_GE(v.tex.x, 0);
        EXPECT_LE(v.tex.x, 1);
    }
}

}

namespace {

// Records read in a directory's order: a text laid out before its font's record is read (or
// the record of the font whose metrics its font shares) is laid out again once it is.
TEST_F(TextTest, ATextLaidOutBeforeItsFontIsReadIsLaidOutAgain) {
    MemStream record;
    mFont->Save(record);
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "through a font sharing the metrics" : "its own font");
        NoticeCatcher notices;
        // As the loader makes it before its record comes.
        RndFont *late = Make<RndFont>(shared ? "late2.font" : "late.font");
        RndFont *font = late;
        if (shared) {
            font = Make<RndFont>("sharing.font");
            font->SetMat(mFont->Mat());
            font->SetTextureOwner(late);
        }
        RndText *text = Make<RndText>(shared ? "text2" : "text1");
        text->SetFont(font);
        text->SetText("ab");
        ASSERT_EQ(QuadCorners(text).size(), 0u);
        record.Seek(0, BinStream::kSeekBegin);
        late->Load(record);
        EXPECT_EQ(QuadCorners(text).size(), 2u);
        EXPECT_EQ(text->Mesh()->Mat(), mFont->Mat());
    }
}

}
