#include "UIBuildCommands.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "utl/MakeString.h"

namespace {

DataNode OnTextSize(DataArray *cmd) {
    RndText *text = dynamic_cast<RndText *>(cmd->GetObj(1));
    float size = cmd->Float(2);
    if (!text) TheDebug.Fail(MakeString("text_size: %s is no text", cmd->Str(1)));
    if (!(size > 0)) TheDebug.Fail(MakeString("text_size: %g is no size", size));
    text->SetSize(size);
    return DataNode(0);
}

DataNode OnTransKey(DataArray *cmd) {
    RndTransAnim *anim = dynamic_cast<RndTransAnim *>(cmd->GetObj(1));
    if (!anim) TheDebug.Fail(MakeString("trans_key: %s is no transform animation", cmd->Str(1)));
    anim->TransKeys().Add(Vector3(cmd->Float(3), cmd->Float(4), cmd->Float(5)), cmd->Float(2), true);
    return DataNode(0);
}

}

void UIBuildCommandsInit() {
    DataRegisterFunc(Symbol("text_size"), OnTextSize);
    DataRegisterFunc(Symbol("trans_key"), OnTransKey);
}
