/*
 * Shared helpers for the math tests: a finer sine table and tolerance checks for vectors, matrices
 * and quaternions. The checks return an assertion result, so a failed EXPECT_TRUE prints both
 * values. The tolerance applies to each component separately and is inclusive, so 0 asks for equal
 * numbers.
 */
#pragma once
#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Trig.h"
#include "math/Vec.h"
#include <gtest/gtest.h>

// A fine table so the table sine is close to the library sine.
inline void UseFineSineTable() { TrigTableInitSize(4096); }

inline ::testing::AssertionResult Near(const Vector3 &a, const Vector3 &b, float tol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult Near(const Orv::Matrix3 &a, const Orv::Matrix3 &b, float tol) {
    for (int i = 0; i < 3; i++) {
        ::testing::AssertionResult r = Near(a[i], b[i], tol);
        // Keeps the vector's message and adds the row, since the values alone do not show where
        // the matrices differ.
        if (!r) return r << " in row " << i;
    }
    return ::testing::AssertionSuccess();
}

// Compares component by component, so q and -q count as different although they stand for the same
// rotation.
inline ::testing::AssertionResult Near(const Orv::Quat &a, const Orv::Quat &b, float tol) {
    for (int i = 0; i < 4; i++) {
        if (std::fabs(a[i] - b[i]) > tol)
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", "
                                                 << a.w << ") vs (" << b.x << ", " << b.y << ", "
                                                 << b.z << ", " << b.w << ")";
    }
    return ::testing::AssertionSuccess();
}
