/*
 * Checks that vectors, quaternions, rectangles, spheres, boxes and transforms can be read and set
 * one component at a time through property paths. Property and SetProperty on a MathObj lead to
 * its SyncProperty, which picks the field by the first symbol of the path and leaves the rest to
 * the PropSync overload for that type. Where the bool result matters, the tests call PropSync
 * directly.
 */
#include "ObjectTestSupport.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Rect.h"
#include "math/Trig.h"
#include "math/Vec.h"
#include "obj/PropSyncMath.h"
#include <cmath>
#include <cstring>
#include <functional>

namespace {

class MathObj : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(MathObj)
public:
    // The angle test reads yaw 0 and scale 1 from a new object, so the transform has to start as
    // the identity.
    MathObj() { mXfm.Reset(); }
    // Node 0 of the path is used up here, hence the 1 passed on: for (v3 x) the field is mV3 and
    // PropSync goes on at x. Names not known here go to the base class.
    virtual bool SyncProperty(DataArray *prop, DataNode &val, PropOp op) {
        static Symbol v2("v2"), v3("v3"), quat("quat"), rect("rect"), sphere("sphere"), box("box"), xfm("xfm");
        Symbol name = prop->Sym(0);
        if (name == v2) return PropSync(mV2, val, prop, 1, op);
        if (name == v3) return PropSync(mV3, val, prop, 1, op);
        if (name == quat) return PropSync(mQuat, val, prop, 1, op);
        if (name == rect) return PropSync(mRect, val, prop, 1, op);
        if (name == sphere) return PropSync(mSphere, val, prop, 1, op);
        if (name == box) return PropSync(mBox, val, prop, 1, op);
        if (name == xfm) return PropSync(mXfm, val, prop, 1, op);
        return Orv::Object::SyncProperty(prop, val, op);
    }
    Vector2 mV2;
    Vector3 mV3;
    Orv::Quat mQuat;
    Orv::Rect mRect;
    Sphere mSphere;
    Box mBox;
    Transform mXfm;
};

class PropSyncMathTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // Must come before any angle is set or read; the base set-up runs first because Make needs
        // the main directory.
        TrigTableInitSize(1024);
        mObj = Make<MathObj>("m");
    }
    void TearDown() override {
        TrigTableTerminate();
        // Deletes the objects in the main directory, mObj among them, so the fixture does not
        // delete it itself.
        ObjectTest::TearDown();
    }
    float Get(const char *path) { return mObj->Property(Array(path))->Float(); }
    void Set(const char *path, float f) { mObj->SetProperty(Array(path), DataNode(f)); }
    // The object's fields as bytes, to see which ones a set touched.
    std::string Snapshot() const {
        // Vectors and matrix rows are added as 12 bytes, the three floats x, y and z, rather than
        // by sizeof, so that bytes a Vector3 may have beyond them do not take part in the
        // comparison.
        const MathObj &o = *mObj;
        std::string s;
        auto add = [&](const void *p, size_t n) { s.append((const char *)p, n); };
        add(&o.mV2, sizeof(o.mV2));
        add(&o.mV3, 12);
        add(&o.mQuat, sizeof(o.mQuat));
        add(&o.mRect, sizeof(o.mRect));
        add(&o.mSphere.center, 12);
        add(&o.mSphere.radius, 4);
        add(&o.mBox.min, 12);
        add(&o.mBox.max, 12);
        for (int r = 0; r < 3; r++) add(&o.mXfm.m[r], 12);
        add(&o.mXfm.v, 12);
        return s;
    }
    MathObj *mObj;
};

TEST_F(PropSyncMathTest, ComponentsByName) {
    MathObj &o = *mObj;
    // With max at 1, the later set of min_x to 9 puts min above max, which shows that neither is
    // clamped or swapped.
    o.mBox.max.Set(1, 1, 1);
    const struct {
        const char *path;
        float *field;
        float value;
    } cases[] = {
        {"(v2 x)", &o.mV2.x, 1.5f},          {"(v2 y)", &o.mV2.y, -2},
        {"(v3 x)", &o.mV3.x, 3},             {"(v3 y)", &o.mV3.y, 4},
        {"(v3 z)", &o.mV3.z, 5},             {"(quat x)", &o.mQuat.x, 0.25f},
        {"(quat y)", &o.mQuat.y, 7},         {"(quat z)", &o.mQuat.z, 8},
        {"(quat w)", &o.mQuat.w, 5},  // not normalised
        {"(rect x)", &o.mRect.x, 10},        {"(rect y)", &o.mRect.y, 11},
        {"(rect w)", &o.mRect.w, -12},  // negative size kept
        {"(rect h)", &o.mRect.h, 13},        {"(sphere x)", &o.mSphere.center.x, 14},
        {"(sphere y)", &o.mSphere.center.y, 15}, {"(sphere z)", &o.mSphere.center.z, 16},
        {"(sphere radius)", &o.mSphere.radius, 17}, {"(box min_x)", &o.mBox.min.x, 9},  // above max_x, kept
        {"(box max_x)", &o.mBox.max.x, 19},  {"(box min_y)", &o.mBox.min.y, 20},
        {"(box max_y)", &o.mBox.max.y, 21},  {"(box min_z)", &o.mBox.min.z, 22},
        {"(box max_z)", &o.mBox.max.z, 23},  {"(xfm x)", &o.mXfm.v.x, 24},
        {"(xfm y)", &o.mXfm.v.y, 25},        {"(xfm z)", &o.mXfm.v.z, 26},
    };
    for (auto &c : cases) {
        // Writes the field directly to record how the object should look, then puts the old value
        // back, so that the match below can only come from the set through the path.
        float old = *c.field;
        *c.field = c.value;
        std::string expected = Snapshot();
        *c.field = old;
        Set(c.path, c.value);
        EXPECT_EQ(*c.field, c.value) << c.path;
        // Equal bytes mean that the named component changed and no other did.
        EXPECT_EQ(Snapshot(), expected) << c.path << " touched another component";
        EXPECT_EQ(Get(c.path), c.value) << c.path;
    }
    // Integers are numbers too.
    mObj->SetProperty(Array("(sphere radius)"), DataNode(3));
    EXPECT_EQ(o.mSphere.radius, 3.0f);
}

TEST_F(PropSyncMathTest, PathEndingAtTheValueAndUnknownNames) {
    MathObj &o = *mObj;
    const std::function<bool(DataNode &, DataArray *)> syncs[] = {
        [&](DataNode &v, DataArray *p) { return PropSync(o.mV2, v, p, 1, kPropGet); },
        [&](DataNode &v, DataArray *p) { return PropSync(o.mV3, v, p, 1, kPropGet); },
        [&](DataNode &v, DataArray *p) { return PropSync(o.mQuat, v, p, 1, kPropGet); },
        [&](DataNode &v, DataArray *p) { return PropSync(o.mRect, v, p, 1, kPropGet); },
        [&](DataNode &v, DataArray *p) { return PropSync(o.mSphere, v, p, 1, kPropGet); },
        [&](DataNode &v, DataArray *p) { return PropSync(o.mBox, v, p, 1, kPropGet); },
        [&](DataNode &v, DataArray *p) { return PropSync(o.mXfm, v, p, 1, kPropGet); },
    };
    for (auto &sync : syncs) {
        // The path (f) has size 1 and the sync starts at index 1, so it ends at the whole value.
        // That is accepted, but val keeps its 42, as these types have no single node to give.
        DataNode val(42);
        EXPECT_TRUE(sync(val, Array("(f)")));
        EXPECT_EQ(val, DataNode(42));
        EXPECT_FALSE(sync(val, Array("(f bogus)")));
        // Each type has only its own names: w is a quaternion's or a rectangle's, radius a sphere's.
    }
    DataNode val;
    EXPECT_FALSE(PropSync(o.mV3, val, Array("(f w)"), 1, kPropGet));
    EXPECT_FALSE(PropSync(o.mV2, val, Array("(f z)"), 1, kPropGet));
    EXPECT_FALSE(PropSync(o.mSphere, val, Array("(f w)"), 1, kPropGet));
    EXPECT_FALSE(PropSync(o.mBox, val, Array("(f x)"), 1, kPropGet));
    EXPECT_FALSE(PropSync(o.mXfm, val, Array("(f w)"), 1, kPropGet));
}

// The text names the row, because a failure in here is reported at the helper's own line and not
// the caller's.
void ExpectRow(const Vector3 &row, float x, float y, float z, const char *what) {
    EXPECT_NEAR(row.x, x, 1e-3f) << what;
    EXPECT_NEAR(row.y, y, 1e-3f) << what;
    EXPECT_NEAR(row.z, z, 1e-3f) << what;
}

TEST_F(PropSyncMathTest, TransformAnglesAndScales) {
    Transform &t = mObj->mXfm;
    t.v.Set(1, 2, 3);
    EXPECT_NEAR(Get("(xfm yaw)"), 0, 1e-4f);
    EXPECT_NEAR(Get("(xfm pitch)"), 0, 1e-4f);
    EXPECT_NEAR(Get("(xfm x_scale)"), 1, 1e-5f);

    // Angles are in degrees. A quarter turn of yaw takes row 0 from (1, 0, 0) to (0, 1, 0) and row
    // 1 from (0, 1, 0) to (-1, 0, 0), while row 2 and the position stay.
    Set("(xfm yaw)", 90);
    ExpectRow(t.m.x, 0, 1, 0, "yaw row 0");
    ExpectRow(t.m.y, -1, 0, 0, "yaw row 1");
    ExpectRow(t.m.z, 0, 0, 1, "yaw row 2");
    EXPECT_NEAR(Get("(xfm yaw)"), 90, 0.05f);
    EXPECT_EQ(t.v, Vector3(1, 2, 3));

    // A position set leaves the matrix bit for bit.
    Orv::Matrix3 before = t.m;
    Set("(xfm x)", 7);
    EXPECT_EQ(t.v.x, 7);
    // Bytes are compared rather than values, since 0 and -0 are equal as floats and a rebuilt
    // matrix could differ in just that.
    EXPECT_EQ(std::memcmp(&before.x, &t.m.x, 12), 0);
    EXPECT_EQ(std::memcmp(&before.y, &t.m.y, 12), 0);
    EXPECT_EQ(std::memcmp(&before.z, &t.m.z, 12), 0);

    // Scales survive an angle set; a scale set keeps the angles.
    t.m.Identity();
    // Doubles each row of the identity, so all three scales start at 2.
    for (int r = 0; r < 3; r++) Scale(t.m[r], 2, t.m[r]);
    Set("(xfm pitch)", 30);
    EXPECT_NEAR(Get("(xfm x_scale)"), 2, 1e-3f);
    EXPECT_NEAR(Get("(xfm y_scale)"), 2, 1e-3f);
    EXPECT_NEAR(Get("(xfm z_scale)"), 2, 1e-3f);
    EXPECT_NEAR(Get("(xfm pitch)"), 30, 0.05f);
    Set("(xfm x_scale)", 3);
    // A row's length is its scale: row x goes from 2 to 3 and row y keeps its 2.
    EXPECT_NEAR(Length(t.m.x), 3, 1e-3f);
    EXPECT_NEAR(Length(t.m.y), 2, 1e-3f);
    EXPECT_NEAR(Get("(xfm pitch)"), 30, 0.05f);
    EXPECT_NEAR(Get("(xfm roll)"), 0, 0.05f);
    EXPECT_NEAR(Get("(xfm yaw)"), 0, 0.05f);
    // By now the scales are 3, 2 and 2 and the pitch is 30, so this set has to take apart and
    // rebuild a matrix with unequal scales.
    Set("(xfm roll)", -45);
    EXPECT_NEAR(Get("(xfm roll)"), -45, 0.05f);
    EXPECT_NEAR(Get("(xfm pitch)"), 30, 0.05f);
    EXPECT_NEAR(Get("(xfm z_scale)"), 2, 1e-3f);
}

TEST_F(PropSyncMathTest, BadPathsAndValues) {
    // A component is chosen by symbol, so an index such as 1 is refused.
    EXPECT_FAILS_WITH(mObj->Property(Array("(v3 1)")), "is not Symbol");
    EXPECT_FAILS_WITH(mObj->SetProperty(Array("(v3 x)"), DataNode("abc")), "is not Float");
#ifdef ORV_DEBUG
    // These checks exist in debug builds only. The first two paths go on past a single number,
    // where nothing is left to step into.
    EXPECT_FAILS_WITH(mObj->Property(Array("(sphere radius extra)")), "i == prop->Size() && op <= kPropInsert");
    EXPECT_FAILS_WITH(mObj->Property(Array("(xfm yaw extra)")),
                      "_i == _prop->Size() && (_op & (kPropSet|kPropGet|kPropInsert))");
    // Here the path is complete, and it is the operation that fails: a size is neither a set, a
    // get nor an insert.
    EXPECT_FAILS_WITH(mObj->PropertySize(Array("(xfm x)")),
                      "_i == _prop->Size() && (_op & (kPropSet|kPropGet|kPropInsert))");
#endif
}

}
