#pragma once
#include "math/Mtx.h"
#include "obj/Object.h"
#include "render/Text.h"
#include <vector>

class BinStream;
class Rand;

// The hand-made look of the band's text widgets: the typographic settings of one text, fitted
// into a box, every character moved and turned a little by a generator seeded from a stored
// seed, so one string always comes out the same until the seed moves on. Only rebuilds this
// component starts are jittered: it is the text's callback only while it sets a string.
class BandTextComp : public RndText::JitterCallback {
public:
    enum FitTextType : int { kFitNone = 0, kFitStretch = 1, kFitShrink = 2 };

    explicit BandTextComp(RndText *text);
    virtual ~BandTextComp() {}

    void OnJitter(RndMesh *mesh) override;
    // The owner shows the string it currently displays, through SetLocalizedText.
    virtual void SetText() = 0;

    void SetTextSize(float size, bool update);
    void SetAlignment(RndText::Alignment a, bool update);
    void SetLeading(float leading, bool update);
    void SetBaseKerning(float kerning, bool update);
    void SetSize(float width, float height, bool update);
    void SetFitText(FitTextType type, bool update);
    void SetWrapWidth(float w, bool update);
    void SetAllCaps(bool caps, bool update);
    void SetJitter(float x, float z, float rotation, bool update);

    void SetLocalizedText(const char *str);
    void CopyFromTemplate(RndText *tmpl);
    void UpdateText();
    void UpdateSeed();
    void JitterTransform(Rand &rand, Transform &xfm);
    void JitterVerts(std::vector<Vector3 *> &verts, Vector3 &sum, const Transform &xfm);
    void FitText();
    void DrawBox(Transform xfm);
    // The box DrawBox outlines, in the text's parent frame.
    Box FitBox() const;
    void Save(BinStream &s) const;
    // Reads the fields Save writes, straight in, no setter run.
    void LoadFields(BinStream &s);
    // The owner's properties of the text's settings: set goes through the setter (with an
    // update), anything else answers the stored value. False for a name not among them.
    bool SyncTextProperty(Symbol name, DataNode &val, PropOp op);

    RndText *TextObj() const { return mTextObjPtr; }
    float TextSize() const { return mTextSize; }
    bool AllCaps() const { return mAllCaps; }
    float JitterX() const { return mJitterX; }
    float JitterZ() const { return mJitterZ; }
    float JitterRot() const { return mJitterRot; }
    int Seed() const { return mSeed; }
    RndText::Alignment Alignment() const { return mAlignment; }
    float Leading() const { return mLeading; }
    float Kerning() const { return mKerning; }
    FitTextType FitType() const { return mFitType; }
    float Width() const { return mWidth; }
    float Height() const { return mHeight; }
    float WrapWidth() const { return mWrapWidth; }

protected:
    // Every field but the text object.
    void CopyComp(const BandTextComp &from);

    RndText *mTextObjPtr;
    float mTextSize;
    int mAllCaps;
    float mJitterX;
    float mJitterZ;
    float mJitterRot;
    int mSeed;
    RndText::Alignment mAlignment;
    float mLeading;
    float mKerning;
    FitTextType mFitType;
    float mWidth;
    float mHeight;
    float mWrapWidth;
};
