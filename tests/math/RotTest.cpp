/*
 * Checks rotations, scales and transforms against each other and against matrices built from the
 * library sine. Vectors are rows multiplied from the left, so in a product the first factor acts
 * first, and many expected values here depend on that. Euler angles, matrices and quaternions are
 * converted back and forth and must describe the same turn. Other tests cover special cases such
 * as quarter turns about x, opposite vectors and singular matrices, and calls whose output is also
 * an input. The RotTest fixture sets up the fine sine table before each of its tests, since the
 * tolerances count on it.
 */
#include "MathTestUtil.h"
#include "math/Rot.h"
#include "utl/Str.h"
#include <cmath>
#include <string>

namespace {

const float kPi = 3.14159265f;

class RotTest : public ::testing::Test {
protected:
    void SetUp() override { UseFineSineTable(); }
};

// Builds the expected turn without the table sine, so it can serve as a reference. Each row is the
// image of one axis: about z the first row is (c, s, 0), which takes x towards y for a positive
// angle.
Orv::Matrix3 Elementary(int axis, float a) {
    float c = std::cos(a), s = std::sin(a);
    switch (axis) {
    case 0: return Orv::Matrix3(1, 0, 0, 0, c, s, 0, -s, c);
    case 1: return Orv::Matrix3(c, 0, -s, 0, 1, 0, s, 0, c);
    default: return Orv::Matrix3(c, s, 0, -s, c, 0, 0, 0, 1);
    }
}

TEST_F(RotTest, EulerAnglesRoundTripThroughMatrixAndQuat) {
    // The x angles stay inside a quarter turn and the others inside a half turn either way.
    // Outside those limits another set of angles describes the same matrix and the angles would
    // not come back as given.
    const Vector3 cases[] = {
        {0, 0, 0},          {0.5f, 0, 0},      {0, 0.5f, 0},     {0, 0, 0.5f},
        {0.3f, -1.2f, 2.5f}, {-1.4f, 3.0f, -3.0f}, {1.5f, 0.1f, 0.2f}, {-0.7f, -2.9f, 1.0f},
    };
    for (const Vector3 &e : cases) {
        Orv::Matrix3 m;
        MakeRotMatrix(e, m);
        // The Euler matrix turns about y first, then x, then z, all about fixed axes.
        Orv::Matrix3 expect, t;
        Multiply(Elementary(1, e.y), Elementary(0, e.x), t);
        Multiply(t, Elementary(2, e.z), expect);
        EXPECT_TRUE(Near(m, expect, 2e-4f)) << e.x << " " << e.y << " " << e.z;

        Vector3 back;
        MakeEuler(m, back);
        EXPECT_TRUE(Near(back, e, 2e-3f));

        // The quaternion route must give the same matrix and the same angles as the direct one.
        Orv::Quat q(e);
        Orv::Matrix3 fromQuat;
        MakeRotMatrix(q, fromQuat);
        EXPECT_TRUE(Near(fromQuat, m, 2e-4f));
        MakeEuler(q, back);
        EXPECT_TRUE(Near(back, e, 2e-3f));

        EXPECT_NEAR(GetYAngle(m), e.y, 2e-3f);
        EXPECT_NEAR(GetZAngle(m), e.z, 2e-3f);
    }
}

TEST_F(RotTest, EulerAtAQuarterTurnAboutX) {
    // When x is a quarter turn, y and z turn about the same line and only their combination is
    // known. The code puts it all in z and leaves y at 0: atan2(0.8, 0.6) is about 0.927. The sine
    // of x sits in the third element of the second row, so 1 there selects this case.
    struct Case {
        float yz, xx, xy;
        float ex;
    } cases[] = {{1, 0.6f, 0.8f, 1.5707964f}, {-1, 0.6f, -0.8f, -1.5707964f}};
    for (const Case &c : cases) {
        Orv::Matrix3 m(c.xx, c.xy, 0, 0, 0, c.yz, 0, 0, 0);
        Vector3 e;
        MakeEuler(m, e);
        EXPECT_EQ(e.x, c.ex);
        EXPECT_EQ(e.y, 0);
        EXPECT_FLOAT_EQ(e.z, std::atan2(c.xy, c.xx));
    }
}

TEST_F(RotTest, RowVectorConventionAndPositiveAngles) {
    // A positive turn about z takes x towards y; about x, y towards z; about y, z towards x.
    struct Case {
        Vector3 euler, in, out;
    } cases[] = {
        {{0, 0, kPi / 2}, {1, 0, 0}, {0, 1, 0}},
        {{kPi / 2, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, kPi / 2, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        Orv::Matrix3 m;
        MakeRotMatrix(c.euler, m);
        Vector3 v;
        Multiply(c.in, m, v);
        EXPECT_TRUE(Near(v, c.out, 1e-3f));
        // The same vector goes through the quaternion, so both forms must agree on the sign of a
        // turn.
        Orv::Quat q(c.euler);
        Multiply(c.in, q, v);
        EXPECT_TRUE(Near(v, c.out, 1e-3f));
    }
}

TEST_F(RotTest, QuatFromAxisAngleUsesAxisAsGiven) {
    // The parts are axis times the sine of half the angle, then the cosine. With axis (0, 0, 2)
    // and a half turn that is z = 2 * 1 and w = 0, so callers must pass a unit axis to get a unit
    // quaternion.
    Orv::Quat q(Vector3(0, 0, 2), kPi);
    EXPECT_TRUE(Near(q, Orv::Quat(0, 0, 2, 0), 1e-3f));
    Orv::Quat r(Vector3(1, 0, 0), kPi / 2);
    EXPECT_TRUE(Near(r, Orv::Quat(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)), 1e-3f));
}

TEST_F(RotTest, QuatFromMatrixBranches) {
    // The identity has trace 3 and takes the ordinary path. The half turns have trace -1, where w
    // is 0 and cannot be divided by, so the largest diagonal element picks the axis. For the first
    // tie x is half the root of 1 + 0 - 0 + 1, about 0.707. The tie matrices are not rotations, so
    // those results are not of unit length.
    struct Case {
        const char *name;
        Orv::Matrix3 m;
        Orv::Quat q;
    } cases[] = {
        {"identity", Orv::Matrix3(), Orv::Quat(0, 0, 0, 1)},
        {"half turn x", Orv::Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1), Orv::Quat(1, 0, 0, 0)},
        {"half turn y", Orv::Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1), Orv::Quat(0, 1, 0, 0)},
        {"half turn z", Orv::Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), Orv::Quat(0, 0, 1, 0)},
        // Trace not positive with a tie on the diagonal: the earlier axis wins.
        {"tie x y", Orv::Matrix3(0, 0, 0, 0, 0, 0, 0, 0, -1), Orv::Quat(std::sqrt(0.5f), 0, 0, 0)},
        {"tie y z", Orv::Matrix3(-1, 0, 0, 0, 0, 0, 0, 0, 0), Orv::Quat(0, std::sqrt(0.5f), 0, 0)},
    };
    for (const Case &c : cases) {
        Orv::Quat q(c.m);
        EXPECT_TRUE(Near(q, c.q, 1e-6f)) << c.name;
    }
    // A general rotation survives matrix to quat to matrix.
    Orv::Matrix3 m, back;
    MakeRotMatrix(Vector3(2.0f, -0.4f, 2.8f), m);
    MakeRotMatrix(Orv::Quat(m), back);
    // Matrices are compared, not quaternions, because q and -q give the same matrix.
    EXPECT_TRUE(Near(back, m, 1e-4f));
}

TEST_F(RotTest, QuatBlend) {
    Orv::Quat a(0, 0, 0, 2), b(0, 0, 0, -3); // unnormalised, opposite signs
    for (bool fast : {false, true}) {
        Orv::Quat out;
        auto blend = [&](float t) { fast ? FastInterp(a, b, t, out) : Interp(a, b, t, out); };
        // At exactly 0 and 1 the inputs come back untouched, neither normalised nor flipped in
        // sign.
        blend(0);
        EXPECT_EQ(out, a);
        blend(1);
        EXPECT_EQ(out, b);
        // Any other t blends towards −b and normalises.
        blend(0.5f);
        EXPECT_TRUE(Near(out, Orv::Quat(0, 0, 0, 1), 1e-6f));
    }
    Orv::Quat x(1, 0, 0, 0), y(0, 1, 0, 0), ny(0, -1, 0, 0), out1, out2;
    Interp(x, y, 0.25f, out1);
    FastInterp(x, y, 0.25f, out2);
    // Length of the plain blend (0.75, 0.25), about 0.79. Dividing by it gives roughly (0.949,
    // 0.316).
    float l = std::sqrt(0.75f * 0.75f + 0.25f * 0.25f);
    EXPECT_TRUE(Near(out1, Orv::Quat(0.75f / l, 0.25f / l, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(out2, out1, 1e-6f));
    Interp(x, ny, 0.25f, out1); // dot 0: no sign flip
    EXPECT_TRUE(Near(out1, Orv::Quat(0.75f / l, -0.25f / l, 0, 0), 1e-6f));
}

TEST_F(RotTest, MatrixBlendGoesThroughQuats) {
    Orv::Matrix3 a, b, out, expect;
    MakeRotMatrix(Vector3(0, 0, 0), a);
    MakeRotMatrix(Vector3(0, 0, 1.0f), b);
    Interp(a, b, 0.5f, out);
    Orv::Quat q;
    Interp(Orv::Quat(a), Orv::Quat(b), 0.5f, q);
    MakeRotMatrix(q, expect);
    EXPECT_TRUE(Near(out, expect, 1e-6f));
    Vector3 e;
    MakeEuler(out, e);
    // Halfway between equal-length quaternions a normalised blend is also halfway in angle, so 1
    // radian gives 0.5. At other fractions it would only be close.
    EXPECT_NEAR(e.z, 0.5f, 1e-3f);
}

TEST_F(RotTest, ShortestTurns) {
    struct Case {
        // Input lengths need not match: (0, 2, 0) to (0, 0, 5) must still give a unit quaternion
        // that only turns.
        Vector3 from, to;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}}, {{0, 2, 0}, {0, 0, 5}}, {{1, 1, 0}, {-1, 0, 1}}, {{3, 0, 0}, {3, 0, 0}}};
    for (const Case &c : cases) {
        Orv::Quat q;
        MakeRotQuat(c.from, c.to, q);
        Vector3 turned, dir;
        Multiply(c.from, q, turned);
        // Turning keeps the length of the input, so both sides are normalised and only directions
        // are compared.
        Normalize(turned, turned);
        Normalize(c.to, dir);
        EXPECT_TRUE(Near(turned, dir, 1e-5f));
        EXPECT_NEAR(Dot(q, q), 1, 1e-5f);
    }
    Orv::Quat q;
    MakeRotQuat(Vector3(1, 2, 3), Vector3(-2, -4, -6), q);
    EXPECT_EQ(q, Orv::Quat(0, 0, 1, 0));
    // Opposite to the x axis there is no single shortest turn. The result is a half turn about z,
    // which takes (-1, 0, 0) to (1, 0, 0).
    MakeRotQuatUnitX(Vector3(-1, 0, 0), q);
    EXPECT_EQ(q, Orv::Quat(0, 0, 1, 0));

    Vector3 v(0.6f, 0.8f, 0), turned;
    // Turns the given unit vector onto the x axis, the same as the general call with (1, 0, 0) as
    // its target.
    MakeRotQuatUnitX(v, q);
    Orv::Quat general;
    MakeRotQuat(v, Vector3(1, 0, 0), general);
    EXPECT_TRUE(Near(q, general, 1e-6f));
    Multiply(v, q, turned);
    EXPECT_TRUE(Near(turned, Vector3(1, 0, 0), 1e-5f));
}

TEST_F(RotTest, FrameFromFacingAndUp) {
    Orv::Matrix3 m;
    // The facing direction becomes the second row, normalised. The up vector is only a hint: (0,
    // 1, 1) loses its part along the facing direction and becomes (0, 0, 1).
    MakeRotMatrix(Vector3(0, 3, 0), Vector3(0, 1, 1), m);
    EXPECT_TRUE(Near(m, Orv::Matrix3(), 1e-6f));
    MakeRotMatrix(Vector3(1, 0, 0), Vector3(0, 0, 1), m);
    // The first row is facing cross up: (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
    EXPECT_TRUE(Near(m, Orv::Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1), 1e-6f));
}

TEST_F(RotTest, RotateAboutAxesAppendsTheTurn) {
    Orv::Matrix3 base;
    MakeRotMatrix(Vector3(0.3f, 0.7f, -0.2f), base);
    typedef void RotFunc(const Orv::Matrix3 &, float, Orv::Matrix3 &);
    struct Case {
        RotFunc *func;
        int axis;
    } cases[] = {{RotateAboutX, 0}, {RotateAboutY, 1}, {RotateAboutZ, 2}};
    for (const Case &c : cases) {
        Orv::Matrix3 out, expect;
        c.func(base, 0.9f, out);
        // The turn is the right-hand factor, so it acts after base and about the fixed axis, not
        // about the axis base has already turned.
        Multiply(base, Elementary(c.axis, 0.9f), expect);
        EXPECT_TRUE(Near(out, expect, 2e-4f)) << "axis " << c.axis;
        c.func(base, 0.9f, base); // in place
        EXPECT_TRUE(Near(base, expect, 2e-4f)) << "axis " << c.axis;
        // The in-place call changed base, so it is rebuilt for the next axis.
        MakeRotMatrix(Vector3(0.3f, 0.7f, -0.2f), base);
    }
}

TEST_F(RotTest, ScaleExtraction) {
    // Scales are the lengths of the rows, with a mirrored matrix shown by a negative z. A mirrored
    // x or y would also come out as negative z, since the sign tells only the handedness.
    struct Case {
        const char *name;
        Orv::Matrix3 m;
        Vector3 scale;
    } cases[] = {
        {"identity", Orv::Matrix3(), {1, 1, 1}},
        {"scaled", Orv::Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4), {2, 3, 4}},
        {"mirrored", Orv::Matrix3(1, 0, 0, 0, 1, 0, 0, 0, -2), {1, 1, -2}},
        {"flat", Orv::Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 0), {1, 1, -0.0f}},
    };
    for (const Case &c : cases) {
        Vector3 s;
        MakeScale(c.m, s);
        EXPECT_TRUE(Near(s, c.scale, 1e-6f)) << c.name;
        // The flat case gives negative zero, which compares equal to zero, so only the sign bit
        // can tell them apart.
        EXPECT_EQ(std::signbit(s.z), std::signbit(c.scale.z)) << c.name;
    }

    Orv::Matrix3 r, m;
    Vector3 e(0.4f, -0.3f, 1.1f);
    MakeRotMatrix(e, r);
    m = r;
    Scale(m.x, 2, m.x);
    Scale(m.y, 0.5f, m.y);
    // A negative factor on z is recovered as the z scale, so the angles are still those of the
    // unmirrored rotation.
    Scale(m.z, -3, m.z);
    Vector3 euler, scale;
    MakeEulerScale(m, euler, scale);
    EXPECT_TRUE(Near(scale, Vector3(2, 0.5f, -3), 1e-5f));
    EXPECT_TRUE(Near(euler, e, 2e-3f));
}

TEST_F(RotTest, Inversion) {
    Orv::Matrix3 r, m, inv, prod;
    MakeRotMatrix(Vector3(0.4f, 1.3f, -2.0f), r);
    m = r;
    // The rows keep their right angles but differ in length. The inverse of such a matrix is its
    // transpose with each column divided by the squared length of its row, here 9 for y.
    Scale(m.y, 3, m.y);
    FastInvert(m, inv);
    Multiply(m, inv, prod);
    EXPECT_TRUE(Near(prod, Orv::Matrix3(), 1e-5f));
    FastInvert(m, m); // reads all of m first
    EXPECT_TRUE(Near(m, inv, 0));

    // The determinant is -24 + 40 - 15 = 1, so the inverse has whole numbers.
    Orv::Matrix3 g(1, 2, 3, 0, 1, 4, 5, 6, 0);
    Invert(g, inv);
    EXPECT_TRUE(Near(inv, Orv::Matrix3(-24, 18, 5, 20, -15, -4, -5, 4, 1), 1e-4f));
    Invert(g, g);
    EXPECT_TRUE(Near(g, inv, 0));

    // The second row is twice the first, so the determinant is 0. Invert then writes a zero
    // matrix, which callers can test for, and does not divide.
    Orv::Matrix3 singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    Invert(singular, inv);
    Orv::Matrix3 zero;
    zero.Zero();
    EXPECT_EQ(inv, zero);
}

TEST_F(RotTest, TransformsComposeFirstThenSecond) {
    Transform a, b;
    MakeRotMatrix(Vector3(0, 0, kPi / 2), a.m);
    a.v.Set(1, 0, 0);
    b.m.Identity();
    // Stretching only x makes the order matter: turning and then stretching differs from
    // stretching and then turning.
    Scale(b.m.x, 2, b.m.x);
    b.v.Set(0, 0, 5);
    Transform ab;
    Multiply(a, b, ab);
    // Applying ab is applying a, then b.
    const Vector3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 2}};
    for (const Vector3 &p : points) {
        Vector3 viaA, viaBoth, direct;
        Multiply(p, a, viaA);
        Multiply(viaA, b, viaBoth);
        Multiply(p, ab, direct);
        EXPECT_TRUE(Near(direct, viaBoth, 1e-4f));
    }
    Vector3 p;
    Multiply(Vector3(1, 0, 0), ab, p);
    // The quarter turn takes (1, 0, 0) to (0, 1, 0) and a's offset makes it (1, 1, 0). Then b
    // doubles x and adds 5 to z, giving (2, 1, 5).
    EXPECT_TRUE(Near(p, Vector3(2, 1, 5), 1e-3f));

    // The output may be either input.
    Transform outA = a, outB = b;
    Multiply(outA, b, outA);
    Multiply(a, outB, outB);
    EXPECT_EQ(outA, ab);
    EXPECT_EQ(outB, ab);
    Orv::Matrix3 mm = a.m;
    Orv::Matrix3 expect;
    Multiply(a.m, b.m, expect);
    Multiply(mm, b.m, mm);
    EXPECT_EQ(mm, expect);
}

TEST_F(RotTest, Multiply2CarriesTheFourthWord) {
    Transform a, b, out, plain;
    a.m = Orv::Matrix3(1, 2, 0, 0, 1, 0, 3, 0, 1);
    a.v.Set(1, 1, 1);
    a.m.x.pad = 100; // a's own fourth words are not weights
    b.m = Orv::Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4);
    // Powers of ten keep the terms apart, so the sum shows which weights were used.
    b.m.x.pad = 1;
    b.m.y.pad = 10;
    b.m.z.pad = 100;
    b.v.Set(5, 6, 7);
    b.v.pad = 1000;
    Multiply2(a, b, out);
    Multiply(a, b, plain);
    EXPECT_EQ(out, plain);
    // An output fourth word is a's row times b's fourth words: 1 + 20 + 0 = 21 for the first row.
    // The translation also adds b's own fourth word, which gives 1111.
    EXPECT_EQ(out.m.x.pad, 1 * 1 + 2 * 10 + 0 * 100);
    EXPECT_EQ(out.m.z.pad, 3 * 1 + 0 * 10 + 1 * 100);
    EXPECT_EQ(out.v.pad, 1 + 10 + 100 + 1000);
    Transform alias = b;
    // With the second input as output, b's fourth words must be read before they are overwritten.
    Multiply2(a, alias, alias);
    EXPECT_EQ(alias, out);
    EXPECT_EQ(alias.v.pad, out.v.pad);
}

TEST(MathTextTest, PrintsVectorsMatricesAndTransforms) {
    String s;
    s << Vector3(1, 2, 3);
    EXPECT_STREQ(s.c_str(), "(x:1.00 y:2.00 z:3.00)");
    String m;
    m << Orv::Matrix3();
    EXPECT_STREQ(m.c_str(),
                 "\n\t(x:1.00 y:0.00 z:0.00)\n\t(x:0.00 y:1.00 z:0.00)\n\t(x:0.00 y:0.00 z:1.00)");
    Transform t;
    t.v.Set(4, 5, 6);
    String ts;
    ts << t;
    // A transform prints its three matrix rows and then the translation as a fourth line in the
    // same layout.
    EXPECT_EQ(std::string(ts.c_str()), std::string(m.c_str()) + "\n\t(x:4.00 y:5.00 z:6.00)");
}

} // namespace
