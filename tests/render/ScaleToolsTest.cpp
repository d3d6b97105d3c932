/*
 * Checks how scaling in space and time changes many kinds of render object, and how the helpers
 * for local scale and bounding spheres work. The table test builds one object for each case,
 * scales it through the script command by 2 in space and 3 in time, then checks the fields against
 * hand-worked results. Lengths double, frames and durations triple, rates are divided by 3, and
 * angles, colours and texture coordinates stay. The later tests call the C++ functions directly
 * and cover shared keys, refused input, skewed matrices and spheres grown along animated paths.
 */
#include "MeshTestSupport.h"
#include "math/Rot.h"
#include "render/CamAnim.h"
#include "render/Cursor.h"
#include "render/EnvAnim.h"
#include "render/Generator.h"
#include "render/LightAnim.h"
#include "render/Line.h"
#include "render/MatAnim.h"
#include "render/MeshAnim.h"
#include "render/Morph.h"
#include "render/MultiMesh.h"
#include "render/Part.h"
#include "render/PartAnim.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include <functional>

namespace {

class ScaleToolsTest : public MeshTestBase {};

// A free function, so the captureless lambdas in the table can call it without the fixture. It
// leaves the object alive, and the loop then works on it through the returned pointer.
template <class T> T *New(const char *name) {
    T *obj = new T;
    // The name has to be registered in the main directory, because the scale command is given the
    // object's name and not its pointer.
    obj->SetName(name, ObjectDir::sMainDir);
    return obj;
}

// Scale 2 in space, 3 in time.
const float kS = 2, kF = 3;

// Runs each case in three steps: make, scale by script, check. Each case uses names of its own, so
// the name in the command can only mean the object just made.
TEST_F(ScaleToolsTest, EachClassByItsRule) {
    const struct {
        // Shown by SCOPED_TRACE when a check fails, since the shared loop line alone would not
        // tell which case it was.
        const char *what;
        // Returns the base type so that one loop can handle all classes; the check casts back to
        // the class it expects.
        std::function<Orv::Object *(ScaleToolsTest *)> make;
        std::function<void(Orv::Object *)> check;
    } kCases[] = {
        {"camera planes",
         [](ScaleToolsTest *t) {
             RndCam *c = New<RndCam>("cam");
             // Both planes are distances and double, 1 to 2 and 100 to 200. The field of view is
             // an angle and must come out as it went in.
             c->SetFrustum(1, 100, 0.5f);
             c->LocalXfm().v.Set(1, 2, 3);
             return c;
         },
         [](Orv::Object *o) {
             RndCam *c = dynamic_cast<RndCam *>(o);
             EXPECT_FLOAT_EQ(c->NearPlane(), 2);
             EXPECT_FLOAT_EQ(c->FarPlane(), 200);
             EXPECT_FLOAT_EQ(c->YFov(), 0.5f);
             EXPECT_TRUE(Near(c->LocalXfm().v, Vector3(2, 4, 6)));
         }},
        {"camera animation frames",
         [](ScaleToolsTest *t) {
             RndCamAnim *a = New<RndCamAnim>("camanim");
             // Add takes the value first and the frame second. Here the value 0.5 sits at frame
             // 10, which becomes 10 * 3 = 30 while the value, an angle, is kept.
             a->FovKeys().Add(0.5f, 10, false);
             return a;
         },
         [](Orv::Object *o) {
             RndCamAnim *a = dynamic_cast<RndCamAnim *>(o);
             EXPECT_FLOAT_EQ(a->FovKeys()[0].frame, 30);
             EXPECT_FLOAT_EQ(a->FovKeys()[0].value, 0.5f);
         }},
        {"cursor offset",
         [](ScaleToolsTest *t) {
             RndCursor *c = New<RndCursor>("cursor");
             // A negative offset shows that the sign survives: -0.25 * 2 = -0.5.
             c->SetMaskOffset(-0.25f);
             return c;
         },
         [](Orv::Object *o) { EXPECT_FLOAT_EQ(dynamic_cast<RndCursor *>(o)->MaskOffset(), -0.5f); }},
        {"fog range",
         [](ScaleToolsTest *t) {
             RndEnviron *e = New<RndEnviron>("env");
             e->SetFogRange(10, 20);
             return e;
         },
         [](Orv::Object *o) {
             RndEnviron *e = dynamic_cast<RndEnviron *>(o);
             EXPECT_FLOAT_EQ(e->FogStart(), 20);
             EXPECT_FLOAT_EQ(e->FogEnd(), 40);
         }},
        {"environment animation: colours move, fog range keys stay",
         [](ScaleToolsTest *t) {
             RndEnvAnim *a = New<RndEnvAnim>("envanim");
             a->FogColorKeys().Add(Orv::Color(1, 0, 0, 1), 2, false);
             a->AmbientColorKeys().Add(Orv::Color(0, 1, 0, 1), 4, false);
             // The odd one out among the three key lists: its frame stays 8 and its value stays
             // (5, 6), while the colour keys move from 2 to 6 and from 4 to 12.
             a->FogRangeKeys().Add(Vector2(5, 6), 8, false);
             return a;
         },
         [](Orv::Object *o) {
             RndEnvAnim *a = dynamic_cast<RndEnvAnim *>(o);
             EXPECT_FLOAT_EQ(a->FogColorKeys()[0].frame, 6);
             EXPECT_FLOAT_EQ(a->AmbientColorKeys()[0].frame, 12);
             EXPECT_FLOAT_EQ(a->FogRangeKeys()[0].frame, 8);
             EXPECT_FLOAT_EQ(a->FogRangeKeys()[0].value.x, 5);
         }},
        {"text size",
         [](ScaleToolsTest *t) {
             RndText *x = New<RndText>("text");
             x->SetSize(3);
             return x;
         },
         [](Orv::Object *o) { EXPECT_FLOAT_EQ(dynamic_cast<RndText *>(o)->GetStyle().mSize, 6); }},
        {"generator intervals",
         [](ScaleToolsTest *t) {
             RndGenerator *g = New<RndGenerator>("gen");
             // The pair is treated as time, not as a rate, so it is multiplied by the frame scale:
             // 1 and 2 become 3 and 6.
             g->SetRateVar(1, 2);
             return g;
         },
         [](Orv::Object *o) {
             RndGenerator *g = dynamic_cast<RndGenerator *>(o);
             EXPECT_FLOAT_EQ(g->RateVar().x, 3);
             EXPECT_FLOAT_EQ(g->RateVar().y, 6);
         }},
        {"light range",
         [](ScaleToolsTest *t) {
             RndLight *l = New<RndLight>("light");
             l->SetRange(5);
             return l;
         },
         [](Orv::Object *o) { EXPECT_FLOAT_EQ(dynamic_cast<RndLight *>(o)->Range(), 10); }},
        {"light animation frames",
         [](ScaleToolsTest *t) {
             RndLightAnim *a = New<RndLightAnim>("lightanim");
             a->ColorKeys().Add(Orv::Color(1, 1, 1, 1), 5, false);
             return a;
         },
         [](Orv::Object *o) { EXPECT_FLOAT_EQ(dynamic_cast<RndLightAnim *>(o)->ColorKeys()[0].frame, 15); }},
        {"line width and points",
         [](ScaleToolsTest *t) {
             RndLine *l = New<RndLine>("line");
             l->SetNumPoints(2);
             // Only point 1 is set and checked; SetNumPoints(2) has to come first so that index 1
             // exists.
             l->SetPointPos(1, Vector3(1, 2, 3));
             l->SetWidth(0.5f);
             return l;
         },
         [](Orv::Object *o) {
             RndLine *l = dynamic_cast<RndLine *>(o);
             EXPECT_FLOAT_EQ(l->Width(), 1);
             EXPECT_TRUE(Near(l->PointPos(1), Vector3(2, 4, 6)));
         }},
        {"material animation frames",
         [](ScaleToolsTest *t) {
             RndMatAnim *a = New<RndMatAnim>("matanim");
             a->ColorKeys().Add(Orv::Color(1, 1, 1, 1), 1, false);
             a->AlphaKeys().Add(0.5f, 2, false);
             // The rotation value must stay (1, 1, 1) although its frame goes from 3 to 9. A space
             // scale applied to this list by mistake would show up as (2, 2, 2).
             a->RotKeys().Add(Vector3(1, 1, 1), 3, false);
             return a;
         },
         [](Orv::Object *o) {
             RndMatAnim *a = dynamic_cast<RndMatAnim *>(o);
             EXPECT_FLOAT_EQ(a->ColorKeys()[0].frame, 3);
             EXPECT_FLOAT_EQ(a->AlphaKeys()[0].frame, 6);
             EXPECT_FLOAT_EQ(a->RotKeys()[0].frame, 9);
             EXPECT_TRUE(Near(a->RotKeys()[0].value, Vector3(1, 1, 1)));
         }},
        {"mesh vertices, tree planes and bones",
         [](ScaleToolsTest *t) {
             RndMesh *m = New<RndMesh>("mesh");
             // A unit box from the origin to (1, 1, 1). The check reads vertex 7, the far corner,
             // because the corner at the origin would look the same after scaling.
             MakeBox(m, Vector3(0, 0, 0), Vector3(1, 1, 1));
             // Gives the mesh a collision volume, which has to be scaled along with the vertices
             // for the point checks to hold.
             m->SetVolume(RndMesh::kVolumeBox);
             m->MakeBones()->xfms[0].v.Set(1, 0, 0);
             return m;
         },
         [](Orv::Object *o) {
             RndMesh *m = dynamic_cast<RndMesh *>(o);
             EXPECT_TRUE(Near(m->Verts()[7].pos, Vector3(2, 2, 2)));
             // This point lies outside the unit box and inside the doubled one, so it hits only if
             // the collision planes moved too.
             EXPECT_TRUE(m->PointCollide(Vector3(1.5f, 1.5f, 1.5f)));
             // Beyond 2 in x alone, so it guards against a volume that grew too far.
             EXPECT_FALSE(m->PointCollide(Vector3(2.5f, 1.5f, 1.5f)));
             EXPECT_TRUE(Near(m->GetBones()->xfms[0].v, Vector3(2, 0, 0)));
         }},
        {"mesh sharing geometry: bones only",
         [](ScaleToolsTest *t) {
             RndMesh *owner = New<RndMesh>("owner");
             MakeBox(owner, Vector3(0, 0, 0), Vector3(1, 1, 1));
             RndMesh *m = New<RndMesh>("sharer");
             // From here on Verts() on the sharer reads the owner's vertices. Scaling the sharer
             // must leave them alone, or a geometry used by several meshes would be scaled once
             // for each of them.
             m->SetGeometryOwner(owner);
             m->MakeBones()->xfms[0].v.Set(1, 0, 0);
             return m;
         },
         [](Orv::Object *o) {
             RndMesh *m = dynamic_cast<RndMesh *>(o);
             EXPECT_TRUE(Near(m->Verts()[7].pos, Vector3(1, 1, 1)));
             // The bones belong to the sharer itself and so are still scaled, 1 to 2 in x.
             EXPECT_TRUE(Near(m->GetBones()->xfms[0].v, Vector3(2, 0, 0)));
         }},
        {"mesh animation positions and frames",
         [](ScaleToolsTest *t) {
             RndMeshAnim *a = New<RndMeshAnim>("meshanim");
             // Position keys change in both ways: the points double and the frame goes from 4 to
             // 12.
             a->VertPointsKeyList().Add(std::vector<Vector3>{Vector3(1, 2, 3)}, 4, false);
             // Texture coordinates are not lengths in space, so only the frame changes, 5 to 15,
             // and the coordinate x stays 1.
             a->VertTexKeyList().Add(std::vector<Vector2>{Vector2(1, 2)}, 5, false);
             return a;
         },
         [](Orv::Object *o) {
             RndMeshAnim *a = dynamic_cast<RndMeshAnim *>(o);
             EXPECT_TRUE(Near(a->VertPointsKeyList()[0].value[0], Vector3(2, 4, 6)));
             EXPECT_FLOAT_EQ(a->VertPointsKeyList()[0].frame, 12);
             EXPECT_FLOAT_EQ(a->VertTexKeyList()[0].frame, 15);
             EXPECT_FLOAT_EQ(a->VertTexKeyList()[0].value[0].x, 1);
         }},
        {"morph weights",
         [](ScaleToolsTest *t) {
             RndMorph *m = New<RndMorph>("morph");
             // The pose has to exist before its weight keys can be reached by index.
             m->Poses().Resize(1);
             // Weight 1 at frame 2; only the frame is scaled, to 6.
             m->Poses()[0].weightKeys.Add(1, 2, false);
             return m;
         },
         [](Orv::Object *o) { EXPECT_FLOAT_EQ(dynamic_cast<RndMorph *>(o)->Poses()[0].weightKeys[0].frame, 6); }},
        {"multi-mesh instances",
         [](ScaleToolsTest *t) {
             RndMultiMesh *mm = New<RndMultiMesh>("mm");
             // The lock lives until the lambda returns, so it is gone before the scale command
             // reaches the instances.
             RndMultiMesh::Locker lock(mm);
             lock.Instances().push_back(Translation(1, 2, 3));
             return mm;
         },
         [](Orv::Object *o) {
             EXPECT_TRUE(Near(dynamic_cast<RndMultiMesh *>(o)->Instances().front().v, Vector3(2, 4, 6)));
         }},
        {"particle ranges",
         [](ScaleToolsTest *t) {
             RndParticleSys *p = New<RndParticleSys>("part");
             // Particles per unit of time, so the range is divided by the frame scale: 6 and 12
             // become 2 and 4.
             p->mEmitRate.Set(6, 12);
             p->mLife.Set(10, 20);
             // A length over a time takes both scales: 3 * 2 / 3 = 2.
             p->mSpeed.Set(3, 6);
             p->mStartSize.Set(1, 2);
             // Scaled as a plain length, with no division by time, so 3 becomes 6.
             p->mDeltaSize.Set(3, 4);
             p->mPosLow.Set(1, 1, 1);
             p->mPosHigh.Set(2, 2, 2);
             // A length over time squared: -9 * 2 / (3 * 3) = -2. The check allows a small error
             // because of that division.
             p->mForce.Set(0, -9, 0);
             // A duration, so it follows the frame scale, 2 to 6, while the bubble size below
             // follows the space scale, 2 to 4.
             p->mBubblePeriod.Set(1, 2);
             p->mBubbleSize.Set(1, 2);
             return p;
         },
         [](Orv::Object *o) {
             RndParticleSys *p = dynamic_cast<RndParticleSys *>(o);
             EXPECT_FLOAT_EQ(p->mEmitRate.y, 4);
             EXPECT_FLOAT_EQ(p->mLife.x, 30);
             EXPECT_FLOAT_EQ(p->mSpeed.x, 2);
             EXPECT_FLOAT_EQ(p->mStartSize.y, 4);
             EXPECT_FLOAT_EQ(p->mDeltaSize.x, 6);
             EXPECT_TRUE(Near(p->mPosHigh, Vector3(4, 4, 4)));
             EXPECT_NEAR(p->mForce.y, -2, 1e-5f);
             EXPECT_FLOAT_EQ(p->mBubblePeriod.y, 6);
             EXPECT_FLOAT_EQ(p->mBubbleSize.y, 4);
         }},
        {"particle animation frames",
         [](ScaleToolsTest *t) {
             RndParticleSysAnim *a = New<RndParticleSysAnim>("partanim");
             a->EmitRateKeys().Add(Vector2(1, 2), 1, false);
             // The frame goes from 2 to 6, but the size values in these keys are left as they are:
             // y is still 2 afterwards.
             a->StartSizeKeys().Add(Vector2(1, 2), 2, false);
             return a;
         },
         [](Orv::Object *o) {
             RndParticleSysAnim *a = dynamic_cast<RndParticleSysAnim *>(o);
             EXPECT_FLOAT_EQ(a->EmitRateKeys()[0].frame, 3);
             EXPECT_FLOAT_EQ(a->StartSizeKeys()[0].frame, 6);
             EXPECT_FLOAT_EQ(a->StartSizeKeys()[0].value.y, 2);
         }},
        {"transform animation",
         [](ScaleToolsTest *t) {
             RndTransAnim *a = New<RndTransAnim>("transanim");
             a->TransKeys().Add(Vector3(1, 2, 3), 1, false);
             a->RotKeys().Add(Orv::Quat(0, 0, 0, 1), 2, false);
             // A scale key holds a ratio, so (1, 1, 1) must stay while its frame goes from 3 to 9.
             // Of the three lists only the translations change in value.
             a->ScaleKeys().Add(Vector3(1, 1, 1), 3, false);
             return a;
         },
         [](Orv::Object *o) {
             RndTransAnim *a = dynamic_cast<RndTransAnim *>(o);
             EXPECT_TRUE(Near(a->TransKeys()[0].value, Vector3(2, 4, 6)));
             EXPECT_FLOAT_EQ(a->TransKeys()[0].frame, 3);
             EXPECT_FLOAT_EQ(a->RotKeys()[0].frame, 6);
             EXPECT_FLOAT_EQ(a->ScaleKeys()[0].frame, 9);
             EXPECT_TRUE(Near(a->ScaleKeys()[0].value, Vector3(1, 1, 1)));
         }},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        Orv::Object *o = c.make(this);
        // Objects that can be drawn get a bounding sphere before the command runs. It lies off the
        // origin so that the scaling of its centre shows as well as that of its radius.
        if (RndDrawable *d = dynamic_cast<RndDrawable *>(o)) d->SetSphere(Sphere(Vector3(1, 0, 0), 1));
        // The literals 2 and 3 repeat kS and kF and must be changed together with them, and with
        // the expected numbers in the table.
        Send(TheRnd, (std::string("(scale_object ") + o->Name() + " 2 3)").c_str());
        c.check(o);
        if (RndDrawable *d = dynamic_cast<RndDrawable *>(o)) {
            // Applies to all drawable cases, whatever else their class scales: the centre moves
            // from 1 to 2 in x and the radius doubles.
            EXPECT_TRUE(Near(d->GetSphere().center, Vector3(2, 0, 0)));
            EXPECT_FLOAT_EQ(d->GetSphere().radius, 2);
        }
    }
}

// Scaling an animation that borrows its keys must not touch them; otherwise keys shared by several
// animations would be scaled more than once.
TEST_F(ScaleToolsTest, SharedKeysChangeOnlyThroughTheirOwner) {
    RndTransAnim *owner = Make<RndTransAnim>("owner");
    RndTransAnim *sharer = Make<RndTransAnim>("sharer");
    sharer->SetKeysOwner(owner);
    owner->TransKeys().Add(Vector3(1, 0, 0), 1, false);
    RndLightAnim *lightOwner = Make<RndLightAnim>("lightowner");
    RndLightAnim *light = Make<RndLightAnim>("light");
    light->SetKeysOwner(lightOwner);
    lightOwner->ColorKeys().Add(Orv::Color(1, 1, 1, 1), 1, false);
    // Both sharers are scaled first, so the checks that follow prove the owners' keys are still at
    // frame 1.
    RndScaleObject(sharer, kS, kF);
    RndScaleObject(light, kS, kF);
    EXPECT_EQ(owner->TransKeys()[0].frame, 1);
    EXPECT_EQ(owner->TransKeys()[0].value.x, 1);
    EXPECT_EQ(lightOwner->ColorKeys()[0].frame, 1);
    // Scaling the owner itself does change the keys, exactly once: frame 1 * 3 = 3 and x 1 * 2 =
    // 2.
    RndScaleObject(owner, kS, kF);
    EXPECT_EQ(owner->TransKeys()[0].frame, 3);
    EXPECT_EQ(owner->TransKeys()[0].value.x, 2);
}

// A null object is passed over without a notice, and a frame scale of 0 is refused with one, since
// rates would be divided by it.
TEST_F(ScaleToolsTest, NoObjectOrNoFrameScale) {
    NoticeCatcher notices;
    RndScaleObject(nullptr, kS, kF);
    RndParticleSys *p = Make<RndParticleSys>("part");
    p->mEmitRate.Set(6, 12);
    p->LocalXfm().v.Set(1, 0, 0);
    RndScaleObject(p, kS, 0);
    // The count covers both calls, so it also proves that the null call reported nothing.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("frame scale of 0"), std::string::npos);
    EXPECT_EQ(p->mEmitRate.x, 6);
    // The position does not depend on the frame scale, so its old value shows that the refusal
    // comes before any part of the object is changed.
    EXPECT_EQ(p->LocalXfm().v.x, 1);
}

// SetLocalScale rebuilds the rows from the direction of y: the old lengths are dropped, the rows
// are made perpendicular and the new scale is applied. For the sheared case, y (0, 2, 0) has
// direction (0, 1, 0) and becomes (0, 2, 0) under a y scale of 2.
TEST_F(ScaleToolsTest, LocalScaleKeepsTheYDirection) {
    const struct {
        const char *what;
        Orv::Matrix3 m;
        Vector3 scale;
    } kCases[] = {
        {"scaled by 3", Orv::Matrix3(Vector3(3, 0, 0), Vector3(0, 0, 3), Vector3(0, -3, 0)), Vector3(1, 1, 1)},
        {"sheared", Orv::Matrix3(Vector3(1, 1, 0), Vector3(0, 2, 0), Vector3(0, 1, 1)), Vector3(1, 2, 3)},
        {"zero y row", Orv::Matrix3(Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1)), Vector3(1, 1, 1)},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        RndTransformable *t = Make<RndTransformable>("t");
        t->LocalXfm().m = c.m;
        t->LocalXfm().v.Set(4, 5, 6);
        Vector3 y;
        // Taken from the table's matrix, not from the object, so the expected direction is
        // independent of the call under test.
        Normalize(c.m.y, y);
        SetLocalScale(t, c.scale);
        const Orv::Matrix3 &m = t->LocalXfm().m;
        EXPECT_TRUE(Near(m.y, y * c.scale.y));
        // Without a y direction there is nothing to build on, so the x row is expected to have
        // length 0 instead of the asked scale.
        EXPECT_NEAR(Length(m.x), LengthSquared(y) > 0 ? c.scale.x : 0, 1e-5f);
        EXPECT_NEAR(Dot(m.x, m.y), 0, 1e-5f);
        EXPECT_NEAR(Dot(m.z, m.y), 0, 1e-5f);
        EXPECT_NEAR(Dot(m.x, m.z), 0, 1e-5f);
        // Only the 3x3 part may change; the translation stays.
        EXPECT_TRUE(Near(t->LocalXfm().v, Vector3(4, 5, 6)));
        delete t;
    }
}

// The sphere is taken around the box of the translation keys and placed by the parent's position.
// Keys at 0 and 2 under a parent at x 10 give centre 10 + 1 = 11 and radius 1; no keys give an
// empty sphere at the origin.
TEST_F(ScaleToolsTest, PathSpheres) {
    const struct {
        std::vector<Vector3> keys;
        Vector3 parent;
        Vector3 center;
        float radius;
    } kCases[] = {
        {{Vector3(0, 0, 0), Vector3(2, 0, 0)}, Vector3(0, 0, 0), Vector3(1, 0, 0), 1},
        // The half diagonal, so the box's corners are inside.
        {{Vector3(0, 0, 0), Vector3(2, 2, 2)}, Vector3(0, 0, 0), Vector3(1, 1, 1), 1.7320508f},
        {{Vector3(0, 0, 0), Vector3(2, 0, 0)}, Vector3(10, 0, 0), Vector3(11, 0, 0), 1},
        {{}, Vector3(0, 0, 0), Vector3(0, 0, 0), 0},
    };
    for (const auto &c : kCases) {
        RndTransformable *parent = Make<RndTransformable>("parent");
        parent->LocalXfm().v = c.parent;
        RndTransformable *t = Make<RndTransformable>("t");
        t->SetTransParent(parent, false);
        RndTransAnim *a = Make<RndTransAnim>("a");
        a->SetTrans(t);
        // Key i sits at frame i, which keeps the keys in order; the expected spheres depend only
        // on the positions.
        for (size_t i = 0; i < c.keys.size(); i++) a->TransKeys().Add(c.keys[i], (float)i, false);
        Sphere s;
        CalcSphere(a, s);
        EXPECT_TRUE(Near(s.center, c.center));
        EXPECT_NEAR(s.radius, c.radius, 1e-5f);
        // The objects go in the reverse order of their making, which also frees the names for the
        // next case.
        delete a;
        delete t;
        delete parent;
    }
}

// AddMotionSphere widens a sphere to cover the animated paths of an object and its parents. Each
// path shifts the centre by the distance from the object's present place to the path's centre and
// adds the path's radius.
TEST_F(ScaleToolsTest, MotionSpheresGrowOverParents) {
    RndTransformable *parent = Make<RndTransformable>("parent");
    RndTransformable *t = Make<RndTransformable>("t");
    t->SetTransParent(parent, false);
    t->LocalXfm().v.Set(1, 0, 0);
    t->SetDirty();
    // The object's path has radius 3 and is centred 5 from where it is now.
    RndTransAnim *a = Make<RndTransAnim>("a");
    a->SetTrans(t);
    a->TransKeys().Add(Vector3(3, 0, 0), 0, false);
    a->TransKeys().Add(Vector3(9, 0, 0), 1, false);
    Sphere s;
    s.Zero();
    // An empty sphere takes over the path's own sphere, centre 6 and radius 3. Shifting it like
    // any other would give 0 + 5 = 5.
    AddMotionSphere(t, s);
    EXPECT_TRUE(Near(s.center, Vector3(6, 0, 0)));
    EXPECT_FLOAT_EQ(s.radius, 3);
    s = Sphere(Vector3(1, 0, 0), 1);
    // Now the sphere has a size, so it is shifted and widened: centre 1 + 5 = 6, radius 1 + 3 = 4.
    AddMotionSphere(t, s);
    EXPECT_TRUE(Near(s.center, Vector3(6, 0, 0)));
    EXPECT_FLOAT_EQ(s.radius, 4);
    // The parent's own path widens it again, by its own centre against the parent's place.
    RndTransAnim *b = Make<RndTransAnim>("b");
    b->SetTrans(parent);
    b->TransKeys().Add(Vector3(0, 0, 0), 0, false);
    b->TransKeys().Add(Vector3(2, 0, 0), 1, false);
    s = Sphere(Vector3(1, 0, 0), 1);
    // The parent stands at 0 and its path has centre 1 and radius 1, so the result above grows to
    // centre 6 + 1 = 7 and radius 4 + 1 = 5.
    AddMotionSphere(t, s);
    EXPECT_TRUE(Near(s.center, Vector3(7, 0, 0)));
    EXPECT_FLOAT_EQ(s.radius, 5);
    // Without a path of its own or its parents' the sphere stays.
    RndTransformable *lone = Make<RndTransformable>("lone");
    s = Sphere(Vector3(0, 0, 0), 1);
    AddMotionSphere(lone, s);
    EXPECT_FLOAT_EQ(s.radius, 1);
}

}
