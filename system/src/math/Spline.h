#pragma once
#include "math/Key.h"
#include "math/Vec.h"

// Tangents are per key step, not per frame.

// The tangent at key i from its neighbours; needs at least two keys.
void SplineTangent(const Keys<Vector3, Vector3> &keys, int i, Vector3 &out);
// Derivative at t of the Hermite curve from p0 (tangent m0) to p1 (tangent m1).
void InterpTangent(const Vector3 &p0, const Vector3 &m0, const Vector3 &p1, const Vector3 &m1,
                   float t, Vector3 &out);
// The track's value at frame, linear or Hermite, and its tangent when asked for.
// An empty track writes nothing.
void InterpVector(const Keys<Vector3, Vector3> &keys, bool spline, float frame, Vector3 &out,
                  Vector3 *tangent);
