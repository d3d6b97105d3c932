/*
 * Runs a character as a directory of objects: it passes time on to them, picks the main driver and
 * the walker out of what is added, and keeps the levels of detail, the shadow and the sphere base.
 * Clips and teleports go through the main driver and its servo, so they depend on the pointers
 * that adding and removing objects maintain. Loading comes in two halves, with the revision kept
 * on a stack between them, and the second half converts older level records to the present form.
 */
#include "char/Character.h"
#include "char/CharacterTest.h"
#include "char/CharDebug.h"
#include "char/CharDriver.h"
#include "char/CharPollable.h"
#include "char/CharServoBone.h"
#include "char/CharWalk.h"
#include "char/OutfitLoader.h"
#include "char/Waypoint.h"
#include "obj/AutoTimer.h"
#include "obj/Data.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjUtl.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstring>

namespace {

// The revision of the character record being read, shared by PreLoad, PostLoad and the level
// reader.
int gRev = 0;
// The character whose oldest-form levels are being read: their groups are made in it.
Character *gMe = nullptr;

// Upright, keeping the y axis: the facing is y.
void Orthonormalise(Orv::Matrix3 &m) {
    Vector3 y, x, z;
    Normalize(m.y, y);
    // x is made square to y and the old z, then z is rebuilt from both, which removes scale and
    // shear. With y (0,2,0) and z (0,1,1) the result is x (1,0,0), y (0,1,0), z (0,0,1). y and z
    // must not be parallel.
    Cross(y, m.z, x);
    Normalize(x, x);
    Cross(x, y, z);
    m.x = x;
    m.y = y;
    m.z = z;
}

// Exactly five characters are compared, the length of "bone_" and "spot_"; a prefix of another
// length needs another count.
bool Prefixed(const char *name, const char *prefix) { return name && strncmp(name, prefix, 5) == 0; }

}

bool PropSync(Character::Lod &lod, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol screen_size("screen_size"), group("group");
    // A path that ends at the level itself names no field, so it succeeds without touching the
    // value.
    if (i == prop->Size()) return true;
    Symbol key = prop->Sym(i++);
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    if (key == screen_size) return PropSync(lod.mScreenSize, val, prop, i, op);
    if (key == group) return PropSync(lod.mGroup, val, prop, i, op);
    return false;
}

Character::Character()
    : mLods(this), mLastLod(0), mMinLod(0), mShadow(this), mBeat(0), mDeltaBeat(0), mDeltaSeconds(0),
      mDriver(nullptr), mDriverObj(nullptr), mWalker(nullptr), mWalkerObj(nullptr), mSelfShadow(false),
      mSphereBase(this), mSphereBaseObj(this) {
#ifdef ORV_DEBUG
    mTest = new CharacterTest(this);
#endif
}

Character::~Character() {
#ifdef ORV_DEBUG
    delete mTest;
    mTest = nullptr;
#endif
    UnhookShadow();
    mShadow = nullptr;
    mLods.clear();
}

void Character::Poll() {
    static Symbol char_poll("char_poll");
    AutoTimer timer(AutoTimer::GetTimer(char_poll));
    if (!mPollSwitch) return;
    // Skips a single poll. The switch is tested first, so a character that is switched off keeps
    // the skip until it is on again.
    if (mSkipNextPoll) {
        mSkipNextPoll = false;
        return;
    }
    float beat = TheTaskMgr.Beat(), deltaBeat = TheTaskMgr.DeltaBeat(), deltaSeconds = TheTaskMgr.DeltaSeconds();
#ifdef ORV_DEBUG
    // The bench may run the character on a clock of its own.
    if (mTest) mTest->Poll(beat, beat, deltaBeat, deltaSeconds);
#endif
    // Negative or not a number: time went back (a seek or a restart), and nothing moves.
    if (!(deltaSeconds >= 0 && deltaBeat >= 0)) return;
    // Stored before the directory polls, so that anything polled there which asks the character
    // finds this step's times. A rejected step leaves the previous ones.
    mBeat = beat;
    mDeltaBeat = deltaBeat;
    mDeltaSeconds = deltaSeconds;
    RndDir::Poll();
}

void Character::Enter() {
    mMinLod = 0;
    SetLod(0);
    mBeat = mDeltaBeat = mDeltaSeconds = 0;
    RndDir::Enter();
}

// Null without a main driver, so callers must test the result.
CharServoBone *Character::BoneServo() { return mDriver ? mDriver->GetServo() : nullptr; }

void Character::Teleport(Waypoint *w) {
    if (!w) return;
    Transform t = w->WorldXfm();
    // Only the waypoint's position and facing are wanted: its scale or shear must not reach the
    // character.
    Orthonormalise(t.m);
    SetLocalXfm(t);
    if (CharServoBone *servo = BoneServo()) {
        if (servo->RegulateWaypoint() != w) servo->SetRegulate(w);
    }
}

void Character::ConvertBonesToTranses() {
    std::vector<RndMesh *> meshes;
    for (ObjDirItr<RndMesh> it(this, true); it != nullptr; ++it) {
        // Gathered first, because replacing objects changes the directory the iterator is walking.
        if (Prefixed(it->Name(), "bone_") || Prefixed(it->Name(), "spot_")) meshes.push_back(it);
    }
    static Symbol trans("Trans");
    for (RndMesh *m : meshes) ReplaceObject(m, Orv::Object::NewObject(trans));
    // A fresh walk, since the replaced meshes are gone. It squares up every transformable whose
    // name starts with "spot_", not just those converted above.
    for (ObjDirItr<RndTransformable> it(this, true); it != nullptr; ++it) {
        if (!Prefixed(it->Name(), "spot_")) continue;
        it->SetDirty();
        Orthonormalise(it->LocalXfm().m);
    }
}

void Character::SyncObjects() {
    // A pelvis that is still a mesh marks a skeleton not yet converted. The conversion comes first
    // so that the syncs below work on the final objects.
    if (Find<RndMesh>("bone_pelvis.mesh", false)) ConvertBonesToTranses();
    RndDir::SyncObjects();
    SyncShadow();
    SyncLods();
#ifdef ORV_DEBUG
    if (mTest) mTest->GrabLoadPose();
#endif
    SortPollables();
}

void Character::AddedObject(Orv::Object *obj) {
    CharPollable *p = dynamic_cast<CharPollable *>(obj);
    if (!p) return;
    p->SetParent(this);
    if (CharDriver *d = dynamic_cast<CharDriver *>(obj)) {
        // Only the driver of this name plays the character's clips, and there may be just one;
        // other drivers are merely parented. A walker is taken whatever its name, the last one
        // added winning.
        if (strcmp(d->Name(), "main.drv") == 0) {
            ORV_ASSERT(!mDriver);
            mDriver = d;
            mDriverObj = obj;
        }
    } else if (CharWalk *w = dynamic_cast<CharWalk *>(obj)) {
        mWalker = w;
        mWalkerObj = obj;
    }
}

void Character::RemovingObject(Orv::Object *obj) {
    // Compared as objects: one being destroyed no longer converts to its classes.
    if (obj == mDriverObj) {
        mDriver = nullptr;
        mDriverObj = nullptr;
    } else if (obj == mWalkerObj) {
        mWalker = nullptr;
        mWalkerObj = nullptr;
    }
    if (obj == mSphereBaseObj) {
        // The base falls back to the character, so it never points at a removed object.
        mSphereBase = this;
        mSphereBaseObj = this;
    }
    RndDir::RemovingObject(obj);
}

void Character::PreSave() {
#ifdef ORV_DEBUG
    if (mTest) mTest->SetLoadPose();
#endif
    // The outfits are emptied for the save and loaded again in PostSave.
    for (ObjDirItr<OutfitLoader> it(this, true); it != nullptr; ++it) it->Clear();
    UnhookShadow();
}

void Character::PostSave() {
    if (TheLoadMgr.CacheMode()) return;
    // Listed before any load starts, since loading may add objects to the directory being walked.
    std::vector<OutfitLoader *> loaders;
    for (ObjDirItr<OutfitLoader> it(this, true); it != nullptr; ++it) loaders.push_back(it);
    // Files its own load queued finish first: a second load cannot start over them.
    for (OutfitLoader *l : loaders) {
        l->WaitPending();
        l->StartLoad(false);
    }
}

void Character::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndDir::Copy(from, type);
    const Character *c = dynamic_cast<const Character *>(from);
    // A merge takes only what the directory part copies and keeps this character's own levels,
    // shadow and driver.
    if (!c || type == Orv::kCopyMerge) return;
    mLods = c->mLods;
    mLastLod = c->mLastLod;
    mMinLod = c->mMinLod;
    mShadow = c->mShadow;
    mDriver = c->mDriver;
    mDriverObj = c->mDriverObj;
    mWalker = c->mWalker;
    mWalkerObj = c->mWalkerObj;
    mSelfShadow = c->mSelfShadow;
    mSphereBase = c->mSphereBase;
    mSphereBaseObj = c->mSphereBaseObj;
    SyncLods();
}

DataNode Character::OnPlayClip(DataArray *msg) {
    if (!mDriver) return DataNode(0);
    ORV_ASSERT_MSG(msg->Size() <= 4, "msg->Size()<=4");
    // The clip is element 2 and the flags are an optional element 3: a message of size 3 plays
    // with flags 4. The answer is 1 if the driver played something, otherwise 0.
    int flags = msg->Size() == 4 ? msg->Int(3) : 4;
    return DataNode(mDriver->Play(msg->Evaluate(2), flags, 1e30f, 0) ? 1 : 0);
}

DataNode Character::Handle(DataArray *msg, bool warn) {
    static Symbol teleport("teleport"), recenter("recenter"), play_clip("play_clip"), set_min_lod("set_min_lod"),
        calc_bounding_sphere("calc_bounding_sphere");
    Symbol m = msg->Sym(1);
    if (m == teleport) {
        Teleport(dynamic_cast<Waypoint *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == recenter) {
        if (CharServoBone *servo = BoneServo()) servo->Recenter();
        return DataNode(0);
    }
    if (m == play_clip) return OnPlayClip(msg);
    if (m == set_min_lod) {
        SetMinLod(msg->Int(2));
        return DataNode(0);
    }
    if (m == calc_bounding_sphere) {
        CalcBoundingSphere();
        return DataNode(0);
    }
    // Asked without a warning, because the bench may still know the message; only the last line
    // warns.
    DataNode r = RndDir::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
#ifdef ORV_DEBUG
    if (mTest) {
        r = mTest->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
#endif
    return UnhandledMsg(msg, warn);
}

#ifdef ORV_DEBUG
float Character::StartFrame() { return mTest ? mTest->BeatTrackStart() : RndDir::StartFrame(); }
float Character::EndFrame() { return mTest ? mTest->BeatTrackEnd() : RndDir::EndFrame(); }
#endif

bool Character::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol sphere_base("sphere_base"), lods("lods"), min_lod("min_lod"), self_shadow("self_shadow"),
        shadow("shadow"), debug_objs("debug_objs");
    Symbol name = path->Sym(0);
    if (name == sphere_base) {
        ORV_ASSERT_MSG(path->Size() == 1 && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
        if (op == kPropGet) {
            val = DataNode(mSphereBaseObj);
        } else {
            // Goes through the setter because two fields name the base and must agree. An object
            // that is no transformable arrives as null.
            SetSphereBase(dynamic_cast<RndTransformable *>(val.GetObj()));
        }
        return true;
    }
    if (name == lods) return PropSync(mLods, val, path, 1, op);
    if (name == min_lod) return PropSync(mMinLod, val, path, 1, op);
    if (name == self_shadow) return PropSync(mSelfShadow, val, path, 1, op);
    if (name == shadow) {
        ORV_ASSERT_MSG(path->Size() == 1 && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
        if (op == kPropGet) {
            val = DataNode((Orv::Object *)mShadow.Ptr());
        } else {
            SetShadow(dynamic_cast<RndGroup *>(val.GetObj()));
        }
        return true;
    }
    if (name == debug_objs) {
        bool ok = PropSync(CharDebugObjects(), val, path, 1, op);
        // Any operation other than reading a value or the size may have changed the list, so it is
        // synced again.
        if (op != kPropGet && op != kPropSize) CharDebugSync();
        return ok;
    }
#ifdef ORV_DEBUG
    static Symbol testing("CharacterTesting");
    if (name == testing && mTest) return mTest->PropSync(val, path, 1, op);
#endif
    return RndDir::SyncProperty(path, val, op);
}

void Character::Save(BinStream &s) {
    s << CHARACTER_REV;
    RndDir::Save(s);
    // Without a directory of its own the record ends here. PostLoad makes the same test, and the
    // two must agree or the stream is read out of step.
    if (!OwnDir()) return;
    s << (int)mLods.size();
    for (const Lod &l : mLods) s << l.mScreenSize << l.mGroup;
    s << mShadow;
    s << mSelfShadow;
    // The base is stored by name; a name that finds no transformable on loading gives the
    // character itself.
    s << mSphereBaseObj->Name();
}

void Character::PreLoad(BinStream &s) {
    s >> gRev;
    // Revisions below 2 carry a second, older revision number that decides which parts follow.
    if (gRev < 2) {
        int old;
        s >> old;
        if (old >= 4) {
            RndTransformable::Load(s);
            RndDrawable::Load(s);
        }
        ObjectDir::PreLoad(s);
        sRevs.push_front(old);
    } else {
        RndDir::PreLoad(s);
        // Set after the directory part is read, so it overrides whatever rate that part left.
        if (gRev < 7) SetRate(k1_fpb);
    }
    // gRev is shared by all characters being read, so this one's revision waits here for PostLoad.
    // In the old form the older number was pushed first and comes off second: for revision 1 with
    // old 5, PostLoad takes 1, then 5.
    sRevs.push_front(gRev);
}

void Character::LoadLod(BinStream &s, Lod &lod) {
    s >> lod.mScreenSize;
    // An old threshold of 0.3 becomes 0.4.
    if (gRev < 6) lod.mScreenSize /= 0.75f;
    if (!gMe) {
        s >> lod.mGroup;
        return;
    }
    // In the oldest form a level is a list of drawable names rather than a group, so a group is
    // made to hold them.
    int count = ReadCount(s);
    std::vector<RndDrawable *> draws;
    for (int i = 0; i < count && !s.Fail(); i++) {
        char name[256];
        s.ReadString(name, sizeof(name));
        // A name that finds nothing in the old rig is skipped.
        if (RndDrawable *d = gMe->Find<RndDrawable>(name, false)) draws.push_back(d);
    }
    RndGroup *g = Orv::Object::New<RndGroup>();
    if (!g) return;
    const char *temp;
    // Tries group0, group1 and so on, in hexadecimal (the eleventh is groupa), until a name is
    // free, so that no object in the character loses its name.
    for (int n = 0;; n++) {
        temp = MakeString("group%x", n);
        if (!gMe->FindObject(temp, false)) break;
    }
    g->SetName(temp, gMe);
    lod.mGroup = g;
    for (RndDrawable *d : draws) g->AddObject(d, nullptr);
}

void Character::LoadLodLists(BinStream &s) {
    if (gRev >= 9) {
        int count = ReadCount(s);
        mLods.Resize(0);
        for (int i = 0; i < count && !s.Fail(); i++) {
            // Grows by one level per record read, so a bad count on a failing stream does not
            // allocate for levels that never come.
            mLods.Resize(i + 1);
            LoadLod(s, mLods[i]);
        }
        return;
    }
    // Before revision 9 there was a list of lists.
    int lists = ReadCount(s);
    mLods.Resize(0);
    for (int l = 0; l < lists && !s.Fail(); l++) {
        int count = ReadCount(s);
        for (int i = 0; i < count && !s.Fail(); i++) {
            // Levels of the later lists are read too, though dropped, to bring the stream to the
            // shadow that follows.
            Lod lod(this);
            LoadLod(s, lod);
            // Only the first list is kept.
            if (l == 0) mLods.push_back(lod);
        }
    }
}

void Character::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    // Restored from the stack, since other characters read since PreLoad may have changed gRev.
    gRev = sRevs.front();
    sRevs.pop_front();
    if (gRev >= 2) {
        RndDir::PostLoad(s);
        // Revisions 2 and 3 hold this part whether or not the character has its own directory.
        if (gRev < 4 || OwnDir()) {
            LoadLodLists(s);
            s >> mShadow;
            if (gRev >= 3) s >> mSelfShadow;
            if (gRev >= 5) {
                char name[256];
                s.ReadString(name, sizeof(name));
                RndTransformable *base = Find<RndTransformable>(name, false);
                mSphereBase = base ? base : this;
                mSphereBaseObj = base ? static_cast<Orv::Object *>(base) : static_cast<Orv::Object *>(this);
            }
        }
    } else {
        int old = sRevs.empty() ? 0 : sRevs.front();
        if (!sRevs.empty()) sRevs.pop_front();
        ObjectDir::PostLoad(s);
        if (old >= 5) s >> mEnv;
        if (old >= 4) {
            // Cleared however the read ends: a failure must not leave it naming this character.
            struct MeScope {
                explicit MeScope(Character *c) { gMe = c; }
                ~MeScope() { gMe = nullptr; }
            } me((old == 4 || old == 5) ? this : nullptr);
            // Old 4 and 5 list drawables by name and need gMe; from 6 on the levels name their
            // groups directly.
            LoadLodLists(s);
            if (gMe) {
                for (size_t i = 0; i < mLods.size(); i++) {
                    RndGroup *g = mLods[i].mGroup;
                    // The groups made while reading have provisional names; here the first level's
                    // becomes lod0.grp, the next lod1.grp.
                    const char *name = MakeString("lod%d.grp", (int)i);
                    Orv::Object *there = FindObject(name, false);
                    // A name another object holds stays that object's.
                    if (g && (!there || there == g)) g->SetName(name, this);
                }
            }
            if (old >= 7) s >> mShadow;
        } else {
            mLods.Resize(0);
        }
    }
    // Thresholds were absolute sizes: now per unit of radius. Without a sphere they stay.
    if (gRev < 8 && mSphere.radius != 0) {
        // With a radius of 2, a threshold of 0.4 becomes 0.2. The sphere must already be loaded,
        // which is why this comes last.
        for (Lod &l : mLods) l.mScreenSize /= mSphere.radius;
    }
}
