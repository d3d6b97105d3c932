/*
 * Adds a caption and a selecting mode to UISlider. Update builds the caption from a template text
 * in the slider's resource directory, and drawing colours it by state. While selecting, two more
 * buttons are translated into the ones UISlider steps on, and a step that really changes is
 * announced to TheUI. Loading ends in Update, since the record holds the caption's token and not
 * its text object.
 */
#include "band/BandSlider.h"
#include "band/BandButton.h"
#include "obj/Data.h"
#include "obj/Msg.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

void BandSlider::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

BandSlider::BandSlider() : mText(Orv::Object::New<RndText>()), mSelecting(0), mSettingCurrent(0) {
    ORV_ASSERT(mText);
}

BandSlider::~BandSlider() { delete mText; }

// The token is kept beside the localized string because Save writes it and Update sets the caption
// from it again.
void BandSlider::SetText(Symbol token) {
    mTextToken = token;
    mText->SetText(LocalizeToken(token));
}

// Selecting hides the component's own state from the text styling in DrawShowing.
Symbol BandSlider::StateSym() const {
    static Symbol selecting("selecting");
    return mSelecting ? selecting : UIComponent::StateSym();
}

// Needs a type whose `text` entry names an RndText in the resource directory. The base is updated
// first, and the caption is set last so that it replaces whatever string came with the template's
// copy.
void BandSlider::Update() {
    static Symbol text("text");
    UISlider::Update();
    DataArray *def = TypeDef();
    if (!def) TheDebug.Fail(MakeString("%s has no type to find its text in", PathName(this)));
    const char *name = def->FindArray(text)->Str(1);
    UIResource *res = TheUI.Resource(this);
    RndDir *dir = res ? res->Dir() : nullptr;
    RndText *tmpl = dir ? dir->Find<RndText>(name) : nullptr;
    // Also catches a missing resource or directory, as both leave tmpl null.
    if (!tmpl) TheDebug.Fail(MakeString("Could not find %s", name));
    tmpl->SetText("");
    mText->Copy(tmpl, Orv::kCopyInstance);
    mText->SetTransParent(dir, false);
    SetText(mTextToken);
}

void BandSlider::DrawShowing(DrawType type) {
    static Symbol text("text");
    UISlider::DrawShowing(type);
    if (UIResource *res = TheUI.Resource(this)) res->UpdateText(mText, text, StateSym());
    // Without a colour of the state's own the caption keeps its text's colour.
    Orv::Color c = mText->GetStyle().mColor;
    BandButton::DirStateColor(this, mState, c);
    // The colour goes on the font's material, which other texts may share, so it is set just
    // before each draw.
    if (RndMat *mat = mText->Font() ? mText->Font()->Mat() : nullptr) mat->SetColor(c);
    mText->DrawShowing(type);
}

void BandSlider::SetCurrent(int step) {
    static Symbol slider_start_msg("slider_start_msg");
    int old = Current();
    UISlider::SetCurrent(step);
    // Compares the step read back from the base, not the one requested, so a request that leaves
    // the slider where it was sends nothing.
    if (!mSettingCurrent && Current() != old) TheUI.Handle(Message(slider_start_msg, DataNode(this)), false);
}

// Returns unhandled for whatever UISlider should still see; Handle then passes the same message on
// to it.
DataNode BandSlider::OnMsg(const ButtonDownMsg &msg) {
    static Symbol slider_select_cancel("slider_select_cancel");
    int b = msg.GetButton(), p = msg.GetPlayer();
    if (b == 6) {
        // Toggles, so a second press of button 6 leaves the mode. The message is sent either way,
        // after the flag has changed.
        mSelecting = !mSelecting;
        TheUI.Handle(UIComponentSelectStartMsg(this, b, p), false);
        return DataNode(kDataUnhandled, 0);
    }
    if (b == 4) {
        // Outside the selecting mode button 4 is left for others to act on.
        if (!mSelecting) return DataNode(kDataUnhandled, 0);
        mSelecting = false;
        TheUI.Handle(Message(slider_select_cancel, DataNode(this)), false);
        return DataNode(1);
    }
    // Buttons 12 and 14 are sent again as 13 and 15. This method returns those as unhandled, so
    // the second pass reaches UISlider and cannot loop.
    if (!mSelecting || (b != 12 && b != 14)) return DataNode(kDataUnhandled, 0);
    // Up and down step the slider as right and left do.
    Handle(ButtonDownMsg(b == 12 ? 13 : 15, p), false);
    return DataNode(1);
}

DataNode BandSlider::Handle(DataArray *msg, bool warn) {
    static Symbol set_current("set_current"), set_text("set_text");
    Symbol m = msg->Sym(1);
    if (m == set_current) {
        // The flag keeps SetCurrent from sending slider_start_msg when the step is set by message
        // instead of by the player.
        mSettingCurrent = true;
        SetCurrent(msg->Int(2));
        mSettingCurrent = false;
        return DataNode(0);
    }
    if (m == set_text) {
        SetText(Symbol(msg->Str(2)));
        return DataNode(0);
    }
    if (m == ButtonDownMsg::Type() && msg->Size() > 3) {
        DataNode r = OnMsg(ButtonDownMsg(msg));
        if (r.Type() != kDataUnhandled) return r;
    }
    DataNode r = UISlider::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool BandSlider::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol text_token("text_token");
    if (path->Size() >= 1 && path->Type(0) == kDataSymbol && path->Sym(0) == text_token) {
        // Goes through SetText so the visible caption changes along with the token.
        if (op == kPropSet) SetText(Symbol(val.Str()));
        else val = DataNode(mTextToken);
        return true;
    }
    return UISlider::SyncProperty(path, val, op);
}

void BandSlider::Save(BinStream &s) {
    s << SLIDER_REV;
    UISlider::Save(s);
    s << mTextToken;
}

void BandSlider::Copy(const Orv::Object *from, Orv::CopyType type) {
    UISlider::Copy(from, type);
    if (const BandSlider *b = dynamic_cast<const BandSlider *>(from)) mTextToken = b->mTextToken;
    // The text object itself is not copied from the source; it is rebuilt here from this slider's
    // own resource.
    Update();
}

void BandSlider::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void BandSlider::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > SLIDER_REV) {
        TheDebug.Notify("Can't load new Slider");
        mRefused = true;
        return;
    }
    if (rev <= 0) {
        TheDebug.Notify("Sliders older than version 1 are no longer supported");
        mRefused = true;
        return;
    }
    if (rev == 1) {
        // Revision 1 holds only the transform, drawable and type parts, so UISlider::PreLoad is
        // not run and the flag must be cleared here.
        mRefused = false;
        RndTransformable::Load(s);
        RndDrawable::Load(s);
        Symbol type;
        s >> type;
        SetType(type);
    } else {
        UISlider::PreLoad(s);
        // If the base refuses its part, the token is not read and PostLoad skips Update.
        if (mRefused) return;
    }
    s >> mTextToken;
}

void BandSlider::PostLoad(BinStream &s) {
    // The slider's own post-load updates even a refused record; nothing was read to update.
    UIComponent::PostLoad(s);
    if (!mRefused) Update();
}
