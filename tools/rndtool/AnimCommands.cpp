#include "AnimCommands.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/Mat.h"
#include "render/Flare.h"
#include "render/Generator.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/Part.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "utl/MakeString.h"
#include <algorithm>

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

DataNode TransKey(DataArray *cmd) {
    RndTransAnim *anim = dynamic_cast<RndTransAnim *>(cmd->GetObj(1));
    if (!anim) {
        TheDebug.Fail(MakeString("trans_key: %s is no transform animation", cmd->Str(1)));
        return DataNode(0);
    }
    Keys<Vector3, Vector3> &keys = anim->TransKeys();
    keys.push_back(Key<Vector3>(Vector3(cmd->Float(3), cmd->Float(4), cmd->Float(5)), cmd->Float(2)));
    std::stable_sort(keys.begin(), keys.end(), KeyCmp());
    return DataNode(0);
}

DataNode ParticlePool(DataArray *cmd) {
    RndParticleSys *p = dynamic_cast<RndParticleSys *>(cmd->GetObj(1));
    int count = cmd->Int(2);
    if (!p || count < 0 || count > RndParticleSys::kMaxParticles) {
        TheDebug.Fail(MakeString("particle_pool: %s of %d particles: no particle system, or not 0 to %d",
                                 cmd->Str(1), count, RndParticleSys::kMaxParticles));
        return DataNode(0);
    }
    p->SetPool(count, p->GetType(), nullptr);
    return DataNode(0);
}

DataNode FxUse(DataArray *cmd) {
    Orv::Object *obj = cmd->GetObj(1), *part = cmd->GetObj(2);
    RndGenerator *gen = dynamic_cast<RndGenerator *>(obj);
    RndFlare *flare = dynamic_cast<RndFlare *>(obj);
    bool ok = false;
    if (gen) {
        if (RndMesh *m = dynamic_cast<RndMesh *>(part)) gen->SetMesh(m), ok = true;
        else if (RndMultiMesh *mm = dynamic_cast<RndMultiMesh *>(part)) gen->SetMultiMesh(mm), ok = true;
        else if (RndParticleSys *ps = dynamic_cast<RndParticleSys *>(part)) gen->SetParticleSys(ps), ok = true;
    } else if (flare) {
        if (RndMat *mat = dynamic_cast<RndMat *>(part)) flare->SetMat(mat), ok = true;
    }
    if (!ok) TheDebug.Fail(MakeString("fx_use: %s can't use %s", cmd->Str(1), cmd->Str(2)));
    return DataNode(0);
}

}

void AnimCommandsInit() {
    DataRegisterFunc(Symbol("anim_target"), AnimTarget);
    DataRegisterFunc(Symbol("anim_key"), AnimKey);
    DataRegisterFunc(Symbol("trans_key"), TransKey);
    DataRegisterFunc(Symbol("particle_pool"), ParticlePool);
    DataRegisterFunc(Symbol("fx_use"), FxUse);
}
