/*
 * Gives scripts two commands that fill a mesh: one hands a named shape to MeshShape, the other
 * binds existing vertices to two bones. Both check the objects they are given before changing the
 * mesh, and return 1 on success or 0 on refusal.
 */
#include "MeshShapeCommand.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>

namespace {

DataNode OnMeshShape(DataArray *a) {
    Orv::Object *obj = a->GetObj(1);
    RndMesh *mesh = dynamic_cast<RndMesh *>(obj);
    if (!mesh) {
        TheDebug.Notify(MakeString("mesh_shape: %s is not a mesh", obj ? obj->Name() : "nothing"));
        return DataNode(0);
    }
    int segments = a->Size() > 4 ? a->Int(4) : 0;
    return DataNode(MeshShape(mesh, a->Sym(2).Str(), a->Float(3), segments) ? 1 : 0);
}

// {mesh_skin MESH BASE TIP}: two bones; each vertex follows the tip by its height between the
// mesh's lowest and highest z, the base by the rest.
DataNode OnMeshSkin(DataArray *a) {
    // Size counts the command's own name, so 4 means three arguments.
    if (a->Size() < 4) {
        TheDebug.Notify("mesh_skin: a mesh and its two bones");
        return DataNode(0);
    }
    RndMesh *mesh = dynamic_cast<RndMesh *>(a->GetObj(1));
    RndTransformable *base = dynamic_cast<RndTransformable *>(a->GetObj(2));
    RndTransformable *tip = dynamic_cast<RndTransformable *>(a->GetObj(3));
    if (!mesh || !base || !tip) {
        TheDebug.Notify(MakeString("mesh_skin: %s is no mesh, or %s or %s no transform", a->Str(1), a->Str(2),
                                   a->Str(3)));
        return DataNode(0);
    }
    RndMesh::VertVector &verts = mesh->Verts();
    if (verts.empty()) {
        TheDebug.Notify(MakeString("mesh_skin: %s has no vertices", mesh->Name()));
        return DataNode(0);
    }
    float lo = verts[0].pos.z, hi = lo;
    for (const RndMesh::Vert &v : verts) lo = std::min(lo, v.pos.z), hi = std::max(hi, v.pos.z);
    for (RndMesh::Vert &v : verts) {
        // With lowest z -1 and highest 3, a vertex at 0 gets 0.25 for the tip and 0.75 for the
        // base. A flat mesh would divide by zero, so it goes wholly to the base.
        float w = hi > lo ? (v.pos.z - lo) / (hi - lo) : 0;
        // Overwrites the vertex's colour: the first component belongs to bone 0 and the second to
        // bone 1, matching the SetBone calls below.
        v.color.Set(1 - w, w, 0, 0);
    }
    RndMesh::Bones *bones = mesh->MakeBones();
    bones->SetBone(0, base);
    bones->SetBone(1, tip);
    // Synced only after both weights and bones are in place.
    mesh->Sync(RndMesh::kSyncAll);
    return DataNode(1);
}

}

void MeshShapeCommandInit() {
    DataRegisterFunc(Symbol("mesh_shape"), OnMeshShape);
    DataRegisterFunc(Symbol("mesh_skin"), OnMeshSkin);
}
