/*
 * Pins down the numbers given by one-dimensional interpolators and by spline helpers that work on
 * key tracks. An interpolator gets its range from constructor arguments or from a DataArray passed
 * to Reset, and both routes must give the same curve. The spline tests build tracks with Track,
 * check the tangent at a key, then check values and tangents between, on and outside the keys.
 * Spline values depend on those tangents, so a change to the tangent rule shows up in both spline
 * tests.
 */
#include "MathTestUtil.h"
#include "math/Interp.h"
#include "math/Spline.h"
#include "obj/Data.h"
#include "support/Failure.h"
#include <cmath>
#include <vector>

namespace {

// The caller owns the returned array and must Release it once Reset has read it.
DataArray *Array(const std::vector<DataNode> &nodes) {
    DataArray *a = new DataArray((int)nodes.size());
    for (size_t i = 0; i < nodes.size(); i++) a->Node((int)i) = nodes[i];
    return a;
}

TEST(InterpolatorTest, Linear) {
    struct Case {
        float y0, y1, x0, x1, x, y;
    } cases[] = {
        {0, 10, 0, 1, 0.5f, 5},  {1, 0, 0, 2, 3, -0.5f},  // extrapolates
        {0, 10, 2, 2, 7, 0},     {0, 10, 2, 2, -3, 0},    // zero-width range gives y0
        {5, 5, 0, 4, 100, 5},    {-2, 2, -1, 1, 0.25f, 0.5f},
    };
    // The second case runs past its range: 1 + (0 - 1) * 3 / 2 = -0.5, so the result is not
    // clamped to y1.
    for (const Case &c : cases) {
        LinearInterpolator li(c.y0, c.y1, c.x0, c.x1);
        EXPECT_FLOAT_EQ(li.Eval(c.x), c.y) << c.y0 << " " << c.y1 << " " << c.x0 << " " << c.x1;
    }
    // The nodes after the name are y0, y1, x0, x1. Here 2.5 is a quarter of the way from 0 to 10,
    // so the result is a quarter of 100.
    DataArray *a = Array({DataNode(Symbol("linear")), DataNode(0), DataNode(100.0f), DataNode(0),
                          DataNode(10)});
    LinearInterpolator li;
    Interpolator &base = li;
    base.Reset(a);
    // Released before Eval, so Reset must leave the interpolator with no need of the array.
    a->Release();
    EXPECT_FLOAT_EQ(base.Eval(2.5f), 25);
}

TEST(InterpolatorTest, ATan) {
    ATanInterpolator at(0, 1, 0, 1, 10);
    EXPECT_NEAR(at.Eval(0), 0, 1e-6f);
    EXPECT_NEAR(at.Eval(1), 1, 1e-6f);
    EXPECT_NEAR(at.Eval(0.5f), 0.5f, 1e-6f);
    // Steeper in the middle than a line, flat near the ends, bounded beyond the range.
    EXPECT_LT(at.Eval(0.1f), 0.1f);
    EXPECT_GT(at.Eval(0.6f), 0.6f);
    // Far beyond the range the arctangent nears a quarter turn, so the curve levels off at 0.5 +
    // 0.5 * 1.5708 / 1.4711, about 1.034, instead of growing like a line.
    float bound = 0.5f + 0.5f / std::atan(10.0f) * 1.5707964f;
    EXPECT_LT(at.Eval(100), bound);
    EXPECT_GT(at.Eval(100), 1);

    // A five-node array uses severity 10; a sixth node sets it.
    DataArray *five = Array({DataNode(Symbol("atan")), DataNode(0), DataNode(1), DataNode(0), DataNode(1)});
    DataArray *six = Array({DataNode(Symbol("atan")), DataNode(0), DataNode(1), DataNode(0), DataNode(1),
                            DataNode(2.0f)});
    // Starts with another range and severity, so a value that Reset failed to replace would spoil
    // the comparisons.
    ATanInterpolator a(5, 6, 7, 8, 3);
    a.Reset(five);
    EXPECT_FLOAT_EQ(a.Eval(0.2f), at.Eval(0.2f));
    a.Reset(six);
    ATanInterpolator two(0, 1, 0, 1, 2);
    EXPECT_FLOAT_EQ(a.Eval(0.2f), two.Eval(0.2f));
    five->Release();
    six->Release();
}

#ifdef ORV_DEBUG
TEST(InterpolatorTest, ATanRefusesTinySeverity) {
    EXPECT_FAILS_WITH(ATanInterpolator(0, 1, 0, 1, 0.001f), "ATanInterpolator: severity (0.001000) too small.");
}
#endif

// Pairs are frame first, then x, while the Key constructor takes the value first.
Keys<Vector3, Vector3> Track(const std::vector<std::pair<float, float> > &frameX) {
    Keys<Vector3, Vector3> keys;
    for (const auto &k : frameX) keys.push_back(Key<Vector3>(Vector3(k.second, 0, 0), k.first));
    return keys;
}

TEST(SplineTest, Tangents) {
    Keys<Vector3, Vector3> two = Track({{0, 1}, {10, 4}});
    Keys<Vector3, Vector3> four = Track({{0, 0}, {1, 10}, {2, 0}, {3, 20}});
    // With two keys both tangents are the plain difference, 4 - 1 = 3, not divided by the 10
    // frames between them. With more keys an inner tangent is half the difference of its
    // neighbours, and an end tangent is 1.5 times the nearest step minus a quarter of the step
    // across two keys: 1.5 * 20 - 0.25 * 10 = 27.5 at the last key.
    struct Case {
        const Keys<Vector3, Vector3> *keys;
        int i;
        float x;
    } cases[] = {
        {&two, 0, 3},
        {&two, 1, 3},
        {&four, 0, 1.5f * 10 - 0.25f * 0},
        {&four, 1, (0 - 0) / 2.0f},
        {&four, 2, (20 - 10) / 2.0f},
        {&four, 3, 1.5f * (20 - 0) - 0.25f * (20 - 10)},
    };
    for (const Case &c : cases) {
        Vector3 t;
        SplineTangent(*c.keys, c.i, t);
        EXPECT_FLOAT_EQ(t.x, c.x) << c.i;
    }
    Vector3 out;
    // Arguments are start value, start tangent, end value, end tangent and the blend; the result
    // is the slope of the Hermite curve there.
    InterpTangent(Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(5, 0, 0), Vector3(-1, 0, 0), 0.5f, out);
    // 1·(1.5 − 3) + 2·(0.75 − 2 + 1) + 5·(3 − 1.5) − 1·(0.75 − 1)
    EXPECT_FLOAT_EQ(out.x, -1.5f - 0.5f + 7.5f + 0.25f);
}

TEST(SplineTest, InterpVector) {
    Keys<Vector3, Vector3> three = Track({{0, 0}, {10, 10}, {20, 0}});
    // At frame 5 the spline has end tangents 15 and 0, so x = 0.5 * 10 + 0.125 * 15 = 6.875.
    // Linear tangents are value differences between keys, not per frame, and an inner key takes
    // the segment that ends at it: 10 at frame 10, not -10.
    struct Case {
        const char *name;
        bool spline;
        float frame;
        float x, tangent;
    } cases[] = {
        {"spline between", true, 5, 6.875f, 0},
        {"linear between", false, 5, 5, 10},
        {"linear second half", false, 15, 5, -10},
        {"spline at inner key", true, 10, 10, 0},
        {"linear at inner key", false, 10, 10, 10},
        {"before the first", true, -5, 0, 15},
        {"before the first linear", false, -5, 0, 10},
        {"at the last", false, 20, 0, -10},
        {"after the last", true, 30, 0, 1.5f * -10 - 0.25f * 0},
        {"after the last linear", false, 30, 0, -10},
    };
    // Hermite tangent at frame 5: 0·(1.5 − 3) + 15·(0.75 − 2 + 1) + 10·(3 − 1.5) + 0.
    cases[0].tangent = 15 * -0.25f + 10 * 1.5f;
    for (const Case &c : cases) {
        Vector3 out(99, 99, 99), tangent;
        InterpVector(three, c.spline, c.frame, out, &tangent);
        EXPECT_FLOAT_EQ(out.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(tangent.x, c.tangent) << c.name;
    }

    Keys<Vector3, Vector3> none;
    Vector3 out(7, 8, 9), tangent(1, 2, 3);
    // An empty track writes neither output, so the caller's earlier values survive.
    InterpVector(none, true, 3, out, &tangent);
    EXPECT_EQ(out, Vector3(7, 8, 9));
    EXPECT_EQ(tangent, Vector3(1, 2, 3));

    Keys<Vector3, Vector3> one;
    one.push_back(Key<Vector3>(Vector3(4, 5, 6), 2));
    for (bool spline : {false, true}) {
        // A single key gives its value at any frame, with the fixed tangent (0, 1, 0) since there
        // is no second key to measure from.
        InterpVector(one, spline, 3, out, &tangent);
        EXPECT_EQ(out, Vector3(4, 5, 6));
        EXPECT_EQ(tangent, Vector3(0, 1, 0));
    }

    // Many keys: exact keys found by the search come back exactly.
    Keys<Vector3, Vector3> many;
    for (int i = 0; i < 9; i++) many.push_back(Key<Vector3>(Vector3(i * 0.1f, (float)i, 0), (float)i * 3));
    for (int i = 0; i < 9; i++) {
        for (bool spline : {false, true}) {
            // The tangent pointer may be null when only the value is wanted.
            InterpVector(many, spline, (float)i * 3, out, nullptr);
            EXPECT_EQ(out, many[i].value) << i << " " << spline;
        }
    }
    InterpVector(many, false, 4.5f, out, nullptr);
    EXPECT_FLOAT_EQ(out.y, 1.5f);
}

} // namespace
