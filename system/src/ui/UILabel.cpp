/*
 * Shows one piece of text, either the translation of a token or a literal string. The text object
 * it owns holds what is drawn, and its UI resource supplies the layout and, by state, the look.
 * Loading, copying and property changes end by handing the current string to the resource again,
 * while the state is applied at draw time. A literal is kept in the text object itself, so that
 * object is both the store and the display for a label that is not localised.
 */
#include "ui/UILabel.h"
#include "obj/DataFunc.h"
#include "obj/LoadMgr.h"
#include "obj/Locale.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Text.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

namespace {

// The symbol is made on the first call rather than at static initialisation, when the symbol table
// may not exist yet.
const Symbol &TextKey() {
    static Symbol text("text");
    return text;
}

}

void UILabel::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

// The text is parented to the label so that it moves with it. The label owns it and deletes it in
// the destructor.
UILabel::UILabel() : mText(Orv::Object::New<RndText>()), mLocalize(true) {
    ORV_ASSERT(mText);
    if (!mText) TheDebug.Fail("UILabel: no Text class to make its text with");
    mText->SetTransParent(this, false);
}

UILabel::~UILabel() { delete mText; }

UIResource *UILabel::Res() const {
    // Both configurations: a label without its look has nothing to lay out or draw with.
    UIResource *r = Resource();
    if (!r) TheDebug.Fail(MakeString("%s %s has no UI resource (mResource)", ClassName().Str(), PathName(this)));
    return r;
}

// A null source fails the cast as well as one of another class. The fields are assigned directly,
// without Sync, so the Update at the end is what brings the new token to the text.
void UILabel::Copy(const Orv::Object *from, Orv::CopyType type) {
    const UILabel *l = dynamic_cast<const UILabel *>(from);
    if (!l) TheDebug.Fail(MakeString("Can't copy %s into UILabel", from ? from->ClassName().Str() : "(null)"));
    UIComponent::Copy(from, type);
    mTextToken = l->mTextToken;
    mLocalize = l->mLocalize;
    Update();
}

// For a literal the string comes from mText, not from mTextToken, so Update then passes mText the
// string it already holds.
const char *UILabel::DisplayText() const { return mLocalize ? LocalizeToken(mTextToken) : mText->Text(); }

// Changes neither the token nor the flag: while mLocalize is set, the next Update puts the token's
// translation back.
void UILabel::SetLocalized(const char *text) { mText->SetText(text); }

void UILabel::Update() { Res()->SetTextData(mText, TextKey(), DisplayText()); }

void UILabel::DrawShowing(DrawType type) {
    // The state is looked up at each draw, so SetState needs no Update of its own.
    Res()->UpdateText(mText, TextKey(), StateSym());
    mText->DrawShowing(type);
}

// A hit on the text is reported as a hit on the label, because callers know the component and not
// its inner text.
RndDrawable *UILabel::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    return mText->Collide(seg, dist, plane) ? this : nullptr;
}

int UILabel::CollidePlane(const Plane &plane) { return mText->CollidePlane(plane); }

void UILabel::Sync() {
    static Symbol eng("eng"), localize_fail("localize_fail"), pexa("pexa");
    // Called for its check alone: a label without a resource fails here, before any text is
    // changed.
    Res();
    if (!mLocalize) {
        // For a literal the token field carries the string typed into the property, and
        // DisplayText reads mText, so it must be copied across before Update.
        mText->SetText(mTextToken.Str());
        Update();
        return;
    }
    if (!TheLoadMgr.EditMode()) {
        Update();
        return;
    }
    // In the editor: tokens just added to the language files count.
    if (TheLocale.NumFiles() == 0) return;
    // Closing and opening the locale again rereads its files, which is why this path is kept to
    // the editor.
    TheLocale.Terminate();
    TheLocale.Init();
    if (!TheLocale.Localize(mTextToken, false)) {
        // With the language set to eng the editor object is told which label lacks its token; in
        // another language a notice is enough, since strings are added under eng.
        if (SystemLanguage() == eng) {
            static DataArray *sMsg = nullptr;
            if (!sMsg) {
                // Built once and reused. Node 1 is the message name, which handlers read with
                // Sym(1), and node 2 is filled with the label at each use.
                sMsg = new DataArray(3);
                sMsg->Node(1) = DataNode(localize_fail);
            }
            sMsg->Node(2) = DataNode((Orv::Object *)this);
            Orv::Object *editor = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<Orv::Object>("pexa") : nullptr;
            if (!editor) TheDebug.Fail("Could not find pexa");
            editor->Handle(sMsg, true);
        } else {
            TheDebug.Notify(MakeString("Couldn't find token \"%s\" in label \"%s\" in the currently selected language.\n\n"
                                       "To add a localized string, you must have the language set to 'eng'.",
                                       mTextToken.Str(), Name() ? Name() : ""));
        }
    }
    Update();
}

DataNode UILabel::Handle(DataArray *msg, bool warn) {
    static Symbol set_localized("set_localized");
    if (msg->Sym(1) == set_localized) {
        SetLocalized(msg->Str(2));
        return DataNode(0);
    }
    // The base is asked with warn off, so that an unknown message is reported once, by
    // UnhandledMsg below.
    DataNode r = UIComponent::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool UILabel::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol text_token("text_token"), localize("localize");
    Symbol name = path->Sym(0);
    if (name == text_token || name == localize) {
        ORV_ASSERT_MSG(path->Size() == 1 && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
        if (path->Size() != 1 || op > kPropInsert)
            TheDebug.Fail(MakeString("%s: %s takes no path (i == prop->Size() && op <= kPropInsert)", PathName(this),
                                     name.Str()));
        if (name == text_token) {
            if (op == kPropGet) {
                val = DataNode(mTextToken);
            } else {
                mTextToken = Symbol(val.Str());
            }
        } else {
            if (op == kPropGet) {
                val = DataNode(mLocalize ? 1 : 0);
            } else {
                mLocalize = val.Int() != 0;
            }
        }
        // Reading a property must not Sync, which in the editor would reload the language files.
        if (op != kPropGet && op != kPropSize) Sync();
        return true;
    }
    return UIComponent::SyncProperty(path, val, op);
}

// The flag goes before the string because PreLoad needs it to tell whether the string is a token
// or a literal.
void UILabel::Save(BinStream &s) {
    s << REV;
    UIComponent::Save(s);
    s << (unsigned char)(mLocalize ? 1 : 0);
    if (mLocalize) {
        s << mTextToken;
    } else {
        s << String(mText->Text());
    }
}

void UILabel::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void UILabel::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        TheDebug.Notify("Can't load new UILabel");
        mRefused = true;
        return;
    }
    UIComponent::PreLoad(s);
    // The base may refuse its own record, and then the stream no longer stands at this class's
    // fields.
    if (mRefused) return;
    // Revision 0 has no flag, so mLocalize keeps its value, which is true in a new label.
    if (rev >= 1) {
        unsigned char b;
        s >> b;
        mLocalize = b != 0;
    }
    String text;
    s >> text;
    // The editor also keeps a literal in the token field, so that the text_token property shows it
    // and a later Sync writes the same string back. Elsewhere a literal goes to mText and no
    // symbol is made for it.
    if (mLocalize || TheLoadMgr.EditMode()) {
        mTextToken = Symbol(text.c_str());
        if (!mLocalize) mText->SetText(text.c_str());
    } else {
        mText->SetText(text.c_str());
    }
}

// Layout waits for this half, because Update needs the resource and the base finishes its own
// loading first.
void UILabel::PostLoad(BinStream &s) {
    UIComponent::PostLoad(s);
    // A refused record loaded nothing to show.
    if (!mRefused) Update();
}
