#pragma once
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Draw.h"
#include "render/Members.h"
#include "render/Trans.h"
#include <list>

class RndEnviron;

// An ordered set of objects drawn, animated, moved and collided as one: its drawable members
// are drawn in member order (until SortDraws puts them in draw order), its frame is set on its
// animatable members, and a small enough group on screen draws its level-of-detail stand-in
// instead. A directory holding a group and its members reaches the members only through it.
class RndGroup : public RndAnimatable, public RndDrawable, public RndTransformable {
    ORV_CLASSNAME(Group)
    ORV_SETTYPE(Group)
    ORV_NEWOBJECT(RndGroup)
public:
    static const int GROUP_REV = 12;

    RndGroup();
    virtual ~RndGroup();

    void SetFrame(float frame, float blend) override;
    float EndFrame() override;
    void ListAnimChildren(std::list<RndAnimatable *> &children) override;

    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &out, bool total) override;
    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    void CollideList(const Segment &seg, std::list<Collision> &hits) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // Appends (before null) or inserts before a member. Null, the group itself, a member and an
    // object that leads back to the group are not added; the last with a notice.
    void AddObject(Orv::Object *obj, Orv::Object *before);
    void RemoveObject(Orv::Object *obj);
    void Merge(const RndGroup *other);
    // Rebuilds the drawable and animatable caches from the members.
    void Update();
    // The members that draw go last, in draw order.
    void SortDraws();

    const ObjPtrList<Orv::Object> &Objects() const { return mObjects; }
    const RndMembers<RndDrawable> &Draws() const { return mDraws; }
    const RndMembers<RndAnimatable> &Anims() const { return mAnims; }
    RndEnviron *Env() const { return mEnv; }
    void SetEnv(RndEnviron *env);
    RndDrawable *Lod() const { return mLod; }
    void SetLod(RndDrawable *lod);
    float LodScreenSize() const { return mLodScreenSize; }
    void SetLodScreenSize(float size) { mLodScreenSize = size; }

private:
    // Drops empty entries, repeats, the group itself and members that lead back to it (these
    // with a notice), then rebuilds the caches.
    void RemoveCycles();

    ObjPtrList<Orv::Object> mObjects;
    ObjPtr<RndEnviron> mEnv;
    ObjPtr<RndDrawable> mLod;
    float mLodScreenSize;
    RndMembers<RndAnimatable> mAnims;
    RndMembers<RndDrawable> mDraws;
};
