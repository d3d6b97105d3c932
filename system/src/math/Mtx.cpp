/*
 * Multiplies, transposes and inverts the row-vector matrices and transforms. The matrix and
 * transform products are built row by row from the vector forms, and the transform inverses from
 * the matrix inverses. Results are gathered in locals or copies before the output is written,
 * which is what lets an output be one of the inputs.
 */
#include "math/Mtx.h"

void Multiply(const Vector3 &v, const Orv::Matrix3 &m, Vector3 &out) {
    // Each component is v dotted with a column of m. All three are finished before out is set,
    // since out may be v.
    float x = v.x * m.x.x + v.y * m.y.x + v.z * m.z.x;
    float y = v.x * m.x.y + v.y * m.y.y + v.z * m.z.y;
    float z = v.x * m.x.z + v.y * m.y.z + v.z * m.z.z;
    out.Set(x, y, z);
}

void Multiply(const Vector3 &v, const Transform &t, Vector3 &out) {
    float x = v.x * t.m.x.x + v.y * t.m.y.x + v.z * t.m.z.x + t.v.x;
    float y = v.x * t.m.x.y + v.y * t.m.y.y + v.z * t.m.z.y + t.v.y;
    float z = v.x * t.m.x.z + v.y * t.m.y.z + v.z * t.m.z.z + t.v.z;
    out.Set(x, y, z);
}

void Multiply(const Orv::Matrix3 &a, const Orv::Matrix3 &b, Orv::Matrix3 &out) {
    // b is copied so that out may be b.
    Orv::Matrix3 bb = b;
    // a needs no copy: each of its rows is read in full before the same row of out is written.
    Multiply(a.x, bb, out.x);
    Multiply(a.y, bb, out.y);
    Multiply(a.z, bb, out.z);
}

void Multiply(const Transform &a, const Transform &b, Transform &out) {
    Transform bb = b;
    Multiply(a.m.x, bb.m, out.m.x);
    Multiply(a.m.y, bb.m, out.m.y);
    Multiply(a.m.z, bb.m, out.m.z);
    // The translation of a is a point for b to move: (p * a.m + a.v) * b.m + b.v gives a.v * b.m +
    // b.v as the combined translation.
    Multiply(a.v, bb, out.v);
}

namespace {
// r·m over all four words of m's rows, weighted by r's x, y and z.
inline void MultiplyRow4(const Vector3 &r, const Orv::Matrix3 &m, Vector3 &out) {
    float x = r.x * m.x.x + r.y * m.y.x + r.z * m.z.x;
    float y = r.x * m.x.y + r.y * m.y.y + r.z * m.z.y;
    float z = r.x * m.x.z + r.y * m.y.z + r.z * m.z.z;
    float w = r.x * m.x.pad + r.y * m.y.pad + r.z * m.z.pad;
    out.Set(x, y, z);
    out.pad = w;
}
}

void Multiply2(const Transform &a, const Transform &b, Transform &out) {
    Transform bb = b;
    MultiplyRow4(a.m.x, bb.m, out.m.x);
    MultiplyRow4(a.m.y, bb.m, out.m.y);
    MultiplyRow4(a.m.z, bb.m, out.m.z);
    Vector3 v;
    MultiplyRow4(a.v, bb.m, v);
    // b's translation is added here because MultiplyRow4 applies only the matrix; the fourth words
    // are summed in the same way.
    out.v.Set(v.x + bb.v.x, v.y + bb.v.y, v.z + bb.v.z);
    out.v.pad = v.pad + bb.v.pad;
}

void Transpose(const Orv::Matrix3 &m, Orv::Matrix3 &out) {
    Orv::Matrix3 t(m.x.x, m.y.x, m.z.x, m.x.y, m.y.y, m.z.y, m.x.z, m.y.z, m.z.z);
    out = t;
}

void FastInvert(const Orv::Matrix3 &m, Orv::Matrix3 &out) {
    // With orthogonal rows the inverse is the transpose with each row divided by its squared
    // length: a row (2, 0, 0) gives 2 / 4 = 0.5. No row may be zero.
    float ix = 1.0f / LengthSquared(m.x);
    float iy = 1.0f / LengthSquared(m.y);
    float iz = 1.0f / LengthSquared(m.z);
    Orv::Matrix3 t(m.x.x * ix, m.y.x * iy, m.z.x * iz, m.x.y * ix, m.y.y * iy, m.z.y * iz,
                   m.x.z * ix, m.y.z * iy, m.z.z * iz);
    out = t;
}

float Determinant(const Orv::Matrix3 &m) {
    return m.x.x * (m.y.y * m.z.z - m.z.y * m.y.z) - m.x.y * (m.y.x * m.z.z - m.z.x * m.y.z) +
           m.x.z * (m.y.x * m.z.y - m.z.x * m.y.y);
}

void Invert(const Orv::Matrix3 &m, Orv::Matrix3 &out) {
    float det = Determinant(m);
    // Only a determinant of exactly 0 gives the zero matrix; a nearly singular matrix gives very
    // large entries.
    float f = det == 0 ? 0.0f : 1.0f / det;
    // The transposed cofactors, each scaled by 1 / det.
    Orv::Matrix3 t((m.y.y * m.z.z - m.z.y * m.y.z) * f, (m.z.y * m.x.z - m.x.y * m.z.z) * f,
                   (m.x.y * m.y.z - m.y.y * m.x.z) * f, (m.z.x * m.y.z - m.y.x * m.z.z) * f,
                   (m.x.x * m.z.z - m.z.x * m.x.z) * f, (m.y.x * m.x.z - m.x.x * m.y.z) * f,
                   (m.y.x * m.z.y - m.z.x * m.y.y) * f, (m.z.x * m.x.y - m.x.x * m.z.y) * f,
                   (m.x.x * m.y.y - m.y.x * m.x.y) * f);
    out = t;
}

void FastInvert(const Transform &t, Transform &out) {
    Orv::Matrix3 m;
    FastInvert(t.m, m);
    Vector3 v;
    // Undoing q = p * m + v gives p = q * inv - v * inv, so the new translation is the old one
    // through the inverse matrix, negated.
    Multiply(t.v, m, v);
    out.m = m;
    out.v.Set(-v.x, -v.y, -v.z);
}

void Invert(const Transform &t, Transform &out) {
    Orv::Matrix3 m;
    Invert(t.m, m);
    Vector3 v;
    Multiply(t.v, m, v);
    out.m = m;
    out.v.Set(-v.x, -v.y, -v.z);
}
