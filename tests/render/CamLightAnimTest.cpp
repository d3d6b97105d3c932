/*
 * Plays keyed animations onto a camera, a light and a particle system and checks the values that
 * arrive there. SetFrame goes from keys to target: it evaluates the list at a frame, then blends
 * the result with the target's current value. SetKey goes the other way and records the target's
 * current value. The lists used are those of the keys owner, which may be another animation, so
 * sharing, copying and deleting the owner are checked as well. Hand-built record images then feed
 * Load with older layouts and with revisions it must refuse.
 */
#include "RndTestSupport.h"
#include "render/CamAnim.h"
#include "render/LightAnim.h"
#include "render/Part.h"
#include "render/PartAnim.h"

namespace {

class CamLightAnimTest : public RndTest {};

// Starts with no camera, then no keys, then two keys, so each missing piece is shown to be
// harmless before values are compared.
TEST_F(CamLightAnimTest, FieldOfViewFollowsTheKeys) {
    RndCam *cam = Make<RndCam>("cam");
    RndCamAnim *a = Make<RndCamAnim>("a");
    a->SetFrame(4, 1);
    EXPECT_EQ(a->Frame(), 4) << "without a camera only the frame is kept";
    // There is no camera to read a value from, so no key may be added.
    a->SetKey(0);
    EXPECT_TRUE(a->FovKeys().empty());
    a->SetCam(cam);
    cam->SetFrustum(1, 100, 0.3f);
    a->SetFrame(4, 1);
    EXPECT_FLOAT_EQ(cam->YFov(), 0.3f) << "no keys: unchanged";
    a->FovKeys().push_back(Key<float>(0.5f, 0));
    a->FovKeys().push_back(Key<float>(1.0f, 10));
    // The result is start + (key value - start) * blend. Frame 5 lies midway between 0.5 and 1.0,
    // giving 0.75; frames -3 and 20 hold the nearest end key. With start 0.2 at frame 10 and blend
    // 0.5, the result is 0.2 + (1.0 - 0.2) * 0.5 = 0.6.
    const struct {
        float frame, blend, start, fov;
    } cases[] = {
        {5, 1, 0.3f, 0.75f}, {-3, 1, 0.3f, 0.5f}, {20, 1, 0.3f, 1.0f}, {5, 0, 0.3f, 0.3f}, {10, 0.5f, 0.2f, 0.6f},
    };
    for (const auto &c : cases) {
        // The start value is set again for each case because a partial blend depends on what the
        // camera holds at that moment.
        cam->SetFrustum(1, 100, c.start);
        a->SetFrame(c.frame, c.blend);
        EXPECT_FLOAT_EQ(cam->YFov(), c.fov) << c.frame << " at " << c.blend;
        // The field of view is set together with the planes, so playing a key must pass the
        // existing planes through.
        EXPECT_EQ(cam->NearPlane(), 1);
        EXPECT_EQ(cam->FarPlane(), 100);
    }
    EXPECT_EQ(a->EndFrame(), 10);
    EXPECT_EQ(a->AnimTarget(), cam);
    cam->SetFrustum(1, 100, 0.9f);
    // The list holds frames 0 and 10. Keying 10 replaces the 1.0 there with the camera's 0.9, and
    // keying 7 inserts between them, leaving frames 0, 7 and 10 in order.
    a->SetKey(10);
    a->SetKey(7);
    ASSERT_EQ(a->FovKeys().size(), 3u);
    EXPECT_FLOAT_EQ(a->FovKeys()[2].value, 0.9f) << "a key at its frame is overwritten";
    EXPECT_EQ(a->FovKeys()[1].frame, 7);
    delete a;
    delete cam;
}

TEST_F(CamLightAnimTest, CameraRecords) {
    RndCam *cam = Make<RndCam>("cam");
    RndCamAnim *a = Make<RndCamAnim>("a");
    a->SetCam(cam);
    a->FovKeys().push_back(Key<float>(0.8f, 3));
    RndCamAnim *back = RoundTrip(a, "back");
    EXPECT_EQ(back->Cam(), cam);
    ASSERT_EQ(back->FovKeys().size(), 1u);
    // An exact comparison works here because the value is stored and read back without any
    // arithmetic.
    EXPECT_EQ(back->FovKeys()[0].value, 0.8f) << "the latest revision is not converted";
    // The record keeps the owner as a reference, so the loaded animation points at the original
    // rather than at itself, although it has read a key list of its own.
    EXPECT_EQ(back->KeysOwner(), a);

    // Old fields of view were for a 4:3 width.
    for (int rev = 0; rev <= 3; rev++) {
        // Revisions 0 to 2 must load and 3 must be refused. The object part is present from
        // revision 1, while the angle is converted below revision 2, so revision 1 tests the two
        // conditions apart.
        SCOPED_TRACE(rev);
        RndCamAnim *old = Make<RndCamAnim>("old");
        Image im;
        im.Int(rev);
        if (rev >= 1) im.ObjectPart();
        im.Int(4).Float(0).Int(0);
        im.Str("cam").Int(1).Float(1.2f).Float(3).Str("");
        NoticeCatcher notices;
        old->Load(im.Stream());
        if (rev == 3) {
            // Refusal means exactly one notice and no keys, even though the image goes on with a
            // complete key list.
            ASSERT_EQ(notices.Notices().size(), 1u);
            EXPECT_EQ(notices.Notices()[0], "Can't load new CamAnim");
            EXPECT_TRUE(old->FovKeys().empty());
        } else {
            // Reading the image to its end shows that no field of this layout was skipped or left
            // over.
            EXPECT_TRUE(im.AllRead());
            ASSERT_EQ(old->FovKeys().size(), 1u);
            // The conversion scales the tangent of the half angle, not the angle: 1.2 gives 2 *
            // atan(0.75 * tan(0.6)), about 0.948.
            float want = rev < 2 ? 2 * std::atan(0.75f * std::tan(0.6f)) : 1.2f;
            EXPECT_FLOAT_EQ(old->FovKeys()[0].value, want);
            EXPECT_EQ(old->KeysOwner(), old);
        }
        delete old;
    }

    // Copies share or take the keys by type; from another class only the common parts.
    RndCamAnim *user = Make<RndCamAnim>("user");
    user->Copy(a, Orv::kCopyInstance);
    EXPECT_EQ(user->KeysOwner(), a);
    // The end frame comes from the shared list, whose one key is at frame 3.
    EXPECT_EQ(user->EndFrame(), 3);
    RndCamAnim *full = Make<RndCamAnim>("full");
    // The source here is itself a sharer, so a full copy has to fetch the keys from that source's
    // owner and then own them.
    full->Copy(user, Orv::kCopyFull);
    EXPECT_EQ(full->KeysOwner(), full);
    EXPECT_EQ(full->FovKeys().size(), 1u);
    RndLightAnim *other = Make<RndLightAnim>("other");
    // A light animation has neither a camera nor field of view keys to give, so both must survive
    // the copy.
    full->Copy(other, Orv::kCopyFull);
    EXPECT_EQ(full->Cam(), cam);
    EXPECT_EQ(full->FovKeys().size(), 1u);
    // Deleting the owner while another animation still refers to it must not leave a dangling
    // owner.
    delete a;
    EXPECT_EQ(user->KeysOwner(), user) << "the owner deleted, it plays its own keys";
    delete other;
    delete full;
    delete user;
    delete back;
    delete cam;
}

TEST_F(CamLightAnimTest, LightColour) {
    RndLight *light = Make<RndLight>("light");
    RndLightAnim *a = Make<RndLightAnim>("a");
    a->SetLight(light);
    light->SetColor(Orv::Color(0.2f, 0.2f, 0.2f, 1));
    a->SetFrame(3, 1);
    EXPECT_EQ(light->GetColor(), Orv::Color(0.2f, 0.2f, 0.2f, 1));
    a->ColorKeys().push_back(Key<Orv::Color>(Orv::Color(0, 0, 0, 0), 0));
    a->ColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 0.5f, 0, 1), 10));
    // All four channels are interpolated and blended alike, alpha included. At frame 10 with blend
    // 0.5, red is 0.2 + (1 - 0.2) * 0.5 = 0.6, green 0.35 and blue 0.1.
    const struct {
        float frame, blend;
        Orv::Color want;
    } cases[] = {
        {5, 1, Orv::Color(0.5f, 0.25f, 0, 0.5f)},
        {12, 1, Orv::Color(1, 0.5f, 0, 1)},
        {5, 0, Orv::Color(0.2f, 0.2f, 0.2f, 1)},
        {10, 0.5f, Orv::Color(0.6f, 0.35f, 0.1f, 1)},
    };
    for (const auto &c : cases) {
        light->SetColor(Orv::Color(0.2f, 0.2f, 0.2f, 1));
        a->SetFrame(c.frame, c.blend);
        const Orv::Color &got = light->GetColor();
        EXPECT_FLOAT_EQ(got.r, c.want.r) << c.frame << " at " << c.blend;
        EXPECT_FLOAT_EQ(got.g, c.want.g) << c.frame << " at " << c.blend;
        EXPECT_FLOAT_EQ(got.b, c.want.b) << c.frame << " at " << c.blend;
        EXPECT_FLOAT_EQ(got.a, c.want.a) << c.frame << " at " << c.blend;
    }

    // copy_keys takes the source owner's keys times the factor and stops sharing.
    RndLightAnim *b = Make<RndLightAnim>("b");
    // Sharing is set up first so that the message has something to undo; afterwards b must own its
    // keys.
    b->SetKeysOwner(a);
    Send(b, "(copy_keys a 0.5)");
    EXPECT_EQ(b->KeysOwner(), b);
    ASSERT_EQ(b->ColorKeys().size(), 2u);
    // The factor applies to alpha too: (1, 0.5, 0, 1) * 0.5 is (0.5, 0.25, 0, 0.5).
    EXPECT_EQ(b->ColorKeys()[1].value, Orv::Color(0.5f, 0.25f, 0, 0.5f));
    EXPECT_EQ(a->ColorKeys()[1].value, Orv::Color(1, 0.5f, 0, 1)) << "the source is untouched";
    NoticeCatcher notices;
    // The named object exists but has the wrong type. It must be rejected before any scaling, or
    // the factor 2 would show in b's keys.
    Send(b, "(copy_keys light 2)");
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "main/b: copy_keys needs a light animation");
    EXPECT_EQ(b->ColorKeys()[1].value, Orv::Color(0.5f, 0.25f, 0, 0.5f)) << "nothing changed";

    // Revision 0 kept two more colour tracks around the one played.
    for (int rev = 0; rev <= 2; rev++) {
        SCOPED_TRACE(rev);
        RndLightAnim *old = Make<RndLightAnim>("old");
        Image im;
        im.Int(rev);
        if (rev >= 2) im.ObjectPart();
        im.Int(4).Float(0).Int(0);
        im.Str("light");
        // The 9s mark a track that must be read past and dropped; if they turned up in the loaded
        // keys, the wrong track was kept.
        if (rev == 0) im.Int(1).Floats({9, 9, 9, 9}).Float(0);
        im.Int(1).Floats({0.1f, 0.2f, 0.3f, 0.4f}).Float(6);
        if (rev == 0) im.Int(0);
        im.Str("a");
        old->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(old->Light(), light);
        ASSERT_EQ(old->ColorKeys().size(), 1u);
        EXPECT_EQ(old->ColorKeys()[0].value, Orv::Color(0.1f, 0.2f, 0.3f, 0.4f));
        // The loaded key goes into the animation's own list even though the record names another
        // animation as the owner.
        EXPECT_EQ(old->KeysOwner(), a);
        delete old;
    }
    delete b;
    delete a;
    delete light;
}

// Gives each test a particle system with a different range in each numeric field, so a value
// written to the wrong field is noticed. The end colours start equal, which makes their width
// zero.
class PartAnimTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mSys = Make<RndParticleSys>("sys");
        mAnim = Make<RndParticleSysAnim>("anim");
        mAnim->SetParticleSys(mSys);
        mSys->mStartColorLow.Set(0, 0, 0, 1);
        mSys->mStartColorHigh.Set(0.2f, 0.2f, 0.2f, 1);
        mSys->mEndColorLow.Set(1, 1, 1, 1);
        mSys->mEndColorHigh.Set(1, 1, 1, 1);
        mSys->mEmitRate.Set(10, 20);
        mSys->mSpeed.Set(1, 2);
        mSys->mLife.Set(3, 4);
        mSys->mStartSize.Set(5, 6);
    }
    void TearDown() override {
        // The animation goes before the system it drives, and the base fixture is torn down last
        // because both objects were made after its SetUp.
        delete mAnim;
        delete mSys;
        RndTest::TearDown();
    }
    RndParticleSys *mSys;
    RndParticleSysAnim *mAnim;
};

TEST_F(PartAnimTest, RangesAndColours) {
    mAnim->LifeKeys().push_back(Key<Vector2>(Vector2(7, 8), 0));
    mAnim->SetFrame(0, 1);
    EXPECT_EQ(mSys->mLife, Vector2(7, 8));
    EXPECT_EQ(mSys->mSpeed, Vector2(1, 2)) << "only the keyed range changes";
    EXPECT_EQ(mSys->mStartColorHigh, Orv::Color(0.2f, 0.2f, 0.2f, 1));

    // A colour key moves the low colour; the high one keeps its distance.
    mAnim->StartColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 0, 0, 1), 0));
    // The width is high minus low, (0.2, 0.2, 0.2, 0). Moving low to (1, 0, 0, 1) puts high at
    // (1.2, 0.2, 0.2, 1), with no clamp at 1.
    mAnim->SetFrame(0, 1);
    EXPECT_EQ(mSys->mStartColorLow, Orv::Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(mSys->mStartColorHigh.r, 1.2f);
    EXPECT_FLOAT_EQ(mSys->mStartColorHigh.g, 0.2f);
    EXPECT_FLOAT_EQ(mSys->mStartColorHigh.a, 1);
    // The width is taken from the current colours on each play, so low and high must move together
    // or the gap would change with every frame.
    mAnim->SetFrame(0, 1);
    EXPECT_FLOAT_EQ(mSys->mStartColorHigh.r, 1.2f) << "played again, the width stays";

    mAnim->EmitRateKeys().push_back(Key<Vector2>(Vector2(30, 40), 0));
    mAnim->EndColorKeys().push_back(Key<Orv::Color>(Orv::Color(0, 0, 1, 0), 12));
    // Half of the way from (10, 20) to (30, 40) is (20, 30). Frame 5 is before the only end colour
    // key, at 12, so that key's value holds and (1, 1, 1, 1) moves halfway to (0, 0, 1, 0).
    mAnim->SetFrame(5, 0.5f);
    EXPECT_EQ(mSys->mEmitRate, Vector2(20, 30));
    EXPECT_EQ(mSys->mEndColorLow, Orv::Color(0.5f, 0.5f, 1, 0.5f));
    EXPECT_EQ(mSys->mEndColorHigh, Orv::Color(0.5f, 0.5f, 1, 0.5f));
    Vector2 rate = mSys->mEmitRate;
    Orv::Color end = mSys->mEndColorLow, endHigh = mSys->mEndColorHigh;
    mAnim->SetFrame(5, 0);
    EXPECT_EQ(mSys->mEmitRate, rate) << "blend 0 keeps every value";
    EXPECT_EQ(mSys->mEndColorLow, end);
    EXPECT_EQ(mSys->mEndColorHigh, endHigh);
    // The end frame is the latest over all the lists: the end colour key at 12 beats the others at
    // 0.
    EXPECT_EQ(mAnim->EndFrame(), 12);
}

TEST_F(PartAnimTest, KeysRecordedAndShared) {
    mAnim->SetKey(10);
    mSys->mStartColorLow.Set(0.5f, 0.5f, 0.5f, 1);
    mSys->mLife.Set(9, 9);
    // Keying frame 10 again replaces the entry in each list, and keying 5 then goes in ahead of
    // it, so two keys remain.
    mAnim->SetKey(10);
    mAnim->SetKey(5);
    ASSERT_EQ(mAnim->LifeKeys().size(), 2u);
    EXPECT_EQ(mAnim->LifeKeys()[1].value, Vector2(9, 9)) << "the key at 10 replaced";
    EXPECT_EQ(mAnim->LifeKeys()[0].frame, 5);
    EXPECT_EQ(mAnim->StartColorKeys()[1].value, Orv::Color(0.5f, 0.5f, 0.5f, 1)) << "the low colour is keyed";
    EXPECT_EQ(mAnim->StartSizeKeys().size(), 2u);

    RndParticleSysAnim *user = Make<RndParticleSysAnim>("user");
    user->Copy(mAnim, Orv::kCopyInstance);
    EXPECT_EQ(user->KeysOwner(), mAnim);
    mSys->mSpeed.Set(7, 7);
    // Recording follows the owner as playback does: the third speed key lands in the owner's list
    // while the user's own list stays empty.
    user->SetKey(20);
    EXPECT_EQ(mAnim->SpeedKeys().size(), 3u) << "recorded into the owner's lists";
    EXPECT_TRUE(user->SpeedKeys().empty());
    // The speed is cleared first so that (7, 7) can come only from the key played next.
    mSys->mSpeed.Set(0, 0);
    user->SetFrame(20, 1);
    EXPECT_EQ(mSys->mSpeed, Vector2(7, 7));
    RndParticleSysAnim *copy = Make<RndParticleSysAnim>("copy");
    copy->Copy(user, Orv::kCopyFull);
    EXPECT_EQ(copy->KeysOwner(), copy);
    EXPECT_EQ(copy->SpeedKeys().size(), 3u);
    delete copy;
    delete user;
}

TEST_F(PartAnimTest, Records) {
    mAnim->SetKey(3);
    RndParticleSysAnim *back = RoundTrip(mAnim, "back");
    EXPECT_EQ(back->ParticleSys(), mSys);
    EXPECT_EQ(back->StartSizeKeys()[0].value, Vector2(5, 6));
    EXPECT_EQ(back->EmitRateKeys()[0].value, Vector2(10, 20));
    delete back;

    // The first records kept one emit rate, the high end a ratio of it.
    const struct {
        int rev;
        float ratio;
        Vector2 first, second;
    } cases[] = {{0, 1, Vector2(10, 10), Vector2(20, 20)}, {1, 1.5f, Vector2(10, 15), Vector2(20, 30)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rev);
        RndParticleSysAnim *old = Make<RndParticleSysAnim>("old");
        Image im;
        im.Int(c.rev).Int(4).Float(0).Int(0).Str("sys").Int(0).Int(0);
        im.Int(2).Float(10).Float(0).Float(20).Float(30);
        im.Str("");
        // The ratio comes after the keys in the record, so the high ends can be worked out only
        // once the whole list has been read.
        if (c.rev == 1) im.Float(c.ratio);
        old->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        ASSERT_EQ(old->EmitRateKeys().size(), 2u);
        EXPECT_EQ(old->EmitRateKeys()[0].value, c.first);
        EXPECT_EQ(old->EmitRateKeys()[1].value, c.second);
        EXPECT_EQ(old->EmitRateKeys()[1].frame, 30);
        EXPECT_EQ(old->KeysOwner(), old);
        delete old;
    }
    Image im;
    im.Int(4);
    NoticeCatcher notices;
    mAnim->Load(im.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new ParticleSysAnim");
}

} // namespace
