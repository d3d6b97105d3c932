/*
 * Holds a list of objects and passes frames, drawing and collision on to the members that take
 * them. mObjects is the list that is edited and saved; mAnims and mDraws are views of it by type,
 * which must follow its order and are rebuilt by Update. Because groups can hold groups, members
 * and the LOD are checked with LeadsBack, so that walks down through them end.
 */
#include "render/Group.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <unordered_set>

RndGroup::RndGroup()
    : mObjects(this, ObjPtrList<Orv::Object>::kOwnerReplaces), mEnv(this), mLod(this), mLodScreenSize(0) {}

RndGroup::~RndGroup() {
    mDraws.clear();
    mAnims.clear();
}

void RndGroup::AddObject(Orv::Object *obj, Orv::Object *before) {
    if (!obj || obj == static_cast<Orv::Object *>(this) || mObjects.find(obj) != mObjects.end()) return;
    if (LeadsBack(this, obj)) return;
    // At the end of the list the views can simply be extended; an insertion before another object
    // needs the rebuild below to keep their order.
    if (!before) {
        mObjects.push_back(obj);
        if (RndAnimatable *a = dynamic_cast<RndAnimatable *>(obj)) mAnims.Add(a);
        if (RndDrawable *d = dynamic_cast<RndDrawable *>(obj)) mDraws.Add(d);
        return;
    }
    // If before is not in the list, find gives the end and obj is appended.
    mObjects.insert(mObjects.find(before), obj);
    Update();
}

void RndGroup::RemoveObject(Orv::Object *obj) {
    mObjects.remove(obj);
    mDraws.Remove(obj);
    mAnims.Remove(obj);
}

void RndGroup::Merge(const RndGroup *other) {
    if (!other) return;
    for (Orv::Object *obj : other->mObjects) AddObject(obj, nullptr);
}

void RndGroup::Update() {
    mAnims.clear();
    mDraws.clear();
    for (Orv::Object *obj : mObjects) {
        if (RndAnimatable *a = dynamic_cast<RndAnimatable *>(obj)) mAnims.Add(a);
        if (RndDrawable *d = dynamic_cast<RndDrawable *>(obj)) mDraws.Add(d);
    }
}

void RndGroup::RemoveCycles() {
    // A file or an edit may also have left empty entries, repeats or the group itself.
    std::unordered_set<Orv::Object *> seen;
    for (auto it = mObjects.begin(); it != mObjects.end();) {
        auto at = it++;
        Orv::Object *obj = *at;
        bool drop = !obj || obj == static_cast<Orv::Object *>(this) ||
                    seen.count(obj) || LeadsBack(this, obj);
        if (drop) {
            mObjects.erase(at);
        } else {
            seen.insert(obj);
        }
    }
    Update();
}

void RndGroup::SortDraws() {
    // Drawables are taken out and put back behind the rest in sorted order: with x not drawable
    // and A sorting before B, the list B, x, A becomes x, A, B. mDraws is sorted itself, so only
    // mAnims needs rebuilding.
    for (const RndMember<RndDrawable> &d : mDraws) mObjects.remove(d.obj);
    // A stable sort, so that drawables that compare equal keep their order.
    std::stable_sort(mDraws.begin(), mDraws.end(),
                     [](const RndMember<RndDrawable> &a, const RndMember<RndDrawable> &b) {
                         return ::SortDraws(a.ptr, b.ptr);
                     });
    for (const RndMember<RndDrawable> &d : mDraws) mObjects.push_back(d.obj);
    mAnims.clear();
    for (Orv::Object *obj : mObjects) {
        if (RndAnimatable *a = dynamic_cast<RndAnimatable *>(obj)) mAnims.Add(a);
    }
}

void RndGroup::SetEnv(RndEnviron *env) { mEnv = env; }

void RndGroup::SetLod(RndDrawable *lod) {
    // A LOD that would close a loop is refused and the present one stays; null clears it.
    if (lod && LeadsBack(this, lod)) return;
    mLod = lod;
}

void RndGroup::SetFrame(float frame, float blend) {
    // A hidden group stops animating its members, and mFrame keeps the last frame set while it was
    // showing.
    if (!mShowing) return;
    mFrame = frame;
    for (const RndMember<RndAnimatable> &a : mAnims) a.ptr->SetFrame(frame, blend);
}

float RndGroup::EndFrame() {
    float end = 0;
    for (const RndMember<RndAnimatable> &a : mAnims) end = std::max(end, a.ptr->EndFrame());
    return end;
}

void RndGroup::ListAnimChildren(std::list<RndAnimatable *> &children) {
    for (const RndMember<RndAnimatable> &a : mAnims) children.push_back(a.ptr);
}

void RndGroup::ListDrawChildren(std::list<RndDrawable *> &children) {
    for (const RndMember<RndDrawable> &d : mDraws) children.push_back(d.ptr);
    children.push_back(mLod);
}

void RndGroup::DrawShowing(DrawType type) {
    // A size of 0 turns the LOD test off. Without a current camera or a sphere the members are
    // drawn as well.
    if (mLodScreenSize != 0) {
        Sphere s;
        RndCam *cam = RndCam::sCurrent;
        if (cam && MakeWorldSphere(s, false)) {
            const Transform &camXfm = cam->WorldXfm();
            float depth = Dot(s.center, camXfm.m.y) + cam->WorldToCamera().v.y;
            // The projected radius scaled by the screen rectangle's height: radius 2, projection
            // factor 1.5, depth 30 and height 1 give 0.1. At depth 0 the size is not below the
            // threshold, so the members are drawn.
            float size = std::fabs(s.radius * cam->LocalProject().m.z.y / depth) * cam->ScreenRect().h;
            if (size < mLodScreenSize) {
                // Below the threshold a group without a LOD draws nothing. A LOD is drawn without
                // being given mEnv.
                if (mLod) mLod->DrawShowing(type);
                return;
            }
        }
    }
    DrawMembers(mDraws, mEnv, type);
}

bool RndGroup::MakeWorldSphere(Sphere &out, bool total) { return ContainerWorldSphere(this, out, total); }

void RndGroup::UpdateSphere() { UpdateContainerSphere(this); }

RndDrawable *RndGroup::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    return CollideNearest(mDraws, seg, dist, plane);
}

int RndGroup::CollidePlane(const Plane &plane) { return CollidePlaneAll(mDraws, plane); }

void RndGroup::CollideList(const Segment &seg, std::list<Collision> &hits) {
    // A segment that misses the group's own sphere skips the members altogether.
    if (!CollideSphere(seg)) return;
    for (const RndMember<RndDrawable> &d : mDraws) d.ptr->CollideList(seg, hits);
}

void RndGroup::Replace(Orv::Object *from, Orv::Object *to) {
    RndTransformable::Replace(from, to);
    if (mObjects.find(from) == mObjects.end()) return;
    // Adding before removing gives the new object the old one's place. If AddObject refuses it,
    // because it is null, already a member or leads back here, the old one is still removed.
    AddObject(to, from);
    RemoveObject(from);
}

DataNode RndGroup::Handle(DataArray *msg, bool warn) {
    static Symbol sort_draws("sort_draws");
    if (msg->Sym(1) == sort_draws) {
        SortDraws();
        return DataNode(0);
    }
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndTransformable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndGroup::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol objects("objects"), environ("environ"), lod("lod"), lod_screen_size("lod_screen_size");
    Symbol name = path->Sym(0);
    if (name == objects) {
        bool ret = PropSync(mObjects, val, path, 1, op);
        // An edit through PropSync bypasses the checks of AddObject and leaves the views stale;
        // RemoveCycles puts both right. Reading and sizing change nothing, so they skip it.
        if (!(op & (kPropGet | kPropSize))) RemoveCycles();
        return ret;
    }
    if (name == environ) return PropSync(mEnv, val, path, 1, op);
    if (name == lod) {
        bool ret = PropSync(mLod, val, path, 1, op);
        // PropSync has already set the link, so a LOD that leads back is cleared here, not refused
        // as in SetLod.
        if (mLod && LeadsBack(this, mLod)) mLod = nullptr;
        return ret;
    }
    if (name == lod_screen_size) return PropSync(mLodScreenSize, val, path, 1, op);
    return RndDrawable::SyncProperty(path, val, op) || RndTransformable::SyncProperty(path, val, op) ||
           RndAnimatable::SyncProperty(path, val, op);
}

void RndGroup::Save(BinStream &s) {
    s << GROUP_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
    s << mObjects << mEnv << mLod << mLodScreenSize;
}

void RndGroup::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > GROUP_REV) {
        TheDebug.Notify(MakeString("Can't load new Group"));
        return;
    }
    if (rev >= 8) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    if (rev >= 11) {
        s >> mObjects >> mEnv;
        // Also fills mAnims and mDraws, which are not saved.
        RemoveCycles();
    }
    if (rev >= 12) {
        s >> mLod >> mLodScreenSize;
        if (mLod && LeadsBack(this, mLod)) mLod = nullptr;
    }
}

void RndGroup::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    RndDrawable::Copy(from, type);
    RndTransformable::Copy(from, type);
    const RndGroup *g = dynamic_cast<const RndGroup *>(from);
    if (g) {
        mEnv = g->mEnv;
        mLod = g->mLod;
        mLodScreenSize = g->mLodScreenSize;
        // Only a full copy takes the members; other kinds keep this group's own. The source may
        // hold this group or lead to it, hence the checks that follow.
        if (type == Orv::kCopyFull && g != this) mObjects = g->mObjects;
        if (mLod && LeadsBack(this, mLod)) mLod = nullptr;
        RemoveCycles();
        return;
    }
    Update();
}
