/*
 * Evaluates a track of keyed vectors at a frame, either straight between keys or along a cubic
 * Hermite curve. InterpVector finds the keys around the frame, takes a tangent at each from
 * SplineTangent and blends; InterpTangent differentiates that same blend when the caller also
 * wants a direction. The search relies on keys in ascending frame order. Nothing is kept between
 * calls.
 */
#include "math/Spline.h"
#include "utl/Fail.h"

void SplineTangent(const Keys<Vector3, Vector3> &keys, int i, Vector3 &out) {
    int size = (int)keys.size();
    ORV_ASSERT(size > 1);
    ORV_ASSERT(i >= 0 && i < size);
    // Kept in every configuration: the formulas below read neighbouring keys.
    if (size < 2) {
        out.Zero();
        return;
    }
    if (i < 0) i = 0;
    if (i >= size) i = size - 1;
    if (size == 2) {
        out = keys[1].value - keys[0].value;
    } else if (i == 0) {
        // Given the neighbour's own tangent, this end tangent makes the curve's second derivative
        // zero at the end key. Values 0, 1, 4 give 1.5 - 1 = 0.5 here and 2 at the middle key.
        out = (keys[1].value - keys[0].value) * 1.5f - (keys[2].value - keys[0].value) * 0.25f;
    } else if (i == size - 1) {
        const Vector3 &last = keys[size - 1].value;
        out = (last - keys[size - 2].value) * 1.5f - (last - keys[size - 3].value) * 0.25f;
    } else {
        out = (keys[i + 1].value - keys[i - 1].value) * 0.5f;
    }
}

void InterpTangent(const Vector3 &p0, const Vector3 &m0, const Vector3 &p1, const Vector3 &m1,
                   float t, Vector3 &out) {
    float t2 = t * t;
    out = p0 * (6 * t2 - 6 * t) + m0 * (3 * t2 - 4 * t + 1) + p1 * (6 * t - 6 * t2) +
          m1 * (3 * t2 - 2 * t);
}

void InterpVector(const Keys<Vector3, Vector3> &keys, bool spline, float frame, Vector3 &out,
                  Vector3 *tangent) {
    int n = (int)keys.size();
    if (n == 0) return;
    int prev, next, index;
    float r = 0;
    if (frame <= keys[0].frame) {
        prev = next = index = 0;
    } else if (frame >= keys[n - 1].frame) {
        prev = next = n - 1;
        // An index of n marks a frame past the last key; the tangent code brings it back to n - 1.
        index = frame == keys[n - 1].frame ? n - 1 : n;
    } else {
        int lo = 0, hi = n - 1;
        prev = next = -1;
        index = 0;
        // The frame stays strictly between keys[lo] and keys[hi], so the division below never has
        // a zero span. An exact hit leaves prev == next and r at 0.
        while (lo + 1 < hi) {
            int mid = (lo + hi) / 2;
            float f = keys[mid].frame;
            if (f == frame) {
                prev = next = index = mid;
                break;
            }
            if (f < frame)
                lo = mid;
            else
                hi = mid;
        }
        if (prev < 0) {
            prev = lo;
            next = index = hi;
            r = (frame - keys[lo].frame) / (keys[hi].frame - keys[lo].frame);
        }
    }
    const Vector3 &p0 = keys[prev].value, &p1 = keys[next].value;
    Vector3 m0, m1;
    if (prev != next && spline) {
        SplineTangent(keys, index - 1, m0);
        SplineTangent(keys, index, m1);
    }
    if (prev == next) {
        out = p0;
    } else if (!spline) {
        if (r == 0)
            out = p0;
        else if (r == 1)
            out = p1;
        else
            out = p0 + (p1 - p0) * r;
    } else {
        float t = r, t2 = r * r, t3 = t2 * r;
        out = p0 * (2 * t3 - 3 * t2 + 1) + m0 * (t3 - 2 * t2 + t) + p1 * (3 * t2 - 2 * t3) +
              m1 * (t3 - t2);
    }
    if (!tangent) return;
    if (n < 2) {
        tangent->Set(0, 1, 0);
    } else if (spline) {
        if (prev == next)
            SplineTangent(keys, index < n ? index : n - 1, *tangent);
        else
            InterpTangent(p0, m0, p1, m1, r, *tangent);
    } else if (prev == next) {
        // At a key the linear tangent is the step arriving there; key 0 has none, so it takes the
        // step leaving it.
        int k = index == 0 ? 1 : index == n ? n - 1 : index;
        *tangent = keys[k].value - keys[k - 1].value;
    } else {
        *tangent = p1 - p0;
    }
}
