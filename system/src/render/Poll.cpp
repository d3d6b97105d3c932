#include "render/Poll.h"
#include "obj/Data.h"
#include "render/Utl.h"

namespace {

// {nil name} through the object's type alone, never the class's own Handle, so an "enter"
// message that calls Enter does not come back here. Made at each call: the script arrays'
// pools do not outlive the program's statics.
void RunTypeHook(Orv::Object *obj, const char *name) {
    DataArray *msg = new DataArray(2);
    msg->Node(1) = DataNode(Symbol(name));
    obj->Orv::Object::Handle(msg, false);
    msg->Release();
}

} // namespace

void RndPollable::Enter() { RunTypeHook(this, "enter"); }

void RndPollable::Exit() { RunTypeHook(this, "exit"); }

DataNode RndPollable::Handle(DataArray *msg, bool warn) {
    static Symbol enter("enter"), exit("exit");
    Symbol m = msg->Sym(1);
    if (m == enter) {
        Enter();
        return DataNode(0);
    }
    if (m == exit) {
        Exit();
        return DataNode(0);
    }
    return UnhandledMsg(msg, warn);
}
