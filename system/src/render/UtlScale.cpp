// Resizing objects in space and time, and the spheres around their paths.
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/CamAnim.h"
#include "render/Cursor.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/Generator.h"
#include "render/LightAnim.h"
#include "render/Line.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/Morph.h"
#include "render/MultiMesh.h"
#include "render/Part.h"
#include "render/PartAnim.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "utl/MakeString.h"

namespace {

// Scales an object's lengths by one factor and its times by another, and bounds the paths of
// animated transforms with spheres. RndScaleObject handles the bounding sphere and local position,
// then ScaleByClass applies the one rule that fits the object's class. Animations that borrow
// their keys are skipped there, because scaling through each borrower would scale the shared keys
// repeatedly; a null owner counts as owning them. Separately, AddMotionSphere climbs a parent
// chain and combines the spheres CalcSphere makes from translation keys.
template <class A> bool OwnsKeys(A *a) { return !a->KeysOwner() || a->KeysOwner() == a; }

// Lengths take scale, durations take fs, and rates divide by fs, twice for the force because it is
// an acceleration. With scale 2 and fs 4, speed is halved and life is four times as long, so a
// particle travels twice as far, while rate times life, and so the number alive, stays the same.
void ScaleParticles(RndParticleSys *p, float scale, float fs) {
    p->mEmitRate *= 1 / fs;
    p->mLife *= fs;
    p->mSpeed *= scale / fs;
    p->mStartSize *= scale;
    p->mDeltaSize *= scale;
    p->mPosLow *= scale;
    p->mPosHigh *= scale;
    p->mForce *= scale / fs / fs;
    p->mBubblePeriod *= fs;
    p->mBubbleSize *= scale;
}

// Vertices and the BSP tree change only through the mesh that owns them, so meshes sharing
// geometry don't scale it again. Bones are scaled for borrowers too. Normals need no change under
// a uniform scale, hence the sync of positions alone.
void ScaleMesh(RndMesh *m, float scale) {
    if (m->GeometryOwner() == m) {
        for (RndMesh::Vert &v : m->Verts()) v.pos *= scale;
        m->Sync(RndMesh::kSyncPos);
        Transform t;
        t.m.Identity();
        t.m.x.x = t.m.y.y = t.m.z.z = scale;
        t.v.Zero();
        MultiplyEq(m->EditBSPTree(), t);
    }
    m->ScaleBones(scale);
}

// For keys that each hold a list of vectors. It changes the values only; their times are left to
// ScaleFrame.
template <class KeyList> void ScaleVectors(KeyList &keys, float scale) {
    for (auto &k : keys) {
        for (auto &v : k.value) v *= scale;
    }
}

// The first rule whose class the object has.
void ScaleByClass(Orv::Object *obj, float s, float fs) {
    if (RndCam *c = dynamic_cast<RndCam *>(obj)) {
        // The field of view is an angle, so it keeps its value; its animation below is likewise
        // scaled in time only.
        c->SetFrustum(c->NearPlane() * s, c->FarPlane() * s, c->YFov());
    } else if (RndCamAnim *a = dynamic_cast<RndCamAnim *>(obj)) {
        if (OwnsKeys(a)) ScaleFrame(a->FovKeys(), fs);
    } else if (RndCursor *c = dynamic_cast<RndCursor *>(obj)) {
        c->SetMaskOffset(c->MaskOffset() * s);
    } else if (RndEnviron *e = dynamic_cast<RndEnviron *>(obj)) {
        e->SetFogRange(e->FogStart() * s, e->FogEnd() * s);
    } else if (RndEnvAnim *a = dynamic_cast<RndEnvAnim *>(obj)) {
        if (OwnsKeys(a)) {
            ScaleFrame(a->FogColorKeys(), fs);
            ScaleFrame(a->AmbientColorKeys(), fs);
        }
    } else if (RndText *t = dynamic_cast<RndText *>(obj)) {
        t->SetSize(t->GetStyle().mSize * s);
    } else if (RndGenerator *g = dynamic_cast<RndGenerator *>(obj)) {
        // Both ends are multiplied by fs, as durations are, whereas a particle system's mEmitRate
        // is divided by it.
        g->SetRateVar(g->RateVar().x * fs, g->RateVar().y * fs);
    } else if (RndLight *l = dynamic_cast<RndLight *>(obj)) {
        l->SetRange(l->Range() * s);
    } else if (RndLightAnim *a = dynamic_cast<RndLightAnim *>(obj)) {
        if (OwnsKeys(a)) ScaleFrame(a->ColorKeys(), fs);
    } else if (RndLine *l = dynamic_cast<RndLine *>(obj)) {
        l->SetWidth(l->Width() * s);
        for (int i = 0; i < l->NumPoints(); i++) l->SetPointPos(i, l->PointPos(i) * s);
    } else if (RndMatAnim *a = dynamic_cast<RndMatAnim *>(obj)) {
        if (OwnsKeys(a)) {
            ScaleFrame(a->ColorKeys(), fs);
            ScaleFrame(a->AlphaKeys(), fs);
            ScaleFrame(a->TransKeys(), fs);
            ScaleFrame(a->ScaleKeys(), fs);
            ScaleFrame(a->RotKeys(), fs);
        }
    } else if (RndMesh *m = dynamic_cast<RndMesh *>(obj)) {
        ScaleMesh(m, s);
    } else if (RndMeshAnim *a = dynamic_cast<RndMeshAnim *>(obj)) {
        if (OwnsKeys(a)) {
            // Point positions are lengths and take s; texture coordinates and colours change only
            // in time.
            ScaleVectors(a->VertPointsKeyList(), s);
            ScaleFrame(a->VertPointsKeyList(), fs);
            ScaleFrame(a->VertTexKeyList(), fs);
            ScaleFrame(a->VertColorsKeyList(), fs);
        }
    } else if (RndMorph *m = dynamic_cast<RndMorph *>(obj)) {
        for (RndMorph::Pose &p : m->Poses()) ScaleFrame(p.weightKeys, fs);
    } else if (RndMultiMesh *mm = dynamic_cast<RndMultiMesh *>(obj)) {
        RndMultiMesh::Locker lock(mm);
        for (Transform &t : lock.Instances()) t.v *= s;
    } else if (RndParticleSys *p = dynamic_cast<RndParticleSys *>(obj)) {
        ScaleParticles(p, s, fs);
    } else if (RndParticleSysAnim *a = dynamic_cast<RndParticleSysAnim *>(obj)) {
        if (OwnsKeys(a)) {
            ScaleFrame(a->StartColorKeys(), fs);
            ScaleFrame(a->EndColorKeys(), fs);
            ScaleFrame(a->EmitRateKeys(), fs);
            ScaleFrame(a->SpeedKeys(), fs);
            ScaleFrame(a->LifeKeys(), fs);
            ScaleFrame(a->StartSizeKeys(), fs);
        }
    } else if (RndTransAnim *a = dynamic_cast<RndTransAnim *>(obj)) {
        if (OwnsKeys(a)) {
            // Only translations are lengths; rotation and scale keys keep their values and just
            // move in time.
            for (Key<Vector3> &k : a->TransKeys()) k.value *= s;
            ScaleFrame(a->TransKeys(), fs);
            ScaleFrame(a->RotKeys(), fs);
            ScaleFrame(a->ScaleKeys(), fs);
        }
    }
}

}

// The casts to drawable and transformable are independent, so an object that is both gets both
// steps before its class rule.
void RndScaleObject(Orv::Object *obj, float scale, float frameScale) {
    if (!obj) return;
    // Tested before the first edit, so a refused object is left unchanged.
    if (frameScale == 0) {
        // Rates and accelerations are divided by it.
        TheDebug.Notify(MakeString("%s: can't scale by a frame scale of 0", PathName(obj)));
        return;
    }
    if (RndDrawable *d = dynamic_cast<RndDrawable *>(obj)) {
        Sphere s = d->GetSphere();
        s.center *= scale;
        s.radius *= scale;
        d->SetSphere(s);
    }
    if (RndTransformable *t = dynamic_cast<RndTransformable *>(obj)) {
        // Only the position is scaled, not the matrix, since the class rule resizes the contents
        // themselves. It is written through a reference, so SetDirty has to follow.
        t->LocalXfm().v *= scale;
        t->SetDirty();
    }
    ScaleByClass(obj, scale, frameScale);
}

// The keys may come from another animation, but the parent is that of this one's own transform.
// Keys are taken into world space by the parent's present transform, or used as they are without
// one. No keys leave a zero sphere, and a single key gives radius 0 at that point. Keys at (0, 0,
// 0) and (6, 8, 0) with no parent give centre (3, 4, 0) and radius 5.
void CalcSphere(RndTransAnim *anim, Sphere &s) {
    s.Zero();
    RndTransAnim *owner = anim->KeysOwner() ? anim->KeysOwner() : anim;
    const Keys<Vector3, Vector3> &keys = owner->TransKeys();
    if (keys.empty()) return;
    RndTransformable *parent = anim->Trans() ? anim->Trans()->TransParent() : nullptr;
    Box box;
    bool first = true;
    for (const Key<Vector3> &k : keys) {
        Vector3 p = k.value;
        // The copy keeps the input separate from p, which receives the result.
        if (parent) Multiply(Vector3(p), parent->WorldXfm(), p);
        box.GrowToContain(p, first);
        first = false;
    }
    s.center = (box.min + box.max) * 0.5f;
    // The half diagonal: the box's corners are on the path's bounds too.
    s.radius = Length(box.max - s.center);
}

// The caller must set s beforehand, as it is added to; with radius 0 it is replaced by the first
// moving sphere found. Transforms without a translation animation, or whose path has radius 0, add
// nothing, but the climb goes on.
void AddMotionSphere(RndTransformable *t, Sphere &s) {
    // Parent chains were checked as they were made; the count is a guard only.
    for (int depth = 0; t && depth < 100000; depth++, t = t->TransParent()) {
        RndTransAnim *anim = dynamic_cast<RndTransAnim *>(AnimController(t));
        if (!anim) continue;
        Sphere m;
        CalcSphere(anim, m);
        if (m.radius == 0) continue;
        if (s.radius == 0) {
            s = m;
        } else {
            // An ancestor's motion carries everything below it, so radii add up and the centre
            // shifts by how far the path's centre lies from that ancestor's present position. With
            // s at (3, 4, 0) and radius 5, an ancestor at (10, 0, 0) whose path has centre (12, 0,
            // 0) and radius 2 gives centre (5, 4, 0) and radius 7.
            s.radius += m.radius;
            s.center += m.center - t->WorldXfm().v;
        }
    }
}
