// The renderer's tools that edit a multi-mesh's instances all at once.
#include "math/Quat.h"
#include "math/Rot.h"
#include "render/MultiMesh.h"
#include "render/Utl.h"
#include "utl/Rand.h"
#include <iterator>

// Reorders, turns, spreads, moves or scales a multi-mesh's instances in place, each function
// holding a Locker while it works on the list. The sort's comparison takes only two transforms, so
// SortXfms passes it the reference point through this global, which must be set before sorting
// starts. It holds a point: the nearest instance to it comes first, by squared distance.
Vector3 gXfmSortRay;

bool XfmSort(const Transform &a, const Transform &b) {
    Vector3 da = a.v - gXfmSortRay, db = b.v - gXfmSortRay;
    return Dot(da, da) < Dot(db, db);
}

void SortXfms(RndMultiMesh *mm, const Vector3 &point) {
    RndMultiMesh::Locker lock(mm);
    gXfmSortRay = point;
    lock.Instances().sort(XfmSort);
}

void RandomXfms(RndMultiMesh *mm) {
    RndMultiMesh::Locker lock(mm);
    RndMultiMesh::InstanceList &list = lock.Instances();
    RndMultiMesh::InstanceList shuffled;
    for (int left = (int)list.size(); left > 0; left--) {
        auto it = list.begin();
        // The draw must stay below `left`, since advancing by `left` would reach end(). Each
        // splice shortens the list by one, keeping the two in step.
        std::advance(it, RandomInt(0, left));
        shuffled.splice(shuffled.begin(), list, it);
    }
    list.swap(shuffled);
}

void ScrambleXfms(RndMultiMesh *mm) {
    RndMultiMesh::Locker lock(mm);
    for (Transform &t : lock.Instances()) {
        Vector3 axis;
        axis.x = RandomFloat(-1, 1);
        axis.y = RandomFloat(-1, 1);
        axis.z = RandomFloat(-1, 1);
        Normalize(axis, axis);
        // All three draws can come out 0: any axis will do then.
        if (axis.x == 0 && axis.y == 0 && axis.z == 0) axis.z = 1;
        float angle = RandomFloat(0, 6.283f);
        Orv::Quat q;
        q.Set(axis, angle);
        MakeRotMatrix(q, t.m);
    }
}

void DistributeXfms(RndMultiMesh *mm, int columns, float spacing) {
    RndMultiMesh::Locker lock(mm);
    if (columns == 0) return;
    int k = 0;
    for (Transform &t : lock.Instances()) {
        // Added to the present position, so a second call spreads further. With 3 columns and
        // spacing 2, instance 7 moves by (2, 4).
        t.v.x += (float)(k % columns) * spacing;
        t.v.y += (float)(k / columns) * spacing;
        k++;
    }
}

void MoveXfms(RndMultiMesh *mm, const Vector3 &offset) {
    RndMultiMesh::Locker lock(mm);
    for (Transform &t : lock.Instances()) t.v += offset;
}

void ScaleXfms(RndMultiMesh *mm, const Vector3 &scale) {
    RndMultiMesh::Locker lock(mm);
    for (Transform &t : lock.Instances()) {
        // Positions in t.v stay put; RndScaleObject does the reverse for a multi-mesh, scaling t.v
        // and leaving t.m.
        t.m.x *= scale.x;
        t.m.y *= scale.y;
        t.m.z *= scale.z;
    }
}
