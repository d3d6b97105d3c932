#pragma once
#include "obj/ObjVector.h"
#include "render/Dir.h"
#include "render/Group.h"
#include <list>
#include <vector>

class CharDriver;
class CharServoBone;
class CharWalk;
class RndCam;
class RndTex;
class Waypoint;

// A copy of a bone that the character's planar shadow bends onto the floor. It belongs to no
// directory and has no parent: its local transform is its world transform.
class ShadowBone : public RndTransformable {
public:
    ShadowBone() : mParent(this) {}
    RndTransformable *Parent() const { return mParent; }
    void SetParent(RndTransformable *t) { mParent = t; }

private:
    ObjPtr<RndTransformable> mParent;
};

// One animated figure on stage: a scene directory of bones ("bone_*"), meshes, level-of-detail
// groups, a shadow group and per-frame components. It polls its components in dependency order
// (SortPollables), shows one level of detail at a time by its projected size, and casts a
// planar shadow and a self-shadow.
class CharacterTest;

class Character : public RndDir {
    ORV_CLASSNAME(Character)
    ORV_SETTYPE(Character)
    ORV_NEWOBJECT(Character)
public:
    static const int CHARACTER_REV = 9;

    class Lod {
    public:
        explicit Lod(Orv::Object *owner) : mScreenSize(0), mGroup(owner) {}
        Lod(const Lod &l) : mScreenSize(l.mScreenSize), mGroup(l.mGroup) {}
        Lod &operator=(const Lod &l) {
            mScreenSize = l.mScreenSize;
            mGroup = l.mGroup;
            return *this;
        }
        float ScreenSize() const { return mScreenSize; }
        RndGroup *Group() const { return mGroup; }

        float mScreenSize;
        ObjPtr<RndGroup> mGroup;
    };

    Character();
    virtual ~Character();

    // Orv::Object
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    // ObjectDir
    void SyncObjects() override;
    void AddedObject(Orv::Object *obj) override;
    void RemovingObject(Orv::Object *obj) override;
    void PreSave() override;
    void PostSave() override;

    // RndPollable
    void Poll() override;
    void Enter() override;


    // RndDrawable
    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &out, bool fromBones) override;
    void DrawShowing(DrawType type) override;

    // The registrations of the class and its script functions.
    static void Init();

#ifdef ORV_DEBUG
    // The bench's timeline: the clips under test.
    float StartFrame() override;
    float EndFrame() override;
    CharacterTest *Test() const { return mTest; }
#endif

    CharServoBone *BoneServo();
    CharDriver *Driver() const { return mDriver; }
    CharWalk *Walker() const { return mWalker; }
    // Puts the character on the waypoint, upright; the servo regulates towards it.
    void Teleport(Waypoint *w);
    // Turns an old rig's bone meshes into transformables.
    void ConvertBonesToTranses();
    // Orders the poll list: the character's pollables first, writers before readers.
    void SortPollables();

    float Beat() const { return mBeat; }
    float DeltaBeat() const { return mDeltaBeat; }
    float DeltaSeconds() const { return mDeltaSeconds; }
    // While the switch is 0 a poll does nothing (the venue test stills hidden characters).
    void SetPollSwitch(int on) { mPollSwitch = on; }
    int PollSwitch() const { return mPollSwitch; }
    // Whoever polled the character ahead of its turn this frame (a camera following it) has
    // its regular poll skipped once.
    void SkipNextPoll() { mSkipNextPoll = true; }
    bool SkippingNextPoll() const { return mSkipNextPoll; }

    // Levels of detail, bounds and shadows.
    void DrawLod(DrawType type, int level);
    float ComputeScreenSize(RndCam *cam);
    RndGroup *CurGroup() const;
    void SetLod(int level);
    void SyncLods();
    void SetMinLod(int level) { mMinLod = level; }
    int MinLod() const { return mMinLod; }
    int CurLod() const { return mLastLod; }
    // The level DrawShowing picks for a screen size.
    int ChooseLod(float screenSize) const;
    ObjVector<Lod> &Lods() { return mLods; }
    void CalcBoundingSphere();
    void SetSphereBase(RndTransformable *t);
    RndTransformable *SphereBase() const { return mSphereBase; }
    void SetShadow(RndGroup *g);
    RndGroup *Shadow() const { return mShadow; }
    bool SelfShadow() const { return mSelfShadow; }
    void SetSelfShadow(bool b) { mSelfShadow = b; }
    void SyncShadow();
    void UnhookShadow();
    RndTransformable *AddShadowBone(RndTransformable *t);
    const std::vector<ShadowBone *> &ShadowBones() const { return mShadowBones; }
    // Bends the shadow group onto the plane along the light's y axis and draws it.
    void DrawShadow(const Transform &light, const Plane &plane);
    void DrawShadowBuffer();
    static void CreateShadowBuffer();
    static RndCam *sLightCamera;
    static RndTex *sShadowBufferTex;

protected:
    DataNode OnPlayClip(DataArray *msg);
    // A level record of the revision being read.
    void LoadLod(BinStream &s, Lod &lod);
    void LoadLodLists(BinStream &s);

    ObjVector<Lod> mLods;
    int mLastLod;
    int mMinLod;
    ObjPtr<RndGroup> mShadow;
    float mBeat;
    float mDeltaBeat;
    float mDeltaSeconds;
    int mPollSwitch = 1;
    bool mSkipNextPoll = false;
    // Each plain pointer with its object, which stays comparable while the object is destroyed.
    CharDriver *mDriver;
    Orv::Object *mDriverObj;
    CharWalk *mWalker;
    Orv::Object *mWalkerObj;
    bool mSelfShadow;
    RndTransformable *mSphereBase;
    Orv::Object *mSphereBaseObj;
    std::vector<ShadowBone *> mShadowBones;
#ifdef ORV_DEBUG
    CharacterTest *mTest;
#endif
};
