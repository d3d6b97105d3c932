/*
 * Checks the entries a light preset keeps for spotlights, environments and lights, and the
 * keyframes that hold them. Entries are built in memory or read from byte images, then compared,
 * blended towards another entry or applied to real objects. A record carries no revision of its
 * own: loading depends on the static LightPreset::gRev, which has to be set before each Load. Fog
 * blending likewise depends on the static current camera. The fixture resets both so that one test
 * does not leak into the next.
 */
#include "WorldTestSupport.h"
#include "support/Capture.h"
#include "char/Character.h"
#include "math/Rot.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "world/LightPreset.h"
#include <cfloat>
#include <functional>

namespace {

typedef LightPreset::SpotlightEntry SpotEntry;
typedef LightPreset::EnvironmentEntry EnvEntry;
typedef LightPreset::EnvLightEntry LightEntry;

// Supplies a preset inside the venue, needed to construct spotlight entries and keyframes, and
// helpers to write and read spotlight records.
class LightEntryTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        mPreset = Make<LightPreset>("preset", mVenue);
        // Eight is the newest revision used here; tests of older records lower it themselves.
        LightPreset::gRev = 8;
    }
    void TearDown() override {
        LightPreset::gRev = 0;
        // The fog test makes the fixture's camera current, and the static pointer must not outlive
        // it.
        RndCam::sCurrent = nullptr;
        WorldTest::TearDown();
    }
    // A spotlight entry record as any revision writes it.
    Image SpotRecord(int rev, const char *target, const char *subpart, float intensity = 0.5f,
                     Orv::Quat dir = Orv::Quat(0, 0, 0.6f, 0.8f), unsigned char flare = 1, int steps = 4) {
        Image im;
        // The fields run intensity, direction as x, y, z, w, colour with alpha, target name and
        // subpart name. The two flare fields exist from revision 2 on.
        im.Float(intensity).Floats({dir.x, dir.y, dir.z, dir.w}).Floats({1, 0.5f, 0, 1}).Str(target).Str(subpart);
        if (rev >= 2) im.Byte(flare).Int(steps);
        return im;
    }
    SpotEntry LoadSpot(int rev, Image &im) {
        // The revision has to be in place before Load, as it decides which fields are read.
        // Checking that the image is used up catches a wrong branch, which would leave bytes over.
        LightPreset::gRev = rev;
        SpotEntry e(mPreset);
        MemStream &s = im.Stream();
        e.Load(s);
        EXPECT_TRUE(im.AllRead());
        return e;
    }
    LightPreset *mPreset = nullptr;
};

TEST_F(LightEntryTest, SpotlightEntryRecordsBranchOnRevision) {
    Marker("truss", Vector3(0, 5, 0));
    Character *hero = Make<Character>("hero", mVenue);
    RndTransformable *pelvis = new RndTransformable;
    // Naming the pelvis into the character gives hero a part to be found there, which truss, a
    // plain transform, cannot have.
    pelvis->SetName("bone_pelvis.mesh", hero);
    // In the flags, 1 is the flare switch, and 2 is lost when a named target cannot be found, so
    // the ghost case ends at 1 and the rest at 3. At revision 7 a character target ends up with
    // the pelvis as its subpart, even where the record names bone_head.mesh. At 8 an empty subpart
    // stays empty.
    const struct {
        int rev;
        const char *target;
        const char *subpart;
        unsigned char flags;
        unsigned char steps;
        const char *subpartAfter;
        bool directionKept;
    } kCases[] = {
        {1, "truss", "", 3, 0, "", false},          // flare fields absent: enabled, no steps
        {1, "ghost", "", 1, 0, "", false},          // a lost target has no direction
        {8, "", "", 3, 4, "", true},                // untargeted: the stored direction stands
        {2, "truss", "", 3, 4, "", false},          // targeted: worked out from the target
        {7, "hero", "", 3, 4, "bone_pelvis.mesh", false},
        {8, "hero", "", 3, 4, "", false},
        {7, "hero", "bone_head.mesh", 3, 4, "bone_pelvis.mesh", false},
        {7, "truss", "", 3, 4, "", false},           // not a character: left alone
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::to_string(c.rev) + " " + c.target + " " + c.subpart);
        Image im = SpotRecord(c.rev, c.target, c.subpart);
        SpotEntry e = LoadSpot(c.rev, im);
        EXPECT_EQ(e.mFlags, c.flags);
        EXPECT_EQ(e.mFlareSteps, c.steps);
        EXPECT_EQ(e.mTargetSubpart, Symbol(c.subpartAfter));
        EXPECT_EQ(e.mDirection == Orv::Quat(0, 0, 0.6f, 0.8f), c.directionKept);
        // With a target named, found or not, the direction read from the record is dropped for an
        // all-zero one, which is no rotation at all.
        if (!c.directionKept) {
            EXPECT_EQ(e.mDirection, Orv::Quat(0, 0, 0, 0));
        }
        EXPECT_EQ(e.mTarget.Ptr() != nullptr, std::string(c.target) == "truss" || std::string(c.target) == "hero");
    }
}

TEST_F(LightEntryTest, FlareFieldsKeepOnlyTheirLowBits) {
    // The flare switch is off, leaving flag 2 alone, and the step count 0x1ff is cut to its low
    // byte: 511 becomes 255.
    Image im = SpotRecord(2, "", "", 0.5f, Orv::Quat(0, 0, 0, 1), 0, 0x1ff);
    SpotEntry e = LoadSpot(2, im);
    EXPECT_EQ(e.mFlags, 2);
    EXPECT_EQ(e.mFlareSteps, 0xff);
}

TEST_F(LightEntryTest, PackedChannelsComeBackAtMostOneStepLower) {
    for (int b = 0; b < 256; b++) {
        SpotEntry e(mPreset);
        e.mColor = (uint32_t)(b | b << 8 | b << 16);
        // The largest value is 255 * 200 = 51000, which still fits in 16 bits.
        e.mIntensity = (uint16_t)(b * 200);
        e.mFlags = 2;
        MemStream s;
        e.Save(s);
        s.Seek(0, BinStream::kSeekBegin);
        SpotEntry back(mPreset);
        back.Load(s);
        ASSERT_TRUE(s.Eof());
        // Save writes each channel as a fraction and Load scales it back and cuts off the
        // decimals. A product that lands just under a whole number therefore comes back one lower,
        // but never higher.
        for (int shift : {0, 8, 16}) {
            int got = back.mColor >> shift & 0xff;
            EXPECT_TRUE(got == b || got == b - 1) << b;
        }
        // Alpha is written as 1 but is not kept in the packed colour, so the top byte has to read
        // back as 0.
        EXPECT_EQ(back.mColor >> 24, 0u);
        EXPECT_LE(back.mIntensity, e.mIntensity);
        EXPECT_GE(back.mIntensity + 1, e.mIntensity);
    }
    // The alpha written is always 1 and the stored direction goes out whole.
    SpotEntry e(mPreset);
    e.mDirection.Set(0.1f, 0.2f, 0.3f, 0.4f);
    MemStream s;
    e.Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    // The first nine floats of a record are the intensity, four of direction and four of colour.
    // So f[2] is the direction's y and f[8] the alpha.
    float f[9];
    for (float &x : f) s >> x;
    EXPECT_EQ(f[2], 0.2f);
    EXPECT_EQ(f[8], 1.0f);
}

TEST_F(LightEntryTest, PackingWrapsOutOfRangeValuesAndNaNIsZero) {
    // Packing multiplies by 255, drops the fraction and keeps the bits under the mask. So 0.5
    // gives 127.5 and then 127; 1.5 gives 382, of which the low byte is 126; and -1/255 gives -1,
    // whose low byte is 255. Nothing is clamped. NaN, infinity and a number as large as 3e30 come
    // out as 0.
    const struct {
        float v;
        uint32_t mask;
        uint32_t packed;
    } kCases[] = {
        {1.0f, 0xff, 255},       {0.5f, 0xff, 127},    {1.5f, 0xff, 126},    {-1 / 255.0f, 0xff, 255},
        {NAN, 0xff, 0},          {INFINITY, 0xff, 0},  {3e30f, 0xffff, 0},   {300.0f, 0xffff, 76500 & 0xffff},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(LightPackChannel(c.v, c.mask), c.packed);
    }
}

TEST_F(LightEntryTest, EntriesCompareFieldByField) {
    RndTransformable *t = Marker("t", Vector3(0, 1, 0));
    SpotEntry base(mPreset);
    base.mIntensity = 100;
    base.mColor = 0x102030;
    base.mDirection.Set(0, 0, 0, 1);
    // Each change touches one field, so a comparison that forgets a field fails at that index. The
    // last one moves x by only 1e-30, so the comparison must be exact, with no tolerance.
    std::vector<std::function<void(SpotEntry &)>> spotChanges = {
        [](SpotEntry &e) { e.mIntensity++; },           [](SpotEntry &e) { e.mFlags &= ~2; },
        [](SpotEntry &e) { e.mFlareSteps = 1; },        [t](SpotEntry &e) { e.mTarget = t; },
        [](SpotEntry &e) { e.mTargetSubpart = "x"; },   [](SpotEntry &e) { e.mColor ^= 0x10000; },
        [](SpotEntry &e) { e.mDirection.w = 0.5f; },    [](SpotEntry &e) { e.mDirection.x = -0.0f + 1e-30f; },
    };
    SpotEntry same = base;
    EXPECT_FALSE(same != base);
    for (size_t i = 0; i < spotChanges.size(); i++) {
        SpotEntry e = base;
        spotChanges[i](e);
        EXPECT_TRUE(e != base) << "spotlight change " << i;
    }

    EnvEntry env;
    env.mAmbientColor.Set(0.2f, 0.3f, 0.4f, 1);
    // The ambient change is the smallest step a float can make, which again rules out a tolerance.
    std::vector<std::function<void(EnvEntry &)>> envChanges = {
        [](EnvEntry &e) { e.mFogEnable = true; },
        [](EnvEntry &e) { e.mFogStart = 1; },
        [](EnvEntry &e) { e.mFogEnd = 1; },
        [](EnvEntry &e) { e.mAmbientColor.b = std::nextafter(e.mAmbientColor.b, 1.0f); },
        [](EnvEntry &e) { e.mFogColor.a = 1; },
    };
    EXPECT_FALSE(EnvEntry(env) != env);
    for (size_t i = 0; i < envChanges.size(); i++) {
        EnvEntry e = env;
        envChanges[i](e);
        EXPECT_TRUE(e != env) << "environment change " << i;
    }

    LightEntry light;
    // FLT_MIN against 0 is the same kind of test for the light's colour.
    std::vector<std::function<void(LightEntry &)>> lightChanges = {
        [](LightEntry &e) { e.mRange = 1; },         [](LightEntry &e) { e.mType = 1; },
        [](LightEntry &e) { e.mRotation.z = 1; },    [](LightEntry &e) { e.mPosition.y = 1; },
        [](LightEntry &e) { e.mColor.g = FLT_MIN; },
    };
    EXPECT_FALSE(LightEntry(light) != light);
    for (size_t i = 0; i < lightChanges.size(); i++) {
        LightEntry e = light;
        lightChanges[i](e);
        EXPECT_TRUE(e != light) << "light change " << i;
    }
}

TEST_F(LightEntryTest, EnvironmentBlendFadesFogToTheFarPlane) {
    // The far plane at 1000 is the distance that fog fades to in the cases below.
    mCam->SetFrustum(1, 1000, 0.8f);
    // Without fog on the other side, both distances head for the far plane: halfway from 10 to
    // 1000 is 505, and from 20 it is 510. At the end both are 1000 and fog goes off. With no
    // current camera FLT_MAX takes the far plane's place. With fog on both sides the other entry's
    // 30 and 40 are used, so halfway gives 20 and 30.
    const struct {
        bool camera;
        bool otherFog;
        float t;
        float start;
        float end;
        bool fogAfter;
    } kCases[] = {
        {true, false, 0.5f, 505, 510, true},
        {true, false, 1, 1000, 1000, false},
        {false, false, 0.5f, FLT_MAX / 2, FLT_MAX / 2, true},
        {true, true, 0.5f, 20, 30, true},
        {true, true, 1, 30, 40, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::to_string(c.camera) + std::to_string(c.otherFog) + std::to_string(c.t));
        RndCam::sCurrent = c.camera ? mCam : nullptr;
        EnvEntry a, b;
        a.mFogEnable = true;
        a.mFogStart = 10;
        a.mFogEnd = 20;
        a.mFogColor.Set(0, 0, 0, 1);
        a.mAmbientColor.Set(0, 0, 1, 1);
        b.mFogEnable = c.otherFog;
        // These distances and the white fog colour must have no effect in the cases where the
        // other entry's fog is off.
        b.mFogStart = 30;
        b.mFogEnd = 40;
        b.mFogColor.Set(1, 1, 1, 1);
        b.mAmbientColor.Set(1, 0, 0, 1);
        a.Animate(b, c.t);
        EXPECT_FLOAT_EQ(a.mFogStart, c.start);
        EXPECT_FLOAT_EQ(a.mFogEnd, c.end);
        EXPECT_EQ(a.mFogEnable, c.fogAfter);
        EXPECT_FLOAT_EQ(a.mAmbientColor.r, c.t);
        // The fog colour blends only towards an entry that has fog; otherwise it stays as it was,
        // so fog fades out in its own colour.
        EXPECT_FLOAT_EQ(a.mFogColor.r, c.otherFog ? c.t : 0);
    }
}

TEST_F(LightEntryTest, LightBlendKeepsPositionsExactAtTheEnds) {
    LightEntry from, to;
    from.mPosition.Set(0.1f, 0.2f, 0.3f);
    from.mRotation.Set(0, 0, 0, 1);
    to.mPosition.Set(7.7f, -3.3f, 1.1f);
    to.mRotation.Set(0, 0, 0, -1); // the same turn the long way round
    to.mType = 1;
    to.mRange = 10;
    const struct {
        float t;
        Vector3 pos;
    } kCases[] = {{0, from.mPosition}, {1, to.mPosition}};
    // Positions are compared exactly. Adding a scaled difference to the start can miss the end by
    // a rounding step, and that would fail here at 1.
    for (const auto &c : kCases) {
        LightEntry e = from;
        e.Animate(to, c.t);
        EXPECT_EQ(e.mPosition.x, c.pos.x);
        EXPECT_EQ(e.mPosition.y, c.pos.y);
        EXPECT_EQ(e.mPosition.z, c.pos.z);
        // The type is not taken over, even at the very end of the blend.
        EXPECT_EQ(e.mType, 0);
        EXPECT_FLOAT_EQ(e.mRange, 10 * c.t);
    }
    // Halfway between a turn and its negation is still that turn: the short arc.
    LightEntry e = from;
    // A plain mix of w = 1 and w = -1 would give 0 at the middle, with no turn left to normalize.
    // One side has to be negated first.
    e.Animate(to, 0.5f);
    EXPECT_NEAR(std::fabs(e.mRotation.w), 1, 1e-5f);
    EXPECT_FLOAT_EQ(e.mPosition.x, (0.1f + 7.7f) / 2);
}

TEST_F(LightEntryTest, SpotlightBlendTakesTargetOnlyAtTheEnd) {
    Spotlight *spot = Make<Spotlight>("spot", mVenue);
    RndTransformable *t = Marker("t", Vector3(0, 0, -5));
    SpotEntry from(mPreset), to(mPreset);
    from.mIntensity = 0;
    from.mColor = 0x0000ff;
    from.mDirection.Set(0, 0, 0, 1);
    to.mIntensity = 255;
    to.mColor = 0xff0000;
    to.mTarget = t;
    to.mFlareSteps = 3;
    SpotEntry half = from;
    // The spotlight is passed in because the direction towards a target depends on where the light
    // stands.
    half.Animate(spot, to, 0.5f);
    // Half of 255 is 127.5, cut to 127, which is 0x7f. Blue falls to that value while red rises to
    // it, giving 0x7f007f.
    EXPECT_EQ(half.mIntensity, 127);
    EXPECT_EQ(half.mColor, 0x7f007fu);
    // The target and the flare steps cannot be blended, so they stay with the old entry until the
    // blend reaches 1. The direction already turns on the way.
    EXPECT_EQ(half.mTarget.Ptr(), nullptr);
    EXPECT_EQ(half.mFlareSteps, 0);
    EXPECT_NE(half.mDirection, Orv::Quat(0, 0, 0, 0));

    SpotEntry end = from;
    end.Animate(spot, to, 1);
    EXPECT_EQ(end.mTarget.Ptr(), t);
    EXPECT_EQ(end.mFlareSteps, 3);
    // Aimed straight down: the local +y turned onto -z.
    Orv::Matrix3 m;
    MakeRotMatrix(end.mDirection, m);
    EXPECT_TRUE(Near(m.y, Vector3(0, 0, -1)));
}

TEST_F(LightEntryTest, MissingSubpartsFailInsideADirectoryAndAreOnlyReportedElsewhere) {
    Spotlight *spot = Make<Spotlight>("spot", mVenue);
    Character *hero = Make<Character>("hero", mVenue);
    SpotEntry e(mPreset);
    e.mTarget = hero;
    // The character is a directory, and this part is not in it, so looking it up is a hard
    // failure.
    e.mTargetSubpart = "bone_head.mesh";
    Orv::Quat q;
    EXPECT_FAILS_WITH(e.CalculateDirection(spot, q), "Could not find bone_head.mesh");
    e.mTarget = Marker("t", Vector3(0, 3, 0));
    // Set up after the failing call, so the one notice counted below comes from the marker, which
    // is not a directory.
    NoticeCatcher notices;
    e.CalculateDirection(spot, q);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Spotlight spot: Target t does not have subpart bone_head.mesh"),
              std::string::npos);
    // Aimed at the target itself, straight along +y.
    Orv::Matrix3 m;
    MakeRotMatrix(q, m);
    EXPECT_TRUE(Near(m.y, Vector3(0, 1, 0)));
}

TEST_F(LightEntryTest, EnvironmentsAndLightsMoveTowardsTheirEntries) {
    RndEnviron *env = Make<RndEnviron>("env", mVenue);
    env->SetAmbientColor(Orv::Color(0, 0, 0, 1));
    env->SetProperty(Symbol("fog_enable"), DataNode(0));
    EnvEntry e;
    e.mAmbientColor.Set(0, 0, 1, 1);
    e.mFogEnable = true;
    e.mFogStart = 5;
    e.mFogEnd = 50;
    LightPreset::AnimateEnvFromPreset(env, e, 0.5f);
    EXPECT_FLOAT_EQ(env->AmbientColor().b, 0.5f);
    // Colour moves halfway, but fog is a switch and stays off until the blend reaches 1.
    EXPECT_FALSE(env->FogEnable());
    LightPreset::AnimateEnvFromPreset(env, e, 1);
    EXPECT_TRUE(env->FogEnable());
    EXPECT_EQ(env->FogEnd(), 50);
    EnvEntry back;
    LightPreset::FillEnvPresetData(env, back);
    // Reading the environment back gives an entry exactly equal to the one applied, so a full
    // blend leaves nothing of the old values.
    EXPECT_FALSE(back != e);

    RndLight *light = Make<RndLight>("light", mVenue);
    // These two settings let a preset drive the light's colour and position, and both are checked
    // below.
    light->SetProperty(Symbol("animate_color_from_preset"), DataNode(1));
    light->SetProperty(Symbol("animate_position_from_preset"), DataNode(1));
    light->SetColor(Orv::Color(0, 0, 0, 1));
    LightEntry target;
    target.mColor.Set(1, 1, 1, 1);
    target.mRange = 100;
    target.mPosition.Set(10, 0, 0);
    // A quarter turn about the z axis.
    target.mRotation = Orv::Quat(Vector3(0, 0, 1), 1.5707964f);
    LightPreset::AnimateLightFromPreset(light, target, 0);
    EXPECT_TRUE(Near(light->WorldXfm().v, Vector3(0, 0, 0)));
    LightPreset::AnimateLightFromPreset(light, target, 1);
    EXPECT_TRUE(Near(light->WorldXfm().v, Vector3(10, 0, 0)));
    LightEntry got;
    LightPreset::FillLightPresetData(light, got);
    EXPECT_FLOAT_EQ(got.mColor.r, 1);
    // A rotation and its negation are the same turn, so the dot product is compared without its
    // sign.
    EXPECT_NEAR(std::fabs(Dot(got.mRotation, target.mRotation)), 1, 1e-4f);
}

TEST_F(LightEntryTest, KeyframesReadTheirDescriptionFromRevisionSix) {
    Marker("t", Vector3(0, 1, 0));
    // The environment is added before the keyframe is made, because a new keyframe gets one entry
    // for each environment of the preset.
    mPreset->AddEnvironment(Make<RndEnviron>("env", mVenue));
    LightPreset::Keyframe k(mPreset);
    ASSERT_EQ(k.mEnvironmentEntries.size(), 1u);
    k.duration = 480;
    k.mFadeOutTime = 120;
    k.description = "wash";
    k.mSpotlightEntries.push_back(SpotEntry(mPreset));
    k.mSpotlightEntries[0].mTarget = mVenue->Find<RndTransformable>("t");
    k.mLightEntries.resize(2);
    k.mLightEntries[1].mRange = 7;
    for (int rev : {5, 6, 8}) {
        SCOPED_TRACE(rev);
        // Saving is done at revision 8 each time, and only the reading side is set to the older
        // revision.
        LightPreset::gRev = 8;
        MemStream s;
        k.Save(s);
        LightPreset::gRev = rev;
        // The flag is static and read by code outside this test, so it is raised just for the
        // constructor and lowered at once.
        LightPreset::sLoading = true;
        LightPreset::Keyframe back(mPreset);
        LightPreset::sLoading = false;
        s.Seek(0, BinStream::kSeekBegin);
        back.Load(s);
        EXPECT_EQ(back.duration, 480);
        EXPECT_EQ(back.mFadeOutTime, 120);
        ASSERT_EQ(back.mSpotlightEntries.size(), 1u);
        EXPECT_EQ(back.mSpotlightEntries[0].mTarget.Ptr(), k.mSpotlightEntries[0].mTarget.Ptr());
        ASSERT_EQ(back.mLightEntries.size(), 2u);
        EXPECT_EQ(back.mLightEntries[1].mRange, 7);
        // The description is the last field. Read at revision 5 it stays empty, and its bytes are
        // left in the stream.
        EXPECT_EQ(std::string(back.description.c_str()), rev >= 6 ? "wash" : "");
        // An older record ends before the description.
        EXPECT_EQ(s.Eof(), rev >= 6);
    }
}

TEST_F(LightEntryTest, KeyframesAreMadeToMatchTheObjectLists) {
    LightPreset::Keyframe working(mPreset);
    // The working keyframe has one environment more and two lights fewer than the other, so one
    // call has to grow a list and shrink a list.
    working.mEnvironmentEntries.resize(2);
    working.mEnvironmentEntries[1].mFogEnd = 9;
    working.mLightEntries.resize(1);
    LightPreset::Keyframe k(mPreset);
    k.mEnvironmentEntries.resize(1);
    k.mLightEntries.resize(3);
    EXPECT_TRUE(k.MatchLists(working));
    ASSERT_EQ(k.mEnvironmentEntries.size(), 2u);
    // The added entry is a copy of the working one at the same place, not a blank one, which would
    // lack the 9.
    EXPECT_EQ(k.mEnvironmentEntries[1].mFogEnd, 9);
    EXPECT_EQ(k.mLightEntries.size(), 1u);
    // The result tells whether anything had to change, so a second call on lists that already
    // match gives false.
    EXPECT_FALSE(k.MatchLists(working));
}

} // namespace
