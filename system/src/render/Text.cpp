// Texts: storing, markup, layout into lines and the glyph quads.
#include "render/Text.h"
#include "os/Debug.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <cstring>

// While this is null, missing characters are reported for every text, since SetText turns a null
// text into "" before it compares the pointers.
const char *RndText::sIgnoreMissingText = nullptr;

RndText::RndText()
    : mDisplayableChars(0), mFont(this), mWrapWidth(0), mAlign(kTopLeft), mCapsMode(kCapsModeNone), mLeading(1),
      mFixedLength(0), mMarkup(false), mMesh(nullptr), mJitterCallback(nullptr), mReportMissing(true) {
    mMesh = Orv::Object::New<RndMesh>();
    // The mesh takes over the text's world transform whole, so its vertices are written in the
    // text's own space. Moving the text needs no rebuild of the quads.
    mMesh->SetTransParent(this, false);
    mMesh->SetTransConstraint(kFollowParentWorld, nullptr, false);
}

RndText::~RndText() { delete mMesh; }

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// As "%d" reads: spaces, a sign, digits; false, with p unmoved, when there is no number.
bool ReadInt(const char *&p, int &out) {
    const char *q = p;
    while (IsSpace(*q)) q++;
    bool neg = false;
    if (*q == '-' || *q == '+') neg = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    long long v = 0;
    for (; *q >= '0' && *q <= '9'; q++) {
        // Once v has reached the limit further digits are still stepped over but no longer added,
        // so v cannot overflow and p ends after the whole number.
        if (v < 0x7fffffff) v = v * 10 + (*q - '0');
    }
    if (v > 0x7fffffff) v = 0x7fffffff;
    out = (int)(neg ? -v : v);
    p = q;
    return true;
}

// Works in place and keeps the length, so it can run on the text's own buffer. The bytes are read
// as unsigned so that the accented ranges from 0xC0 up compare as written.
void ConvertCase(char *s, RndText::CapsMode mode) {
    for (unsigned char *p = (unsigned char *)s; *p; p++) {
        unsigned char c = *p;
        if (mode == RndText::kForceUpper) {
            if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFD)) *p = c - 32;
        } else if (mode == RndText::kForceLower) {
            if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDD)) *p = c + 32;
        }
    }
}

} // namespace

const char *RndText::ParseMarkup(const char *p, Style *style) const {
    const char *q = p + 1;
    bool closing = *q == '/';
    if (closing) q++;
    if (!strncmp(q, "sup", 3)) {
        // Taken from the base size, not the running one, so a <sup> inside another does not shrink
        // the characters again.
        style->mSize = closing ? mStyle.mSize : mStyle.mSize * 0.7f;
    } else if (!strncmp(q, "it", 2)) {
        style->mItalics = closing ? 0 : 0.1f;
    } else if (!strncmp(q, "color", 5)) {
        if (closing) {
            style->mColor = mStyle.mColor;
        } else {
            // Numbers left out stay 0, except that alpha keeps its running value: "<color 255 0
            // 0>" is red at the present alpha. The factor 255.999 makes an alpha of 1 come out as
            // 255 after truncation.
            int v[4] = {0, 0, 0, (int)(style->mColor.a * 255.999f)};
            const char *n = q + 5;
            if (*n) n++;
            for (int i = 0; i < 4 && ReadInt(n, v[i]); i++) {}
            style->mColor = Orv::Color(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f);
        }
    }
    // A tag that matches nothing above is skipped without effect, and one with no '>' swallows the
    // rest of the string. The result is always past p, so the loops that call this move on.
    const char *end = strchr(q, '>');
    return end ? end + 1 : q + strlen(q);
}

void RndText::SetText(const char *text) {
    if (!text) text = "";
    // The pointer is compared, not the characters, so this has to look at the argument before the
    // text is copied.
    mReportMissing = text != sIgnoreMissingText;
    if (mFixedLength) {
        ORV_ASSERT(mText.capacity() >= (unsigned int)mFixedLength);
        mText.reserve(mFixedLength);
        // The text may be this one's own.
        char *buf = const_cast<char *>(mText.c_str());
        // Longer text is cut to the room there is: with a fixed length of 4, "hello" is kept as
        // "hell".
        size_t len = strnlen(text, mFixedLength);
        memmove(buf, text, len);
        buf[len] = 0;
        buf[mFixedLength] = 0;
    } else {
        mText = text;
    }
    ConvertCase(const_cast<char *>(mText.c_str()), mCapsMode);
    UpdateText();
}

void RndText::ReserveFixed() {
    if (!mFixedLength) return;
    // mFixedLength must be set before the call. The reserve may move the buffer that the lines
    // point into, so callers lay the text out again afterwards.
    mText.reserve(mFixedLength);
    if (mText.length() > (unsigned int)mFixedLength) mText.resize(mFixedLength);
}

void RndText::SetFont(RndFont *font) {
    if (font != mFont) {
        // The list describes one font, so a new font starts it afresh. The layout below runs even
        // for the same font.
        mMissingChars = "";
        mReportMissing = true;
    }
    mFont = font;
    UpdateText();
}

void RndText::SetWrapWidth(float w) {
    // An unchanged value returns early because UpdateText lays out the whole text and rebuilds the
    // mesh. The setters that follow do the same.
    if (w == mWrapWidth) return;
    mWrapWidth = w;
    UpdateText();
}

void RndText::SetSize(float size) {
    if (size == mStyle.mSize) return;
    mStyle.mSize = size;
    UpdateText();
}

void RndText::SetItalics(float italics) {
    if (italics == mStyle.mItalics) return;
    mStyle.mItalics = italics;
    UpdateText();
}

void RndText::SetMarkup(bool markup) {
    if (markup == mMarkup) return;
    mMarkup = markup;
    UpdateText();
}

void RndText::SetAlignment(Alignment a) {
    if (a == mAlign) return;
    mAlign = a;
    UpdateText();
}

void RndText::SetColor(const Orv::Color &c) {
    if (c == mStyle.mColor) return;
    mStyle.mColor = c;
    UpdateText();
}

void RndText::SetLeading(float leading) {
    if (leading == mLeading) return;
    mLeading = leading;
    UpdateMesh();
}

void RndText::SetCapsMode(CapsMode mode) {
    if (mode == mCapsMode) return;
    mCapsMode = mode;
    // The stored text itself is converted, so going back to kCapsModeNone does not bring the
    // earlier case back.
    SetText(mText.c_str());
}

void RndText::SetFixedLength(int n) {
    // Clamped before the comparison, so asking for -3 on a text of variable length changes
    // nothing.
    n = FixLength(n);
    if (n == mFixedLength) return;
    mFixedLength = n;
    if (n) {
        ReserveFixed();
        UpdateText();
    } else {
        // The text has not moved, so the lines stay valid and only the vertex and face counts need
        // to change.
        UpdateMesh();
    }
}

void RndText::SetData(Alignment a, const char *text, RndFont *font, float leading, float wrapWidth, float size,
                      float italics, const Orv::Color &color, bool markup, CapsMode caps, int fixedLength) {
    mAlign = a;
    // The text may be this one's own, which the room made below may move.
    String copy;
    if (text == mText.c_str()) {
        copy = text;
        text = copy.c_str();
    }
    // The fields are set directly instead of through the setters, so that the single SetText at
    // the end does one layout for all of them. The room must be reserved before it, as SetText
    // asserts the capacity.
    mFont = font;
    mLeading = leading;
    mWrapWidth = wrapWidth;
    mStyle.mSize = size;
    mStyle.mItalics = italics;
    mStyle.mColor = color;
    mMarkup = markup;
    mCapsMode = caps;
    mFixedLength = FixLength(fixedLength);
    ReserveFixed();
    SetText(text);
}

float RndText::GetStringWidth(const char *begin, const char *end, bool kernEnd, Style *style) const {
    if (!mFont || !begin) return 0;
    // Tags change this copy, so the caller's style is left as it was.
    Style st = style ? *style : mStyle;
    float w = 0;
    char prev = 0;
    const char *p = begin;
    while (*p && (!end || p < end)) {
        if (mMarkup && *p == '<') {
            p = ParseMarkup(p, &st);
            continue;
        }
        w += mFont->CharAdvance(prev, *p) * st.mSize;
        prev = *p++;
    }
    if (kernEnd && end) w += mFont->Kerning(prev, *end) * st.mSize;
    return w;
}

Vector3 RndText::GetCharPos(int index) const {
    // An index equal to the length is allowed and gives the place after the last character.
    if (index < 0 || (unsigned int)index > mText.length()) return Vector3(0, 0, 0);
    const char *c = mText.c_str() + index;
    for (const Line &line : mLines) {
        // Both ends count as part of the line, so a position shared by one line's end and the next
        // line's start is given on the earlier line.
        if (line.mStart <= c && c <= line.mEnd) {
            Style st = line.mStyle;
            return Vector3(line.mLeft + GetStringWidth(line.mStart, c, true, &st), 0, line.mTop);
        }
    }
    return Vector3(0, 0, 0);
}

void RndText::GetVerticalBounds(float &top, float &bottom) const {
    if (!mFont || mLines.empty()) {
        top = bottom = 0;
        return;
    }
    top = mLines.front().mTop;
    bottom = mLines.back().mTop - mLeading * mStyle.mSize;
}

float RndText::MaxLineWidth() const {
    float w = 0;
    for (const Line &line : mLines) {
        if (line.mLineWidth > w) w = line.mLineWidth;
    }
    return w;
}

void RndText::UpdateText() {
    // The order matters: UpdateMesh sizes the vertices from the character count, and CreateLines
    // walks the lines, that WrapText leaves behind.
    WrapText(mText.c_str());
    UpdateMesh();
}

void RndText::WrapText(const char *t) {
    // The new lines keep pointers into t instead of copies, so they are valid only until the
    // text's buffer changes or moves.
    mLines.clear();
    mDisplayableChars = 0;
    if (!mFont) {
        Line line;
        line.mStyle = mStyle;
        line.mStart = t;
        line.mEnd = t + strlen(t);
        line.mTop = line.mLeft = line.mLineWidth = 0;
        mLines.push_back(line);
        return;
    }
    const RndFont *font = mFont;
    bool usable = font->UsableTexture() != nullptr;
    float limit = mWrapWidth > 0 ? mWrapWidth : 1e30f;
    // Carried from line to line, so a tag left open on one line still holds on the next. Each line
    // records the style it starts with.
    Style run = mStyle;
    const char *p = t;
    bool missing = false, full = false;
    do {
        Line line;
        line.mLineWidth = 0;
        line.mStyle = run;
        line.mStart = p;
        Style breakStyle = run;
        const char *brk = nullptr;
        float brkWidth = 0;
        int brkChars = 0;
        bool hyphenBreak = false;
        char prev = 0;
        for (;;) {
            char c = *p;
            if (!c) {
                line.mEnd = p;
                break;
            }
            // The break point is noted before the character is added. With characters 1 wide and a
            // limit of 4, "ab cd" overflows at 'd' and goes back to the space, leaving "ab" with
            // width 2 and a count of 2; 'c' is then counted again on the next line.
            if (c == ' ' || c == '\t' || prev == '-') {
                brk = p;
                brkWidth = line.mLineWidth;
                brkChars = mDisplayableChars;
                hyphenBreak = prev == '-';
                breakStyle = run;
            }
            if (c == '\n') {
                // The newline belongs to no line. As the outer loop stops at the end of the
                // string, a final newline adds no empty line.
                line.mEnd = p++;
                break;
            }
            if (c == '<' && mMarkup) {
                p = ParseMarkup(p, &run);
                continue;
            }
            float w = font->GetCharInfo(c).mTexWidth * run.mSize;
            // The first character of a line is accepted however wide it is. Without that test a
            // character wider than the limit would end every line empty and p would never advance.
            if (line.mLineWidth != 0 && line.mLineWidth + w > limit) {
                if (!brk) {
                    line.mEnd = p;
                } else {
                    line.mEnd = brk;
                    // Tags between the break and p will be read again on the next line, so the
                    // style goes back to what it was at the break.
                    run = breakStyle;
                    line.mLineWidth = brkWidth;
                    mDisplayableChars = brkChars;
                    // A space is dropped at the break, while a hyphen stays on the finished line
                    // and the next one starts right after it.
                    p = hyphenBreak ? brk : brk + 1;
                }
                break;
            }
            if (mDisplayableChars == kMaxChars) {
                // The quads' vertices are indexed by 16 bits.
                line.mEnd = p;
                full = true;
                break;
            }
            line.mLineWidth += font->CharAdvance(prev, c) * run.mSize;
            prev = c;
            mDisplayableChars++;
            // Each character is listed once, and missing is set only for a new one, so laying the
            // same text out again does not repeat the notice.
            if (!font->CharDefined(c) && usable && !strchr(mMissingChars.c_str(), c)) {
                mMissingChars += c;
                missing = true;
            }
            p++;
        }
        mLines.push_back(line);
    } while (*p && !full);
    if (full) TheDebug.Notify(MakeString("RndText %s: more than %d characters, laid out no further", Name(), kMaxChars));
#ifdef ORV_DEBUG
    if (missing && mReportMissing)
        TheDebug.Notify(MakeString("RndText %s: '%s' missing from %s", Name(), mMissingChars.c_str(), font->Name()));
#else
    (void)missing;
#endif

    const Vector2 &cell = font->CellSize();
    float lineHeight = mStyle.mSize * (cell.y / cell.x);
    int n = (int)mLines.size();
    float z = 0;
    // With three lines of height 2 and a leading of 1, middle alignment starts at 3, giving tops
    // 3, 1 and -1 and a span from 3 to -3. Bottom alignment starts at 6, so the last line ends at
    // 0.
    if (mAlign & 0x20) z = mLeading * (n - 1) * lineHeight / 2 + lineHeight / 2;
    else if (mAlign & 0x40) z = mLeading * (n - 1) * lineHeight + lineHeight;
    for (Line &line : mLines) {
        line.mLeft = (mAlign & 0x02) ? -line.mLineWidth / 2 : (mAlign & 0x04) ? -line.mLineWidth : 0;
        line.mTop = z;
        z -= mLeading * lineHeight;
    }
}

void RndText::ResetFaces(int n) {
    RndMesh::FaceVector &faces = mMesh->Faces();
    faces.resize(n);
    // n counts triangles, two a quad sharing one diagonal: quad 1 gets (4, 5, 6) and (4, 6, 7).
    for (int q = 0; 2 * q < n; q++) {
        int b = 4 * q;
        faces[2 * q] = RndMesh::Face(b, b + 1, b + 2);
        if (2 * q + 1 < n) faces[2 * q + 1] = RndMesh::Face(b, b + 2, b + 3);
    }
}

void RndText::UpdateMesh() {
    if (!mFont) {
        mMesh->SetShowing(false);
        return;
    }
    mMesh->SetShowing(true);
    int flags;
    if (!mFixedLength) {
        ResetFaces(2 * mDisplayableChars);
        mMesh->Verts().resize(4 * mDisplayableChars);
        flags = RndMesh::kSyncAll | RndMesh::kSyncLinearPatches;
    } else if (!(mMesh->Mutable() & RndMesh::kSyncVerts) || mMesh->Verts().size() != 4 * mFixedLength) {
        mMesh->SetMutable(RndMesh::kSyncVerts);
        ResetFaces(2 * mFixedLength);
        mMesh->Verts().resize(4 * mFixedLength);
        flags = RndMesh::kSyncAll | RndMesh::kSyncLinearPatches;
    } else {
        flags = RndMesh::kSyncVerts;
    }
    ORV_ASSERT(mMesh->Verts().size() >= mDisplayableChars * 4);
    mMesh->SetMat(mFont->Mat());
    CreateLines();
    if (mJitterCallback) mJitterCallback->OnJitter(mMesh);
    mMesh->Sync(flags);
}

void RndText::CreateLines() {
    RndMesh::VertVector &verts = mMesh->Verts();
    RndMesh::Vert *v = verts.begin(), *end = verts.end();
    const RndFont *font = mFont;
    const Vector2 &cell = font->CellSize();
    float aspect = cell.y / cell.x;
    bool mono = font->Monospace();
    // Set once, not for each line: the tags are met again here in text order, so the style runs on
    // just as it did in the layout.
    Style run = mLines.empty() ? mStyle : mLines.front().mStyle;
    float slant = run.mItalics * run.mSize, height = run.mSize * aspect;
    for (const Line &line : mLines) {
        float x = line.mLeft, top = line.mTop;
        char prev = 0;
        for (const char *p = line.mStart; p < line.mEnd;) {
            char c = *p;
            if (c == '<' && mMarkup) {
                p = ParseMarkup(p, &run);
                slant = run.mItalics * run.mSize;
                height = run.mSize * aspect;
                continue;
            }
            const RndFont::CharInfo &info = font->GetCharInfo(c);
            float w = info.mTexWidth * run.mSize;
            // Never past the vertices reserved, whatever the layout counted.
            if (w > 0 && end - v >= 4) {
                Vector2 tl, br;
                font->GetTexCoords(c, tl, br);
                x += font->Kerning(prev, c) * run.mSize;
                // The top edge moves right and the bottom edge left by the slant, which tilts the
                // glyph about its middle: size 10 with italics 0.1 shifts each by 1.
                v[0].pos.Set(x + slant, 0, top);
                v[1].pos.Set(x - slant, 0, top - height);
                v[2].pos.Set(x - slant + w, 0, top - height);
                v[3].pos.Set(x + slant + w, 0, top);
                v[0].tex.Set(tl.x, tl.y);
                v[1].tex.Set(tl.x, br.y);
                v[2].tex.Set(br.x, br.y);
                v[3].tex.Set(br.x, tl.y);
                for (int i = 0; i < 4; i++) v[i].color = run.mColor;
                v += 4;
            }
            x += (mono ? 1.0f : info.mAdvance) * run.mSize;
            prev = c;
            p++;
        }
    }
    // Unused vertices collapse to one point so their faces cover nothing. Otherwise a shorter text
    // of fixed length would still show quads of the longer one before it.
    for (; v < end; v++) v->pos.Set(0, 0, 0);
}

RndMat *RndText::Mat() const { return mFont ? mFont->Mat() : nullptr; }

void RndText::DrawShowing(DrawType type) {
    // The glyph texture's clears are expected while a text draws.
    if (TheRnd) TheRnd->SetTexClearWarning(false);
    mMesh->DrawShowing(type);
    if (TheRnd) TheRnd->SetTexClearWarning(true);
}

RndDrawable *RndText::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    // A hit is reported as the text, since the mesh is private to it.
    return mMesh->CollideShowing(seg, dist, plane) ? this : nullptr;
}

int RndText::CollidePlane(const Plane &plane) { return mMesh->CollidePlane(plane); }

void RndText::UpdateSphere() {
    mMesh->UpdateSphere();
    mSphere = mMesh->GetSphere();
}

bool RndText::MakeWorldSphere(Sphere &s, bool force) {
    if (force) return mMesh->MakeWorldSphere(s, true);
    if (mSphere.radius == 0) return false;
    Multiply(mSphere.center, WorldXfm(), s.center);
    s.radius = mSphere.radius;
    return true;
}

void RndText::Replace(Orv::Object *from, Orv::Object *to) {
    RndTransformable::Replace(from, to);
    if (from && mFont.Target() == from) {
        // If the replacement is null or not a font the cast gives null, and the layout below then
        // hides the mesh.
        mFont = dynamic_cast<RndFont *>(to);
        UpdateText();
    }
}

DataNode RndText::Handle(DataArray *msg, bool warn) {
    static Symbol set_fixed_length("set_fixed_length"), set_font("set_font"), set_align("set_align"),
        set_text("set_text"), set_wrap_width("set_wrap_width"), set_color("set_color"),
        get_text_size("get_text_size"), get_string_width("get_string_width");
    Symbol m = msg->Sym(1);
    if (m == set_fixed_length) {
        SetFixedLength(msg->Int(2));
        return DataNode(0);
    }
    if (m == set_font) {
        SetFont(dynamic_cast<RndFont *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == set_align) {
        SetAlignment((Alignment)msg->Int(2));
        return DataNode(0);
    }
    if (m == set_text) {
        SetText(msg->Str(2));
        return DataNode(0);
    }
    if (m == set_wrap_width) {
        SetWrapWidth(msg->Float(2));
        return DataNode(0);
    }
    if (m == set_color) {
        SetColor(Orv::Color(msg->Float(2), msg->Float(3), msg->Float(4), msg->Float(5)));
        return DataNode(0);
    }
    if (m == get_text_size) {
        int len = (int)mText.length();
        // The reserved room counts as well: 5 characters in a fixed length of 20 give 20.
        return DataNode(len > mFixedLength ? len : mFixedLength);
    }
    if (m == get_string_width) return DataNode(GetStringWidth(msg->Str(2), nullptr, false, nullptr));
    // The bases are asked without a warning, so that one is left to UnhandledMsg after all three
    // have declined.
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndText::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndDrawable::SyncProperty(path, val, op) || RndTransformable::SyncProperty(path, val, op);
}

void RndText::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    RndTransformable::Copy(from, type);
    // A merge takes only what the bases copy, so this text keeps its own string, font and layout.
    if (type == Orv::kCopyMerge) return;
    if (const RndText *t = dynamic_cast<const RndText *>(from)) {
        mFont = t->mFont;
        mAlign = t->mAlign;
        mCapsMode = t->mCapsMode;
        if (t != this) mText = t->mText;
        mWrapWidth = t->mWrapWidth;
        mLeading = t->mLeading;
        mStyle = t->mStyle;
        mMarkup = t->mMarkup;
        mFixedLength = t->mFixedLength;
        ReserveFixed();
    }
    UpdateText();
}
