/*
 * Lets scene scripts aim animations at the objects they drive, and record or shape their keys.
 * AnimCommandsInit registers the functions; each gets the call as an array with the command at 0
 * and the object at 1, and checks the object's type by dynamic_cast. A wrong object is reported
 * through TheDebug.Fail and then skipped. The functions return 0 on success and failure alike, so
 * a script can't tell from the value.
 */
#include "AnimCommands.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/CamAnim.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/LightAnim.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/Morph.h"
#include "render/Part.h"
#include "render/PartAnim.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "utl/MakeString.h"
#include <cmath>

namespace {

RndAnimatable *AnimArg(DataArray *cmd, const char *what) {
    RndAnimatable *anim = dynamic_cast<RndAnimatable *>(cmd->GetObj(1));
    if (!anim) TheDebug.Fail(MakeString("%s: %s is no animatable", what, cmd->Str(1)));
    return anim;
}

// Sets the animation's target when it is the kind the animation drives; false otherwise.
template <class A, class T> bool Aim(RndAnimatable *anim, Orv::Object *target, void (A::*set)(T *)) {
    A *a = dynamic_cast<A *>(anim);
    T *t = dynamic_cast<T *>(target);
    // Both casts must succeed before anything is set. A null target fails here too, so a target
    // can't be cleared this way.
    if (!a || !t) return false;
    (a->*set)(t);
    return true;
}

DataNode AnimTarget(DataArray *cmd) {
    RndAnimatable *anim = AnimArg(cmd, "anim_target");
    if (!anim) return DataNode(0);
    Orv::Object *target = cmd->GetObj(2);
    // Tries each kind in turn and stops at the first where both animation and target fit; a
    // material animation given a mesh matches none and is reported.
    bool ok = Aim(anim, target, &RndMatAnim::SetMat) || Aim(anim, target, &RndEnvAnim::SetEnviron) ||
              Aim(anim, target, &RndTransAnim::SetTrans) || Aim(anim, target, &RndCamAnim::SetCam) ||
              Aim(anim, target, &RndLightAnim::SetLight) || Aim(anim, target, &RndMeshAnim::SetMesh) ||
              Aim(anim, target, &RndMorph::SetTarget) || Aim(anim, target, &RndParticleSysAnim::SetParticleSys);
    if (!ok) TheDebug.Fail(MakeString("anim_target: %s can't animate %s", cmd->Str(1), cmd->Str(2)));
    return DataNode(0);
}

// A mesh animation's key of its mesh's vertex positions as they stand; a mesh animation records
// no keys of its own.
DataNode AnimVertsKey(DataArray *cmd) {
    RndMeshAnim *anim = dynamic_cast<RndMeshAnim *>(cmd->GetObj(1));
    RndMesh *mesh = anim ? anim->Mesh() : nullptr;
    if (!mesh) {
        TheDebug.Fail(MakeString("anim_verts_key: %s is no mesh animation with a mesh", cmd->Str(1)));
        return DataNode(0);
    }
    // The key holds a copy of the positions, so the mesh can be reshaped afterwards for the next
    // key.
    std::vector<Vector3> pos;
    for (const RndMesh::Vert &v : mesh->Verts()) pos.push_back(v.pos);
    RndMeshAnim::VertPointsKeys &keys = anim->VertPointsKeyList();
    float frame = cmd->Float(2);
    KeyPlace at = keys.Place(frame);
    // Only a key at exactly this frame is overwritten, so keying the same frame twice leaves one
    // key with the later positions.
    if (at.prev >= 0 && at.OnKey() && at.index < (int)keys.size() && keys[at.index].frame == frame) {
        keys[at.index].value = pos;
    } else {
        // Goes in at the index Place found instead of at the end, so a script need not make its
        // keys in frame order.
        keys.insert(keys.begin() + at.index, Key<std::vector<Vector3> >(pos, frame));
    }
    return DataNode(0);
}

// Waves a mesh along its x axis: each vertex rises by AMPLITUDE times the sine of its x over
// WAVELENGTH, shifted by PHASE (radians).
DataNode MeshWave(DataArray *cmd) {
    RndMesh *mesh = dynamic_cast<RndMesh *>(cmd->GetObj(1));
    float amp = cmd->Float(2), length = cmd->Float(3), phase = cmd->Size() > 4 ? cmd->Float(4) : 0;
    // Written as !(length > 0) so that a NaN is refused as well as zero, which would divide by
    // zero below.
    if (!mesh || !(length > 0)) {
        TheDebug.Fail(MakeString("mesh_wave: %s is no mesh, or the wavelength %g is not positive", cmd->Str(1), length));
        return DataNode(0);
    }
    // 6.2831853 is a full turn in radians. With amplitude 2, wavelength 8 and phase 0, a vertex at
    // x = 2 is a quarter turn along and rises by 2. The height is added to z, so repeated calls
    // pile up.
    for (RndMesh::Vert &v : mesh->Verts()) v.pos.z += amp * std::sin(v.pos.x * 6.2831853f / length + phase);
    // Tells the mesh that its vertex positions have changed.
    mesh->Sync(RndMesh::kSyncPos);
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
    DataRegisterFunc(Symbol("anim_verts_key"), AnimVertsKey);
    DataRegisterFunc(Symbol("mesh_wave"), MeshWave);
}
