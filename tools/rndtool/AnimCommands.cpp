#include "AnimCommands.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "utl/MakeString.h"

namespace {

RndAnimatable *AnimArg(DataArray *cmd, const char *what) {
    RndAnimatable *anim = dynamic_cast<RndAnimatable *>(cmd->GetObj(1));
    if (!anim) TheDebug.Fail(MakeString("%s: %s is no animatable", what, cmd->Str(1)));
    return anim;
}

DataNode AnimTarget(DataArray *cmd) {
    RndAnimatable *anim = AnimArg(cmd, "anim_target");
    if (!anim) return DataNode(0);
    Orv::Object *target = cmd->GetObj(2);
    RndMatAnim *mat = dynamic_cast<RndMatAnim *>(anim);
    RndEnvAnim *env = dynamic_cast<RndEnvAnim *>(anim);
    RndTransAnim *trans = dynamic_cast<RndTransAnim *>(anim);
    bool ok = false;
    if (mat && (ok = dynamic_cast<RndMat *>(target) != nullptr)) mat->SetMat(dynamic_cast<RndMat *>(target));
    if (env && (ok = dynamic_cast<RndEnviron *>(target) != nullptr)) env->SetEnviron(dynamic_cast<RndEnviron *>(target));
    if (trans && (ok = dynamic_cast<RndTransformable *>(target) != nullptr))
        trans->SetTrans(dynamic_cast<RndTransformable *>(target));
    if (!ok) TheDebug.Fail(MakeString("anim_target: %s can't animate %s", cmd->Str(1), cmd->Str(2)));
    return DataNode(0);
}

DataNode AnimKey(DataArray *cmd) {
    RndAnimatable *anim = AnimArg(cmd, "anim_key");
    if (anim) anim->SetKey(cmd->Float(2));
    return DataNode(0);
}

}

void AnimCommandsInit() {
    DataRegisterFunc(Symbol("anim_target"), AnimTarget);
    DataRegisterFunc(Symbol("anim_key"), AnimKey);
}
