/*
 * Lets a property path reach into vectors, quaternions, rectangles, spheres, boxes and transforms,
 * one float at a time. Most overloads pair a table of names with a table of pointers to the live
 * floats, and SyncNamed hands the chosen float to the float overload with the rest of the path. A
 * transform offers its name to the matrix first and then to its translation. The matrix stores no
 * angles or scales, so it works on temporary values and rebuilds itself after a change.
 */
#include "obj/PropSyncMath.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Rect.h"
#include "math/Rot.h"
#include "math/Vec.h"

namespace {

// The two factors undo each other: 1.5708 radians become 90 degrees for the script, and 90 comes
// back as 1.5708.
const float kRadToDeg = 57.295776f;
const float kDegToRad = 0.017453292f;

// The float named at path node i among `names`, passed on with the path past it; false when the
// compound has no such part.
bool SyncNamed(const Symbol *names, float *const *parts, int count, DataNode &val, DataArray *prop, int i,
               PropOp op) {
    // A path that stops at the compound counts as handled, with val and the floats left untouched.
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    for (int n = 0; n < count; n++) {
        // For the path pos, y with i at 1, the name y selects the second float, which is then
        // entered with i at 2, the end of the path.
        if (name == names[n]) return PropSync(*parts[n], val, prop, i + 1, op);
    }
    return false;
}

}

bool PropSync(Vector2 &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    static const Symbol names[] = {"x", "y"};
    float *parts[] = {&v.x, &v.y};
    return SyncNamed(names, parts, 2, val, prop, i, op);
}

bool PropSync(Vector3 &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    static const Symbol names[] = {"x", "y", "z"};
    float *parts[] = {&v.x, &v.y, &v.z};
    return SyncNamed(names, parts, 3, val, prop, i, op);
}

bool PropSync(Orv::Quat &q, DataNode &val, DataArray *prop, int i, PropOp op) {
    static const Symbol names[] = {"x", "y", "z", "w"};
    float *parts[] = {&q.x, &q.y, &q.z, &q.w};
    return SyncNamed(names, parts, 4, val, prop, i, op);
}

bool PropSync(Orv::Rect &r, DataNode &val, DataArray *prop, int i, PropOp op) {
    static const Symbol names[] = {"x", "y", "w", "h"};
    float *parts[] = {&r.x, &r.y, &r.w, &r.h};
    return SyncNamed(names, parts, 4, val, prop, i, op);
}

bool PropSync(Sphere &s, DataNode &val, DataArray *prop, int i, PropOp op) {
    static const Symbol names[] = {"x", "y", "z", "radius"};
    float *parts[] = {&s.center.x, &s.center.y, &s.center.z, &s.radius};
    return SyncNamed(names, parts, 4, val, prop, i, op);
}

bool PropSync(Box &b, DataNode &val, DataArray *prop, int i, PropOp op) {
    static const Symbol names[] = {"min_x", "max_x", "min_y", "max_y", "min_z", "max_z"};
    // Matched to the names by position, so the order must stay interleaved: max_y is entry 3 in
    // both tables.
    float *parts[] = {&b.min.x, &b.max.x, &b.min.y, &b.max.y, &b.min.z, &b.max.z};
    return SyncNamed(names, parts, 6, val, prop, i, op);
}

bool PropSync(Transform &t, DataNode &val, DataArray *prop, int i, PropOp op) {
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    // The matrix returns false for a name that is not an angle or scale, which lets x, y and z go
    // on to the translation below.
    if (PropSync(t.m, val, prop, i + 1, op)) return true;
    static const Symbol names[] = {"x", "y", "z"};
    float *parts[] = {&t.v.x, &t.v.y, &t.v.z};
    for (int n = 0; n < 3; n++) {
        if (name == names[n]) return PropSync(*parts[n], val, prop, i + 1, op);
    }
    return false;
}

bool PropSync(Orv::Matrix3 &m, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT_MSG(i == prop->Size() && (op & (kPropSet | kPropGet | kPropInsert)),
                   "_i == _prop->Size() && (_op & (kPropSet|kPropGet|kPropInsert))");
    static const Symbol names[] = {"pitch", "roll", "yaw", "x_scale", "y_scale", "z_scale"};
    Symbol name = prop->Sym(i - 1);
    Vector3 euler, scale;
    // All six parts are extracted even for a single one, since a set must rebuild the matrix with
    // the other five unchanged.
    MakeEulerScale(m, euler, scale);
    Scale(euler, kRadToDeg, euler);
    float *parts[] = {&euler.x, &euler.y, &euler.z, &scale.x, &scale.y, &scale.z};
    int n = 0;
    while (n < 6 && name != names[n]) n++;
    if (n == 6) return false;
    PropSync(*parts[n], val, prop, i, op);
    // A get stops here, so reading never disturbs the matrix through a rebuild.
    if (op == kPropGet) return true;
    // The rebuild needs radians again, and the scales must come last because MakeRotMatrix writes
    // the rotation into m. Setting yaw to 90 on a matrix with row scales of 2 gives a rotation
    // from 1.5708, whose rows are then each multiplied by 2.
    Scale(euler, kDegToRad, euler);
    MakeRotMatrix(euler, m);
    for (int row = 0; row < 3; row++) Scale(m[row], scale[row], m[row]);
    return true;
}
