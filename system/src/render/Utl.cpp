#include "render/Utl.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstdint>

float ConvertFov(float fov, float ratio) { return 2 * std::atan(ratio * std::tan(fov / 2)); }

bool SortDraws(const RndDrawable *a, const RndDrawable *b) {
    if (a->Order() == b->Order()) return (uintptr_t)a->Mat() < (uintptr_t)b->Mat();
    return a->Order() < b->Order();
}

void OrthonormalizeFromY(Orv::Matrix3 &m) {
    Normalize(m.y, m.y);
    Cross(m.y, m.z, m.x);
    Normalize(m.x, m.x);
    Cross(m.x, m.y, m.z);
}

void SetLocalScale(RndTransformable *t, const Vector3 &scale) {
    Orv::Matrix3 &m = t->LocalXfm().m;
    OrthonormalizeFromY(m);
    m.x *= scale.x;
    m.y *= scale.y;
    m.z *= scale.z;
    t->SetDirty();
}

DataNode UnhandledMsg(DataArray *msg, bool warn) {
#ifdef ORV_DEBUG
    if (warn) TheDebug.Notify(MakeString("Unhandled msg: %s", msg->Sym(1)));
#endif
    return DataNode(kDataUnhandled, 0);
}

void RndScaleObject(Orv::Object *obj, float scale, float frameScale) {}

void FixVertOrder(const RndMesh *from, RndMesh *to) {}

void TestDrawGroups(ObjectDir *dir) {}

void ReadOldNames(BinStream &s, const std::function<void(const char *)> &each) {
    int n = ReadCount(s);
    for (int i = 0; i < n; i++) {
        char name[128];
        s.ReadString(name, sizeof(name));
        if (each) each(name);
    }
}

bool PropSyncFlag(bool &flag, DataNode &val, DataArray *path, int i, PropOp op) {
    ORV_ASSERT(i == path->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(flag ? 1 : 0);
    } else {
        flag = val.Int() > 0;
    }
    return true;
}
