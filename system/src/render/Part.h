#pragma once
#include "math/Color.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Draw.h"
#include "render/Trans.h"

class RndMat;
class RndMesh;

// One particle. Rates are per frame; for a staged particle the colour and size rates below are
// those after its mid colour and of its plateau.
struct RndParticle {
    Orv::Color col;
    Orv::Color colVel;
    Vector3 pos;
    Vector3 vel;
    Vector3 bubbleDir;
    float bubbleFreq;
    float bubblePhase;
    float deathFrame;
    float birthFrame;
    float size;
    float sizeVel;
    // Non-null while in use: the head of a live list points at itself or at nothing it follows.
    RndParticle *prev;
    RndParticle *next;
};

// A staged particle: it grows from nothing, holds, shrinks to nothing, and passes through a mid
// colour on the way.
struct RndFancyParticle : RndParticle {
    float growFrame;
    float growVel;
    float shrinkFrame;
    float shrinkVel;
    Orv::Color midColVel;
    float midColFrame;
};

// A fixed store of particles of one layout, in one block, the free ones linked through next.
class RndParticlePool {
public:
    enum { kStaged = 1, kShared = 2 };
    RndParticlePool(int count, int flags);
    ~RndParticlePool();
    RndParticlePool(const RndParticlePool &) = delete;
    RndParticlePool &operator=(const RndParticlePool &) = delete;

    // Null when none is free.
    RndParticle *Allocate();
    // The freed particle's former next.
    RndParticle *Free(RndParticle *p);

    int NumParticles() const { return mNumParticles; }
    int Flags() const { return mFlags; }
    bool Staged() const { return mFlags & kStaged; }
    bool Shared() const { return mFlags & kShared; }

private:
    RndParticle *mParticles;
    RndParticle *mFree;
    int mFlags;
    int mNumParticles;
};

// The emitter of a cloud of sprites: particles born in a box (or on a mesh) at a rate, moving
// with a speed and direction drawn from ranges, pulled by a force, bouncing off a plane and
// wobbling, their colour and size ramping from birth to death (or through grow, plateau and
// shrink phases and a mid colour, for staged ones), all from one fixed pool. It is an
// animatable: time advances only when a frame is set (by a task, a directory or group, or the
// game), and a step moves and ages the live particles, then emits. Particles live in
// a space that follows a parent transformable by a share of its motion, updated when drawn;
// the back end draws them as sprites through it.
class RndParticleSys : public RndAnimatable, public RndTransformable, public RndDrawable {
    ORV_CLASSNAME(ParticleSys)
    ORV_SETTYPE(ParticleSys)
    ORV_NEWOBJECT(RndParticleSys)
public:
    enum Type : int { kBasicParticle = 0, kStagedParticle = 1 };
    static const int PART_REV = 27;
    // The most particles one system holds; a record or a caller asking for more is refused.
    static constexpr int kMaxParticles = 65536;
    // The frame before any was set.
    static constexpr float kNoFrame = -9999999.0f;

    RndParticleSys();
    virtual ~RndParticleSys();

    // The only way time advances; blend is not used.
    void SetFrame(float frame, float blend) override;
    float EndFrame() override;
    virtual void SetPreserveParticles(bool b) { mPreserveParticles = b; }
    // A fresh private pool (or a shared one that fits): the live particles are dropped.
    virtual void SetPool(int count, Type type, RndParticlePool *pool);

    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &s, bool total) override;
    RndMat *Mat() const override;
    // Moves particle space after its parent; the back end then draws the sprites.
    void DrawShowing(DrawType type) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void MakeActive(float dt);
    void UpdateActive(float dt);
    // The start colour and size of a new particle.
    void SetColorSize(RndParticle *p);
    RndParticle *AllocParticle();
    // The live particle that followed p.
    RndParticle *FreeParticle(RndParticle *p);
    void FreeAllParticles();
    int CalcActive() const;
    // A null parent is the system itself; restarts particle space.
    void SetRelativeMotion(float factor, RndTransformable *parent);
    void UpdateRelativeXfm();

    void SetMat(RndMat *mat) { mMat = mat; }
    Type GetType() const { return mType; }
    RndParticle *ActiveParticles() const { return mActiveParticles; }
    RndParticlePool *Pool() const { return mPool; }
    int MaxParticles() const { return mPool ? mPool->NumParticles() : 0; }
    float LastFrame() const { return mLastFrame; }
    float EmitCount() const { return mEmitCount; }
    bool PreserveParticles() const { return mPreserveParticles; }
    const Transform &RelativeXfm() const { return mRelativeXfm; }
    float RelativeMotion() const { return mRelativeMotion; }
    RndTransformable *RelativeParent() const { return mRelativeParent; }
    RndTransformable *Bounce() const { return mBounce; }
    void SetBounce(RndTransformable *t) { mBounce = t; }
    // Particles are born on the mesh's surface, the system taking the mesh's world transform.
    void SetMesh(RndMesh *mesh);
    RndMesh *Mesh() const { return mMesh; }

    // The emitter's settings; ranges are (low, high).
    Vector2 mBubblePeriod;
    Vector2 mBubbleSize;
    Vector2 mLife;
    Vector3 mPosLow;
    Vector3 mPosHigh;
    Vector2 mSpeed;
    Vector2 mPitch;
    Vector2 mYaw;
    Vector2 mEmitRate;
    Vector2 mStartSize;
    Vector2 mDeltaSize;
    Orv::Color mStartColorLow;
    Orv::Color mStartColorHigh;
    Orv::Color mEndColorLow;
    Orv::Color mEndColorHigh;
    Vector3 mForce;
    bool mBubble;
    float mGrowRatio;
    float mShrinkRatio;
    float mMidColorRatio;
    Orv::Color mMidColorLow;
    Orv::Color mMidColorHigh;

private:
    void StageParticle(RndFancyParticle *p, const Orv::Color &end, float life);
    void LoadOldBounce(BinStream &s, int rev);
    void LoadParticles(BinStream &s);

    RndParticle *mActiveParticles;
    float mLastFrame;
    float mEmitCount;
    RndParticlePool *mPool;
    Type mType;
    ObjPtr<RndMat> mMat;
    bool mPreserveParticles;
    Transform mRelativeXfm;
    Transform mLastWorldXfm;
    float mRelativeMotion;
    ObjOwnerPtr<RndTransformable> mRelativeParent;
    ObjPtr<RndTransformable> mBounce;
    ObjPtr<RndMesh> mMesh;
};
