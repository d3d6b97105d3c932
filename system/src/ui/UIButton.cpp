/*
 * Adds selection to a label. A press of button 6 on a focused button goes to SendSelect first, and
 * if no selection starts, the message carries on to the label's own handling. The saved record is
 * this class's revision followed by the label's record.
 */
#include "ui/UIButton.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

void UIButton::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

void UIButton::Copy(const Orv::Object *from, Orv::CopyType type) {
    if (!dynamic_cast<const UIButton *>(from))
        TheDebug.Fail(MakeString("Can't copy %s into UIButton", from ? from->ClassName().Str() : "(null)"));
    UILabel::Copy(from, type);
}

void UIButton::Save(BinStream &s) {
    s << REV;
    UILabel::Save(s);
}

void UIButton::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void UIButton::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        TheDebug.Notify("Can't load new UIButton");
        // The label's PreLoad is skipped on this path, so the refusal is recorded here; Load still
        // goes on to PostLoad.
        mRefused = true;
        return;
    }
    UILabel::PreLoad(s);
}

void UIButton::PostLoad(BinStream &s) { UILabel::PostLoad(s); }

DataNode UIButton::OnMsg(const ButtonDownMsg &msg) {
    if (msg.GetButton() == 6 && mState == kFocused && SendSelect(msg.GetButton(), msg.GetPlayer())) return DataNode(1);
    return DataNode(kDataUnhandled, 0);
}

DataNode UIButton::Handle(DataArray *msg, bool warn) {
    // Shorter messages go straight to the label, since OnMsg reads both a button and a player.
    if (msg->Sym(1) == ButtonDownMsg::Type() && msg->Size() > 3) {
        DataNode r = OnMsg(ButtonDownMsg(msg));
        if (r.Type() != kDataUnhandled) return r;
    }
    DataNode r = UILabel::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}
