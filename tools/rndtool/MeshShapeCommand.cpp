#include "MeshShapeCommand.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/MakeString.h"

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

}

void MeshShapeCommandInit() { DataRegisterFunc(Symbol("mesh_shape"), OnMeshShape); }
