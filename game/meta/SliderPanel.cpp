/*
 * Routes button presses to a slider while it is being adjusted. Handle tries OnMsg first and falls
 * back to UIPanel when the result is kDataUnhandled.
 */
#include "game/meta/SliderPanel.h"
#include "band/BandSlider.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "ui/UIManager.h"

BandSlider *SliderPanel::SliderSelected() const {
    BandSlider *s = dynamic_cast<BandSlider *>(TheUI.FocusComponent());
    return s && s->Selecting() ? s : nullptr;
}

DataNode SliderPanel::OnMsg(const ButtonDownMsg &msg) {
    int b = msg.GetButton();
    if (b == 12 || b == 14 || b == 4) {
        if (BandSlider *s = SliderSelected()) return s->Handle(msg, true);
    }
    // Returning 1 marks the press as handled, so it does not reach UIPanel::Handle, whether or not
    // a slider is selected.
    if (b == 13 || b == 15) return DataNode(1);
    return DataNode(kDataUnhandled, 0);
}

DataNode SliderPanel::Handle(DataArray *msg, bool warn) {
    static Symbol slider_selected("slider_selected");
    Symbol m = msg->Sym(1);
    if (m == slider_selected) return DataNode(static_cast<Orv::Object *>(SliderSelected()));
    if (m == ButtonDownMsg::Type()) {
        DataNode r = OnMsg(ButtonDownMsg(msg));
        if (r.Type() != kDataUnhandled) return r;
    }
    // The base class is called with warn off, leaving the notice to the check below.
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
