/*
 * Builds and converts rotations between axis and angle, Euler angles, quaternions and matrices,
 * and blends them. Euler angles turn about y first, then x, then z, and the quaternion, matrix and
 * MakeEuler forms all depend on that order. Conversions without a direct formula go through
 * another form: quaternion to Euler by way of a matrix, matrix blending by way of quaternions.
 * Angles are in radians.
 */
#include "math/Rot.h"
#include "math/Trig.h"
#include <cmath>

namespace {
const float kHalfPi = 1.5707964f;
// The float just below 1 by two steps: beyond it the x angle is taken as a quarter turn.
const float kGimbalLimit = 0.99999988f;

// A cosine is the sine a quarter turn further on, so both come from Sine.
inline float TableCos(float a) { return Sine(a + kHalfPi); }
}

void Orv::Quat::Set(const Vector3 &axis, float angle) {
    float half = angle * 0.5f;
    float s = Sine(half);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = TableCos(half);
}

void Orv::Quat::Set(const Vector3 &e) {
    float sa = Sine(e.x * 0.5f), ca = TableCos(e.x * 0.5f);
    float sb = Sine(e.y * 0.5f), cb = TableCos(e.y * 0.5f);
    float sg = Sine(e.z * 0.5f), cg = TableCos(e.z * 0.5f);
    // q(x)·q(y), then q(z) in front of it.
    float qx = sa * cb, qy = ca * sb, qz = sa * sb, qw = ca * cb;
    x = cg * qx - sg * qy;
    y = cg * qy + sg * qx;
    z = cg * qz + sg * qw;
    w = cg * qw - sg * qz;
}

void Orv::Quat::Set(const Orv::Matrix3 &m) {
    float trace = m.x.x + m.y.y + m.z.z;
    // A positive trace keeps the root above 1, so dividing by it is accurate. The identity has
    // trace 3, giving s = 2 and w = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f);
        w = s * 0.5f;
        float f = 0.5f / s;
        x = (m.y.z - m.z.y) * f;
        y = (m.z.x - m.x.z) * f;
        z = (m.x.y - m.y.x) * f;
        return;
    }
    // Otherwise w may be near 0, so the largest diagonal entry picks the component to solve first.
    // A half turn about x has diagonal (1, -1, -1), giving i = 0, s = 2, x = 1 and w = 0.
    int i = 0;
    if (m.x.x < m.y.y) i = 1;
    if (m[i][i] < m.z.z) i = 2;
    // j and k follow i in cyclic order, which gives w the right sign below.
    int j = (i + 1) % 3, k = (i + 2) % 3;
    float s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    (*this)[i] = s * 0.5f;
    float f = s != 0 ? 0.5f / s : 0.0f;
    w = (m[j][k] - m[k][j]) * f;
    (*this)[j] = (m[i][j] + m[j][i]) * f;
    (*this)[k] = (m[i][k] + m[k][i]) * f;
}

// As a rotation, a * b turns by b first and then a, the reverse of the matrix Multiply.
void Multiply(const Orv::Quat &a, const Orv::Quat &b, Orv::Quat &out) {
    float x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    float y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    float z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    float w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    out.Set(x, y, z, w);
}

void Normalize(const Orv::Quat &q, Orv::Quat &out) {
    float f = 1.0f / std::sqrt(Dot(q, q));
    out.Set(q.x * f, q.y * f, q.z * f, q.w * f);
}

void MakeRotMatrix(const Vector3 &e, Orv::Matrix3 &m) {
    float sz = Sine(e.z), cz = TableCos(e.z);
    float sy = Sine(e.y), cy = TableCos(e.y);
    float sx = Sine(e.x), cx = TableCos(e.x);
    // The rows are the images of the axes under y, then x, then z. m.y.z is the sine of the x
    // angle alone, which MakeEuler relies on.
    m.x.Set(cy * cz - sy * sx * sz, cy * sz + sy * sx * cz, -sy * cx);
    m.y.Set(-cx * sz, cx * cz, sx);
    m.z.Set(sy * cz + cy * sx * sz, sy * sz - cy * sx * cz, cy * cx);
}

void MakeRotMatrix(const Orv::Quat &q, Orv::Matrix3 &m) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    m.x.Set(1 - 2 * yy - 2 * zz, 2 * xy + 2 * zw, 2 * xz - 2 * yw);
    m.y.Set(2 * xy - 2 * zw, 1 - 2 * xx - 2 * zz, 2 * yz + 2 * xw);
    m.z.Set(2 * xz + 2 * yw, 2 * yz - 2 * xw, 1 - 2 * xx - 2 * yy);
}

// facing becomes the y row and x is perpendicular to it and up, so up need not be unit length or
// at a right angle, but must not be parallel to facing. z needs no normalising, being the cross
// product of two perpendicular unit rows.
void MakeRotMatrix(const Vector3 &facing, const Vector3 &up, Orv::Matrix3 &m) {
    Vector3 y, x, z;
    Normalize(facing, y);
    Cross(y, up, x);
    Normalize(x, x);
    Cross(x, y, z);
    m.x = x;
    m.y = y;
    m.z = z;
}

void MakeEuler(const Orv::Matrix3 &m, Vector3 &e) {
    // At a quarter turn about x, the y and z turns share an axis and cannot be told apart, so y is
    // set to 0 and z takes the whole turn. This branch also catches values rounded past 1, for
    // which asin has no answer.
    if (std::fabs(m.y.z) > kGimbalLimit) {
        e.x = m.y.z > 0 ? kHalfPi : -kHalfPi;
        e.y = 0;
        e.z = std::atan2(m.x.y, m.x.x);
    } else {
        e.z = std::atan2(-m.y.x, m.y.y);
        e.x = std::asin(m.y.z);
        e.y = std::atan2(-m.x.z, m.z.z);
    }
}

void MakeEuler(const Orv::Quat &q, Vector3 &e) {
    Orv::Matrix3 m;
    MakeRotMatrix(q, m);
    MakeEuler(m, e);
}

void MakeScale(const Orv::Matrix3 &m, Vector3 &scale) {
    Vector3 c;
    Cross(m.x, m.y, c);
    float sz = Length(m.z);
    // Lengths cannot show mirroring, so a left-handed set of rows is reported as a negative z
    // scale, whichever axis was mirrored.
    scale.Set(Length(m.x), Length(m.y), Dot(c, m.z) <= 0 ? -sz : sz);
}

void MakeEulerScale(const Orv::Matrix3 &m, Vector3 &euler, Vector3 &scale) {
    MakeScale(m, scale);
    Orv::Matrix3 r = m;
    for (int i = 0; i < 3; i++) {
        // Dividing by a negative z scale also turns the mirrored row back, leaving a plain
        // rotation for MakeEuler. Rows (2, 0, 0), (0, 1, 0), (0, 0, -3) give scale (2, 1, -3) and
        // no turn. A zero row is left alone.
        if (scale[i] != 0) Scale(r[i], 1.0f / scale[i], r[i]);
    }
    MakeEuler(r, euler);
}

// Matches the Euler x angle when there is no z turn, as m.y.y also carries the cosine of z.
float GetXAngle(const Orv::Matrix3 &m) { return std::atan2(m.y.z, m.y.y); }
float GetYAngle(const Orv::Matrix3 &m) { return std::atan2(-m.x.z, m.z.z); }
float GetZAngle(const Orv::Matrix3 &m) { return -std::atan2(m.y.x, m.y.y); }

void Interp(const Orv::Quat &a, const Orv::Quat &b, float t, Orv::Quat &out) {
    if (t == 0) {
        out = a;
        return;
    }
    if (t == 1) {
        out = b;
        return;
    }
    Orv::Quat bb = b;
    // b and -b are the same rotation; flipping b when the dot product is negative blends along the
    // shorter way.
    if (Dot(a, b) < 0) bb.Set(-b.x, -b.y, -b.z, -b.w);
    out.Set(a.x + t * (bb.x - a.x), a.y + t * (bb.y - a.y), a.z + t * (bb.z - a.z),
            a.w + t * (bb.w - a.w));
    // A straight blend of two unit quaternions falls short of unit length, so it is scaled back.
    Normalize(out, out);
}

void FastInterp(const Orv::Quat &a, const Orv::Quat &b, float t, Orv::Quat &out) {
    if (t == 0) {
        out = a;
        return;
    }
    if (t == 1) {
        out = b;
        return;
    }
    if (Dot(a, b) < 0) {
        // a - t * (b + a) equals a + t * (-b - a), the same flip of b as in Interp without the
        // copy.
        out.Set(a.x - t * (b.x + a.x), a.y - t * (b.y + a.y), a.z - t * (b.z + a.z),
                a.w - t * (b.w + a.w));
    } else {
        out.Set(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                a.w + t * (b.w - a.w));
    }
    Normalize(out, out);
}

void Interp(const Orv::Matrix3 &a, const Orv::Matrix3 &b, float t, Orv::Matrix3 &out) {
    // Both matrices must be pure rotations; a quaternion cannot carry scale.
    Orv::Quat qa(a), qb(b), q;
    Interp(qa, qb, t, q);
    MakeRotMatrix(q, out);
}

void MakeRotQuat(const Vector3 &from, const Vector3 &to, Orv::Quat &out) {
    Vector3 c;
    Cross(from, to, c);
    float p = Dot(from, to);
    float l = std::sqrt(LengthSquared(from) * LengthSquared(to));
    // The half-angle formula: p / l is the cosine of the angle, so from and to may have any length
    // but 0.
    float w = std::sqrt(0.5f * p / l + 0.5f);
    // Opposite vectors bring w to 0, and their cross product gives no axis. Rounding can also make
    // the root's argument negative; the NaN fails this test and takes the fallback too.
    if (w > 1e-7f) {
        float f = 0.5f / (l * w);
        out.Set(c.x * f, c.y * f, c.z * f, w);
    } else {
        out.Set(0, 0, 1, 0);
    }
}

// For a unit v, gives the turn that carries v onto the x axis: (0, 1, 0) gives z = -0.707 and w =
// 0.707, a quarter turn back about z.
void MakeRotQuatUnitX(const Vector3 &v, Orv::Quat &out) {
    float w = std::sqrt(0.5f * v.x + 0.5f);
    if (w > 1e-7f) {
        float f = 0.5f / w;
        out.Set(0, v.z * f, -v.y * f, w);
    } else {
        out.Set(0, 0, 1, 0);
    }
}

void Multiply(const Vector3 &v, const Orv::Quat &q, Vector3 &out) {
    // Building the matrix costs more than the product, so for many vectors it is cheaper to call
    // MakeRotMatrix once.
    Orv::Matrix3 m;
    MakeRotMatrix(q, m);
    Multiply(v, m, out);
}

// Turns each row about the fixed x axis, the same as following m with that rotation; the y and z
// versions work alike.
void RotateAboutX(const Orv::Matrix3 &m, float angle, Orv::Matrix3 &out) {
    float s = Sine(angle), c = TableCos(angle);
    for (int i = 0; i < 3; i++) {
        const Vector3 &r = m[i];
        out[i].Set(r.x, r.y * c - r.z * s, r.y * s + r.z * c);
    }
}

void RotateAboutY(const Orv::Matrix3 &m, float angle, Orv::Matrix3 &out) {
    float s = Sine(angle), c = TableCos(angle);
    for (int i = 0; i < 3; i++) {
        const Vector3 &r = m[i];
        out[i].Set(r.x * c + r.z * s, r.y, r.z * c - r.x * s);
    }
}

void RotateAboutZ(const Orv::Matrix3 &m, float angle, Orv::Matrix3 &out) {
    float s = Sine(angle), c = TableCos(angle);
    for (int i = 0; i < 3; i++) {
        const Vector3 &r = m[i];
        out[i].Set(r.x * c - r.y * s, r.x * s + r.y * c, r.z);
    }
}
