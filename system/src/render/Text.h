#pragma once
#include "math/Color.h"
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "utl/Str.h"
#include <vector>

class RndFont;
class RndMat;
class RndMesh;

// A string shown with a bitmap font: laid out into lines when it or its look changes, each
// visible character one textured quad of a private mesh, so drawing costs what drawing the mesh
// costs. Lines run along +x in the plane y = 0, z up; the unit of size is the font's cell width.
// With markup on, <sup>, <it> and <color R G B A> tags change the running style.
class RndText : public RndDrawable, public RndTransformable {
    ORV_CLASSNAME(Text)
    ORV_SETTYPE(Text)
    ORV_NEWOBJECT(RndText)
public:
    static constexpr int TEXT_REV = 17;
    // Four vertices a character, indexed by 16 bits.
    static constexpr int kMaxChars = 16383;

    enum Alignment : int {
        kTopLeft = 0x11,
        kTopCenter = 0x12,
        kTopRight = 0x14,
        kMiddleLeft = 0x21,
        kMiddleCenter = 0x22,
        kMiddleRight = 0x24,
        kBottomLeft = 0x41,
        kBottomCenter = 0x42,
        kBottomRight = 0x44,
    };
    enum CapsMode : int { kCapsModeNone = 0, kForceLower = 1, kForceUpper = 2 };

    struct Style {
        Style() : mSize(1), mItalics(0), mColor(1, 1, 1, 1) {}
        float mSize;
        // The slant, as a fraction of the size.
        float mItalics;
        Orv::Color mColor;
    };
    // The characters [mStart, mEnd) of the text, tags included.
    struct Line {
        Style mStyle;
        const char *mStart;
        const char *mEnd;
        float mTop;
        float mLeft;
        float mLineWidth;
    };
    // Lets an owner move the vertices after every rebuild of the quads, before the mesh syncs.
    class JitterCallback {
    public:
        virtual ~JitterCallback() {}
        virtual void OnJitter(RndMesh *mesh) = 0;
    };

    // The text of an untranslated token: set from exactly this pointer, missing characters are
    // not reported.
    static const char *sIgnoreMissingText;

    RndText();
    virtual ~RndText();

    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &s, bool force) override;
    RndMat *Mat() const override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    void SetText(const char *text);
    void SetFont(RndFont *font);
    void SetWrapWidth(float w);
    void SetSize(float size);
    void SetItalics(float italics);
    void SetMarkup(bool markup);
    void SetAlignment(Alignment a);
    void SetColor(const Orv::Color &c);
    // Rebuilds the quads at the lines' old places: the new leading shows at the next layout.
    void SetLeading(float leading);
    void SetCapsMode(CapsMode mode);
    // n characters of room, kept across text changes so only vertex data is rewritten; 0 is a
    // variable length. Below 0 is 0, above kMaxChars is kMaxChars.
    void SetFixedLength(int n);
    void SetData(Alignment a, const char *text, RndFont *font, float leading, float wrapWidth, float size,
                 float italics, const Orv::Color &color, bool markup, CapsMode caps, int fixedLength);
    void SetJitterCallback(JitterCallback *cb) { mJitterCallback = cb; }

    // The width of [begin, end) (end null: to the string's end) in the style given (null: the
    // base style); with kernEnd, the kerning towards *end is added.
    float GetStringWidth(const char *begin, const char *end, bool kernEnd, Style *style) const;
    Vector3 GetCharPos(int index) const;
    void GetVerticalBounds(float &top, float &bottom) const;
    float MaxLineWidth() const;
    void UpdateText();
    // At a '<': the tag read into the style; after its '>', or at the end of the string.
    const char *ParseMarkup(const char *p, Style *style) const;

    const char *Text() const { return mText.c_str(); }
    RndFont *Font() const { return mFont; }
    float WrapWidth() const { return mWrapWidth; }
    Alignment GetAlignment() const { return mAlign; }
    CapsMode GetCapsMode() const { return mCapsMode; }
    float Leading() const { return mLeading; }
    int FixedLength() const { return mFixedLength; }
    const Style &GetStyle() const { return mStyle; }
    bool Markup() const { return mMarkup; }
    const std::vector<Line> &Lines() const { return mLines; }
    int DisplayableChars() const { return mDisplayableChars; }
    RndMesh *Mesh() const { return mMesh; }
    const char *MissingChars() const { return mMissingChars.c_str(); }

private:
    void WrapText(const char *text);
    void UpdateMesh();
    void ResetFaces(int n);
    void CreateLines();
    // Room for the fixed length, and the text cut to it.
    void ReserveFixed();
    static int FixLength(int n) { return n < 0 ? 0 : n > kMaxChars ? kMaxChars : n; }

    std::vector<Line> mLines;
    int mDisplayableChars;
    ObjOwnerPtr<RndFont> mFont;
    float mWrapWidth;
    Alignment mAlign;
    CapsMode mCapsMode;
    float mLeading;
    String mText;
    int mFixedLength;
    Style mStyle;
    bool mMarkup;
    RndMesh *mMesh;
    JitterCallback *mJitterCallback;
    String mMissingChars;
    bool mReportMissing;
};
