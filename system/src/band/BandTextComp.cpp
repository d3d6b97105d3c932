/*
 * Holds the layout settings of one text object, applies them to it, and scales the result to fit a
 * box. The setters store a value and, if asked, call UpdateText, which pushes every setting and
 * ends in SetText. SetLocalizedText does the layout: it lends the font this component's kerning,
 * stands in as the jitter callback that moves the letters, then has FitText scale what came out.
 * LoadFields and CopyComp only store, so an UpdateText must follow before their values show.
 */
#include "band/BandTextComp.h"
#include "math/Geo.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "render/Mat.h"
#include "render/Font.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/Rand.h"
#include <cmath>

BandTextComp::BandTextComp(RndText *text)
    : mTextObjPtr(text), mTextSize(30), mAllCaps(0), mJitterX(0), mJitterZ(0), mJitterRot(0), mSeed(0),
      mAlignment(RndText::kMiddleCenter), mLeading(1), mKerning(0), mFitType(kFitNone), mWidth(400), mHeight(40),
      mWrapWidth(400) {}

void BandTextComp::SetTextSize(float size, bool update) {
    // A size of 0 or less is dropped whole: nothing is stored and no update runs, even if asked
    // for.
    if (size <= 0) return;
    mTextSize = size;
    mTextObjPtr->SetSize(size);
    if (update) UpdateText();
}

// When several settings change together, pass false for update and call UpdateText once at the
// end, which saves a layout for each.
void BandTextComp::SetAlignment(RndText::Alignment a, bool update) {
    mAlignment = a;
    mTextObjPtr->SetAlignment(a);
    if (update) UpdateText();
}

void BandTextComp::SetLeading(float leading, bool update) {
    mLeading = leading;
    mTextObjPtr->SetLeading(leading);
    if (update) UpdateText();
}

// Nothing is pushed to the text object: kerning belongs to the font, and SetLocalizedText applies
// it during layout.
void BandTextComp::SetBaseKerning(float kerning, bool update) {
    mKerning = kerning;
    if (update) UpdateText();
}

// This is the box FitText scales to; where lines break is set apart from it, by the wrap width.
void BandTextComp::SetSize(float width, float height, bool update) {
    mWidth = width;
    mHeight = height;
    if (update) UpdateText();
}

void BandTextComp::SetFitText(FitTextType type, bool update) {
    mFitType = type;
    if (update) UpdateText();
}

void BandTextComp::SetWrapWidth(float w, bool update) {
    mWrapWidth = w;
    if (update) UpdateText();
}

void BandTextComp::SetAllCaps(bool caps, bool update) {
    mAllCaps = caps;
    mTextObjPtr->SetCapsMode(caps ? RndText::kForceUpper : RndText::kCapsModeNone);
    if (update) UpdateText();
}

void BandTextComp::SetJitter(float x, float z, float rotation, bool update) {
    // The amounts are half-ranges, drawn from -x to x in JitterTransform, so their sign is
    // dropped.
    mJitterX = std::fabs(x);
    mJitterZ = std::fabs(z);
    mJitterRot = std::fabs(rotation);
    if (update) UpdateText();
}

void BandTextComp::UpdateText() {
    mTextObjPtr->SetWrapWidth(mWrapWidth);
    // These calls pass false because true would lead back into UpdateText without end. SetText
    // comes last so that the string is laid out with every setting in place.
    SetAlignment(mAlignment, false);
    SetAllCaps(mAllCaps, false);
    SetLeading(mLeading, false);
    SetBaseKerning(mKerning, false);
    SetTextSize(mTextSize, false);
    SetText();
}

// A new seed gives the letters a new set of offsets; with the old one OnJitter would repeat the
// last.
void BandTextComp::UpdateSeed() {
    mSeed++;
    UpdateText();
}

void BandTextComp::SetLocalizedText(const char *str) {
    mTextObjPtr->SetJitterCallback(this);
    // The font is shared: its kerning is ours only while this string is laid out.
    RndFont *font = mTextObjPtr->Font();
    float kerning = font ? font->BaseKerning() : 0;
    if (font) font->SetBaseKerning(mKerning);
    mTextObjPtr->SetText(str);
    if (font) font->SetBaseKerning(kerning);
    // FitText measures the laid-out text, so it must come after SetText.
    FitText();
    mTextObjPtr->SetJitterCallback(nullptr);
}

// Takes only the font, italics and markup. Size, leading, alignment and capitals stay this
// component's own.
void BandTextComp::CopyFromTemplate(RndText *tmpl) {
    if (!tmpl) return;
    mTextObjPtr->SetFont(tmpl->Font());
    mTextObjPtr->SetItalics(tmpl->GetStyle().mItalics);
    mTextObjPtr->SetMarkup(tmpl->Markup());
}

void BandTextComp::OnJitter(RndMesh *mesh) {
    if (mJitterX == 0 && mJitterZ == 0 && mJitterRot == 0) return;
    ORV_ASSERT(mesh == mTextObjPtr->Mesh());
    RndMesh::VertVector &verts = mesh->Verts();
    // Seeding on each call makes the same text with the same seed jitter the same way at every
    // layout, so letters don't jump when something else changes.
    Rand rand(mSeed);
    Vector3 sum(0, 0, 0);
    std::vector<Vector3 *> quad;
    quad.reserve(4);
    Transform xfm;
    for (RndMesh::Vert &v : verts) {
        sum += v.pos;
        quad.push_back(&v.pos);
        // Each group of four vertices is moved as one quad, so a letter keeps its shape. With 10
        // vertices, two quads move and the last two stay put.
        if (quad.size() < 4) continue;
        JitterTransform(rand, xfm);
        JitterVerts(quad, sum, xfm);
        sum.Set(0, 0, 0);
        quad.clear();
    }
}

void BandTextComp::JitterTransform(Rand &rand, Transform &xfm) {
    float dx = rand.Float(-mJitterX, mJitterX);
    float dz = rand.Float(-mJitterZ, mJitterZ);
    float deg = rand.Float(-mJitterRot, mJitterRot);
    float t = deg * 0.017453292f;
    // The sine of an angle plus a quarter turn is its cosine, so a and b are the cosine and sine
    // of a turn about the y axis. At 0 degrees they are 1 and 0, which leaves the letter upright.
    float a = Sine(t + 1.5707964f);
    float b = Sine(t);
    xfm.m.x.Set(a, 0, -b);
    xfm.m.y.Set(0, 1, 0);
    xfm.m.z.Set(b, 0, a);
    xfm.v.Set(dx, 0, dz);
}

void BandTextComp::JitterVerts(std::vector<Vector3 *> &verts, Vector3 &sum, const Transform &xfm) {
    // The sum of four corners becomes their centre, in the caller's variable, which OnJitter then
    // sets back to 0.
    sum *= 0.25f;
    const Vector3 &ctr = sum;
    float a = xfm.m.x.x, b = xfm.m.z.x;
    for (Vector3 *p : verts) {
        // The offset is subtracted: without rotation, an offset of 2 in x moves the quad by -2.
        // Since it comes off before the turn, it is turned along with the corner.
        Vector3 q = *p - ctr - xfm.v;
        *p = ctr + Vector3(a * q.x - b * q.z, q.y, b * q.x + a * q.z);
    }
}

void BandTextComp::FitText() {
    RndText *t = mTextObjPtr;
    if (!t->Text()[0]) return;
    float w = t->MaxLineWidth();
    // Written this way round, the test also turns away a width that is not a number, and it keeps
    // the division below from meeting 0.
    if (!(w > 0)) return;
    Transform &local = t->LocalXfm();
    if (mFitType == kFitNone) {
        // Clears a scale left by an earlier fit; the position is not touched.
        local.m.Identity();
        t->SetDirty();
        return;
    }
    float sx = mWidth / w;
    float top, bottom;
    t->GetVerticalBounds(top, bottom);
    float h = std::fabs(bottom - top);
    // Without a usable height on either side the vertical scale stays 1.
    float sz = h > 0 && mHeight > 0 ? mHeight / h : 1;
    // Shrinking never enlarges, and it uses the smaller factor for both directions to keep the
    // letters' proportions. Text 500 by 32 in a box of 400 by 40 gives 0.8 and 1.25, so both
    // become 0.8; any other fit keeps the two apart and stretches.
    if (mFitType == kFitShrink) {
        if (sx > 1) sx = 1;
        if (sz > 1) sz = 1;
        sx = sz = sx < sz ? sx : sz;
    }
    local.m.x.Set(sx, 0, 0);
    local.m.y.Set(0, 1, 0);
    local.m.z.Set(0, 0, sz);
    t->SetDirty();
}

Box BandTextComp::FitBox() const {
    const Vector3 &p = mTextObjPtr->LocalXfm().v;
    // Bit 0x20 puts the text's origin at mid-height of the box, 0x10 at its top, neither at its
    // bottom; 0x02 and 0x04 do likewise for the middle and right edge. Centred both ways at 0, a
    // box of 400 by 40 spans -200 to 200 and -20 to 20.
    float bottom = mAlignment & 0x20 ? p.z - mHeight / 2 : mAlignment & 0x10 ? p.z - mHeight : p.z;
    float left = mAlignment & 0x02 ? p.x - mWidth / 2 : mAlignment & 0x04 ? p.x - mWidth : p.x;
    return Box(Vector3(left, p.y, bottom), Vector3(left + mWidth, p.y, bottom + mHeight));
}

void BandTextComp::DrawBox(Transform xfm) { UtilDrawBox(xfm, FitBox(), Orv::Color(1, 1, 1, 1), false); }

void BandTextComp::Save(BinStream &s) const {
    // LoadFields reads in this order and with these types, so the two must change together.
    s << (int)mFitType << mWidth << mHeight << mLeading << (int)mAlignment << mSeed << mJitterX << mJitterZ
      << mJitterRot << (bool)mAllCaps << mKerning << mTextSize << mWrapWidth;
}

void BandTextComp::LoadFields(BinStream &s) {
    int fit, align;
    bool caps;
    s >> fit >> mWidth >> mHeight >> mLeading >> align >> mSeed >> mJitterX >> mJitterZ >> mJitterRot >> caps >>
        mKerning >> mTextSize >> mWrapWidth;
    mFitType = (FitTextType)fit;
    mAlignment = (RndText::Alignment)align;
    mAllCaps = caps;
}

// The text object is left out: each component goes on driving its own.
void BandTextComp::CopyComp(const BandTextComp &f) {
    mTextSize = f.mTextSize;
    mAllCaps = f.mAllCaps;
    mJitterX = f.mJitterX;
    mJitterZ = f.mJitterZ;
    mJitterRot = f.mJitterRot;
    mSeed = f.mSeed;
    mAlignment = f.mAlignment;
    mLeading = f.mLeading;
    mKerning = f.mKerning;
    mFitType = f.mFitType;
    mWidth = f.mWidth;
    mHeight = f.mHeight;
    mWrapWidth = f.mWrapWidth;
}

// False means the name is not one of these, so the caller can look elsewhere. Every operation but
// a set is answered as a read.
bool BandTextComp::SyncTextProperty(Symbol name, DataNode &val, PropOp op) {
    static Symbol fit_text("fit_text"), width("width"), height("height"), wrap_width("wrap_width"),
        leading("leading"), kerning("kerning"), alignment("alignment"), all_caps("all_caps"), text_size("text_size"),
        deltaX("deltaX"), deltaZ("deltaZ"), deltaRot("deltaRot");
    bool set = op == kPropSet;
    if (name == fit_text) {
        if (set) SetFitText((FitTextType)val.Int(), true);
        else val = DataNode((int)mFitType);
    } else if (name == width) {
        if (set) SetSize(val.Float(), mHeight, true);
        else val = DataNode(mWidth);
    } else if (name == height) {
        if (set) SetSize(mWidth, val.Float(), true);
        else val = DataNode(mHeight);
    } else if (name == wrap_width) {
        if (set) SetWrapWidth(val.Float(), true);
        else val = DataNode(mWrapWidth);
    } else if (name == leading) {
        if (set) SetLeading(val.Float(), true);
        else val = DataNode(mLeading);
    } else if (name == kerning) {
        if (set) SetBaseKerning(val.Float(), true);
        else val = DataNode(mKerning);
    } else if (name == alignment) {
        if (set) SetAlignment((RndText::Alignment)val.Int(), true);
        else val = DataNode((int)mAlignment);
    } else if (name == all_caps) {
        if (set) SetAllCaps(val.Int() != 0, true);
        else val = DataNode(mAllCaps ? 1 : 0);
    } else if (name == text_size) {
        if (set) SetTextSize(val.Float(), true);
        else val = DataNode(mTextSize);
    } else if (name == deltaX) {
        // The other two amounts are passed back unchanged. Setting -3 reads back as 3, since
        // SetJitter drops the sign.
        if (set) SetJitter(val.Float(), mJitterZ, mJitterRot, true);
        else val = DataNode(mJitterX);
    } else if (name == deltaZ) {
        if (set) SetJitter(mJitterX, val.Float(), mJitterRot, true);
        else val = DataNode(mJitterZ);
    } else if (name == deltaRot) {
        if (set) SetJitter(mJitterX, mJitterZ, val.Float(), true);
        else val = DataNode(mJitterRot);
    } else {
        return false;
    }
    return true;
}
