// The transformable's script messages and its one property.
#include "math/Rot.h"
#include "os/Debug.h"
#include "render/Trans.h"
#include "render/Utl.h"
#include "utl/MakeString.h"

namespace {

// Scripts give and receive angles in degrees while the matrix functions work in radians: 90 ×
// 0.0174533 is about 1.5708, a quarter turn.
const float kDegToRad = 0.0174533f;
const float kRadToDeg = 57.295776f;

Vector3 VectorArgs(DataArray *msg, int first) {
    return Vector3(msg->Float(first), msg->Float(first + 1), msg->Float(first + 2));
}

// Three script variables from node `first` on receive x, y and z.
void SetVars(DataArray *msg, int first, const Vector3 &v) {
    for (int i = 0; i < 3; i++) {
        // An argument for which Var gives null is passed over, and the remaining components are
        // still written.
        DataNode *var = msg->Node(first + i).Var(msg);
        if (var) *var = DataNode(v[i]);
    }
}

}

// Node 1 names the message and its arguments start at node 2. Values go back to the script through
// variables passed as arguments, so a handled message itself returns 0.
DataNode RndTransformable::Handle(DataArray *msg, bool warn) {
    static Symbol copy_local_to("copy_local_to"), set_constraint("set_constraint"), set_local_rot("set_local_rot"),
        set_local_rot_mat("set_local_rot_mat"), set_local_pos("set_local_pos"), get_local_rot("get_local_rot"),
        get_local_pos("get_local_pos"), set_local_scale("set_local_scale"), get_local_scale("get_local_scale"),
        normalize_local("normalize_local"), get_world_forward("get_world_forward"), get_world_rot("get_world_rot");
    Symbol m = msg->Sym(1);
    if (m == copy_local_to) {
        DataArray *list = msg->Array(2);
        for (int i = 0; i < list->Size(); i++) {
            // Entries that are not transformables come out of the cast as null and are skipped,
            // leaving the rest of the list to be set.
            RndTransformable *t = dynamic_cast<RndTransformable *>(list->Node(i).GetObj(list));
            if (!t) continue;
            t->mLocalXfm = mLocalXfm;
            t->SetDirty();
        }
        return DataNode(0);
    }
    if (m == set_constraint) {
        // The target is optional: with only the constraint given the message has three nodes, and
        // a null target is passed on.
        RndTransformable *target = msg->Size() > 3 ? dynamic_cast<RndTransformable *>(msg->GetObj(3)) : nullptr;
        SetTransConstraint((Constraint)msg->Int(2), target, false);
        return DataNode(0);
    }
    if (m == set_local_rot) {
        // Only the matrix is handed over, so the position in mLocalXfm.v stays as it was.
        MakeRotMatrix(VectorArgs(msg, 2) * kDegToRad, mLocalXfm.m);
        SetDirty();
        return DataNode(0);
    }
    if (m == set_local_rot_mat) {
        // Nine numbers, row by row: nodes 2 to 4 are x, 5 to 7 are y and 8 to 10 are z. They are
        // stored as given, without orthonormalizing, so a scale or shear in them is kept.
        mLocalXfm.m.x = VectorArgs(msg, 2);
        mLocalXfm.m.y = VectorArgs(msg, 5);
        mLocalXfm.m.z = VectorArgs(msg, 8);
        SetDirty();
        return DataNode(0);
    }
    if (m == set_local_pos) {
        mLocalXfm.v = VectorArgs(msg, 2);
        SetDirty();
        return DataNode(0);
    }
    if (m == get_local_rot) {
        Vector3 euler;
        MakeEuler(mLocalXfm.m, euler);
        SetVars(msg, 2, euler * kRadToDeg);
        return DataNode(0);
    }
    if (m == get_local_pos) {
        SetVars(msg, 2, mLocalXfm.v);
        return DataNode(0);
    }
    if (m == set_local_scale) {
        // SetLocalScale marks the transform dirty itself, so no SetDirty follows here.
        SetLocalScale(this, VectorArgs(msg, 2));
        return DataNode(0);
    }
    if (m == get_local_scale) {
        Vector3 scale;
        MakeScale(WorldXfm().m, scale);
        SetVars(msg, 2, scale);
        return DataNode(0);
    }
    if (m == normalize_local) {
        OrthonormalizeFromY(mLocalXfm.m);
        return DataNode(0);
    }
    if (m == get_world_forward) {
        SetVars(msg, 2, WorldXfm().m.y);
        return DataNode(0);
    }
    if (m == get_world_rot) {
        Vector3 euler;
        MakeEuler(WorldXfm().m, euler);
        SetVars(msg, 2, euler * kRadToDeg);
        return DataNode(0);
    }
    // Only an object of exactly this class goes on to Orv::Object from here; for a derived class
    // the message is reported as unhandled. The call passes false so that the warning is left to
    // UnhandledMsg below.
    if (ClassName() == StaticClassName()) {
        DataNode r = Orv::Object::Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
    return UnhandledMsg(msg, warn);
}

// False tells the caller that the property is not one of these. An operation other than a get sets
// the parent, and an object that is not a transformable is passed on as null.
bool RndTransformable::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol trans_parent("trans_parent");
    if (path->Sym(0) != trans_parent) return false;
    ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
    if (op == kPropGet) {
        Orv::Object *parent = mParent.Ptr();
        val = DataNode(parent);
    } else {
        SetTransParent(dynamic_cast<RndTransformable *>(val.GetObj()), false);
    }
    return true;
}
