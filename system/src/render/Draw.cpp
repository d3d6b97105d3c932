/*
 * Gives drawable objects their shared entry points for drawing and collision, plus the record,
 * properties and messages that go with them. Draw and Collide do the common rejection first, on
 * the showing flag and the world sphere, and only then hand over to the virtual DrawShowing and
 * CollideShowing that derived classes fill in. Both rely on MakeWorldSphere, whose false answer
 * means there is no bound to reject by. Save, Load and DumpLoad share one record layout, so a
 * change to it must be made in all three.
 */
#include "render/Draw.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSync_p.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"

// Draw reads this only under ORV_DEBUG; in other builds setting it does not change what is drawn.
bool RndDrawable::sHighlightSpheres = false;

RndDrawable::RndDrawable()
    : mShowing(true), mOrder(0)
#ifdef ORV_DEBUG
      ,
      mCulled(false)
#endif
{
}

// The base has no geometry to measure, so it falls back to radius 0, which stands for no sphere.
void RndDrawable::UpdateSphere() { mSphere.Zero(); }

void RndDrawable::Draw(DrawType type) {
#ifdef ORV_DEBUG
    static Timer *sTimer = AutoTimer::GetTimer("draw");
    AutoTimer timer(sTimer);
#endif
    // The highlight pass goes on for a hidden object, so that one can still be pointed out. A
    // hidden object in a normal pass returns before the culling test and keeps its earlier
    // mCulled.
    if (type != kDrawHighlight && !mShowing) return;
    Sphere s;
    // Without a current camera nothing is culled.
    RndCam *cam = RndCam::sCurrent;
    if (MakeWorldSphere(s, false) && cam && s > cam->WorldFrustum()) {
#ifdef ORV_DEBUG
        mCulled = true;
#endif
        return;
    }
#ifdef ORV_DEBUG
    if (sHighlightSpheres && type == kDrawHighlight) {
        UtilDrawSphere(s.center, s.radius, Orv::Color(1, 1, 0, 1), 8);
    } else {
        DrawShowing(type);
    }
    mCulled = false;
#else
    DrawShowing(type);
#endif
}

RndDrawable *RndDrawable::Collide(const Segment &seg, float &dist, Plane &plane) {
#ifdef ORV_DEBUG
    static Timer *sTimer = AutoTimer::GetTimer("collide");
    AutoTimer timer(sTimer);
#endif
    // The sphere test is a cheap filter ahead of the object's own test; dist and plane are left
    // untouched when it fails.
    if (!CollideSphere(seg)) return nullptr;
    return CollideShowing(seg, dist, plane);
}

bool RndDrawable::CollideSphere(const Segment &seg) {
    if (!mShowing) return false;
    Sphere s;
    // Having no sphere counts as a possible hit, since nothing rules the object out and
    // CollideShowing has to decide.
    if (!MakeWorldSphere(s, false)) return true;
    return Intersect(seg, s);
}

// Tells which side of the plane the world sphere lies on: 1 in front, -1 behind, 0 across it. With
// radius 2, a centre distance of 2 gives 1, -2 gives 0 and -3 gives -1. Hidden objects and those
// without a sphere also answer -1.
int RndDrawable::CollidePlane(const Plane &plane) {
    Sphere s;
    if (!mShowing || !MakeWorldSphere(s, false)) return -1;
    float d = plane.Dot(s.center);
    if (d >= s.radius) return 1;
    if (d < -s.radius) return -1;
    return 0;
}

// Adds at most one entry, and leaves what the list already holds, so one list can gather hits from
// many drawables.
void RndDrawable::CollideList(const Segment &seg, std::list<Collision> &hits) {
    float dist = 0;
    Plane plane;
    RndDrawable *hit = Collide(seg, dist, plane);
    if (hit) hits.push_back(Collision{hit, dist, plane});
}

DataNode RndDrawable::Handle(DataArray *msg, bool warn) {
    static Symbol set_showing("set_showing"), showing("showing"), zero_sphere("zero_sphere"),
        update_sphere("update_sphere"), get_sphere("get_sphere");
    Symbol m = msg->Sym(1);
    if (m == set_showing) {
        mShowing = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == showing) return DataNode(mShowing ? 1 : 0);
    if (m == zero_sphere) {
        mSphere.Zero();
        return DataNode(0);
    }
    if (m == update_sphere) {
        UpdateSphere();
        return DataNode(0);
    }
    if (m == get_sphere) {
        const float values[4] = {mSphere.center.x, mSphere.center.y, mSphere.center.z, mSphere.radius};
        for (int i = 0; i < 4; i++) {
            // The message's arguments from index 2 on receive x, y, z and radius in that order;
            // one that yields no variable is passed over.
            DataNode *var = msg->Node(2 + i).Var(msg);
            if (var) *var = DataNode(values[i]);
        }
        return DataNode(0);
    }
    return UnhandledMsg(msg, warn);
}

bool RndDrawable::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol draw_order("draw_order"), showing("showing"), sphere("sphere");
    Symbol name = path->Sym(0);
    if (name == draw_order) return PropSync(mOrder, val, path, 1, op);
    if (name == showing) {
        ORV_ASSERT(1 == path->Size() && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(mShowing ? 1 : 0);
        } else {
            mShowing = val.Int() > 0;
        }
        return true;
    }
    if (name == sphere) return PropSync(mSphere, val, path, 1, op);
    return false;
}

void RndDrawable::Save(BinStream &s) {
    s << DRAW_REV;
    s << mShowing;
    s << mSphere.center.x << mSphere.center.y << mSphere.center.z << mSphere.radius;
    s << mOrder;
}

void RndDrawable::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > DRAW_REV) {
        TheDebug.Fail(MakeString("Can't load new Drawable"));
        return;
    }
    bool showing;
    s >> showing;
    // While gLoadingProxy is set, the stored flag and order are read to keep the stream in step
    // but dropped, so the object keeps its own values. The sphere is taken either way.
    if (!gLoadingProxy) mShowing = showing;
    if (rev < 2) {
        // Revisions 0 and 1 kept group membership in the drawable.
        RndGroup *group = dynamic_cast<RndGroup *>(this);
        ReadOldNames(s, [this, group](const char *name) {
            if (!group) {
                TheDebug.Notify(MakeString("%s not in group", name));
                // Returns from the lambda only, so the remaining names are still read and the
                // record stays aligned.
                return;
            }
            Orv::Object *obj = Dir() ? Dir()->FindObject(name, false) : nullptr;
            if (!obj) {
                TheDebug.Fail(MakeString("Could not find %s", name));
                return;
            }
            if (RndEnviron *env = dynamic_cast<RndEnviron *>(obj)) {
                // The first environment named becomes the group's; a later one is reported and
                // ignored.
                if (!group->Env()) {
                    group->SetEnv(env);
                } else {
                    TheDebug.Notify(MakeString("%s won't set %s", Name(), name));
                }
            } else if (!dynamic_cast<RndCam *>(obj)) {
                // Taking the object out first keeps a name that is already a member from being
                // entered twice.
                group->RemoveObject(obj);
                group->AddObject(obj, nullptr);
            }
        });
    }
    if (rev > 0) s >> mSphere.center.x >> mSphere.center.y >> mSphere.center.z >> mSphere.radius;
    if (rev > 2) {
        float order;
        s >> order;
        if (!gLoadingProxy) mOrder = order;
    }
}

// Takes the same bytes as Load without needing an object, so the caller's next read starts right
// after the record. The revision checks must match those in Load.
void RndDrawable::DumpLoad(BinStream &s) {
    int rev;
    s >> rev;
    ORV_ASSERT(rev < 4);
    bool showing;
    s >> showing;
    if (rev < 2) ReadOldNames(s);
    if (rev > 0) {
        float sphere[4];
        for (float &f : sphere) s >> f;
    }
    if (rev > 2) {
        float order;
        s >> order;
    }
}

void RndDrawable::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndDrawable *d = dynamic_cast<const RndDrawable *>(from);
    if (!d) return;
    // A merge touches only the sphere, and only when both sides have one: radius 5 merged from
    // radius 8 takes the whole source sphere, while radius 0 stays 0.
    if (type == Orv::kCopyMerge) {
        if (mSphere.radius != 0 && d->mSphere.radius != 0) mSphere = d->mSphere;
        return;
    }
    mShowing = d->mShowing;
    mOrder = d->mOrder;
    mSphere = d->mSphere;
}
