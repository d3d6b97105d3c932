/*
 * Gathers small helpers for rendering and loading: field of view, draw order, local scale, old
 * name lists and flag properties. The functions with empty bodies do nothing when called.
 */
#include "rnd/Utl.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "rnd/Draw.h"
#include "rnd/Trans.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include <cmath>
#include <cstdint>

// Angles are in radians. The ratio scales the half angle's tangent: 90 degrees at 0.5 gives about
// 53.
float ConvertFov(float fov, float ratio) { return 2 * std::atan(ratio * std::tan(fov / 2)); }

// Equal orders fall back to the material's address, which puts draws sharing a material together.
bool SortDraws(const RndDrawable *a, const RndDrawable *b) {
    if (a->Order() == b->Order()) return (uintptr_t)a->Mat() < (uintptr_t)b->Mat();
    return a->Order() < b->Order();
}

// Rebuilds square axes from y and z, ignoring the old x, so earlier scale does not accumulate.
void SetLocalScale(RndTransformable *t, const Vector3 &scale) {
    Orv::Matrix3 &m = t->LocalXfm().m;
    Vector3 x, y, z;
    Normalize(m.y, y);
    Cross(y, m.z, x);
    Normalize(x, x);
    Cross(x, y, z);
    m.x = x * scale.x;
    m.y = y * scale.y;
    m.z = z * scale.z;
    t->SetDirty();
}

void RndUtlInit() {}

void RndScaleObject(Orv::Object *obj, float scale, float frameScale) {}

void FixVertOrder(const RndMesh *from, RndMesh *to) {}

void TestDrawGroups(ObjectDir *dir) {}

void TestTextureSize(ObjectDir *dir, int width, int height, int bpp, int maxBpp) {}

void TestTexturePaths(ObjectDir *dir) {}

void TestMaterialTextures(ObjectDir *dir) {}

void ReadOldNames(BinStream &s, const std::function<void(const char *)> &each) {
    int n = ReadCount(s);
    for (int i = 0; i < n; i++) {
        char name[128];
        s.ReadString(name, sizeof(name));
        // Names are read even without a callback, leaving the stream past the list.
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
