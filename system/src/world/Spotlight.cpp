/*
 * Aims and draws a stage lamp made of a can, lens, beams, flare and a spot on the floor. Poll
 * takes the rotation from a preset if AnimateFromPreset left one pending, otherwise from the
 * target, and UpdateTransforms then places the parts around it. DrawShowing draws one lamp by
 * itself, while DrawWorld draws the lamps in a world's colour table group by group, through one
 * shared environment whose ambient carries the colour. Colour changes therefore go through
 * SetColorIntensity, which tells the world. Edits that affect the parts end in UpdateTransforms or
 * Generate.
 */
#include "world/Spotlight.h"
#include "math/Rot.h"
#include "obj/AutoTimer.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "render/Env.h"
#include "render/Flare.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "world/Dir.h"
#include <cmath>

RndEnviron *Spotlight::sEnviron = nullptr;

namespace {

// Intensities below this count as unlit in Unlit(), so a rounding remainder left by a fade does
// not keep a lamp lit. Poll tests for exactly zero instead.
const float kDark = 1.1920929e-7f;

// The environment every lamp draws through, its ambient set to the lamp's colour; picks the
// shared one if it exists (a spotlight drawn before start-up still draws).
struct EnvironScope {
    explicit EnvironScope(const Orv::Color &c) : mOld(nullptr), mSwapped(false) {
        if (!Spotlight::SharedEnviron()) return;
        Spotlight::sEnviron->SetAmbientColor(c);
        // If the shared environment is already selected, only its ambient changes and the
        // destructor has nothing to restore. mSwapped is kept apart from mOld because the
        // environment replaced may itself have been null.
        if (RndEnviron::sCurrent != Spotlight::sEnviron) {
            mOld = RndEnviron::sCurrent;
            mSwapped = true;
            Spotlight::sEnviron->Select();
        }
    }
    ~EnvironScope() {
        if (!mSwapped) return;
        if (mOld) mOld->Select();
        else RndEnviron::sCurrent = nullptr;
    }
    RndEnviron *mOld;
    bool mSwapped;
};

}

void Spotlight::Init() {
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
    SharedEnviron();
}

RndEnviron *Spotlight::SharedEnviron() {
    // Started before the renderer, the back end's environment is made at the first draw.
    if (!sEnviron && Orv::Object::RegisteredFactory(RndEnviron::StaticClassName()))
        sEnviron = Orv::Object::New<RndEnviron>();
    return sEnviron;
}

// mSnap starts true, so the first aim at a target jumps straight to it instead of being damped
// from the initial rotation.
Spotlight::Spotlight()
    : mSpotMaterial(this), mFlare(nullptr), mFlareEnabled(true), mFlareSkipTest(true), mFlareOffset(0), mSpotScale(30),
      mSpotHeight(0.25f), mFloorSpotMesh(nullptr), mLensMesh(nullptr), mColor(1, 1, 1, 1), mLensSize(0),
      mLensOffset(0), mLensMaterial(this), mIntensity(1.0f), mBeams(this), mLightCan(this), mLightCanOffset(0),
      mTarget(this), mTargetFound(true), mTargetShadow(false), mSnap(true), mDampingConstant(1),
      mAdditionalObjects(this), mLastTargetPos(0, 0, 0), mAnimateFromPreset(true), mPresetPending(false),
      mDrawing(false) {
    mAimRotation.Identity();
    // Before the first preset blends, it blends from no turn at all.
    mPresetRotation.Reset();
    mLightCanXfm.Reset();
    // No back end makes its own flares: one made before the renderer starts is the same.
    mFlare = new RndFlare;
    mFlare->SetTransParent(this, false);
}

Spotlight::~Spotlight() {
    // The world's colour table holds plain pointers to lamps, so this one must be taken out before
    // it goes, or DrawWorld would follow a dead pointer.
    if (TheWorldDir) TheWorldDir->SpotlightRemoved(this);
    delete mFlare;
    ClearMeshes();
}

// The lamp owns both meshes. They are nulled after deletion because the placing and drawing code
// takes a null mesh to mean there is no such part.
void Spotlight::ClearMeshes() {
    delete mFloorSpotMesh;
    mFloorSpotMesh = nullptr;
    delete mLensMesh;
    mLensMesh = nullptr;
}

void Spotlight::Highlight() { RndDrawable::Draw(kDrawHighlight); }

Orv::Color Spotlight::EffectiveColor() const {
    return Orv::Color(mColor.r * mIntensity, mColor.g * mIntensity, mColor.b * mIntensity, mColor.a * mIntensity);
}

void Spotlight::SetColorIntensity(const Orv::Color &color, float intensity) {
    // The old colour must be taken before the members change: the world's table is keyed by
    // colour, and the call below passes the old value along with the lamp.
    Orv::Color old = EffectiveColor();
    mColor = color;
    mIntensity = intensity;
    if (TheWorldDir) TheWorldDir->SpotlightColorChanged(this, old);
}

// Red is in the low byte, then green, then blue; higher bits are ignored and alpha becomes 1. For
// example 0x8000ff gives red 1, green 0 and blue 128/255, about 0.5.
void Spotlight::SetColor(int packed) {
    Orv::Color c((packed & 0xff) / 255.0f, ((packed >> 8) & 0xff) / 255.0f, ((packed >> 16) & 0xff) / 255.0f, 1);
    SetColorIntensity(c, mIntensity);
}

bool Spotlight::Unlit() const { return mIntensity < kDark; }

// Builds a rotation whose y axis points from the lamp to the aim, and returns false with m
// untouched when there is none. The up vector is the cross product with world x, so it vanishes
// both when the two positions coincide and when the aim lies exactly along world x. The negated
// comparisons also reject values that are not numbers, and isfinite rejects overflowed lengths.
bool Spotlight::CalculateDirection(RndTransformable *aim, Orv::Matrix3 &m) {
    ORV_ASSERT_MSG(aim, "target");
    if (!aim) return false;
    Vector3 from = WorldXfm().v, to = aim->WorldXfm().v;
    Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    Vector3 up;
    Cross(d, Vector3(1, 0, 0), up);
    float dl = d.x * d.x + d.y * d.y + d.z * d.z, ul = up.x * up.x + up.y * up.y + up.z * up.z;
    if (!(dl > 0) || !(ul > 0) || !std::isfinite(dl) || !std::isfinite(ul)) return false;
    Normalize(up, up);
    MakeRotMatrix(d, up, m);
    return true;
}

// Gives what the lamp aims at: the target itself, or the named object inside it when a subpart is
// set, in which case the target has to be a directory. Null means there is nothing to aim at, and
// Poll then leaves the lamp's rotation alone.
RndTransformable *Spotlight::ResolveTarget() {
    if (!mTargetFound) return nullptr;
    if (mTargetSubpart.Null()) return mTarget;
    ObjectDir *dir = dynamic_cast<ObjectDir *>(mTarget.Ptr());
    if (!dir) {
        ORV_NOTIFY("Spotlight %s: Target %s does not have subpart %s", Name(),
                   mTarget ? mTarget->Name() : "(No Target)", mTargetSubpart.Str());
        return nullptr;
    }
    RndTransformable *sub = dir->Find<RndTransformable>(mTargetSubpart.Str(), false);
    if (!sub) ORV_FAIL("Could not find %s", mTargetSubpart.Str());
    return sub;
}

// Only the part's name is stored, and ResolveTarget looks it up in the target on each use. The
// part must therefore belong directly to the target's directory, and the target has to be set
// first.
void Spotlight::SetSubpart(RndTransformable *part) {
    if (part) {
        ORV_ASSERT_MSG(part->Dir() == dynamic_cast<ObjectDir *>(mTarget.Ptr()), "parent == mTarget.Ptr()");
        mTargetSubpart = Symbol(part->Name());
    } else {
        mTargetSubpart = Symbol();
    }
    UpdateTransforms();
}

// Without a subpart this is null, where ResolveTarget would answer with the whole target.
RndTransformable *Spotlight::GetSubpart() { return mTargetSubpart.Null() ? nullptr : ResolveTarget(); }

void Spotlight::Poll() {
    // A dark lamp is not aimed outside edit mode. A preset rotation that is pending stays pending
    // until a poll finds the lamp lit.
    if (!TheLoadMgr.EditMode() && mIntensity == 0) return;
    Orv::Matrix3 m;
    if (mPresetPending) {
        MakeRotMatrix(mPresetRotation, m);
    } else {
        RndTransformable *target = ResolveTarget();
        if (!target) {
            // Keeping the present rotation here gives a later damped turn the right starting
            // point, even if something else has rotated the lamp in the meantime.
            mAimRotation = WorldXfm().m;
            return;
        }
        Vector3 at = target->WorldXfm().v;
        if (!TheLoadMgr.EditMode() && !mSnap && at == mLastTargetPos) {
            mAimRotation = WorldXfm().m;
            return;
        }
        mLastTargetPos = at;
        // Aimed at itself there is no direction: the lamp keeps its rotation.
        if (!CalculateDirection(target, m)) m = mAimRotation;
        if (mSnap) {
            mSnap = false;
        } else if (mDampingConstant != 1.0f) {
            // A damping constant of exactly 1 follows the target directly. Other values turn by
            // the constant times the frame's seconds: at 3 and a frame of 1/60 second, the lamp
            // covers 0.05 of the remaining turn.
            Orv::Matrix3 blended;
            Interp(mAimRotation, m, mDampingConstant * TheTaskMgr.DeltaSeconds(), blended);
            m = blended;
        }
    }
    Transform local = LocalXfm();
    local.m = m;
    SetLocalXfm(local);
    mAimRotation = m;
    // This reads the world transform, so it has to come after the new local rotation is set.
    UpdateTransforms();
    mPresetPending = false;
}

// Only computes where the can belongs, offset along the lamp's y axis, which is the beam
// direction. The can's members are moved there just before they are drawn or tested for collision.
void Spotlight::PlaceLightCan() {
    const Transform &w = WorldXfm();
    mLightCanXfm = w;
    mLightCanXfm.v = w.v + w.m.y * mLightCanOffset;
}

void Spotlight::UpdateTransforms() {
    static Timer *timer = AutoTimer::GetTimer(Symbol("spotlight_xfm"));
    AutoTimer t(timer);
    PlaceLightCan();
    const Transform &w = WorldXfm();
    const Vector3 &y = w.m.y;
    if (mLensMaterial && mLensMesh) {
        Transform x;
        // Turns the lens to face along the beam: its x goes to minus the lamp's x, its y to the
        // lamp's z and its z to the lamp's y, each scaled by the lens size. Swapping two axes
        // alone would mirror the mesh; the minus sign makes the determinant positive again.
        Orv::Matrix3 board(-mLensSize, 0, 0, 0, 0, mLensSize, 0, mLensSize, 0);
        Multiply(board, w.m, x.m);
        x.v = w.v + y * mLensOffset;
        mLensMesh->SetLocalXfm(x);
    }
    for (BeamDef &b : mBeams) PlaceBeam(b);
    if (mFlare && mFlare->Mat()) {
        // The flare is a child of the lamp, so its offset is given in the lamp's space. The lens
        // and floor spot get world placements written as local transforms, which relies on them
        // having no parent.
        Transform x;
        x.Reset();
        x.v = Vector3(0, mFlareOffset, 0);
        mFlare->SetLocalXfm(x);
    }
    // The spot is stretched along its heading by slant length over drop, and put where the beam
    // meets the target's height plus mSpotHeight. With the lamp at (0,0,30), the target at
    // (0,40,0) and a scale of 30, the slant is 50, k is 50/30, and the spot is scaled 30 across
    // and 50 along. With mSpotHeight 0.25 and y at (0,0.8,-0.6), s is -29.75/-0.6, about 49.6. The
    // early returns leave the whole method, so this block has to stay last.
    if (mTarget && mSpotMaterial && mFloorSpotMesh) {
        const Vector3 &at = mTarget->WorldXfm().v;
        Vector3 d = at - w.v;
        // Level with the lamp, or an aim that never meets the floor's plane: left where it was.
        if (d.z == 0 || y.z == 0) return;
        float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float k = len / std::fabs(d.z);
        Vector3 flat(y.x, y.y, 0);
        // Straight down the spot is round and any heading will do.
        if (flat.x == 0 && flat.y == 0) flat = Vector3(0, 1, 0);
        Transform x;
        MakeRotMatrix(flat, Vector3(0, 0, 1), x.m);
        x.m.x = x.m.x * mSpotScale;
        x.m.y = x.m.y * (mSpotScale * k);
        float s = (at.z + mSpotHeight - w.v.z) / y.z;
        x.v = w.v + y * s;
        if (!std::isfinite(s) || !std::isfinite(k)) return;
        mFloorSpotMesh->SetLocalXfm(x);
    }
}

// Bit 1 of the mask stores colour and intensity, bit 2 stores the aim, and either one also
// refreshes the flare's state. AnimateFromPreset divides the stored intensity by 255, so 255
// stands for 1 and the 16 bits leave room for values up to 257.
void Spotlight::FillPresetData(LightPreset::SpotlightEntry &e, int mask) {
    if (mask & 1) {
        e.mIntensity = (uint16_t)LightPackChannel(mIntensity, 0xffff);
        e.mColor = LightPackColor(mColor);
    }
    if (mask & 2) {
        e.mTarget = mTarget.Ptr();
        e.mTargetSubpart = mTargetSubpart;
        // An all-zero quaternion is no rotation, so it serves as the mark for "aim at the target";
        // AnimateFromPreset then computes the direction itself.
        if (mTarget.Ptr()) e.mDirection.Set(0, 0, 0, 0);
        else e.mDirection.Set(LocalXfm().m);
    }
    if (mask) {
        e.mFlags = (e.mFlags & ~1) | (mFlareEnabled ? 1 : 0);
        e.mFlareSteps = mFlare ? (unsigned char)mFlare->Steps() : 0;
    }
}

// Moves the lamp a fraction t from its present state towards the entry. Because it starts from the
// present state, repeated calls compound: with t at 0.5, a value going from 0 to 1 reaches 0.5 and
// then 0.75. The rotation is only stored here; the next Poll that gets past its darkness test
// applies it.
void Spotlight::AnimateFromPreset(const LightPreset::SpotlightEntry &e, float t) {
    Orv::Color c = LightUnpackColor(e.mColor), now = mColor;
    Orv::Color to(c.r * t + now.r * (1 - t), c.g * t + now.g * (1 - t), c.b * t + now.b * (1 - t),
                  c.a * t + now.a * (1 - t));
    SetColorIntensity(to, mIntensity + (e.mIntensity / 255.0f - mIntensity) * t);
    // On/off states and step counts cannot be blended, so they switch when the fade completes, as
    // the target does below. A step count of 0 in the entry leaves the flare's own count.
    if (mFlare && t == 1.0f) {
        mFlareEnabled = e.mFlags & 1;
        mFlare->SetDisabled(!mFlareEnabled);
        if (e.mFlareSteps) mFlare->SetSteps(e.mFlareSteps);
    }
    Orv::Quat goal(0, 0, 0, 1);
    // Without this flag the lamp is marked as having no target, which stops target aiming and
    // keeps everything but its can from being drawn. The goal then stays the identity rotation,
    // which is also the fallback when no direction can be computed.
    if (!(e.mFlags & 2)) {
        mTargetFound = false;
    } else if (e.mDirection != Orv::Quat(0, 0, 0, 0)) {
        goal = e.mDirection;
    } else {
        e.CalculateDirection(this, goal);
        if (goal == Orv::Quat(0, 0, 0, 0)) goal.Reset();
    }
    Orv::Quat q;
    Interp(mPresetRotation, goal, t, q);
    mPresetRotation = q;
    if (t == 1.0f) {
        mTarget = e.mTarget.Ptr();
        mTargetSubpart = e.mTargetSubpart;
    }
    mPresetPending = true;
}

// Writes the lamp's live state into the presets found in its own directory, limited to the aspects
// the mask selects.
void Spotlight::PropogateToPresets(int mask) {
    for (ObjDirItr<LightPreset> it(Dir(), false); it; ++it) it->SetSpotlight(this, mask);
}

void Spotlight::DrawAdditional(DrawType type) {
    for (RndDrawable *d : mAdditionalObjects) {
        ORV_ASSERT(d != this);
        if (d && d != this) d->DrawShowing(type);
    }
}

void Spotlight::DrawLens() {
    if (!mLensMaterial || !mLensMesh) return;
    mLensMesh->SetMat(mLensMaterial);
    mLensMesh->DrawShowing(kDrawNormal);
}

void Spotlight::DrawBeams() {
    for (BeamDef &b : mBeams) {
        if (b.mBeam) b.mBeam->DrawShowing(kDrawNormal);
    }
}

void Spotlight::DrawFlare() {
    // The member says to skip the visibility test while the argument is the opposite, hence the
    // negation.
    if (mFlare && mFlare->Mat()) mFlare->DrawFlare(!mFlareSkipTest);
}

void Spotlight::DrawFloorSpot() {
    if (!mTarget || !mSpotMaterial || !mFloorSpotMesh) return;
    mFloorSpotMesh->SetMat(mSpotMaterial);
    mFloorSpotMesh->DrawShowing(kDrawNormal);
}

void Spotlight::DrawShowing(DrawType type) {
    // Lamps listing each other as additional objects would draw each other for ever.
    if (mDrawing) return;
    mDrawing = true;
    static Timer *timer = AutoTimer::GetTimer(Symbol("spotlight"));
    AutoTimer t(timer);
    if (mLightCan) {
        for (const RndMember<RndDrawable> &m : mLightCan->Draws()) {
            // The can is moved to this lamp right before drawing, so lamps that share one can each
            // draw it in their own place.
            if (RndTransformable *x = dynamic_cast<RndTransformable *>(m.obj)) x->SetWorldXfm(mLightCanXfm);
            m.ptr->DrawShowing(type);
        }
    }
    // In a normal pass the remaining parts are left out if a world exists, since DrawWorld draws
    // them, or if the lamp is unlit. Other draw types draw them whatever the intensity. A lamp
    // marked as having no target shows only its can in any pass.
    bool rest = !(type == kDrawNormal && (TheWorldDir || Unlit())) && mTargetFound;
    if (rest) {
        UpdateTransforms();
        EnvironScope env(EffectiveColor());
        DrawAdditional(type);
        DrawLens();
        DrawBeams();
        DrawFlare();
        // No character shadow yet: targets are plain transformables.
        DrawFloorSpot();
    }
    mDrawing = false;
}

// Lamps of equal red, green and blue must be adjacent in the table, as each run of them shares one
// ambient setting: red, red, blue needs two settings for three lamps. Within a run, one kind of
// part is drawn for all lamps before the next kind. The iterator stays live while drawing, so
// nothing drawn here may change the table.
void Spotlight::DrawWorld(WorldDir *dir, RndDrawable::DrawType type) {
    if (!dir) return;
    static Timer *timer = AutoTimer::GetTimer(Symbol("spotlight_dw"));
    AutoTimer t(timer);
    const WorldDir::ColorTable &table = dir->ColorSpots();
    RndEnviron *old = RndEnviron::sCurrent;
    std::vector<Spotlight *> group;
    for (auto it = table.begin(); it != table.end();) {
        const Orv::Color key = it->first;
        group.clear();
        // The first entry always joins: a key that is not a number equals nothing, itself included.
        do {
            Spotlight *s = it->second;
            if (s->Showing() && s->mTargetFound && !s->mDrawing) group.push_back(s);
            ++it;
        } while (it != table.end() && it->first.r == key.r && it->first.g == key.g && it->first.b == key.b);
        if (group.empty()) continue;
        if (SharedEnviron()) {
            sEnviron->SetAmbientColor(key);
            sEnviron->Select();
        }
        // The whole group is marked before any of it is drawn, so a lamp listed as another's
        // additional object returns at once from DrawShowing instead of being drawn twice.
        for (Spotlight *s : group) s->mDrawing = true;
        for (Spotlight *s : group) s->DrawAdditional(type);
        for (Spotlight *s : group) s->DrawLens();
        for (Spotlight *s : group) s->DrawBeams();
        for (Spotlight *s : group) s->DrawFlare();
        for (Spotlight *s : group) s->DrawFloorSpot();
        for (Spotlight *s : group) s->mDrawing = false;
    }
    if (old) old->Select();
    else RndEnviron::sCurrent = nullptr;
}

void Spotlight::ListDrawChildren(std::list<RndDrawable *> &children) {
    if (mLightCan) children.push_back(mLightCan);
    for (RndDrawable *d : mAdditionalObjects) {
        if (d) children.push_back(d);
    }
}

// The full form unites the beams' spheres and returns true even without beams, leaving a zero
// sphere. The other form moves the stored local sphere into the world, and a stored radius of 0
// means there is no bound.
bool Spotlight::MakeWorldSphere(Sphere &s, bool full) {
    if (full) {
        s.Zero();
        for (BeamDef &b : mBeams) {
            Sphere bs;
            if (b.mBeam && b.mBeam->MakeWorldSphere(bs, true)) s.GrowToContain(bs);
        }
        return true;
    }
    if (mSphere.radius == 0) return false;
    Multiply(mSphere.center, WorldXfm(), s.center);
    s.radius = mSphere.radius;
    return true;
}

void Spotlight::UpdateSphere() {
    Sphere s;
    MakeWorldSphere(s, true);
    Orv::Matrix3 inv;
    FastInvert(WorldXfm().m, inv);
    // The stored sphere is relative to the lamp, so the world centre is shifted by the lamp's
    // position and then turned back by its inverse rotation. The radius is kept as it is.
    Vector3 c = s.center - WorldXfm().v;
    Multiply(c, inv, s.center);
    SetSphere(s);
}

// Puts the can at this lamp and makes its members showing for a collision test, recording what
// each was before. Each call must be paired with RestoreCan on the same list before returning, or
// hidden members would stay visible.
void Spotlight::PrepareCan(std::vector<std::pair<RndDrawable *, bool> > &saved) {
    if (!mLightCan) return;
    for (const RndMember<RndDrawable> &m : mLightCan->Draws()) {
        if (RndTransformable *x = dynamic_cast<RndTransformable *>(m.obj)) x->SetWorldXfm(mLightCanXfm);
        saved.push_back(std::make_pair(m.ptr, m.ptr->Showing()));
        m.ptr->SetShowing(true);
    }
}

void Spotlight::RestoreCan(std::vector<std::pair<RndDrawable *, bool> > &saved) {
    for (auto &p : saved) p.first->SetShowing(p.second);
}

// Tests the can's members and then the beams, and stops at the first hit, so dist and plane
// describe that one and not necessarily the nearest. A hit on any part is reported as the lamp
// itself. An unlit lamp can only be hit on its can.
RndDrawable *Spotlight::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    std::vector<std::pair<RndDrawable *, bool> > saved;
    PrepareCan(saved);
    bool hit = false;
    for (auto &p : saved) {
        if (p.first->Collide(seg, dist, plane)) {
            hit = true;
            break;
        }
    }
    RestoreCan(saved);
    if (hit) return this;
    if (Unlit()) return nullptr;
    for (BeamDef &b : mBeams) {
        if (!b.mBeam) continue;
        PlaceBeam(b);
        if (b.mBeam->Collide(seg, dist, plane)) return this;
    }
    return nullptr;
}

// The first nonzero answer from a can member, or failing that from a beam, decides the result;
// zero lets the search go on. If nothing answers, the result is -1.
int Spotlight::CollidePlane(const Plane &plane) {
    std::vector<std::pair<RndDrawable *, bool> > saved;
    PrepareCan(saved);
    int r = 0;
    for (auto &p : saved) {
        r = p.first->CollidePlane(plane);
        if (r) break;
    }
    RestoreCan(saved);
    if (r) return r;
    if (Unlit()) return -1;
    for (BeamDef &b : mBeams) {
        if (!b.mBeam) continue;
        PlaceBeam(b);
        if (int br = b.mBeam->CollidePlane(plane)) return br;
    }
    return -1;
}

DataNode Spotlight::Handle(DataArray *msg, bool warn) {
    static Symbol propogate_targeting("propogate_targeting_to_presets"),
        propogate_coloring("propogate_coloring_to_presets");
    Symbol m = msg->Sym(1);
    if (m == propogate_targeting || m == propogate_coloring) {
        PropogateToPresets(m == propogate_coloring ? 1 : 2);
        return DataNode(0);
    }
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndTransformable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndPollable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1));
    return r;
}

namespace {

// List operations such as inserting or removing count as changes too, so the callers rebuild after
// those and not just after a plain set.
bool Changed(PropOp op) { return op != kPropGet && op != kPropSize; }

// A flag set only by a set, answered on anything else.
bool SyncFlag(bool &flag, DataNode &val, PropOp op) {
    if (op == kPropSet) flag = val.Int() > 0;
    else val = DataNode(flag ? 1 : 0);
    return true;
}

}

bool Spotlight::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol beams("beams"), light_can("light_can"), light_can_offset("light_can_offset"), target("target"),
        target_shadow("target_shadow"), flare_material("flare_material"), flare_size("flare_size"),
        flare_range("flare_range"), flare_steps("flare_steps"), flare_offset("flare_offset"),
        flare_enabled("flare_enabled"), flare_visibility_test("flare_visibility_test"),
        target_subpart("target_subpart"), spot_scale("spot_scale"), spot_height("spot_height"),
        spot_material("spot_material"), color("color"), intensity("intensity"), damping_constant("damping_constant"),
        lens_size("lens_size"), lens_offset("lens_offset"), lens_material("lens_material"),
        additional_objects("additional_objects"), animate_from_preset("animate_from_preset");
    Symbol name = path->Sym(0);
    // Properties whose change moves the parts.
    struct Placed {
        Symbol *name;
        float *value;
    } placed[] = {{&light_can_offset, &mLightCanOffset}, {&flare_offset, &mFlareOffset}, {&spot_scale, &mSpotScale},
                  {&spot_height, &mSpotHeight}, {&lens_size, &mLensSize}, {&lens_offset, &mLensOffset}};
    for (const Placed &p : placed) {
        if (name != *p.name) continue;
        bool ret = PropSync(*p.value, val, path, 1, op);
        if (Changed(op)) UpdateTransforms();
        return ret;
    }
    if (name == beams) {
        bool ret = PropSync(mBeams, val, path, 1, op);
        // Changes to the beams or to the spot and lens materials call for a new Generate, where
        // the numeric properties above only need the parts placed again.
        if (Changed(op)) Generate();
        return ret;
    }
    if (name == light_can || name == target) {
        bool ret = name == light_can ? PropSync(mLightCan, val, path, 1, op) : PropSync(mTarget, val, path, 1, op);
        if (Changed(op)) UpdateTransforms();
        return ret;
    }
    if (name == spot_material || name == lens_material) {
        bool ret = PropSync(name == spot_material ? mSpotMaterial : mLensMaterial, val, path, 1, op);
        if (Changed(op)) Generate();
        return ret;
    }
    if (name == target_shadow) return PropSync(mTargetShadow, val, path, 1, op);
    if (name == animate_from_preset) return PropSync(mAnimateFromPreset, val, path, 1, op);
    if (name == damping_constant) return PropSync(mDampingConstant, val, path, 1, op);
    if (name == color) {
        // The colour is exchanged as one packed integer without the intensity, which has a
        // property of its own. Setting it goes through SetColor so that the world is told.
        if (op == kPropSet) SetColor(val.Int());
        else val = DataNode((int)LightPackColor(mColor));
        return true;
    }
    if (name == intensity) {
        if (op == kPropSet) SetIntensity(val.Float());
        else val = DataNode(mIntensity);
        return true;
    }
    if (name == flare_enabled) {
        bool ret = SyncFlag(mFlareEnabled, val, op);
        if (op == kPropSet && mFlare) mFlare->SetDisabled(!mFlareEnabled);
        return ret;
    }
    if (name == flare_visibility_test) {
        if (op == kPropSet) mFlareSkipTest = val.Int() == 0;
        else val = DataNode(mFlareSkipTest ? 0 : 1);
        return true;
    }
    if (name == target_subpart) {
        if (op == kPropSet) SetSubpart(dynamic_cast<RndTransformable *>(val.GetObj()));
        else val = DataNode(static_cast<Orv::Object *>(GetSubpart()));
        return true;
    }
    if (name == additional_objects) return PropSync(mAdditionalObjects, val, path, 1, op);
    if (mFlare && (name == flare_material || name == flare_size || name == flare_range || name == flare_steps)) {
        if (name == flare_material) {
            if (op == kPropSet) mFlare->SetMat(dynamic_cast<RndMat *>(val.GetObj()));
            else val = DataNode(static_cast<Orv::Object *>(mFlare->Mat()));
            return true;
        }
        if (name == flare_steps) {
            if (op == kPropSet) mFlare->SetSteps(val.Int());
            else val = DataNode(mFlare->Steps());
            return true;
        }
        // The flare hands its size and range out by value here, so the edit is made on a local
        // copy and must be written back to take effect.
        Vector2 v = name == flare_size ? mFlare->Size() : mFlare->Range();
        bool ret = PropSync(v, val, path, 1, op);
        if (Changed(op)) {
            if (name == flare_size) mFlare->SetSize(v);
            else mFlare->SetRange(v);
        }
        return ret;
    }
    return RndDrawable::SyncProperty(path, val, op) || RndTransformable::SyncProperty(path, val, op) ||
           Orv::Object::SyncProperty(path, val, op);
}

void Spotlight::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    RndTransformable::Save(s);
    s << mSpotScale << mSpotHeight;
    s << (int)mBeams.size();
    for (const BeamDef &b : mBeams) b.Save(s);
    s << mLightCan << mTarget << mLightCanOffset;
    s << mColor.r << mColor.g << mColor.b << mColor.a << mIntensity << mSpotMaterial << mDampingConstant
      << mTargetSubpart;
    s << ObjStream::RefName(mFlare ? mFlare->Mat() : nullptr);
    // Without a flare, placeholder values are written so that the record keeps the same layout and
    // Load can read on from the right place.
    Vector2 size = mFlare ? mFlare->Size() : Vector2(0.1f, 0.1f), range = mFlare ? mFlare->Range() : Vector2();
    s << size << range << (mFlare ? mFlare->Steps() : 1) << mFlareOffset << mFlareEnabled << mFlareSkipTest;
    s << mLensSize << mLensOffset << mLensMaterial << mAdditionalObjects << mTargetShadow << mAnimateFromPreset;
}

namespace {

// The second copy of a material's name old records carry: made when the first found nothing.
void ReadAgain(BinStream &s, ObjPtr<RndMat> &mat, ObjectDir *dir) {
    char name[ObjStream::kNameSize];
    s.ReadString(name, sizeof(name));
    if (!mat && *name && dir) mat = LookupOrCreateMat(name, dir);
}

}

// The order of reads follows Save, with the later fields guarded by the revision that brought them
// in. A field an older record lacks keeps the lamp's present value.
void Spotlight::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        ORV_FAIL("Spotlight: not forward compatable!");
        return;
    }
    if (rev < 9) {
        ORV_FAIL("Unsupported spotlight version");
        return;
    }
    Orv::Object::Load(s);
    RndDrawable::Load(s);
    RndTransformable::Load(s);
    s >> mSpotScale >> mSpotHeight;
    int n = ReadCount(s);
    mBeams.clear();
    // The failure test ends the loop when the stream runs out, so a damaged count does not go on
    // adding beams.
    for (int i = 0; i < n && !s.Fail(); i++) {
        mBeams.push_back(BeamDef(this));
        mBeams.back().Load(s, rev);
    }
    s >> mLightCan;
    char name[ObjStream::kNameSize];
    // The target's name is read by hand so that a missing object can be told from no target at
    // all. Only a name that finds nothing clears mTargetFound; an empty name leaves it as it was.
    s.ReadString(name, sizeof(name));
    RndTransformable *t = nullptr;
    if (*name && Dir()) t = dynamic_cast<RndTransformable *>(Dir()->FindObject(name, false));
    mTarget = t;
    if (*name && !t) mTargetFound = false;
    s >> mLightCanOffset;
    Orv::Color c;
    s >> c.r >> c.g >> c.b >> c.a;
    // The stored alpha is read to stay in step with the record and then replaced by 1.
    c.a = 1.0f;
    float i = mIntensity;
    if (rev >= 10) s >> i;
    SetColorIntensity(c, i);
    s >> mSpotMaterial;
    if (rev == 18) ReadAgain(s, mSpotMaterial, Dir());
    s >> mDampingConstant >> mTargetSubpart;
    if (rev >= 11) {
        ObjPtr<RndMat> flareMat(this);
        s >> flareMat;
        if (rev == 18) ReadAgain(s, flareMat, Dir());
        Vector2 size, range;
        int steps;
        s >> size >> range >> steps >> mFlareOffset;
        if (mFlare) {
            mFlare->SetMat(flareMat);
            mFlare->SetSize(size);
            mFlare->SetRange(range);
            mFlare->SetSteps(steps);
        }
    }
    if (rev >= 14) s >> mFlareEnabled;
    if (rev >= 15) s >> mFlareSkipTest;
    if (rev >= 12) {
        s >> mLensSize >> mLensOffset >> mLensMaterial;
        if (rev == 18) ReadAgain(s, mLensMaterial, Dir());
    }
    if (rev >= 13) s >> mAdditionalObjects;
    // Never drawn through itself.
    mAdditionalObjects.remove(static_cast<RndDrawable *>(this));
    if (rev >= 16) s >> mTargetShadow;
    if (rev >= 17) s >> mAnimateFromPreset;
    // The enabled flag is read after the flare's other settings and only from revision 14 on, so
    // it is passed to the flare once all of that is done.
    if (mFlare) mFlare->SetDisabled(!mFlareEnabled);
    // The pelvis fix-up of older records needs characters; targets are plain transformables.
    Generate();
}

void Spotlight::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
    const Spotlight *f = dynamic_cast<const Spotlight *>(from);
    // A merge copy takes just the base classes' state and leaves everything particular to this
    // lamp alone.
    if (!f || type == Orv::kCopyMerge) return;
    if (mFlare && f->mFlare) {
        mFlare->Copy(f->mFlare, Orv::kCopyFull);
        // The copy took the source lamp as its parent.
        mFlare->SetTransParent(this, false);
    }
    mFlareOffset = f->mFlareOffset;
    mLightCan = f->mLightCan.Ptr();
    mTarget = f->mTarget.Ptr();
    mTargetSubpart = f->mTargetSubpart;
    mSpotScale = f->mSpotScale;
    mSpotHeight = f->mSpotHeight;
    SetColorIntensity(f->mColor, f->mIntensity);
    mSpotMaterial = f->mSpotMaterial.Ptr();
    mDampingConstant = f->mDampingConstant;
    mLensSize = f->mLensSize;
    mLensOffset = f->mLensOffset;
    mLensMaterial = f->mLensMaterial.Ptr();
    mLightCanOffset = f->mLightCanOffset;
    mFlareEnabled = f->mFlareEnabled;
    mFlareSkipTest = f->mFlareSkipTest;
    mTargetShadow = f->mTargetShadow;
    mAnimateFromPreset = f->mAnimateFromPreset;
    mAdditionalObjects.clear();
    for (RndDrawable *d : f->mAdditionalObjects) {
        if (d && d != this) mAdditionalObjects.push_back(d);
    }
    // The lamp's own meshes are freed before the source's are duplicated; each lamp deletes its
    // meshes, so the pointers must not be shared.
    ClearMeshes();
    if (f->mFloorSpotMesh) {
        mFloorSpotMesh = Orv::Object::New<RndMesh>();
        mFloorSpotMesh->Copy(f->mFloorSpotMesh, Orv::kCopyFull);
    }
    if (f->mLensMesh) {
        mLensMesh = Orv::Object::New<RndMesh>();
        mLensMesh->Copy(f->mLensMesh, Orv::kCopyFull);
    }
    mBeams.clear();
    for (const BeamDef &b : f->mBeams) {
        // Built from this lamp so the material's handle is its own.
        BeamDef own(this);
        own = b;
        mBeams.push_back(own);
        // The copied beam has to hang from this lamp, or it would go on following the source.
        if (mBeams.back().mBeam) mBeams.back().mBeam->SetTransParent(this, false);
    }
}
