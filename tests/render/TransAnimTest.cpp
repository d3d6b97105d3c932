#include "RndTestSupport.h"
#include "math/Rot.h"
#include "render/TransAnim.h"

namespace {

class TransAnimTest : public RndTest {
protected:
    static void Line(RndTransAnim *a) {
        a->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
        a->TransKeys().push_back(Key<Vector3>(Vector3(1, 0, 0), 10));
    }
};

TEST_F(TransAnimTest, PosesAtAFrame) {
    RndTransAnim *a = Make<RndTransAnim>("a");
    Transform t = Translation(5, 5, 5);
    a->MakeTransform(3, t, false, 1);
    EXPECT_TRUE(Near(t.v, Vector3(5, 5, 5))) << "no keys, no reset: unchanged";
    a->MakeTransform(3, t, true, 1);
    EXPECT_EQ(t, Translation(0, 0, 0));

    Line(a);
    a->SetRepeatTrans(true);
    const float cases[][2] = {{5, 0.5f}, {25, 2.5f}, {-5, -0.5f}, {10, 1}};
    for (const auto &c : cases) {
        a->MakeTransform(c[0], t, true, 1);
        EXPECT_NEAR(t.v.x, c[1], 1e-5f) << c[0];
    }
    // Far out the repetitions are counted without overflowing.
    a->MakeTransform(1e12f, t, true, 1);
    EXPECT_NEAR(t.v.x, 1e11f, 1e6f);
    a->SetRepeatTrans(false);
    t = Translation(1, 0, 0);
    a->MakeTransform(0, t, false, 0.25f);
    EXPECT_NEAR(t.v.x, 0.75f, 1e-5f) << "blended with the position there";

    // Rotation keys give unit rows; scale keys scale them without piling up.
    Orv::Quat quarter(Vector3(0, 0, 1.5707964f));
    a->RotKeys().push_back(Key<Orv::Quat>(quarter, 0));
    a->ScaleKeys().push_back(Key<Vector3>(Vector3(2, 2, 2), 0));
    RndTransformable *target = Make<RndTransformable>("target");
    a->SetTrans(target);
    for (int i = 0; i < 3; i++) a->SetFrame(0, 1);
    Vector3 scale;
    MakeScale(target->LocalXfm().m, scale);
    EXPECT_TRUE(Near(scale, Vector3(2, 2, 2), 1e-4f));
    EXPECT_TRUE(Near(target->LocalXfm().m.x, Vector3(0, 2, 0), 1e-4f));
    EXPECT_EQ(a->AnimTarget(), target);
    EXPECT_EQ(a->StartFrame(), 0);
    EXPECT_EQ(a->EndFrame(), 10);

    // Following a one-key path faces along y.
    RndTransAnim *one = Make<RndTransAnim>("one");
    one->TransKeys().push_back(Key<Vector3>(Vector3(3, 0, 0), 0));
    one->SetFollowPath(true);
    one->MakeTransform(0, t, true, 1);
    EXPECT_TRUE(Near(t.m.y, Vector3(0, 1, 0)));
    delete one;
    delete a;
}

TEST_F(TransAnimTest, KeysOwners) {
    RndTransAnim *owner = Make<RndTransAnim>("owner");
    Line(owner);
    RndTransAnim *user = Make<RndTransAnim>("user");
    EXPECT_TRUE(user->SetKeysOwner(owner));
    Transform t;
    t.Reset();
    user->MakeTransform(5, t, true, 1);
    EXPECT_NEAR(t.v.x, 0.5f, 1e-5f);
    EXPECT_EQ(user->EndFrame(), 10);
    NoticeCatcher notices;
    EXPECT_FALSE(owner->SetKeysOwner(user));
    EXPECT_EQ(owner->KeysOwner(), owner);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "main/owner: keys owner main/user leads back to it");
    RndTransAnim *copy = Make<RndTransAnim>("copy");
    copy->Copy(user, Orv::kCopyMerge);
    EXPECT_EQ(copy->KeysOwner(), owner) << "a merge of a sharing animation shares too";
    copy->Copy(user, Orv::kCopyFull);
    EXPECT_EQ(copy->KeysOwner(), copy);
    EXPECT_EQ(copy->TransKeys().size(), 2u);
    delete owner;
    EXPECT_EQ(user->KeysOwner(), user);
    delete copy;
    delete user;
}

TEST_F(TransAnimTest, RecordRevisions) {
    RndTransformable *target = Make<RndTransformable>("target");
    RndTransAnim *a = Make<RndTransAnim>("a");
    Line(a);
    a->SetTrans(target);
    a->SetRotSlerp(true);
    a->SetFollowPath(true);
    a->ScaleKeys().push_back(Key<Vector3>(Vector3(1, 2, 3), 4));
    RndTransAnim *back = RoundTrip(a, "back");
    EXPECT_EQ(back->Trans(), target);
    EXPECT_EQ(back->TransKeys().size(), 2u);
    EXPECT_EQ(back->ScaleKeys()[0].value, Vector3(1, 2, 3));
    EXPECT_TRUE(back->RotSlerp());
    EXPECT_TRUE(back->FollowPath());
    EXPECT_EQ(back->KeysOwner(), a);

    for (int rev = 0; rev <= 5; rev++) {
        SCOPED_TRACE(rev);
        RndTransAnim *old = Make<RndTransAnim>("old");
        Image im;
        im.Int(rev);
        if (rev >= 5) im.ObjectPart();
        im.Int(4).Float(0).Int(0);
        im.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
        im.Str("target");
        if (rev != 2) im.Int(0).Int(2).Floats({0, 0, 0, 0}).Floats({2, 0, 0, 10});
        im.Str("");
        if (rev <= 2) {
            // Old key blocks: one position key with its tangents, no rotation keys.
            im.Int(rev == 2 ? 1 : 0);
            if (rev == 2) {
                im.Floats({7, 0, 0});
                for (int i = 0; i < 9; i++) im.Float(0);
                im.Float(3);
            }
            im.Int(0).Int(0);
        }
        bool wide = rev <= 3;
        auto flag = [&](bool v, bool w) {
            if (w) {
                im.Int(v ? 1 : 0);
            } else {
                im.Byte(v ? 1 : 0);
            }
        };
        flag(true, wide);
        flag(false, false);
        if (rev == 2) {
            im.Int(0);
            im.Int(0);
        } else if (rev >= 1) {
            im.Int(0);
            if (rev == 1) im.Int(0);
            flag(false, wide);
        }
        if (rev >= 2) flag(false, false);
        if (rev >= 4) flag(true, false);
        old->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(old->Trans(), target);
        EXPECT_TRUE(old->TransSpline());
        EXPECT_EQ(old->TransKeys().size(), rev == 2 ? 1u : 2u);
        EXPECT_EQ(old->RotSlerp(), rev >= 4);
        // Derived where the record has no flag: no rotations and a path of two keys.
        EXPECT_EQ(old->FollowPath(), rev <= 1);
        delete old;
    }
    NoticeCatcher notices;
    Image newer;
    newer.Int(7);
    back->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new TransAnim");
    delete back;
    delete a;
}

} // namespace
