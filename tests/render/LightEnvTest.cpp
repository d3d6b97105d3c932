/*
 * Checks how lights and environments load, save, copy and answer properties, mostly against
 * hand-built binary records. The fixture's static writers put down a record field by field, in the
 * order a given revision kept it, and the tests load it and compare the getters. AllRead then
 * tells whether the reader got to the end of what was written, so a field tied to the wrong
 * revision shows up even when the values agree. Lights are listed in environment records by name,
 * so a light has to exist before a record that names it is loaded.
 */
#include "RndTestSupport.h"

namespace {

class LightEnvTest : public RndTest {
protected:
    // A transformable part of the latest revision, as classes other than "Trans" write it.
    static void TransPart(Image &im) {
        // LightRevisions looks for this 1 in WorldXfm after loading.
        im.Int(RndTransformable::TRANS_REV).Xfm(Translation(0, 1, 0)).Xfm(Translation(0, 1, 0));
        im.Int(0).Str("").Byte(0).Str("");
    }
    // Floats that later revisions dropped are filled with 9, so a reader that skips too few of
    // them finds a 9 where the range of 50 belongs. Revisions 0 and 1 have 4 + 8 + 2 + 1 + 3 = 18
    // floats after the transformable part, revision 2 has 10, and later ones have 5.
    static void LightRecord(Image &im, int rev) {
        im.Int(rev);
        if (rev >= 4) im.ObjectPart();
        TransPart(im);
        im.Floats({0.5f, 0.25f, 1, 1});
        if (rev < 2) im.Floats({9, 9, 9, 9, 9, 9, 9, 9});
        if (rev < 3) im.Floats({9, 9});
        im.Float(50);
        if (rev < 3) im.Floats({9, 9, 9});
        if (rev >= 1) im.Int(RndLight::kPoint);
        // Written as 0 because a new light has the colour flag set: a false after loading can only
        // have come from the record.
        if (rev >= 6) im.Byte(0).Byte(0);
    }
    // The lights go in as a count and then names, so a caller can list one twice or name one that
    // does not exist. The fog switch is a whole int in revision 0 and a byte from 1 on.
    static void EnvRecord(Image &im, int rev, std::initializer_list<const char *> lights) {
        im.Int(rev);
        if (rev >= 2) im.ObjectPart();
        if (rev < 3) im.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
        im.Int((int)lights.size());
        for (const char *l : lights) im.Str(l);
        im.Floats({0.1f, 0.2f, 0.3f, 1}).Floats({10, 20});
        if (rev == 0) im.Int(0);
        im.Floats({1, 0, 0, 1});
        if (rev > 0) {
            im.Byte(1);
        } else {
            im.Int(1);
        }
        if (rev >= 4) im.Byte(0);
        // The 50 is the fade end, kept apart from the 1000 that a new environment has.
        if (rev >= 5) im.Byte(1).Floats({5, 50});
    }
};

TEST_F(LightEnvTest, LightRevisions) {
    for (int rev = 0; rev <= RndLight::LIGHT_REV; rev++) {
        Image im;
        LightRecord(im, rev);
        RndLight *l = Make<RndLight>("l");
        l->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << rev;
        EXPECT_EQ(l->GetColor(), Orv::Color(0.5f, 0.25f, 1, 1)) << rev;
        EXPECT_EQ(l->Range(), 50) << rev;
        // Revision 0 keeps the type, and only revision 6 has the preset flags.
        EXPECT_EQ(l->LightType(), rev >= 1 ? RndLight::kPoint : RndLight::kDirectional) << rev;
        EXPECT_EQ(l->AnimateColorFromPreset(), rev < 6) << rev;
        EXPECT_EQ(l->WorldXfm().v.y, 1) << rev;
        delete l;
    }
}

TEST_F(LightEnvTest, LightRoundTripAndRefusal) {
    RndLight *l = Make<RndLight>("l");
    l->SetColor(Orv::Color(0.1f, 0.2f, 0.3f, 0.4f));
    l->SetRange(12);
    l->SetLightType(RndLight::kPoint);
    // Only one of the two preset flags is cleared, so the checks on the copy would catch the pair
    // being saved in one order and read in the other.
    l->SetProperty(Symbol("animate_position_from_preset"), DataNode(0));
    RndLight *back = RoundTrip(l, "back");
    EXPECT_EQ(back->GetColor(), Orv::Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(back->Range(), 12);
    EXPECT_EQ(back->LightType(), RndLight::kPoint);
    EXPECT_FALSE(back->AnimatePositionFromPreset());
    EXPECT_TRUE(back->AnimateColorFromPreset());

    NoticeCatcher notices;
    Image newer;
    // A revision one past the latest is turned down before its floats are applied. The range of 12
    // has to survive, and the caller gets a notice, not a failure.
    newer.Int(RndLight::LIGHT_REV + 1).Floats({0, 0, 0, 0});
    back->Load(newer.Stream());
    EXPECT_EQ(back->Range(), 12);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new Light");
}

TEST_F(LightEnvTest, LightProperties) {
    RndLight *l = Make<RndLight>("l");
    l->SetProperty(Symbol("color"), DataNode(0x00FF00));
    // Green is the middle byte, so this value does not show which end red is packed at. The fog
    // colour test does, with 0x0000FF giving red.
    EXPECT_EQ(l->GetColor(), Orv::Color(0, 1, 0, 1));
    EXPECT_EQ(l->Property(Symbol("color"))->Int(), 0x00FF00);
    l->SetProperty(Symbol("range"), DataNode(7));
    l->SetProperty(Symbol("type"), DataNode(0));
    EXPECT_EQ(l->Range(), 7);
    EXPECT_EQ(l->LightType(), RndLight::kPoint);
    // The transformable's property too.
    RndTransformable *p = Make<RndTransformable>("p");
    l->SetProperty(Symbol("trans_parent"), DataNode(p));
    EXPECT_EQ(l->TransParent(), p);

    RndLight *copy = Make<RndLight>("copy");
    // 99 differs from the source's 7, so the result tells whether a copy touched the range: the
    // merge leaves it alone, and the full copy takes it.
    copy->SetRange(99);
    copy->Copy(l, Orv::kCopyMerge);
    EXPECT_EQ(copy->GetColor(), Orv::Color(0, 1, 0, 1));
    EXPECT_EQ(copy->LightType(), RndLight::kPoint);
    EXPECT_EQ(copy->Range(), 99);
    copy->Copy(l, Orv::kCopyFull);
    EXPECT_EQ(copy->Range(), 7);
}

TEST_F(LightEnvTest, EnvironRevisions) {
    RndLight *l = Make<RndLight>("l");
    for (int rev = 0; rev <= RndEnviron::ENVIRON_REV; rev++) {
        Image im;
        EnvRecord(im, rev, {"l"});
        RndEnviron *e = Make<RndEnviron>("e");
        e->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << rev;
        // Asserted, since the next check dereferences the first entry.
        ASSERT_EQ(e->Lights().size(), 1) << rev;
        EXPECT_EQ(*e->Lights().begin(), l);
        EXPECT_EQ(e->AmbientColor(), Orv::Color(0.1f, 0.2f, 0.3f, 1)) << rev;
        EXPECT_EQ(e->FogEnd(), 20) << rev;
        EXPECT_EQ(e->FogColor(), Orv::Color(1, 0, 0, 1)) << rev;
        EXPECT_TRUE(e->FogEnable()) << rev;
        // Older records keep what a new environment has.
        EXPECT_EQ(e->AnimateFromPreset(), rev < 4) << rev;
        EXPECT_EQ(e->FadeOut(), rev >= 5) << rev;
        EXPECT_EQ(e->FadeEnd(), rev >= 5 ? 50 : 1000) << rev;
        delete e;
    }
}

TEST_F(LightEnvTest, EnvironLightList) {
    NoticeCatcher notices;
    RndLight *l = Make<RndLight>("l");
    RndLight *m = Make<RndLight>("m");
    RndEnviron *e = Make<RndEnviron>("e");
    e->AddLight(l);
    // The second add of the same light is turned down with a notice, so the list holds l and m.
    e->AddLight(l);
    e->AddLight(m);
    EXPECT_EQ(e->Lights().size(), 2);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "l already in e");
    // Deleting a light has to take it out of the list, or the environment would keep a pointer to
    // a dead object.
    delete m;
    EXPECT_EQ(e->Lights().size(), 1);

    // A record can list a light twice; removing it removes both.
    Image im;
    // The environment still lists l here, so a size of 2 and not 3 after the load shows that
    // loading replaces the list. Unlike AddLight, loading accepts the duplicate.
    EnvRecord(im, RndEnviron::ENVIRON_REV, {"l", "l"});
    e->Load(im.Stream());
    EXPECT_EQ(e->Lights().size(), 2);
    Send(e, "(remove_light l)");
    EXPECT_TRUE(e->Lights().empty());
    e->AddLight(l);
    Send(e, "(remove_all_lights)");
    EXPECT_TRUE(e->Lights().empty());
}

TEST_F(LightEnvTest, EnvironMissingLightsLeaveNoEntry) {
    NoticeCatcher notices;
    Image im;
    // No object is called "gone", so the entry is dropped rather than kept as a null light. The
    // notices are caught but not compared.
    EnvRecord(im, RndEnviron::ENVIRON_REV, {"gone"});
    RndEnviron *e = Make<RndEnviron>("e");
    e->Load(im.Stream());
    EXPECT_TRUE(e->Lights().empty());
}

TEST_F(LightEnvTest, EnvironPropertiesCopyAndSelection) {
    RndEnviron *e = Make<RndEnviron>("e");
    e->SetProperty(Symbol("fog_color"), DataNode(0x0000FF));
    EXPECT_EQ(e->FogColor(), Orv::Color(1, 0, 0, 1));
    EXPECT_EQ(e->Property(Symbol("fog_color"))->Int(), 255);
    e->SetProperty(Symbol("fog_enable"), DataNode(3));
    e->SetProperty(Symbol("fade_start"), DataNode(4.5f));
    EXPECT_TRUE(e->FogEnable());
    EXPECT_EQ(e->FadeStart(), 4.5f);
    RndLight *l = Make<RndLight>("l");
    e->InsertProperty(Array("(lights 0)"), DataNode(l));
    EXPECT_EQ(e->PropertySize(Array("(lights)")), 1);

    RndEnviron *copy = Make<RndEnviron>("copy");
    // The merge leaves fog and lights as a new environment has them; the full copy brings both
    // over.
    copy->Copy(e, Orv::kCopyMerge);
    EXPECT_FALSE(copy->FogEnable());
    EXPECT_TRUE(copy->Lights().empty());
    copy->Copy(e, Orv::kCopyFull);
    EXPECT_TRUE(copy->FogEnable());
    EXPECT_EQ(copy->Lights().size(), 1);

    copy->Select();
    EXPECT_EQ(RndEnviron::sCurrent, copy);
    // sCurrent is static and outlives the object, so deleting the selected environment has to
    // reset it.
    delete copy;
    EXPECT_EQ(RndEnviron::sCurrent, nullptr);
}

TEST_F(LightEnvTest, NewerEnvironRecordsAreRefused) {
    NoticeCatcher notices;
    RndEnviron *e = Make<RndEnviron>("e");
    Image im;
    im.Int(RndEnviron::ENVIRON_REV + 1).Int(0);
    e->Load(im.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new Environ");
}

} // namespace
