// The text's record, of every revision.
#include "obj/ObjPtrList.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <cmath>

void RndText::Save(BinStream &s) {
    s << TEXT_REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    RndTransformable::Save(s);
    // Load reads the fields in exactly this order, so a change here needs a new revision and a
    // matching branch there.
    s << mFont << (int)mAlign << mText << mStyle.mColor << mWrapWidth << mLeading << mFixedLength
      << mStyle.mItalics << mStyle.mSize << (unsigned char)mMarkup << (int)mCapsMode;
}

void RndText::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > TEXT_REV) {
        TheDebug.Notify(MakeString("Can't load new Text"));
        return;
    }
    if (rev >= 16) Orv::Object::Load(s);
    RndDrawable::Load(s);
    if (rev < 7) {
        int dropped;
        ObjPtrList<Orv::Object> old(this, ObjPtrList<Orv::Object>::kNullDeleted);
        // Both values are read only to move the stream past them.
        s >> dropped >> old;
    }
    if (rev >= 2) RndTransformable::Load(s);
    s >> mFont;
    int align;
    s >> align;
    if (rev < 3) {
        static const Alignment kOld[] = {kTopLeft, kTopCenter, kTopRight, kBottomLeft, kBottomCenter, kBottomRight};
        // The old value is an index into the table: 4 becomes kBottomCenter, and anything outside
        // 0 to 5 becomes kTopLeft.
        align = align >= 0 && align < 6 ? kOld[align] : kTopLeft;
    }
    mAlign = (Alignment)align;
    if (rev < 2) {
        float x, y;
        s >> x >> y;
        // Records this old hold no transform, only a position with y downwards: a y of 100 becomes
        // a z of -75. Writing the local transform directly needs the SetDirty below.
        LocalXfm().v.Set(x, 0, -0.75f * y);
        SetDirty();
    }
    String text;
    s >> text;
    if (rev >= 1) s >> mStyle.mColor;
    if (rev >= 13) {
        s >> mWrapWidth;
    } else if (rev >= 4) {
        unsigned char wrap;
        float w;
        s >> wrap >> w;
        // A width of 0 means no wrapping to WrapText, so a cleared flag drops the stored width.
        mWrapWidth = wrap ? w : 0;
        if (rev == 4 && (mWrapWidth < 0 || mWrapWidth > 1000)) mWrapWidth = 0;
    }
    if (rev == 5) {
        String dropped;
        s >> dropped;
    }
    if (rev >= 5 && rev <= 10) {
        unsigned char depth;
        s >> depth;
        // The setting goes to the font's material, not to this text. The byte is read in any case,
        // to keep the stream in step.
        RndMat *mat = mFont ? mFont->Mat() : nullptr;
        if (mat) {
            mat->SetZMode(depth ? RndMat::kZModeTransparent : RndMat::kZModeDisable);
            mat->SetDirty(RndMat::kDirtyOther);
        }
    }
    if (rev >= 8) s >> mLeading;
    int fixed = 0;
    if (rev >= 12) {
        s >> fixed;
    } else if (rev >= 9) {
        unsigned char f;
        s >> f;
        // These revisions store only a flag, so the length of the loaded text serves as the room.
        fixed = f ? (int)text.length() : 0;
    }
    // A length the record cannot mean would reserve a huge buffer.
    mFixedLength = FixLength(fixed);
    bool readItalics = rev >= 10;
    if (readItalics) s >> mStyle.mItalics;
    if (rev >= 13) {
        s >> mStyle.mSize;
    } else {
        if (mFont) mStyle.mSize = mFont->DeprecatedSize();
        // Older italics are absolute, while the style wants a fraction of the size: 2 at size 20
        // becomes 0.1.
        if (readItalics && mStyle.mSize != 0) mStyle.mItalics /= mStyle.mSize;
    }
    if (rev >= 14) {
        unsigned char markup;
        s >> markup;
        mMarkup = markup != 0;
    }
    if (rev >= 15) {
        int caps;
        s >> caps;
        mCapsMode = caps == kForceLower || caps == kForceUpper ? (CapsMode)caps : kCapsModeNone;
    } else {
        mCapsMode = kCapsModeNone;
    }
    // A record's wrap width or leading that is no number would lay every glyph out at NaN.
    if (!std::isfinite(mWrapWidth)) mWrapWidth = 0;
    if (!std::isfinite(mLeading)) mLeading = 1;
    mText = text;
    ReserveFixed();
    // From revision 17 on the stored text is taken as already converted. Older ones go through
    // SetText, which applies the caps mode before the layout.
    if (rev < 17 && mCapsMode != kCapsModeNone) SetText(text.c_str());
    else UpdateText();
}
