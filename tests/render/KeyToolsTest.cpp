/*
 * Checks the tools that edit the keys of a RndTransAnim: splicing one animation into another,
 * dropping keys that interpolation can restore, and transforming every key. Splicing changes the
 * source as well as the destination, since it pads and shifts the source keys before copying them,
 * so the tests look at both. An animation may play the keys of another, its keys owner, and
 * several tests make sure that the edit lands on the owner, once. The last test covers the key
 * change made when an animated object gets a new parent.
 */
#include "RndTestSupport.h"
#include "math/Rot.h"
#include "render/TransAnim.h"

namespace {

class KeyToolsTest : public RndTest {
protected:
    static std::vector<float> Frames(const Keys<Vector3, Vector3> &k) {
        std::vector<float> f;
        for (const auto &key : k) f.push_back(key.frame);
        return f;
    }
    // With x left at 0 each key takes its frame as its x, so a value tells which original key it
    // was. An x of exactly 0 can therefore not be asked for.
    static void AddTrans(RndTransAnim *a, std::initializer_list<float> frames, float x = 0) {
        for (float f : frames) a->TransKeys().Add(Vector3(x == 0 ? f : x, 0, 0), f, false);
    }
};

TEST_F(KeyToolsTest, SpliceReplacesTheWindow) {
    RndTransAnim *src = Make<RndTransAnim>("src");
    RndTransAnim *dst = Make<RndTransAnim>("dst");
    src->TransKeys().Add(Vector3(1, 0, 0), 2, false);
    src->TransKeys().Add(Vector3(2, 0, 0), 5, false);
    AddTrans(dst, {90, 100, 105, 110, 120});
    // The source keys at 2 and 5 are first padded to 0 and 10 with the nearest value, then shifted
    // by 100.
    SpliceKeys(src, dst, 100, 10);
    EXPECT_EQ(Frames(src->TransKeys()), (std::vector<float>{100, 102, 105, 110}));
    // The window takes in its start but not its end: the old keys at 100 and 105 go, while the one
    // at 110 stays behind the new key of the same frame.
    EXPECT_EQ(Frames(dst->TransKeys()), (std::vector<float>{90, 100, 102, 105, 110, 110, 120}));
    // The x values show where each key came from: 1 and 2 are spliced, the others are their own
    // old frames.
    const float xs[] = {90, 1, 1, 2, 2, 110, 120};
    for (int i = 0; i < 7; i++) EXPECT_EQ(dst->TransKeys()[i].value.x, xs[i]) << i;
    // Empty rotation and scale lists are padded with the defaults, no transformable driven.
    ASSERT_EQ(dst->RotKeys().size(), 2u);
    EXPECT_EQ(dst->RotKeys()[0].value, Orv::Quat(0, 0, 0, 1));
    EXPECT_EQ(dst->RotKeys()[1].frame, 110);
    ASSERT_EQ(dst->ScaleKeys().size(), 2u);
    EXPECT_TRUE(Near(dst->ScaleKeys()[1].value, Vector3(1, 1, 1)));
}

TEST_F(KeyToolsTest, SplicePadsFromTheDrivenTransformable) {
    RndTransAnim *src = Make<RndTransAnim>("src");
    RndTransAnim *dst = Make<RndTransAnim>("dst");
    RndTransformable *t = Make<RndTransformable>("t");
    Orv::Matrix3 m;
    MakeRotMatrix(Vector3(0, 0, 1.5707964f), m);
    t->LocalXfm().m = m;
    t->LocalXfm().v.Set(3, 4, 5);
    // Supplies the padding for lists that have no keys. Translation and rotation are empty here,
    // so both get the current local value at each end of the window.
    src->SetTrans(t);
    // Already spanning [0, duration]: only the shift.
    src->ScaleKeys().Add(Vector3(7, 7, 7), 0, false);
    src->ScaleKeys().Add(Vector3(8, 8, 8), 10, false);
    SpliceKeys(src, dst, 5, 10);
    ASSERT_EQ(dst->TransKeys().size(), 2u);
    EXPECT_TRUE(Near(dst->TransKeys()[0].value, Vector3(3, 4, 5)));
    EXPECT_EQ(dst->TransKeys()[1].frame, 15);
    Orv::Quat expect(m);
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
    EXPECT_NEAR(std::fabs(Dot(dst->RotKeys()[0].value, expect)), 1, 1e-4f);
    ASSERT_EQ(dst->ScaleKeys().size(), 2u);
    // Keys at 0 and 10 already fill the duration, so they become 5 and 15 with no padding added.
    EXPECT_EQ(dst->ScaleKeys()[0].frame, 5);
    EXPECT_EQ(dst->ScaleKeys()[1].value.x, 8);
}

TEST_F(KeyToolsTest, SpliceAtTheEnds) {
    const struct {
        float start;
        std::vector<float> frames;
    } kCases[] = {
        {200, {90, 100, 200, 210}},
        {0, {0, 10, 90, 100}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.start);
        RndTransAnim *src = Make<RndTransAnim>("src");
        RndTransAnim *dst = Make<RndTransAnim>("dst");
        src->TransKeys().Add(Vector3(1, 0, 0), 0, false);
        AddTrans(dst, {90, 100});
        // The single key at 0 is padded with one at 10. The window lies wholly after or wholly
        // before the keys at 90 and 100, so none of them is removed.
        SpliceKeys(src, dst, c.start, 10);
        EXPECT_EQ(Frames(dst->TransKeys()), c.frames);
        // Both names are used again in the next round.
        delete src;
        delete dst;
    }
}

TEST_F(KeyToolsTest, SpliceRefusals) {
    NoticeCatcher notices;
    RndTransAnim *src = Make<RndTransAnim>("src");
    RndTransAnim *dst = Make<RndTransAnim>("dst");
    AddTrans(dst, {0, 10});
    const struct {
        float frame;
        const char *notice;
    } kOutside[] = {{-1, "src has keyframes outside (0, 10.000000)"}, {11, "src has keyframes outside (0, 10.000000)"}};
    for (const auto &c : kOutside) {
        src->TransKeys().clear();
        src->TransKeys().Add(Vector3(1, 0, 0), c.frame, false);
        notices.Clear();
        SpliceKeys(src, dst, 0, 10);
#ifdef ORV_DEBUG
        // The notice belongs to debug builds, but the refusal does not: the key checks below hold
        // in every build.
        ASSERT_EQ(notices.Notices().size(), 1u);
        EXPECT_EQ(notices.Notices()[0], c.notice);
#endif
        // The range is checked before any padding or shifting, so a refused splice leaves both
        // animations as they were.
        EXPECT_EQ(src->TransKeys().size(), 1u);
        EXPECT_EQ(src->TransKeys()[0].frame, c.frame);
        EXPECT_EQ(Frames(dst->TransKeys()), (std::vector<float>{0, 10}));
    }
    // Sharing one keys owner, or one animation: the copy would read what it writes.
    src->TransKeys().clear();
    RndTransAnim *sharer = Make<RndTransAnim>("sharer");
    // From here on the two animations play one set of keys, so splicing one into the other would
    // insert into the lists being read.
    sharer->SetKeysOwner(dst);
    for (RndTransAnim *s : {sharer, dst}) {
        notices.Clear();
        SpliceKeys(s, dst, 0, 10);
        EXPECT_EQ(notices.Notices().size(), 1u);
        EXPECT_EQ(Frames(dst->TransKeys()), (std::vector<float>{0, 10}));
    }
    // The message names an object that is no transform animation.
    notices.Clear();
    Make<RndTransformable>("plain");
    Send(dst, "(splice plain 0 10)");
    ASSERT_EQ(notices.Notices().size(), 1u);
    // Only part of the wording is compared, which leaves the rest of the message free to change.
    EXPECT_NE(notices.Notices()[0].find("not a transform animation"), std::string::npos);
    EXPECT_EQ(Frames(dst->TransKeys()), (std::vector<float>{0, 10}));
}

TEST_F(KeyToolsTest, SpliceMessageWorksOnTheKeysOwner) {
    RndTransAnim *src = Make<RndTransAnim>("src");
    RndTransAnim *owner = Make<RndTransAnim>("owner");
    RndTransAnim *dst = Make<RndTransAnim>("dst");
    dst->SetKeysOwner(owner);
    src->TransKeys().Add(Vector3(1, 0, 0), 0, false);
    src->TransKeys().Add(Vector3(1, 0, 0), 4, false);
    // The message edits the keys that dst plays, which are the owner's. The source keys at 0 and 4
    // span the duration of 4 and are only shifted, to 20 and 24.
    Send(dst, "(splice src 20 4)");
    EXPECT_EQ(Frames(owner->TransKeys()), (std::vector<float>{20, 24}));
    // The animation's own list stays empty; writing there would change nothing that is played.
    EXPECT_TRUE(dst->TransKeys().empty());
}

TEST_F(KeyToolsTest, LinearizeDropsWhatTheRestReproduce) {
    const struct {
        const char *what;
        std::vector<Vector3> values;
        float tol;
        std::vector<float> kept;
    } kCases[] = {
        {"collinear", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0)}, 0.01f, {0, 3}},
        {"tolerance 0", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0)}, 0, {0, 1, 2, 3}},
        {"two keys", {Vector3(0, 0, 0), Vector3(1, 0, 0)}, 10, {0, 1}},
        {"a corner stays", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 1, 0), Vector3(3, 2, 0)}, 0.01f, {0, 1, 3}},
    };
    // The first and last keys stay even under a tolerance of 10, and a tolerance of 0 skips the
    // list instead of dropping exact matches. In the corner case the key at 1 is 0.5 in y from the
    // blend of its neighbors and stays, while the key at 2 is exactly halfway between (1, 0) and
    // (3, 2) and goes.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        RndTransAnim *a = Make<RndTransAnim>("a");
        for (size_t i = 0; i < c.values.size(); i++) a->TransKeys().Add(c.values[i], (float)i, false);
        LinearizeKeys(a, c.tol, 0, 0, 0, 0);
        EXPECT_EQ(Frames(a->TransKeys()), c.kept);
        delete a;
    }
}

TEST_F(KeyToolsTest, LinearizeBoundsAreSharedByTheLists) {
    RndTransAnim *a = Make<RndTransAnim>("a");
    for (int f = 0; f <= 10; f++) a->TransKeys().Add(Vector3((float)f, 0, 0), (float)f, false);
    Orv::Quat id(0, 0, 0, 1);
    for (int f = 0; f <= 20; f += 2) a->RotKeys().Add(id, (float)f, false);
    // The start and end are both 0, which leaves the range to be taken from the keys. The
    // translation list comes first and fixes it for the rotation list too.
    LinearizeKeys(a, 0.01f, 0.01f, 0, 0, 0);
    EXPECT_EQ(Frames(a->TransKeys()), (std::vector<float>{0, 10}));
    // The trans keys set [0, 10]: rotation keys after the first at or past 10 are not touched.
    std::vector<float> rot;
    for (const auto &k : a->RotKeys()) rot.push_back(k.frame);
    // All the rotations are equal, so with a range of their own only 0 and 20 would remain. Here
    // just 2, 4, 6 and 8 are dropped.
    EXPECT_EQ(rot, (std::vector<float>{0, 10, 12, 14, 16, 18, 20}));

    // The message takes degrees and reads start and end only from a long enough message.
    RndTransAnim *b = Make<RndTransAnim>("b");
    for (int f = 0; f <= 10; f++) b->TransKeys().Add(Vector3((float)f, 0, 0), (float)f, false);
    Send(b, "(linearize 0.01 1 0 0 2 6)");
    // The bounds 2 and 6 stay themselves, so only the keys at 3, 4 and 5 go.
    EXPECT_EQ(Frames(b->TransKeys()), (std::vector<float>{0, 1, 2, 6, 7, 8, 9, 10}));
}

TEST_F(KeyToolsTest, LinearizeRotations) {
    // The sine and cosine of 45 degrees, half the angle of a quarter turn, as a quaternion stores
    // it.
    const float kHalf = 0.70710677f;
    const struct {
        const char *what;
        Orv::Quat middle;
        float tol;
        size_t kept;
    } kCases[] = {
        // Halfway between the identity and a quarter turn about z.
        {"on the blend", Orv::Quat(0, 0, 0.38268343f, 0.92387953f), 0.01f, 2},
        // A key a little longer than a unit takes the measure past -1, which is still a full turn.
        {"opposite sign", Orv::Quat(0, 0, -0.38268343f * 1.001f, -0.92387953f * 1.001f), 3.0f, 3},
        {"opposite sign, tolerance past 2 pi", Orv::Quat(0, 0, -0.38268343f * 1.001f, -0.92387953f * 1.001f), 6.3f, 2},
    };
    // The opposite signs give the same rotation, but the angle is measured without regard to that.
    // A full turn is about 6.283 radians, which is over the tolerance of 3.0, so the key stays,
    // and under 6.3, so it goes.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        RndTransAnim *a = Make<RndTransAnim>("a");
        a->RotKeys().Add(Orv::Quat(0, 0, 0, 1), 0, false);
        a->RotKeys().Add(c.middle, 1, false);
        a->RotKeys().Add(Orv::Quat(0, 0, kHalf, kHalf), 2, false);
        LinearizeKeys(a, 0, c.tol, 0, 0, 0);
        EXPECT_EQ(a->RotKeys().size(), c.kept);
        delete a;
    }
}

TEST_F(KeyToolsTest, TransformKeys) {
    Transform scale2;
    scale2.m.Identity();
    scale2.m.x.x = scale2.m.y.y = scale2.m.z.z = 2;
    scale2.v.Set(1, 0, 0);
    Transform mirror;
    mirror.m.Identity();
    // A mirror cannot be held in a quaternion, so the flip has to end up in the sign of the scale:
    // z goes from 3 to -3.
    mirror.m.z.z = -1;
    mirror.v.Zero();
    const struct {
        const char *what;
        Transform xfm;
        Vector3 trans;
        Vector3 scale;
    } kCases[] = {
        {"translation", Translation(1, 2, 3), Vector3(2, 3, 4), Vector3(1, 2, 3)},
        {"uniform scale", scale2, Vector3(3, 2, 2), Vector3(2, 4, 6)},
        {"left-handed", mirror, Vector3(1, 1, -1), Vector3(1, 2, -3)},
    };
    Orv::Quat turn(Vector3(0, 0, 1), 0.5f);
    // Translation keys go through the whole transform, so with the uniform scale (1, 1, 1) becomes
    // 2 * (1, 1, 1) + (1, 0, 0) = (3, 2, 2). Scale keys take no offset: (1, 2, 3) becomes (2, 4,
    // 6).
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        RndTransAnim *a = Make<RndTransAnim>("a");
        a->TransKeys().Add(Vector3(1, 1, 1), 0, false);
        a->ScaleKeys().Add(Vector3(1, 2, 3), 0, false);
        a->RotKeys().Add(turn, 0, false);
        TransformKeys(a, c.xfm);
        EXPECT_TRUE(Near(a->TransKeys()[0].value, c.trans));
        EXPECT_TRUE(Near(a->ScaleKeys()[0].value, c.scale));
        EXPECT_EQ(a->RotKeys()[0].frame, 0);
        // None of the three transforms turns anything about z, so the rotation key must come back
        // the same.
        EXPECT_NEAR(a->RotKeys()[0].value.z, turn.z, 1e-5f);
        EXPECT_NEAR(a->RotKeys()[0].value.w, turn.w, 1e-5f);
        delete a;
    }
}

TEST_F(KeyToolsTest, ReparentingKeepsTheAnimatedPathInPlace) {
    RndTransformable *parent = Make<RndTransformable>("parent");
    parent->LocalXfm().v.Set(10, 0, 0);
    // The local transform was written through a reference, which the object cannot notice, so its
    // world transform must be marked as out of date by hand.
    parent->SetDirty();
    RndTransformable *child = Make<RndTransformable>("child");
    RndTransAnim *a = Make<RndTransAnim>("a");
    a->SetTrans(child);
    a->TransKeys().Add(Vector3(12, 0, 0), 0, false);
    // A second animation of the child playing the same keys: they move once.
    RndTransAnim *b = Make<RndTransAnim>("b");
    b->SetTrans(child);
    b->SetKeysOwner(a);
    // The key at 12 was a world position while the child had no parent. Under a parent at 10 it
    // has to become 12 - 10 = 2; converting it once for each animation would give -8.
    child->SetTransParent(parent, true);
    EXPECT_TRUE(Near(a->TransKeys()[0].value, Vector3(2, 0, 0)));
    // Playing the changed key puts the child at 10 + 2 = 12, where it was before.
    a->SetFrame(0, 1);
    EXPECT_TRUE(Near(child->WorldXfm().v, Vector3(12, 0, 0)));
}

}
