#pragma once
#include "obj/MsgSource.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjectDir.h"
#include "render/Anim.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/Members.h"
#include "render/Poll.h"
#include "render/Trans.h"

// A directory that is itself a scene object: it draws, animates, moves and polls as one unit
// what it holds. SyncObjects (run when a scene file has loaded into it) lists its drawables,
// animatables and pollables, each once: what another member draws, drives or polls is left to
// that member. It draws under its own environment when it has one, passes messages nobody
// answers on to its subdirectories, and forwards messages to sinks. Panels, venues and
// characters derive from it.
class RndDir : public ObjectDir,
               public RndDrawable,
               public RndAnimatable,
               public RndTransformable,
               public RndPollable,
               public MsgSource {
    ORV_CLASSNAME(RndDir)
    ORV_SETTYPE(RndDir)
    ORV_NEWOBJECT(RndDir)
public:
    static const int REV = 8;

    RndDir();
    virtual ~RndDir();

    // ObjectDir
    void SyncObjects() override;
    void RemovingObject(Orv::Object *obj) override;
    void OldLoadProxies(BinStream &s, int rev) override;

    // RndDrawable
    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &out, bool total) override;
    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    void CollideList(const Segment &seg, std::list<Collision> &hits) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    // RndAnimatable
    void SetFrame(float frame, float blend) override;
    float EndFrame() override;
    void ListAnimChildren(std::list<RndAnimatable *> &children) override;

    // RndPollable
    void Poll() override;
    void Enter() override;
    void Exit() override;

    // Orv::Object
    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override { ObjectDir::Load(s); }
    ObjectDir *DataDir() override { return this; }
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    // Loaded from its own scene file (or the main directory), not entered in another directory.
    bool OwnDir() const { return Dir() == static_cast<const ObjectDir *>(this); }
    const RndMembers<RndDrawable> &Draws() const { return mDraws; }
    const RndMembers<RndAnimatable> &Anims() const { return mAnims; }
    const RndMembers<RndPollable> &Polls() const { return mPolls; }
    RndEnviron *Env() const { return mEnv; }
    void SetEnv(RndEnviron *env) { mEnv = env; }
    Symbol TestEvent(int i) const { return i >= 0 && i < 3 ? mTestEvents[i] : Symbol(); }

protected:
    RndMembers<RndDrawable> mDraws;
    RndMembers<RndAnimatable> mAnims;
    RndMembers<RndPollable> mPolls;
    ObjPtr<RndEnviron> mEnv;
    Symbol mTestEvents[3];
};
