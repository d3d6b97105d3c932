/*
 * Checks how a character chooses and draws its detail level, bounds itself with a sphere, and
 * casts its shadows. Level choice is tested first on plain sizes, then on the size a camera
 * yields, and last through Draw, where counting drawables show which groups were really drawn. The
 * shadow tests cover two separate paths: flattening bones onto a plane, and rendering the
 * character into a light's view. Expected values come from simple geometry, mostly with the light
 * straight above.
 */
#include "CharTestSupport.h"
#include "os/System.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include <cmath>

namespace {

class CharacterDrawTest : public CharTest {
protected:
    // A character with one group per threshold.
    Character *WithLevels(const std::vector<float> &thresholds) {
        Character *ch = Make<Character>("char");
        for (size_t i = 0; i < thresholds.size(); i++) {
            RndGroup *g = Make<RndGroup>(MakeString("lod%d.grp", (int)i), ch);
            // The list grows by one before its new last entry is filled, so the index is in range.
            ch->Lods().Resize((int)i + 1);
            ch->Lods()[i].mScreenSize = thresholds[i];
            ch->Lods()[i].mGroup = g;
        }
        return ch;
    }
    // True when a ball of radius r around p fits into the sphere, with a small slack for rounding.
    static bool Inside(const Sphere &s, const Vector3 &p, float r) {
        return Distance(s.center, p) + r <= s.radius + 1e-3f;
    }
    // A light straight above the origin: its y axis points down.
    static Transform LightAbove() {
        Transform l;
        l.m.x.Set(1, 0, 0);
        l.m.y.Set(0, 0, -1);
        l.m.z.Set(0, 1, 0);
        l.v.Set(0, 0, 100);
        return l;
    }
};

TEST_F(CharacterDrawTest, LevelChoice) {
    // The two edges for a threshold of 4 are 4.36 and 3.64. Between them the current level stays,
    // so 3.8 keeps level 0 and 4.2 keeps level 1, and a character near the threshold does not
    // flicker between levels.
    const float grow0 = 4 * 1.09f, shrink0 = 4 * 0.91f;
    const struct {
        const char *what;
        std::vector<float> thresholds;
        int minLod, current;
        float size;
        int level;
    } cases[] = {
        {"one level, tiny", {5}, 0, 0, 0.001f, 0},
        {"one level, huge", {5}, 0, 0, 100, 0},
        {"none", {}, 0, 0, 1, -1},
        {"large: the first", {4, 2, 1}, 0, 0, 10, 0},
        {"small: the last, never tested", {4, 2, 1}, 0, 0, 0.001f, 2},
        {"minimum above the last clamps", {4, 2, 1}, 7, 0, 10, 2},
        {"negative minimum starts at 0", {4, 2, 1}, -3, 0, 10, 0},
        {"minimum skips the finer levels", {4, 2, 1}, 1, 1, 10, 1},
        {"exactly at threshold x 0.91 is taken", {4, 2, 1}, 0, 0, shrink0, 0},
        {"just below it is left", {4, 2, 1}, 0, 0, shrink0 * 0.999f, 1},
        {"smaller than the threshold, not by 9 %: stays", {4, 2, 1}, 0, 0, 3.8f, 0},
        {"back to a finer level needs 9 % more", {4, 2, 1}, 0, 1, 4.2f, 1},
        {"exactly at threshold x 1.09 is taken back", {4, 2, 1}, 0, 1, grow0, 0},
        {"outside the frustum: the first level at 0 or less", {4, 0, -1}, 0, 0, 0, 1},
        {"outside the frustum: else the last", {4, 2, 1}, 0, 0, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Character *ch = WithLevels(c.thresholds);
        // The current level has to be set first, because it decides which of the two edges
        // applies.
        ch->SetLod(c.current);
        ch->SetMinLod(c.minLod);
        EXPECT_EQ(ch->ChooseLod(c.size), c.level);
        delete ch;
    }
}

TEST_F(CharacterDrawTest, ScreenSizeFromTheCamera) {
    Character *ch = Make<Character>("char");
    ch->SetSphere(Sphere(Vector3(0, 0, 36), 40));
    EXPECT_FLOAT_EQ(ch->ComputeScreenSize(nullptr), 1);
    RndCam *cam = Make<RndCam>("cam");
    cam->SetFrustum(1, 1000, 0.8f);
    Transform x;
    x.Reset();
    x.v.Set(0, -200, 36);
    cam->SetLocalXfm(x);
    // The frustum's 0.8 is the full angle, so half of it enters the tangent: 1 / tan(0.4) is about
    // 2.365, and over the distance of 200 about 0.0118, before the screen height. The sphere's
    // radius of 40 plays no part.
    float expect = 1 / std::tan(0.4f) / 200 * cam->ScreenRect().h;
    EXPECT_NEAR(ch->ComputeScreenSize(cam), expect, expect * 1e-4f);
    // Facing away.
    x.m.x.Set(-1, 0, 0);
    x.m.y.Set(0, -1, 0);
    cam->SetLocalXfm(x);
    EXPECT_EQ(ch->ComputeScreenSize(cam), 0);
}

TEST_F(CharacterDrawTest, DrawingShowsOneLevel) {
    Character *ch = WithLevels({0.01f, 0});
    TestDraw *fine = Make<TestDraw>("fine.mesh", ch);
    TestDraw *coarse = Make<TestDraw>("coarse.mesh", ch);
    ch->Lods()[0].Group()->AddObject(fine, nullptr);
    ch->Lods()[1].Group()->AddObject(coarse, nullptr);
    ch->SetSphere(Sphere(Vector3(0, 0, 36), 40));
    ch->SyncObjects();
    RndCam *cam = Make<RndCam>("cam");
    cam->SetFrustum(10, 5000, 0.8f);
    const struct {
        float distance;
        int level, fine, coarse;
    } cases[] = {{100, 0, 1, 0}, {1500, 1, 1, 1}, {100, 0, 2, 1}};
    // The draw counts add up over the cases, so the third expects 2 and 1. Before the screen
    // height is applied, the size is about 0.024 at distance 100 and 0.0016 at 1500, on either
    // side of the threshold 0.01.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.distance);
        Transform x;
        x.Reset();
        x.v.Set(0, -c.distance, 36);
        cam->SetLocalXfm(x);
        // Draw is handed no camera, so the one to measure with has to be selected first.
        cam->Select();
        ch->Draw(RndDrawable::kDrawNormal);
        EXPECT_EQ(ch->CurLod(), c.level);
        EXPECT_EQ(fine->mDrawn, c.fine);
        EXPECT_EQ(coarse->mDrawn, c.coarse);
        EXPECT_EQ(ch->CurGroup(), ch->Lods()[c.level].Group());
        EXPECT_FALSE(ch->Lods()[1 - c.level].Group()->Showing());
    }
}

TEST_F(CharacterDrawTest, SpheresFromBonesAndReach) {
    Character *ch = Make<Character>("char");
    Bone("bone_pelvis.trans", ch, Vector3(0, 0, 30));
    Bone("bone_head.trans", ch, Vector3(0, 0, 60));
    Bone("bone_L-clavicle.trans", ch, Vector3(-5, 0, 50));
    Bone("bone_L-hand.trans", ch, Vector3(-25, 0, 50));
    Bone("spot_far.trans", ch, Vector3(500, 0, 0));
    Sphere s;
    // With true the sphere is worked out from the bones, as none is stored yet; with false,
    // further down, the stored one is converted to world space.
    ASSERT_TRUE(ch->MakeWorldSphere(s, true));
    for (const Vector3 &p : {Vector3(0, 0, 30), Vector3(0, 0, 60), Vector3(-25, 0, 50)}) EXPECT_TRUE(Inside(s, p, 0.1f));
    // The left arm raised: its reach over the clavicle, with room for the hand.
    EXPECT_TRUE(Inside(s, Vector3(-5, 0, 70), 7));
    // Only bones count.
    EXPECT_LT(s.radius, 100);

    // Without the right hand the right arm adds nothing; with a sphere base the stored centre
    // is in its frame, and the parts lose their spheres.
    TestDraw *part = Make<TestDraw>("part.mesh", ch);
    part->SetSphere(Sphere(Vector3(0, 0, 0), 5));
    RndTransformable *base = ch->Find<RndTransformable>("bone_pelvis.trans");
    ch->SetSphereBase(base);
    EXPECT_EQ(Send(ch, "(calc_bounding_sphere)").Int(), 0);
    EXPECT_EQ(part->GetSphere().radius, 0);
    // The pelvis is not rotated, so changing to its frame just subtracts its position.
    EXPECT_TRUE(Near(ch->GetSphere().center, s.center - Vector3(0, 0, 30)));
    EXPECT_FLOAT_EQ(ch->GetSphere().radius, s.radius);
    Sphere w;
    ASSERT_TRUE(ch->MakeWorldSphere(w, false));
    EXPECT_TRUE(Near(w.center, s.center));
}

TEST_F(CharacterDrawTest, SphereBaseKeepsTheWorldCentre) {
    Character *ch = Make<Character>("char");
    RndTransformable *base = Bone("bone_pelvis.trans", ch, Vector3(10, 0, 30));
    Transform turned = base->LocalXfm();
    // Turning the base as well as moving it shows that its axes are used. The centre (1, 2, 3) is
    // (-9, 2, -27) from the base, or (2, 9, -27) along the base's own axes.
    turned.m.x.Set(0, 1, 0);
    turned.m.y.Set(-1, 0, 0);
    base->SetLocalXfm(turned);
    ch->SetSphere(Sphere(Vector3(1, 2, 3), 6));
    ch->SetSphereBase(base);
    Sphere w;
    ASSERT_TRUE(ch->MakeWorldSphere(w, false));
    EXPECT_TRUE(Near(w.center, Vector3(1, 2, 3)));
    ch->SetSphereBase(nullptr);
    // A null base stands for the character itself, and the centre is converted back without moving
    // in the world.
    EXPECT_EQ(ch->SphereBase(), static_cast<RndTransformable *>(ch));
    ASSERT_TRUE(ch->MakeWorldSphere(w, false));
    EXPECT_TRUE(Near(w.center, Vector3(1, 2, 3)));
    EXPECT_FLOAT_EQ(w.radius, 6);
    // No sphere: none to keep.
    ch->SetSphere(Sphere());
    EXPECT_FALSE(ch->MakeWorldSphere(w, false));
}

TEST_F(CharacterDrawTest, ShadowBonesFlattenOntoTheFloorAndGoBack) {
    Character *ch = Make<Character>("char");
    RndTransformable *a = Bone("bone_a.trans", ch, Vector3(3, 4, 20));
    RndTransformable *b = Bone("bone_b.trans", ch, Vector3(-2, 1, 10));
    RndTransformable *c = Bone("bone_c.trans", ch, Vector3(0, 0, 30));
    RndMesh *skin = Make<RndMesh>("skin.mesh", ch);
    // The skin refers to its bones through a bone list and the rigid mesh through its parent, so
    // both ways of hooking in shadow bones are covered.
    skin->MakeBones()->SetBone(0, a);
    skin->GetBones()->SetBone(1, b);
    RndMesh *rigid = Make<RndMesh>("rigid.mesh", ch);
    rigid->SetTransParent(c, false);
    TestDraw *probe = Make<TestDraw>("probe", ch);
    RndGroup *shadow = Make<RndGroup>("shadow.grp", ch);
    for (Orv::Object *o : {(Orv::Object *)skin, (Orv::Object *)rigid, (Orv::Object *)probe}) shadow->AddObject(o, nullptr);
    ch->SetShadow(shadow);
    ch->SyncObjects();
    // The group is kept out of the normal draws, or the flattened copy would appear there too.
    EXPECT_FALSE(ch->Draws().Has(shadow));
    ASSERT_EQ(ch->ShadowBones().size(), 3u);
    ShadowBone *sa = dynamic_cast<ShadowBone *>(skin->GetBones()->Bone(0));
    ShadowBone *sb = dynamic_cast<ShadowBone *>(skin->GetBones()->Bone(1));
    ShadowBone *sc = dynamic_cast<ShadowBone *>(rigid->TransParent());
    ASSERT_TRUE(sa && sb && sc);
    EXPECT_EQ(sa->Parent(), a);
    EXPECT_EQ(sb->Parent(), b);
    EXPECT_EQ(sc->Parent(), c);
    EXPECT_EQ(skin->GetBones()->Bone(2), nullptr);

    // The shadow bones get their flattened transforms during this call, so the samples below are
    // read after it.
    ch->DrawShadow(LightAbove(), Plane(0, 0, 1, 0));
    EXPECT_EQ(probe->mDrawn, 1);
    const struct {
        ShadowBone *bone;
        Vector3 local, floor;
    } samples[] = {
        {sa, Vector3(0, 0, 0), Vector3(3, 4, 0)},
        {sa, Vector3(1, 2, 3), Vector3(4, 6, 0)},
        {sb, Vector3(0, 0, -4), Vector3(-2, 1, 0)},
        {sc, Vector3(5, 0, 5), Vector3(5, 0, 0)},
    };
    for (const auto &s : samples) {
        Vector3 p;
        Multiply(s.local, s.bone->WorldXfm(), p);
        EXPECT_TRUE(Near(p, s.floor)) << p.x << " " << p.y << " " << p.z;
    }

    // A plane along the light's axis has no flattening: nothing is drawn.
    ch->DrawShadow(LightAbove(), Plane(1, 0, 0, 0));
    EXPECT_EQ(probe->mDrawn, 1);
    shadow->SetShowing(false);
    ch->DrawShadow(LightAbove(), Plane(0, 0, 1, 0));
    EXPECT_EQ(probe->mDrawn, 1);

    // Unhooking must put the real bones back in both the bone list and the parent link, since the
    // shadow bones are gone afterwards.
    ch->UnhookShadow();
    EXPECT_TRUE(ch->ShadowBones().empty());
    EXPECT_EQ(skin->GetBones()->Bone(0), a);
    EXPECT_EQ(skin->GetBones()->Bone(1), b);
    EXPECT_EQ(rigid->TransParent(), c);
}

TEST_F(CharacterDrawTest, SelfShadowPassFitsTheSphereInTheLightsView) {
    Character *ch = WithLevels({0});
    TestDraw *part = Make<TestDraw>("part.mesh", ch);
    ch->Lods()[0].Group()->AddObject(part, nullptr);
    ch->SetSelfShadow(true);
    ch->SyncObjects();
    RndLight *sun = Make<RndLight>("sun");
    sun->SetLightType(RndLight::kDirectional);
    Transform down = LightAbove();
    sun->SetLocalXfm(down);
    RndEnviron *env = Make<RndEnviron>("env");
    env->InsertProperty(Array("(lights 0)"), DataNode(sun));
    env->Select();
    RndCam *cam = Make<RndCam>("cam");
    Transform x;
    x.Reset();
    x.v.Set(0, -100, 36);
    cam->SetLocalXfm(x);
    cam->Select();
    SetGfxMode(kGfxModeAlt);
    // Without a sphere the pass has no depth to fit: it is skipped.
    ch->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(part->mDrawn, 1);
    ch->SetSphere(Sphere(Vector3(0, 0, 36), 40));
    ch->Draw(RndDrawable::kDrawNormal);
    // Goes back to the normal mode before the checks, so that a failed assertion cannot leave the
    // other mode on for later tests.
    SetGfxMode(kGfxModeNormal);
    // Drawn once into the light's view, once as usual.
    EXPECT_EQ(part->mDrawn, 3);
    RndCam *light = Character::sLightCamera;
    ASSERT_NE(light, nullptr);
    // At this distance a sphere of radius 40 just touches a cone with a half angle of 0.3927. It
    // comes to about 104.5, so the planes lie at 64.5 and 144.5, hugging the sphere.
    float d = 40 / std::sin(0.39269909f);
    EXPECT_NEAR(light->NearPlane(), d - 40, 1e-3f);
    EXPECT_NEAR(light->FarPlane(), d + 40, 1e-3f);
    // The camera sits above the sphere's centre, at about z 140.5 and not at the light's own 100:
    // a directional light gives just the direction.
    EXPECT_TRUE(Near(light->WorldXfm().v, Vector3(0, 0, 36 + d), 1e-2f));
    // The pass selects its own camera, so it has to put the caller's back.
    EXPECT_EQ(RndCam::sCurrent, cam);
}

} // namespace
