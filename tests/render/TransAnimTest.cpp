/*
 * Checks how a transform animation turns its position, rotation and scale keys into a pose, and
 * how those keys are shared, stored and edited. MakeTransform samples the keys into a transform
 * passed by the caller, while SetFrame puts the result on the target object. An animation can read
 * its keys from another one, its keys owner: script messages sent to the sharer then edit the
 * owner's lists, while the sharer's accessors still show its own. Records are read back too,
 * including hand-built ones of revisions 0 to 5.
 */
#include "RndTestSupport.h"
#include "math/Rot.h"
#include "render/TransAnim.h"

namespace {

class TransAnimTest : public RndTest {
protected:
    // Moves x from 0 at frame 0 to 1 at frame 10, so a linear sample gives a tenth of the frame.
    static void Line(RndTransAnim *a) {
        a->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
        a->TransKeys().push_back(Key<Vector3>(Vector3(1, 0, 0), 10));
    }
};

TEST_F(TransAnimTest, PosesAtAFrame) {
    RndTransAnim *a = Make<RndTransAnim>("a");
    Transform t = Translation(5, 5, 5);
    // The third argument decides whether the pose is reset before keys apply; without keys, false
    // leaves it alone and true gives the identity.
    a->MakeTransform(3, t, false, 1);
    EXPECT_TRUE(Near(t.v, Vector3(5, 5, 5))) << "no keys, no reset: unchanged";
    a->MakeTransform(3, t, true, 1);
    EXPECT_EQ(t, Translation(0, 0, 0));

    Line(a);
    a->SetRepeatTrans(true);
    // Each repetition carries on from where the last one ended. Frame 25 is two spans of 10 plus
    // 5, so x is 2 * 1 + 0.5 = 2.5; frame -5 is one span back, -1 + 0.5 = -0.5. Frame 10 sits on
    // the seam and must give 1 from either side.
    const float cases[][2] = {{5, 0.5f}, {25, 2.5f}, {-5, -0.5f}, {10, 1}};
    for (const auto &c : cases) {
        a->MakeTransform(c[0], t, true, 1);
        EXPECT_NEAR(t.v.x, c[1], 1e-5f) << c[0];
    }
    // Far out the repetitions are counted without overflowing.
    a->MakeTransform(1e12f, t, true, 1);
    // 1e12 / 10 is 1e11 repetitions, more than a 32-bit integer holds. Floats of that size are
    // 8192 apart, hence the wide tolerance.
    EXPECT_NEAR(t.v.x, 1e11f, 1e6f);
    a->SetRepeatTrans(false);
    t = Translation(1, 0, 0);
    // The key at frame 0 has x 0 and the pose has x 1: 0.75 * 1 + 0.25 * 0 = 0.75.
    a->MakeTransform(0, t, false, 0.25f);
    EXPECT_NEAR(t.v.x, 0.75f, 1e-5f) << "blended with the position there";

    // Rotation keys give unit rows; scale keys scale them without piling up.
    Orv::Quat quarter(Vector3(0, 0, 1.5707964f));
    a->RotKeys().push_back(Key<Orv::Quat>(quarter, 0));
    a->ScaleKeys().push_back(Key<Vector3>(Vector3(2, 2, 2), 0));
    RndTransformable *target = Make<RndTransformable>("target");
    a->SetTrans(target);
    // Repeating one frame catches a scale multiplied onto the previous pose, which would reach 8
    // instead of 2 after three passes.
    for (int i = 0; i < 3; i++) a->SetFrame(0, 1);
    Vector3 scale;
    MakeScale(target->LocalXfm().m, scale);
    EXPECT_TRUE(Near(scale, Vector3(2, 2, 2), 1e-4f));
    EXPECT_TRUE(Near(target->LocalXfm().m.x, Vector3(0, 2, 0), 1e-4f));
    EXPECT_EQ(a->AnimTarget(), target);
    EXPECT_EQ(a->StartFrame(), 0);
    // The rotation and scale keys sit at frame 0, so the end comes from the position keys.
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
    // The user has no keys of its own, so x = 0.5 can only come from the owner's line.
    user->MakeTransform(5, t, true, 1);
    EXPECT_NEAR(t.v.x, 0.5f, 1e-5f);
    EXPECT_EQ(user->EndFrame(), 10);
    NoticeCatcher notices;
    // The user already reads from the owner, so accepting this would close a loop. The call
    // returns false, leaves the owner on its own keys and names both objects in one notice.
    EXPECT_FALSE(owner->SetKeysOwner(user));
    EXPECT_EQ(owner->KeysOwner(), owner);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "main/owner: keys owner main/user leads back to it");
    RndTransAnim *copy = Make<RndTransAnim>("copy");
    copy->Copy(user, Orv::kCopyMerge);
    EXPECT_EQ(copy->KeysOwner(), owner) << "a merge of a sharing animation shares too";
    // A full copy ends the sharing: the copy owns itself and holds the two keys that the user was
    // only borrowing.
    copy->Copy(user, Orv::kCopyFull);
    EXPECT_EQ(copy->KeysOwner(), copy);
    EXPECT_EQ(copy->TransKeys().size(), 2u);
    // Deleting the owner while the user still refers to it must drop the user back to its own
    // lists, not leave a dangling pointer.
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
    // The record names the keys owner, and that name is a, so the loaded animation shares with a
    // even though it also got lists of its own.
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
        // An empty list, then two position keys of three floats and a frame. Revision 2 leaves
        // both out here and gets its single position key from the old blocks below.
        if (rev != 2) im.Int(0).Int(2).Floats({0, 0, 0, 0}).Floats({2, 0, 0, 10});
        im.Str("");
        if (rev <= 2) {
            // Old key blocks: one position key with its tangents, no rotation keys.
            im.Int(rev == 2 ? 1 : 0);
            if (rev == 2) {
                // One old key is 13 floats: the position, nine for the tangents, then frame 3.
                im.Floats({7, 0, 0});
                for (int i = 0; i < 9; i++) im.Float(0);
                im.Float(3);
            }
            im.Int(0).Int(0);
        }
        // Up to revision 3 some flags take a whole integer, later a byte. Others are bytes in
        // every revision that has them, so the width is passed for each flag.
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
        // From revision 2 the record says outright not to follow the path. Revisions 3 to 5
        // therefore stay false, although two position keys without rotations would derive true.
        if (rev >= 2) flag(false, false);
        if (rev >= 4) flag(true, false);
        old->Load(im.Stream());
        // Nothing may be left over: a field read at the wrong width would shift the ones after it.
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

TEST_F(TransAnimTest, BlendsKeepOrMixThePose) {
    Orv::Quat quarter(Vector3(0, 0, 1.5707964f));
    const struct {
        const char *name;
        bool scaleKeys;
        float blend;
        Vector3 x;
    } cases[] = {
        // The pose there: rows scaled by 3, no turn. Keys: a quarter turn about z, scale 2.
        {"blend 0 keeps rotation and scale", true, 0, Vector3(3, 0, 0)},
        {"blend 0 without scale keys gives unit rows", false, 0, Vector3(1, 0, 0)},
        {"blend 0.5 turns half way", true, 0.5f, Vector3(2.5f * 0.70710677f, 2.5f * 0.70710677f, 0)},
        {"blend 1", true, 1, Vector3(0, 2, 0)},
    };
    for (const auto &c : cases) {
        RndTransAnim *a = Make<RndTransAnim>("a");
        // A single key at the sampled frame keeps interpolation between keys out of the result, so
        // only the blend with the existing pose is measured.
        a->RotKeys().push_back(Key<Orv::Quat>(quarter, 0));
        if (c.scaleKeys) a->ScaleKeys().push_back(Key<Vector3>(Vector3(2, 2, 2), 0));
        Transform t;
        t.Reset();
        t.m.x *= 3;
        t.m.y *= 3;
        t.m.z *= 3;
        // No reset here, as the blend needs the old pose. At 0.5 the scale is (3 + 2) / 2 = 2.5
        // and the turn 45 degrees, so x and y are both 2.5 * 0.7071.
        a->MakeTransform(0, t, false, c.blend);
        EXPECT_TRUE(Near(t.m.x, c.x, 1e-4f)) << c.name << ": " << t.m.x.x << " " << t.m.x.y;
        delete a;
    }
}

TEST_F(TransAnimTest, MessagesAndKeysOfTheOwner) {
    RndTransAnim *owner = Make<RndTransAnim>("owner");
    RndTransAnim *a = Make<RndTransAnim>("a");
    RndTransformable *target = Make<RndTransformable>("target");
    Send(a, "(set_trans target)");
    EXPECT_EQ(Send(a, "(trans)").GetObj(), target);
    a->SetKeysOwner(owner);
    // The last argument is the frame. The keys arrive as 10, 0, 15, 20, and the list has to end up
    // sorted by frame.
    Send(a, "(add_trans_key 1 2 3 10)");
    Send(a, "(add_trans_key 0 0 0 0)");
    Send(a, "(add_trans_key 0 0 0 15)");
    Send(a, "(add_trans_key 0 0 0 20)");
    Send(a, "(add_rot_key 0 0 90 5)");
    Send(a, "(add_scale_key 2 2 2 5)");
    Send(a, "(set_trans_spline 1)");
    Send(a, "(set_rot_slerp 1)");
    EXPECT_EQ(Send(a, "(num_trans_keys)").Int(), 4);
    EXPECT_EQ(Send(a, "(num_rot_keys)").Int(), 1);
    EXPECT_EQ(Send(a, "(num_scale_keys)").Int(), 1);
    EXPECT_TRUE(a->TransKeys().empty()) << "the keys went to the owner";
    EXPECT_TRUE(owner->TransSpline());
    EXPECT_TRUE(owner->RotSlerp());
    EXPECT_FALSE(a->TransSpline());
    // The message took its angles in degrees, so 90 must match a quaternion built from 1.5707964
    // radians.
    Orv::Quat want(Vector3(0, 0, 1.5707964f));
    EXPECT_NEAR(owner->RotKeys()[0].value.z, want.z, 1e-6f);
    // The end of the range is exclusive: frames 10 and 15 go, 0 and 20 stay.
    Send(a, "(remove_trans_keys 10 20)");
    ASSERT_EQ(owner->TransKeys().size(), 2u);
    EXPECT_EQ(owner->TransKeys()[1].frame, 20);
    Send(a, "(add_trans_key 4 5 6 20)");
    EXPECT_EQ(owner->TransKeys()[1].value, Vector3(4, 5, 6)) << "a plain add goes before a key of its frame";
    Send(a, "(remove_rot_keys 0 99)");
    EXPECT_TRUE(owner->RotKeys().empty());

    // SetKey records the target's local pose in the owner's lists, over a key of that frame.
    Transform pose;
    pose.Reset();
    MakeRotMatrix(Vector3(0, 0, 1.5707964f), pose.m);
    pose.m.x *= 2;
    pose.v.Set(7, 8, 9);
    target->SetLocalXfm(pose);
    // Two position keys share frame 20 by now. The later one is overwritten, so the count stays 3,
    // while the emptied rotation list gains a key.
    a->SetKey(20);
    ASSERT_EQ(owner->TransKeys().size(), 3u);
    EXPECT_EQ(owner->TransKeys()[2].value, Vector3(7, 8, 9));
    ASSERT_EQ(owner->RotKeys().size(), 1u);
    // A quaternion and its negative are the same rotation, so the sign is ignored.
    EXPECT_NEAR(std::fabs(owner->RotKeys()[0].value.z), want.z, 1e-5f);
    // Index 0 is still the scale key added at frame 5. Only the x row was doubled, hence (2, 1,
    // 1).
    EXPECT_TRUE(Near(owner->ScaleKeys()[1].value, Vector3(2, 1, 1)));
    RndTransAnim *none = Make<RndTransAnim>("none");
    none->SetKey(3);
    EXPECT_TRUE(none->TransKeys().empty()) << "no target, no keys";

    // Saving a sharer writes its own empty lists and the owner's name.
    RndTransAnim *back = RoundTrip(a, "back");
    EXPECT_EQ(back->KeysOwner(), owner);
    EXPECT_TRUE(back->TransKeys().empty());
    EXPECT_EQ(back->EndFrame(), 20);
    DataNode v(static_cast<Orv::Object *>(a));
    DataArray *path = Array("(keys_owner)");
    NoticeCatcher notices;
    // The sharer already reads from this owner, so the property has to go through the same loop
    // check as SetKeysOwner.
    owner->SyncProperty(path, v, kPropSet);
    EXPECT_EQ(owner->KeysOwner(), owner) << "a cycle through the property is refused";
    EXPECT_EQ(notices.Notices().size(), 1u);
    delete back;
    delete none;
    delete target;
    delete a;
    delete owner;
}

} // namespace
