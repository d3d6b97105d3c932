/*
 * Draws the figure at the level of detail its size on the screen calls for, and casts its two
 * kinds of shadow. DrawShowing measures the bounding sphere through the current camera, lets
 * ChooseLod pick a level and has DrawLod switch the groups; mLastLod carries that choice into the
 * next measurement. The sphere is stored relative to mSphereBase, and a radius of 0 means there is
 * none. For the planar shadow, SyncShadow must first move the shadow meshes onto ShadowBone
 * copies, which DrawShadow then fills from the real bones.
 */
#include "char/CharUtl.h"
#include "char/Character.h"
#include "char/CharacterTest.h"
#include "obj/AutoTimer.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjUtl.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include <algorithm>
#include <cmath>
#include <cstring>

RndCam *Character::sLightCamera = nullptr;
RndTex *Character::sShadowBufferTex = nullptr;

namespace {

// The pass of DrawShadowBuffer: the character drawn into the light's texture.
const RndDrawable::DrawType kDrawShadowBuffer = (RndDrawable::DrawType)2;
// A more detailed level is taken back only when the character is this much larger than its
// threshold, and a level is left only when it is this much smaller.
const float kLodGrow = 1.09f;
const float kLodShrink = 0.91f;


}

void Character::DrawShowing(DrawType type) {
    static Symbol char_draw("char_draw");
    AutoTimer timer(AutoTimer::GetTimer(char_draw));
    RndEnviron *old = nullptr;
    bool selected = false;
    if (mEnv && mEnv.Ptr() != RndEnviron::sCurrent) {
        old = RndEnviron::sCurrent;
        mEnv->Select();
        selected = true;
    }
    int level = ChooseLod(ComputeScreenSize(RndCam::sCurrent));
#ifdef ORV_DEBUG
    // The bench may hold one level, clamped to those there are.
    if (mTest && mTest->ForcingLod() && !mLods.empty())
        level = std::min(std::max(mTest->ForcedLod(), 0), (int)mLods.size() - 1);
    if (mTest) mTest->Draw();
#endif
    // The shadow pass calls DrawShowing again with another draw type, which this test turns away,
    // so it nests just once. The inner call may set a different level; the DrawLod below puts back
    // the one chosen here.
    if (level == 0 && type == kDrawNormal && mSelfShadow) {
        DrawShadowBuffer();
        TheRnd->SetShadowMap(sShadowBufferTex, sLightCamera);
    }
    DrawLod(type, level);
    if (type == kDrawNormal && mSelfShadow) TheRnd->SetShadowMap(nullptr, nullptr);
    if (selected && old) old->Select();
}

// The two factors leave a band around each threshold in which the level stays put. With thresholds
// 0.5 and 0.2 and level 1 showing, a size of 0.52 stays at 1, because going back to 0 takes 0.545;
// level 0, once shown, is kept down to 0.455. Without levels the result is -1, for which CurGroup
// returns null.
int Character::ChooseLod(float size) const {
    int n = (int)mLods.size();
    if (n == 0) return -1;
    int i = std::min(std::max(mMinLod, 0), n - 1);
    // The last level is never tested: the walk ends on it.
    while (i < n - 1) {
        float f = i < mLastLod ? kLodGrow : kLodShrink;
        if (mLods[i].mScreenSize * f <= size) break;
        i++;
    }
    return i;
}

void Character::DrawLod(DrawType type, int level) {
    SetLod(level);
    RndDir::DrawShowing(type);
}

float Character::ComputeScreenSize(RndCam *cam) {
    Sphere w;
    if (!MakeWorldSphere(w, false)) {
        // No sphere: the base's position stands for the figure.
        w.center = mSphereBase->WorldXfm().v;
        w.radius = 0;
    }
    if (!cam) return 1;
    // Brings the camera's world frustum up to date.
    const Transform &eye = cam->WorldXfm();
    if (w > cam->WorldFrustum()) return 0;
    float depth = Dot(w.center - eye.v, eye.m.y);
    float k = cam->LocalProject().m.z.y;
    // The radius plays no part here: the size is the projection scale over the depth along the
    // camera's y axis, so twice the depth gives half the size.
    return std::fabs(k / depth) * cam->ScreenRect().h;
}

RndGroup *Character::CurGroup() const {
    if (mLastLod < 0 || mLastLod >= (int)mLods.size()) return nullptr;
    return mLods[mLastLod].mGroup;
}

// Hiding comes before showing, so setting the same level again, or one that shares its group,
// still leaves that group visible.
void Character::SetLod(int level) {
    if (RndGroup *g = CurGroup()) g->SetShowing(false);
    mLastLod = level;
    if (RndGroup *g = CurGroup()) g->SetShowing(true);
}

void Character::SyncLods() {
    for (Lod &l : mLods) {
        if (RndGroup *g = l.mGroup) {
            g->SortDraws();
            g->SetShowing(false);
        }
    }
    if (RndGroup *g = CurGroup()) g->SetShowing(true);
}

void Character::UpdateSphere() { mSphere.Zero(); }

bool Character::MakeWorldSphere(Sphere &s, bool fromBones) {
    if (!fromBones) {
        if (mSphere.radius == 0) return false;
        Multiply(mSphere.center, mSphereBase->WorldXfm(), s.center);
        s.radius = mSphere.radius;
        return true;
    }
    s.Zero();
    for (ObjDirItr<RndTransformable> it(this, true); it != nullptr; ++it) {
        if (strncmp(it->Name(), "bone_", 5) != 0) continue;
        s.GrowToContain(Sphere(it->WorldXfm().v, 0.1f));
    }
    // The reach of a raised arm.
    static const char *const kArms[2][2] = {{"bone_L-clavicle", "bone_L-hand"}, {"bone_R-clavicle", "bone_R-hand"}};
    for (const auto &arm : kArms) {
        RndTransformable *clavicle = CharUtlFindBone(arm[0], this), *hand = CharUtlFindBone(arm[1], this);
        if (!clavicle || !hand) continue;
        Vector3 top = clavicle->WorldXfm().v;
        // The hand is taken as if straight above the clavicle, whatever the present pose: with the
        // clavicle at z 55 and the hand 25 away, the point lies at z 80.
        top.z += Distance(clavicle->WorldXfm().v, hand->WorldXfm().v);
        s.GrowToContain(Sphere(top, 7.0f));
    }
    return true;
}

void Character::CalcBoundingSphere() {
    Sphere w;
    MakeWorldSphere(w, true);
    Transform inv;
    FastInvert(mSphereBase->WorldXfm(), inv);
    Vector3 c;
    Multiply(w.center, inv, c);
    mSphere = Sphere(c, w.radius);
    // Only the figure as a whole is culled.
    for (ObjDirItr<RndDrawable> it(this, true); it != nullptr; ++it) {
        RndDrawable *d = it;
        // Skipping the character itself keeps the sphere just computed from being wiped by this
        // loop.
        if (d != static_cast<RndDrawable *>(this)) d->SetSphere(Sphere());
    }
}

// Changes the base while the sphere stays where it is in the world. The old base must still be in
// place when the world sphere is made; the new centre is then its offset measured along the new
// base's axes. Null makes the character its own base.
void Character::SetSphereBase(RndTransformable *t) {
    RndTransformable *b = t ? t : this;
    Sphere w;
    w.Zero();
    if (!MakeWorldSphere(w, false)) w.center = mSphereBase->WorldXfm().v;
    const Transform &bx = b->WorldXfm();
    Vector3 d = w.center - bx.v;
    mSphere = Sphere(Vector3(Dot(bx.m.x, d), Dot(bx.m.y, d), Dot(bx.m.z, d)), w.radius);
    mSphereBase = b;
    mSphereBaseObj = t ? static_cast<Orv::Object *>(t) : static_cast<Orv::Object *>(this);
}

// The shadow group is kept out of the draw list because DrawShadow draws it separately. The meshes
// are not touched here; SyncShadow hooks them up.
void Character::SetShadow(RndGroup *g) {
    if (g == mShadow.Ptr()) return;
    ORV_ASSERT_MSG(!g || g->Dir() == this, "!shadow || shadow->Dir() == this");
    // The old shadow draws as an ordinary group again.
    if (RndGroup *old = mShadow) mDraws.Add(old);
    mShadow = g;
    if (g) mDraws.Remove(g);
}

RndTransformable *Character::AddShadowBone(RndTransformable *t) {
    if (!t) return nullptr;
    for (ShadowBone *b : mShadowBones) {
        if (b->Parent() == t) return b;
    }
    ShadowBone *b = new ShadowBone;
    b->SetParent(t);
    mShadowBones.push_back(b);
    return b;
}

void Character::SyncShadow() {
    // Meshes hooked up earlier still point at copies; without this they would be given copies of
    // copies.
    UnhookShadow();
    if (!mShadow) return;
    for (Orv::Object *obj : mShadow->Objects()) {
        RndMesh *m = dynamic_cast<RndMesh *>(obj);
        if (!m) continue;
        RndTransformable *bones[4] = {nullptr, nullptr, nullptr, nullptr};
        bool skinned = false;
        if (RndMesh::Bones *b = m->GetBones()) {
            for (int i = 0; i < 4; i++) {
                bones[i] = AddShadowBone(b->Bone(i));
                skinned = skinned || bones[i];
            }
        }
        if (skinned) {
            m->ReplaceBones(bones[0], bones[1], bones[2], bones[3]);
        } else {
            m->SetTransParent(AddShadowBone(m->TransParent()), false);
        }
    }
    mDraws.Remove(mShadow.Ptr());
}

void Character::UnhookShadow() {
    for (ShadowBone *b : mShadowBones) {
        // Each reference once: a referrer that keeps pointing at the copy cannot loop here.
        std::vector<ObjRef *> refs(b->Refs().begin(), b->Refs().end());
        for (ObjRef *r : refs) {
            // Replacing one reference can drop others, so a saved pointer is used while it is
            // still listed.
            const Orv::Object::RefList &now = b->Refs();
            if (std::find(now.begin(), now.end(), r) != now.end()) r->Replace(b, b->Parent());
        }
        delete b;
    }
    mShadowBones.clear();
}

void Character::DrawShadow(const Transform &light, const Plane &plane) {
    if (!Showing() || !mShadow || !mShadow->Showing()) return;
    Transform inv;
    FastInvert(light, inv);
    Plane p;
    Multiply(plane, inv, p);
    // Points move along the light's y axis onto the plane; a plane along that axis has none.
    if (p.b == 0 || !std::isfinite(p.a / p.b) || !std::isfinite(p.c / p.b) || !std::isfinite(p.d / p.b)) return;
    Transform flat;
    // In light space the plane gives y = -(a*x + c*z + d) / b, and this matrix computes just that
    // while keeping x and z. With a = 0, b = 2, c = 1 and d = -10, a point at z 4 lands on y 3.
    flat.m.x.Set(1, -p.a / p.b, 0);
    flat.m.y.Set(0, 0, 0);
    flat.m.z.Set(0, -p.c / p.b, 1);
    flat.v.Set(0, -p.d / p.b, 0);
    Transform t, s;
    Multiply(inv, flat, t);
    Multiply(t, light, s);
    for (ShadowBone *b : mShadowBones) {
        b->SetDirty();
        Multiply(b->Parent()->WorldXfm(), s, b->LocalXfm());
    }
    mShadow->DrawShowing(kDrawNormal);
}

void Character::CreateShadowBuffer() {
    sLightCamera = Orv::Object::New<RndCam>();
    ORV_ASSERT(sLightCamera);
    sShadowBufferTex = Orv::Object::New<RndTex>();
    ORV_ASSERT(sShadowBufferTex);
    if (!sLightCamera || !sShadowBufferTex) return;
    sShadowBufferTex->SetBitmap(512, 512, 32, RndTex::kShadowMap, false);
    sLightCamera->SetTargetTex(sShadowBufferTex);
}

void Character::DrawShadowBuffer() {
    if (GetGfxMode() != kGfxModeAlt) return;
    RndEnviron *env = RndEnviron::sCurrent;
    if (!env) return;
    RndLight *light = nullptr;
    for (RndLight *l : env->Lights()) {
        if (l && l->LightType() == RndLight::kDirectional) {
            light = l;
            break;
        }
    }
    if (!light) return;
    if (!sShadowBufferTex) CreateShadowBuffer();
    if (!sLightCamera) return;
    Sphere w;
    // An empty sphere has no depth to fit: no near = far = 0 camera.
    if (!MakeWorldSphere(w, false) || w.radius <= 0) return;
    // The sphere just touches the sides of the 45 degree view, so its distance is the radius over
    // the sine of half that angle. A radius of 10 gives about 26.1, with the near plane at 16.1
    // and the far one at 36.1.
    float d = w.radius / std::sin(0.39269909f);
    const Transform &lx = light->WorldXfm();
    Transform cx;
    cx.m = lx.m;
    cx.v = w.center - lx.m.y * d;
    sLightCamera->SetWorldXfm(cx);
    sLightCamera->SetFrustum(d - w.radius, d + w.radius, 0.7853982f);
    RndCam *old = RndCam::sCurrent;
    sLightCamera->Select();
    DrawShowing(kDrawShadowBuffer);
    if (old) old->Select();
}
