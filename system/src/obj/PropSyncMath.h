#pragma once
#include "obj/PropSync_p.h"

class Vector2;
class Vector3;
class Sphere;
class Box;
class Transform;
namespace Orv {
class Quat;
class Rect;
class Matrix3;
}

// Math values as compound properties: each float component by a lower-case name. The
// rotation-scale matrix is seen as Euler angles in degrees ("pitch", "roll", "yaw") and row
// scales ("x_scale", "y_scale", "z_scale"); nothing is normalised or validated on a set.
bool PropSync(Vector2 &v, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(Vector3 &v, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(Orv::Quat &q, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(Orv::Rect &r, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(Sphere &s, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(Box &b, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(Transform &t, DataNode &val, DataArray *prop, int i, PropOp op);
// Entered with i already past the component name, which it reads at node i - 1; a set rebuilds
// all nine entries from the angles and scales. Only the Transform overload calls it.
bool PropSync(Orv::Matrix3 &m, DataNode &val, DataArray *prop, int i, PropOp op);
