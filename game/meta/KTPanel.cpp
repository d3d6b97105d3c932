/*
 * Swaps the joypad client's hold and repeat times as the panel comes and goes: Enter takes them
 * from the type definition's joypad entry, and Exit, if that entry exists, puts back the system
 * configuration's.
 */
#include "game/meta/KTPanel.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "os/JoypadClient.h"
#include "ui/UIManager.h"

namespace {

void SetPadTiming(DataArray *timing) {
    JoypadClient *client = TheUI.GetJoypadClient();
    if (!client) return;
    float hold = 0, repeat = 0;
    timing->FindData(Symbol("hold_ms"), hold, true);
    timing->FindData(Symbol("repeat_ms"), repeat, true);
    client->SetHoldMs(hold);
    client->SetRepeatMs(repeat);
}

} // namespace

void KTPanel::Enter() {
    UIPanel::Enter();
    if (DataArray *timing = TypeDef() ? TypeDef()->FindArray("joypad", false) : nullptr) SetPadTiming(timing);
}

void KTPanel::Exit() {
    UIPanel::Exit();
    if (TypeDef() && TypeDef()->FindArray("joypad", false)) SetPadTiming(SystemConfig(Symbol("joypad")));
}

DataNode KTPanel::Handle(DataArray *msg, bool warn) {
    // The base is called with warnings off, so the notice below can name the message.
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1).Str());
    return r;
}
