/*
 * Turns a pair of camera keyframes into a live camera pose, and saves, loads and exposes those
 * keyframes as properties. Interp drives the work: BuildTransform poses both keyframes, the
 * results are blended, aimed and shaken, then written to the camera along with lens and depth of
 * field. Between frames the mutable target position and parent transform hold the filtered values,
 * so UpdateTarget has to seed them before filtering can start from a sensible place. Loading
 * depends on gCamShotRev holding the revision of the enclosing shot record, because a keyframe
 * record stores none itself.
 */
#include "world/CamShotFrame.h"
#include "char/Character.h"
#include "math/Interp.h"
#include "math/Rot.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Rnd.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include "world/CamShot.h"
#include <algorithm>
#include <cmath>

int gCamShotRev = CamShot::REV;

namespace {

const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.295776f;
// Target records carry this revision themselves, unlike keyframes, and ShotTarget::Load refuses a
// higher one.
const int kTargetRev = 20;

Vector3 Lerp(const Vector3 &a, const Vector3 &b, float r) {
    Vector3 out;
    ::Interp(a, b, r, out);
    return out;
}

float Lerp(float a, float b, float r) { return a + (b - a) * r; }

// The translation and rotation blend of two transforms.
void Blend(const Transform &a, const Transform &b, float r, Transform &out) {
    // At r 0 or 1 the stored position is taken as it is, with no rounding from the arithmetic.
    Vector3 v = r == 0 ? a.v : r == 1 ? b.v : Lerp(a.v, b.v, r);
    Orv::Matrix3 m;
    ::Interp(a.m, b.m, r, m);
    // Written only after both inputs have been read, so out may be the same object as a or b;
    // Interp relies on this when it blends into x.
    out.m = m;
    out.v = v;
}

// The camera moved sideways so that a point d ahead lands at the screen offset.
void ShiftToScreenOffset(Transform &xfm, const Vector2 &o, float d, RndCam *cam) {
    float px = cam->LocalProject().m.x.x, pz = cam->LocalProject().m.z.y;
    // Moving the camera one way shifts the point the other way on screen. With px 2, d 10 and o.x
    // 0.5 the camera moves -2.5, so the point lies 2.5 to its right and projects to 2.5 * 2 / 10 =
    // 0.5. A zero scale skips that axis instead of dividing by it.
    Vector3 local(px != 0 ? -o.x * d / px : 0, 0, pz != 0 ? o.y * d / pz : 0);
    Vector3 moved;
    // The shift is in the camera's own axes, so it goes through the transform; the rotation stays
    // as it was.
    Multiply(local, xfm, moved);
    xfm.v = moved;
}

// One infinite or NaN component in the axes or the position is enough to fail.
bool Finite(const Transform &t) {
    for (const Vector3 *v : {&t.m.x, &t.m.y, &t.m.z, &t.v}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) return false;
    }
    return true;
}

float Ease(float r, float severity) {
    // Zero severity means a linear blend and needs no curve.
    if (severity == 0) return r;
    ATanInterpolator ease(0, 1, 0, 1, severity);
    return ease.Eval(r);
}

}

void LookAt(Transform &xfm, const Vector3 &at) {
    Vector3 dir = at - xfm.v;
    // Written as a negated comparison so that a NaN length is turned away too, as well as a zero
    // one.
    if (!(LengthSquared(dir) > 0)) return;
    Vector3 y, x, z;
    Normalize(dir, y);
    // Forward is y. With the old z at (0,0,1) and the point along (0,1,0), x comes out as (1,0,0)
    // and z as (0,0,1) again. The old z has to be read here, before it is overwritten below.
    Cross(y, xfm.m.z, x);
    // Straight along the reference up there is no sideways axis.
    if (!(LengthSquared(x) > 0) || !std::isfinite(LengthSquared(x))) return;
    Normalize(x, x);
    Cross(x, y, z);
    xfm.m.x = x;
    xfm.m.y = y;
    xfm.m.z = z;
}

ShotTarget::ShotTarget(Orv::Object *owner) : mEntity(owner) {}

// Without an entity the result is null, and without a subpart it is the entity. A subpart missing
// from the directory gives null, while one named on an entity that is no directory falls back to
// the entity.
RndTransformable *ShotTarget::Resolve() const {
    RndTransformable *e = mEntity.Ptr();
    if (!e || mSubpart.Null()) return e;
    if (ObjectDir *dir = dynamic_cast<ObjectDir *>(e)) {
        RndTransformable *part = dir->Find<RndTransformable>(mSubpart.Str());
        if (!part) ORV_FAIL("Could not find %s", mSubpart.Str());
        return part;
    }
    ORV_NOTIFY("Subpart %s specified for %s, but object isn't a dir!", mSubpart.Str(), e->Name());
    return e;
}

// Null when no subpart is named, so that a caller can tell a part from the entity itself, which
// Resolve would return.
RndTransformable *ShotTarget::GetPart() const { return mSubpart.Null() ? nullptr : Resolve(); }

void ShotTarget::SetPart(RndTransformable *part) {
    if (!part) {
        mSubpart = Symbol();
        return;
    }
    ObjectDir *parent = part->Dir();
    // Only the part's name is kept, and Resolve looks it up in the entity, so the part has to live
    // directly in that directory. Both pointers are brought to Orv::Object because they come from
    // different base classes.
    if (!ORV_CHECK_MSG(parent && static_cast<Orv::Object *>(parent) == static_cast<Orv::Object *>(mEntity.Ptr()),
                       "parent == mEntity.Ptr()"))
        return;
    mSubpart = Symbol(part->Name());
}

void ShotTarget::Save(BinStream &s) const { s << kTargetRev << mEntity << mSubpart; }

void ShotTarget::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > kTargetRev) {
        ORV_NOTIFY("Can't load ShotTarget");
        return;
    }
    char name[ObjStream::kNameSize];
    s.ReadString(name, sizeof(name));
    Orv::Object *owner = mEntity.Owner();
    // The name is looked up relative to the owner, so an owner without a directory resolves
    // nothing.
    Orv::Object *found = owner && owner->Dir() ? ObjStream::FindRef(owner, name) : nullptr;
    mEntity = found ? dynamic_cast<RndTransformable *>(found) : nullptr;
    // A name that finds no transformable object marks the owning shot as not valid. A record with
    // a blank name simply has no entity and leaves the shot alone.
    if (!mEntity.Ptr() && *name) {
        if (CamShot *shot = dynamic_cast<CamShot *>(owner)) shot->mValid = false;
    }
    s >> mSubpart;
}

bool PropSync(ShotTarget &t, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol entity("entity"), subpart("subpart");
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == entity) {
        ORV_ASSERT(i + 1 == prop->Size() && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(static_cast<Orv::Object *>(t.mEntity.Ptr()));
        } else {
            // The subpart names something inside the old entity, so it is dropped before the new
            // one is set. Scripts therefore have to set entity first and subpart second.
            t.mSubpart = Symbol();
            t.mEntity = dynamic_cast<RndTransformable *>(val.GetObj());
        }
        return true;
    }
    if (name == subpart) {
        ORV_ASSERT(i + 1 == prop->Size() && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(static_cast<Orv::Object *>(t.GetPart()));
        } else {
            t.SetPart(dynamic_cast<RndTransformable *>(val.GetObj()));
        }
        return true;
    }
    return false;
}

// The field of view is held in radians: 1.2217305 is 70 degrees as the field_of_view property
// shows it.
CamShotFrame::CamShotFrame(Orv::Object *owner)
    : mDuration(0), mBlend(0), mBlendEase(0), mFrame(-1.0f), mFieldOfView(1.2217305f), mShakeNoiseFreq(0),
      mShakeNoiseAmp(0), mNearBlurMultiplier(0.5f), mFarBlurMultiplier(1.0f), mMaxFocalBlur(0.9f), mTargets(owner),
      mParent(owner), mUseParentRotation(false) {
    mOffsetXfm.m.Zero();
    mOffsetXfm.v.Zero();
    mParentXfm.m.Zero();
    mParentXfm.v.Zero();
}

// The copy takes over the source's owners but not its place on the timeline or its filtered
// caches, which belong to the playing keyframe.
CamShotFrame::CamShotFrame(const CamShotFrame &f)
    : mFrame(-1.0f), mTargets(f.mTargets.Owner()), mParent(f.mParent.mEntity.Owner()) {
    mParentXfm.m.Zero();
    mParentXfm.v.Zero();
    CopyFields(f);
}

CamShotFrame &CamShotFrame::operator=(const CamShotFrame &f) {
    if (&f != this) CopyFields(f);
    return *this;
}

// The timeline frame and the two filtered caches are deliberately not among these fields. A new
// stored field has to be added here as well as in Save, Load and PropSync.
void CamShotFrame::CopyFields(const CamShotFrame &f) {
    mDuration = f.mDuration;
    mBlend = f.mBlend;
    mBlendEase = f.mBlendEase;
    mFieldOfView = f.mFieldOfView;
    mOffsetXfm = f.mOffsetXfm;
    mScreenOffset = f.mScreenOffset;
    mShakeNoiseFreq = f.mShakeNoiseFreq;
    mShakeNoiseAmp = f.mShakeNoiseAmp;
    mShakeMaxAngle = f.mShakeMaxAngle;
    mNearBlurMultiplier = f.mNearBlurMultiplier;
    mFarBlurMultiplier = f.mFarBlurMultiplier;
    mMaxFocalBlur = f.mMaxFocalBlur;
    mTargets = f.mTargets;
    // The parent's pointer and name are assigned one by one instead of assigning the ShotTarget
    // whole.
    mParent.mEntity = f.mParent.mEntity.Ptr();
    mParent.mSubpart = f.mParent.mSubpart;
    mUseParentRotation = f.mUseParentRotation;
}

bool CamShotFrame::HasTargets() const {
    for (const ShotTarget &t : mTargets) {
        // A target counts only if it resolves now; a list of dead references is the same as no
        // targets.
        if (t.Resolve()) return true;
    }
    return false;
}

void CamShotFrame::GetCurrentTargetPosition(Vector3 &out) const {
    out.Zero();
    int n = 0;
    for (const ShotTarget &t : mTargets) {
        if (RndTransformable *x = t.Resolve()) {
            out = out + x->WorldXfm().v;
            n++;
        }
    }
    // The mean covers resolved targets only: two at x 2 and 6 plus one that is gone give 4. With
    // none resolved the result stays at the origin, so callers check HasTargets where that
    // matters.
    if (n) out = out * (1.0f / n);
}

// Order does not matter, and two empty lists count as the same. The stored references are
// compared, not the resolved objects.
bool CamShotFrame::SameTargets(const CamShotFrame &other) const {
    if (mTargets.size() != other.mTargets.size()) return false;
    for (const ShotTarget &t : mTargets) {
        bool found = false;
        for (const ShotTarget &o : other.mTargets) {
            if (o.mEntity.Ptr() == t.mEntity.Ptr() && o.mSubpart == t.mSubpart) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

void CamShotFrame::UpdateTarget() const {
    GetCurrentTargetPosition(mTargetPos);
    // A parent that does not resolve leaves the cached transform as it was.
    if (RndTransformable *p = mParent.Resolve()) mParentXfm = p->WorldXfm();
}

void CamShotFrame::BuildTransform(CamShot *shot, RndCam *cam, Transform &out, bool aim) const {
    RndTransformable *p = mParent.Resolve();
    // A character followed by the camera is posed now, ahead of its turn, so the camera sees
    // this frame's bones; its own poll later this frame is skipped.
    Character *c = dynamic_cast<Character *>(p);
    if (!c && p) c = dynamic_cast<Character *>(p->Dir());
    if (c) {
        c->Poll();
        c->SkipNextPoll();
    }
    Vector3 t;
    GetCurrentTargetPosition(t);
    Vector2 s;
    cam->WorldToScreen(t, s);
    // The stored offset runs from -1 to 1 with y up, and screen positions from 0 to 1 with y down:
    // (0, 0) becomes (0.5, 0.5) and (1, 1) becomes (1, 0).
    Vector2 wanted((mScreenOffset.x + 1) * 0.5f, (1 - mScreenOffset.y) * 0.5f);
    float e = Length(s - wanted);
    // The screen error sets how fast the filter catches up, measured with the camera still in its
    // previous pose. A target that projects to no finite point counts as the largest error, 1.
    float m = std::isfinite(e) ? std::min(e, 1.0f) : 1.0f;
    float filter = shot->Filter();
    // With a filter of 0.5 and an error of 0.2, k is 0.1 and the cached position moves a tenth of
    // the way to the target. A target already on its mark gives 0 and the cache holds still.
    float k = filter * m;
    // A filter of 0 means no filtering at all, which is why it is tested apart from k being 0.
    if (filter == 0 || k == 1) {
        mTargetPos = t;
    } else if (k != 0) {
        mTargetPos = t * k + mTargetPos * (1 - k);
    }
    if (RndTransAnim *path = shot->Path()) {
        float dur = shot->Duration(), f = shot->Frame();
        float u = 0;
        // A shot with practically no duration stays at the start of its path, which avoids the
        // division.
        if (!(dur < 1e-6f)) {
            if (shot->PathEase() == 0) {
                u = f / dur;
            } else {
                // This curve takes frames from 0 to the duration and gives the fraction from 0 to
                // 1.
                ATanInterpolator ease(0, 1, 0, dur, shot->PathEase());
                u = ease.Eval(f);
            }
        }
        Transform at;
        at.Reset();
        // The fraction is scaled to the path's own length: frame 30 of a 120-frame shot without
        // easing is 0.25, so frame 100 of a 400-frame path.
        path->MakeTransform(u * path->EndFrame(), at, true, 1.0f);
        // On a path the stored pose is an offset from the path's current transform, not a pose of
        // its own.
        Multiply(mOffsetXfm, at, out);
    } else {
        out = mOffsetXfm;
    }
    if (p) {
        Transform P = p->WorldXfm();
        if (filter != 0) {
            // The parent lags by the same k as the target, so the camera's body and its aim catch
            // up together.
            Orv::Matrix3 rot;
            ::Interp(mParentXfm.m, P.m, k, rot);
            P.m = rot;
            if (k == 0) {
                P.v = mParentXfm.v;
            } else if (k != 1) {
                P.v = P.v * k + mParentXfm.v * (1 - k);
            }
        }
        // Kept for the next frame, when the filter carries on from here.
        mParentXfm = P;
        // With parent rotation the offset swings round with the parent; without it the camera
        // follows the position alone and keeps its own orientation.
        if (mUseParentRotation) {
            Multiply(out, P, out);
        } else {
            out.v = out.v + P.v;
        }
        // The clamp needs a parent and exactly one target. With the target at height 2 and a clamp
        // of 1.5, a camera at 3 is lifted to 3.5. It comes before aiming so that the aim starts
        // from the final position.
        if (shot->ClampHeight() > 0 && mTargets.size() == 1) {
            if (RndTransformable *only = mTargets[0].Resolve()) {
                float floor = only->WorldXfm().v.z + shot->ClampHeight();
                if (out.v.z < floor) out.v.z = floor;
            }
        }
    }
    if (aim) {
        if (HasTargets()) LookAt(out, mTargetPos);
        float d = Distance(out.v, mTargetPos);
        ShiftToScreenOffset(out, mScreenOffset, d, cam);
    }
}

void CamShotFrame::Interp(CamShot *shot, const CamShotFrame &to, float r, float blend, RndCam *cam) const {
    // Eased by the outgoing keyframe's setting, and everything below uses the eased value.
    r = Ease(r, mBlendEase);
    float fov = Lerp(mFieldOfView, to.mFieldOfView, r);
    float phi = cam->YFov();
    float yFov = phi + (fov - phi) * blend;
    // A lens or pose that is no number (a bad record's) leaves the camera as it was.
    if (std::isfinite(yFov) && std::isfinite(shot->NearPlane()) && std::isfinite(shot->FarPlane()))
        cam->SetFrustum(shot->NearPlane(), shot->FarPlane(), yFov);
    bool hf = HasTargets(), ht = to.HasTargets(), same = SameTargets(to);
    Transform t1, t2, x;
    // When both keyframes share their targets, aiming waits until the poses are blended, since
    // blending two separately aimed rotations could let the target drift off its mark. Otherwise
    // each pose is aimed on its own first.
    BuildTransform(shot, cam, t1, !same);
    to.BuildTransform(shot, cam, t2, !same);
    Blend(t1, t2, r, x);
    // Without a target there is no distance to focus at.
    if (!hf && !ht) {
        if (TheRnd) TheRnd->UnSetDepthOfField();
    } else {
        if (same) {
            // Both aims start from the blended position but look at each keyframe's own filtered
            // target position, which can differ; the rotation between them follows r.
            Transform a = x, b = x;
            if (hf) LookAt(a, mTargetPos);
            if (ht) LookAt(b, to.mTargetPos);
            ::Interp(a.m, b.m, r, x.m);
        }
        float d;
        Vector2 o;
        // Distance and screen offset are blended only when both ends have targets; otherwise the
        // end that has them decides alone.
        if (hf && ht) {
            d = Lerp(Distance(mTargetPos, x.v), Distance(to.mTargetPos, x.v), r);
            ::Interp(mScreenOffset, to.mScreenOffset, r, o);
        } else if (hf) {
            d = Distance(mTargetPos, x.v);
            o = mScreenOffset;
        } else {
            d = Distance(to.mTargetPos, x.v);
            o = to.mScreenOffset;
        }
        if (same) ShiftToScreenOffset(x, o, d, cam);
        if (shot->UseDepthOfField()) {
            float nb = Lerp(mNearBlurMultiplier, to.mNearBlurMultiplier, r);
            float fb = Lerp(mFarBlurMultiplier, to.mFarBlurMultiplier, r);
            float mf = Lerp(mMaxFocalBlur, to.mMaxFocalBlur, r);
            float n = cam->NearPlane();
            const float eps = 1.1920929e-07f;
            // The multipliers scale the distance beyond the near plane. With n 1, d 11, a near
            // multiplier of 0.5 and a far one of 2, focus runs from 6 to 21. The min and max keep
            // the focal distance between the two planes.
            float nearFocus = std::min(n + nb * (d - n), d - eps);
            float farFocus = std::max(n + fb * (d - n), d + eps);
            if (TheRnd) TheRnd->SetDepthOfField(cam, d, nearFocus, farFocus, mf);
        } else if (TheRnd) {
            TheRnd->UnSetDepthOfField();
        }
    }
    Transform w = cam->WorldXfm();
    // Blends from wherever the camera stands now: 1 replaces its pose, 0 keeps it.
    Blend(w, x, blend, x);
    Vector3 offset, angles;
    Vector2 maxAngle;
    ::Interp(mShakeMaxAngle, to.mShakeMaxAngle, r, maxAngle);
    // Shake comes after the blend, so a partial blend does not weaken it.
    shot->Shake(Lerp(mShakeNoiseFreq, to.mShakeNoiseFreq, r), Lerp(mShakeNoiseAmp, to.mShakeNoiseAmp, r), maxAngle,
                offset, angles);
    Vector3 moved;
    Multiply(offset, x, moved);
    x.v = moved;
    Orv::Matrix3 rot;
    MakeRotMatrix(angles, rot);
    Multiply(x.m, rot, x.m);
    // A pose with a component that is not finite is dropped, and the camera keeps its last
    // transform.
    if (Finite(x)) cam->SetLocalXfm(x);
}

// The order has to match Load exactly. The timeline frame and the filtered caches are left out.
void CamShotFrame::Save(BinStream &s) const {
    s << mDuration << mBlend << mBlendEase << mFieldOfView;
    const Vector3 *rows[4] = {&mOffsetXfm.m.x, &mOffsetXfm.m.y, &mOffsetXfm.m.z, &mOffsetXfm.v};
    for (const Vector3 *r : rows) s << r->x << r->y << r->z;
    s << mScreenOffset.x << mScreenOffset.y << mNearBlurMultiplier << mFarBlurMultiplier << mMaxFocalBlur;
    s << (int)mTargets.size();
    for (const ShotTarget &t : mTargets) t.Save(s);
    mParent.Save(s);
    s << mUseParentRotation << mShakeNoiseAmp << mShakeNoiseFreq << mShakeMaxAngle.x << mShakeMaxAngle.y;
}

void CamShotFrame::Load(BinStream &s) {
    s >> mDuration >> mBlend >> mBlendEase >> mFieldOfView;
    Vector3 *rows[4] = {&mOffsetXfm.m.x, &mOffsetXfm.m.y, &mOffsetXfm.m.z, &mOffsetXfm.v};
    for (Vector3 *r : rows) s >> r->x >> r->y >> r->z;
    s >> mScreenOffset.x >> mScreenOffset.y >> mNearBlurMultiplier >> mFarBlurMultiplier >> mMaxFocalBlur;
    // Records before revision 19 hold half of today's value, so a stored 0.5 becomes 1.
    if (gCamShotRev < 19) mFarBlurMultiplier *= 2;
    int n = ReadCount(s);
    mTargets.Resize(n);
    for (ShotTarget &t : mTargets) {
        // On a failed stream the remaining targets stay as Resize made them.
        if (s.Fail()) break;
        t.Load(s);
    }
    mParent.Load(s);
    s >> mUseParentRotation;
    // Older records have no shake, and the fields keep the values they had before the load.
    // Amplitude comes before frequency in the record.
    if (gCamShotRev >= 18) s >> mShakeNoiseAmp >> mShakeNoiseFreq >> mShakeMaxAngle.x >> mShakeMaxAngle.y;
}

bool PropSync(CamShotFrame &f, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol duration("duration"), blend("blend"), blend_ease("blend_ease"), world_offset("world_offset"),
        screen_offset("screen_offset"), targets("targets"), parent("parent"),
        use_parent_rotation("use_parent_rotation"), field_of_view("field_of_view"),
        near_blur_multiplier("near_blur_multiplier"), far_blur_multiplier("far_blur_multiplier"),
        max_focal_blur("max_focal_blur"), shake_noisefreq("shake_noisefreq"), shake_noiseamp("shake_noiseamp"),
        shake_maxangle("shake_maxangle");
    if (i == prop->Size()) return true;
    // The index moves past the name, so each field's own PropSync handles whatever is left of the
    // path.
    Symbol name = prop->Sym(i++);
    if (name == duration) return PropSync(f.mDuration, val, prop, i, op);
    if (name == blend) return PropSync(f.mBlend, val, prop, i, op);
    if (name == blend_ease) return PropSync(f.mBlendEase, val, prop, i, op);
    // Only the translation of the stored pose is exposed here.
    if (name == world_offset) return PropSync(f.mOffsetXfm.v, val, prop, i, op);
    if (name == screen_offset) return PropSync(f.mScreenOffset, val, prop, i, op);
    if (name == targets) return PropSync(f.mTargets, val, prop, i, op);
    if (name == parent) return PropSync(f.mParent, val, prop, i, op);
    if (name == use_parent_rotation) return PropSync(f.mUseParentRotation, val, prop, i, op);
    if (name == field_of_view) {
        float deg = f.mFieldOfView * kRadToDeg;
        bool ret = PropSync(deg, val, prop, i, op);
        // Scripts see degrees and the field holds radians. A read skips this write, so it cannot
        // alter the value by rounding.
        if (op != kPropGet) f.mFieldOfView = deg * kDegToRad;
        return ret;
    }
    if (name == near_blur_multiplier) return PropSync(f.mNearBlurMultiplier, val, prop, i, op);
    if (name == far_blur_multiplier) return PropSync(f.mFarBlurMultiplier, val, prop, i, op);
    if (name == max_focal_blur) return PropSync(f.mMaxFocalBlur, val, prop, i, op);
    if (name == shake_noisefreq) return PropSync(f.mShakeNoiseFreq, val, prop, i, op);
    if (name == shake_noiseamp) return PropSync(f.mShakeNoiseAmp, val, prop, i, op);
    if (name == shake_maxangle) return PropSync(f.mShakeMaxAngle, val, prop, i, op);
    return false;
}
