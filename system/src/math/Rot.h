#pragma once
#include "math/Mtx.h"
#include "math/Quat.h"

// Rotations. Euler angles (x, y, z) turn a vector about y first, then x, then z, all about the
// fixed axes; sines come from the table sine, so TrigTableInit must have run.

void MakeRotMatrix(const Vector3 &euler, Orv::Matrix3 &out);
void MakeRotMatrix(const Orv::Quat &q, Orv::Matrix3 &out);
// An orthonormal frame with y along facing and z towards up.
void MakeRotMatrix(const Vector3 &facing, const Vector3 &up, Orv::Matrix3 &out);
void MakeEuler(const Orv::Matrix3 &m, Vector3 &euler);
void MakeEuler(const Orv::Quat &q, Vector3 &euler);
// Row lengths; z is negative when the matrix is mirrored or singular.
void MakeScale(const Orv::Matrix3 &m, Vector3 &scale);
void MakeEulerScale(const Orv::Matrix3 &m, Vector3 &euler, Vector3 &scale);
float GetXAngle(const Orv::Matrix3 &m);
float GetYAngle(const Orv::Matrix3 &m);
float GetZAngle(const Orv::Matrix3 &m);

// Linear blend then normalise (not spherical); t of exactly 0 or 1 copies that endpoint.
void Interp(const Orv::Quat &a, const Orv::Quat &b, float t, Orv::Quat &out);
void FastInterp(const Orv::Quat &a, const Orv::Quat &b, float t, Orv::Quat &out);
void Interp(const Orv::Matrix3 &a, const Orv::Matrix3 &b, float t, Orv::Matrix3 &out);

// The shortest turn of from onto to; opposite vectors give a half turn about z.
void MakeRotQuat(const Vector3 &from, const Vector3 &to, Orv::Quat &out);
// The shortest turn of a unit vector onto the x axis.
void MakeRotQuatUnitX(const Vector3 &v, Orv::Quat &out);
void Multiply(const Vector3 &v, const Orv::Quat &q, Vector3 &out);

// m followed by a turn about that axis: m·R(axis, angle).
void RotateAboutX(const Orv::Matrix3 &m, float angle, Orv::Matrix3 &out);
void RotateAboutY(const Orv::Matrix3 &m, float angle, Orv::Matrix3 &out);
void RotateAboutZ(const Orv::Matrix3 &m, float angle, Orv::Matrix3 &out);
