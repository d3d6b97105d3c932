/*
 * Makes text_size callable from data scripts, which find it by name once UIBuildCommandsInit has
 * registered it.
 */
#include "UIBuildCommands.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Text.h"
#include "utl/MakeString.h"

namespace {

DataNode OnTextSize(DataArray *cmd) {
    RndText *text = dynamic_cast<RndText *>(cmd->GetObj(1));
    float size = cmd->Float(2);
    if (!text) TheDebug.Fail(MakeString("text_size: %s is no text", cmd->Str(1)));
    // The negated test also refuses NaN, which size <= 0 would let through.
    if (!(size > 0)) TheDebug.Fail(MakeString("text_size: %g is no size", size));
    text->SetSize(size);
    return DataNode(0);
}

}

void UIBuildCommandsInit() {
    DataRegisterFunc(Symbol("text_size"), OnTextSize);
}
