/*
 * Draws a label whose text is dressed from a template in the UI resource and shown in the label's
 * own colour. Copying, loading and a change of colour all end in Update, which copies the template
 * again and rebuilds the text. The colour itself is applied at draw time. PreLoad reads the
 * current record and the older layouts, and PostLoad completes the load.
 */
#include "band/BandLabel.h"
#include "obj/Data.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Font.h"
#include "render/Text.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"

void BandLabel::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

BandLabel::BandLabel() : BandTextComp(mText), mColor(1, 1, 1, 1) {}

void BandLabel::SetText() { SetLocalizedText(DisplayText()); }

void BandLabel::Update() {
    static Symbol text("text");
    CopyFromTemplate(Res()->FindTextTemplate(text).text);
    UpdateText();
}

void BandLabel::DrawShowing(DrawType type) {
    if (type == kDrawHighlight) {
        DrawBox(WorldXfm());
        return;
    }
    RndMat *mat = mText->Font() ? mText->Font()->Mat() : nullptr;
    // The font's material may serve other texts, so the colour is set anew before each draw.
    if (mat) mat->SetColor(mColor);
    mText->DrawShowing(type);
}

RndDrawable *BandLabel::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    return mText->Collide(seg, dist, plane) ? this : nullptr;
}

int BandLabel::CollidePlane(const Plane &plane) { return mText->CollidePlane(plane); }

DataNode BandLabel::Handle(DataArray *msg, bool warn) {
    static Symbol set_text("set_text"), set_localized_text("set_localized_text"), set_wrap_width("set_wrap_width"),
        jitter_text("jitter_text");
    Symbol m = msg->Sym(1);
    if (m == set_text) {
        SetLocalizedText(LocalizeToken(Symbol(msg->Str(2))));
        return DataNode(0);
    }
    if (m == set_localized_text) {
        SetLocalizedText(msg->Str(2));
        return DataNode(0);
    }
    if (m == set_wrap_width) {
        SetWrapWidth(msg->Float(2), true);
        return DataNode(0);
    }
    if (m == jitter_text) {
        UpdateSeed();
        return DataNode(0);
    }
    // The base is asked without a warning, so an unknown message is left to UnhandledMsg, which
    // gets the caller's flag.
    DataNode r = UILabel::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool BandLabel::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol color("color");
    if (path->Size() >= 1 && path->Type(0) == kDataSymbol) {
        Symbol name = path->Sym(0);
        if (SyncTextProperty(name, val, op)) return true;
        if (name == color) {
            bool ok = PropSync(mColor, val, path, 1, op);
            // Reading the value or its size changes nothing, so only the other operations rebuild
            // the text.
            if (op != kPropGet && op != kPropSize) Update();
            return ok;
        }
    }
    return UILabel::SyncProperty(path, val, op);
}

// PreLoad reads the current revision back in this order, with the colour last, so a change here
// needs a new LABEL_REV.
void BandLabel::Save(BinStream &s) {
    s << LABEL_REV;
    UILabel::Save(s);
    BandTextComp::Save(s);
    s << mColor.r << mColor.g << mColor.b << mColor.a;
}

void BandLabel::Copy(const Orv::Object *from, Orv::CopyType type) {
    UILabel::Copy(from, type);
    if (const BandLabel *l = dynamic_cast<const BandLabel *>(from)) {
        CopyComp(*l);
        mColor = l->mColor;
    }
    Update();
}

void BandLabel::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void BandLabel::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > LABEL_REV) {
        TheDebug.Notify("Can't load new BandLabel");
        mRefused = true;
        return;
    }
    if (rev >= 11) {
        UILabel::PreLoad(s);
        if (mRefused) return;
        LoadFields(s);
        // Revision 11 goes through the same LoadFields as 12, but its wrap width is then replaced
        // by the width.
        if (rev == 11) mWrapWidth = mWidth;
        s >> mColor.r >> mColor.g >> mColor.b >> mColor.a;
        return;
    }
    if (rev <= 6) {
        mRefused = false;
        RndTransformable::Load(s);
        RndDrawable::Load(s);
    } else {
        UILabel::PreLoad(s);
        if (mRefused) return;
    }
    // From here each field is read only for the revisions that hold it. Revision 9, for one, reads
    // a stretch flag, width, height, leading, alignment, jitter, capitals, one ignored number and
    // the colour, but no kerning or text size.
    if (rev >= 10) {
        int fit;
        s >> fit >> mWidth >> mHeight;
        mFitType = (FitTextType)fit;
    } else if (rev >= 6) {
        mFitType = BandReadBool(s) ? kFitStretch : kFitNone;
        s >> mWidth >> mHeight;
    } else {
        mFitType = kFitNone;
    }
    if (rev <= 7 && mFitType == kFitStretch) {
        // Old stretched labels lose their rotation and scale but keep their position.
        LocalXfm().m.Identity();
        RndTransformable::SetDirty();
    }
    if (rev >= 5) s >> mLeading;
    if (rev >= 4) {
        int align;
        s >> align;
        mAlignment = (RndText::Alignment)align;
    }
    if (rev >= 3) s >> mSeed >> mJitterX >> mJitterZ >> mJitterRot;
    if (rev <= 6) {
        Symbol type;
        s >> type;
        SetType(type);
    }
    mAllCaps = rev >= 1 ? BandReadBool(s) : false;
    if (rev <= 6) {
        Symbol token;
        s >> token;
        mTextToken = token;
    }
    if (rev <= 9) {
        int ignored;
        s >> ignored;
    }
    if (rev >= 9) s >> mColor.r >> mColor.g >> mColor.b >> mColor.a;
    if (rev >= 10) s >> mKerning >> mTextSize;
}

void BandLabel::PostLoad(BinStream &s) {
    UILabel::PostLoad(s);
    // Update waits for the base to finish, and a refused record is not dressed.
    if (!mRefused) Update();
}
