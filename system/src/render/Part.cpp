// Particle systems over time: the pool and the live list, the step that moves and ages the live
// particles and the emission after it, particle space following its parent, and the sphere.
#include "render/Part.h"
#include "math/Quat.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/Mem.h"
#include "utl/Rand.h"
#include <cmath>
#include <cstring>

namespace {

const float kTwoPi = 6.2831855f;

// The four channels are drawn separately, so the result need not lie on the straight line between
// low and high. The draws run r, g, b, a, and that order decides what a given seed yields.
Orv::Color RandomColor(const Orv::Color &low, const Orv::Color &high) {
    Orv::Color c;
    c.r = RandomFloat(low.r, high.r);
    c.g = RandomFloat(low.g, high.g);
    c.b = RandomFloat(low.b, high.b);
    c.a = RandomFloat(low.a, high.a);
    return c;
}

// The rate that covers `change` over `frames`; a phase of no length is instant and moves nothing.
float PerFrame(float change, float frames) { return frames != 0 ? change / frames : 0; }

Orv::Color PerFrame(const Orv::Color &from, const Orv::Color &to, float frames) {
    return Orv::Color(PerFrame(to.r - from.r, frames), PerFrame(to.g - from.g, frames), PerFrame(to.b - from.b, frames),
                      PerFrame(to.a - from.a, frames));
}

void AddScaled(Orv::Color &c, const Orv::Color &v, float dt) {
    c.r += v.r * dt;
    c.g += v.g * dt;
    c.b += v.b * dt;
    c.a += v.a * dt;
}

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}

// Carves one zeroed block into equal slots and links them in address order as the free list. The
// slot size depends on kStaged, so slots are stepped by stride and not by RndParticle pointer
// arithmetic. A count of zero or less leaves both pointers null, and Allocate then returns null.
RndParticlePool::RndParticlePool(int count, int flags)
    : mParticles(nullptr), mFree(nullptr), mFlags(flags), mNumParticles(count > 0 ? count : 0) {
    if (mNumParticles <= 0) return;
    size_t stride = (flags & kStaged) ? sizeof(RndFancyParticle) : sizeof(RndParticle);
    char *block = (char *)MemAlloc((int)(stride * mNumParticles), "Particle");
    memset(block, 0, stride * mNumParticles);
    mParticles = (RndParticle *)block;
    for (int i = 0; i < mNumParticles; i++) {
        RndParticle *p = (RndParticle *)(block + stride * i);
        p->next = i + 1 < mNumParticles ? (RndParticle *)(block + stride * (i + 1)) : nullptr;
    }
    mFree = mParticles;
}

RndParticlePool::~RndParticlePool() {
    if (mParticles) MemFree(mParticles);
}

// Pops the head of the free list. Pointing prev at the particle itself is the in-use mark that
// Free checks in debug builds. The other fields keep what the slot's last user left, so the caller
// has to fill them.
RndParticle *RndParticlePool::Allocate() {
    RndParticle *p = mFree;
    if (!p) return nullptr;
    mFree = p->next;
    p->prev = p;
    return p;
}

RndParticle *RndParticlePool::Free(RndParticle *p) {
    ORV_ASSERT(p);
#ifdef ORV_DEBUG
    if (!p->prev) {
        TheDebug.Fail("Already deallocated particle");
        return nullptr;
    }
#endif
    // Read before the free-list link overwrites it; UpdateActive continues its walk from the
    // returned pointer.
    RndParticle *next = p->next;
    p->prev = nullptr;
    p->next = mFree;
    mFree = p;
    return next;
}

// Starts with a pool of no slots, so AllocParticle can use mPool without a null check. Nothing is
// emitted until a pool with room is set.
RndParticleSys::RndParticleSys()
    : mBubblePeriod(10, 10), mBubbleSize(1, 1), mLife(100, 100), mSpeed(1, 1), mPitch(0, 0), mYaw(0, 0),
      mEmitRate(1, 1), mStartSize(1, 1), mDeltaSize(0, 0), mStartColorLow(1, 1, 1, 1), mStartColorHigh(1, 1, 1, 1),
      mEndColorLow(1, 1, 1, 1), mEndColorHigh(1, 1, 1, 1), mBubble(false), mGrowRatio(0), mShrinkRatio(1),
      mMidColorRatio(0), mMidColorLow(1, 1, 1, 1), mMidColorHigh(1, 1, 1, 1), mActiveParticles(nullptr),
      mLastFrame(kNoFrame), mEmitCount(0), mPool(new RndParticlePool(0, 0)), mType(kBasicParticle), mMat(this),
      mPreserveParticles(false), mRelativeMotion(0), mRelativeParent(this, this), mBounce(this), mMesh(this) {
    mRelativeXfm.Reset();
    mLastWorldXfm.Reset();
    SetRelativeMotion(0, this);
}

RndParticleSys::~RndParticleSys() {
    // The particles go back before the pool is let go: a shared pool is not deleted here and would
    // otherwise lose those slots.
    FreeAllParticles();
    if (mPool && !mPool->Shared()) delete mPool;
}

float RndParticleSys::EndFrame() { return mLife.x > mLife.y ? mLife.x : mLife.y; }

RndMat *RndParticleSys::Mat() const { return mMat; }

void RndParticleSys::SetPool(int count, Type type, RndParticlePool *pool) {
    if (mPool && !mPool->Shared()) delete mPool;
    mPool = nullptr;
    if (pool) {
        // A staged pool fits a basic system, as its slots are merely larger. The reverse is
        // refused, because the extra fields of RndFancyParticle would run past a basic slot into
        // its neighbour.
        if (pool->Shared() && (type != kStagedParticle || pool->Staged())) mPool = pool;
#ifdef ORV_DEBUG
        else TheDebug.Notify("Pool not compatible");
#endif
    }
    if (!mPool) {
        // Reached when no pool was given or the given one was refused. A negative count passes
        // this cap and becomes zero in the pool's constructor.
        if (count > kMaxParticles) count = kMaxParticles;
        mPool = new RndParticlePool(count, type == kStagedParticle ? RndParticlePool::kStaged : 0);
    }
    mType = type;
    mEmitCount = 0;
    mActiveParticles = nullptr;
}

RndParticle *RndParticleSys::AllocParticle() {
    RndParticle *p = mPool->Allocate();
    if (!p) return nullptr;
    if (mActiveParticles) mActiveParticles->prev = p;
    p->next = mActiveParticles;
    mActiveParticles = p;
    return p;
}

RndParticle *RndParticleSys::FreeParticle(RndParticle *p) {
    if (!p) return nullptr;
    // The head is recognised by comparison and not by its prev. Once a head is removed, the new
    // head inherits a prev that does not lead to a live particle, so that link must not be
    // followed.
    if (p == mActiveParticles) mActiveParticles = p->next;
    else p->prev->next = p->next;
    if (p->next) p->next->prev = p->prev;
    return mPool->Free(p);
}

void RndParticleSys::FreeAllParticles() {
    while (mActiveParticles) FreeParticle(mActiveParticles);
}

int RndParticleSys::CalcActive() const {
    int n = 0;
    for (RndParticle *p = mActiveParticles; p; p = p->next) n++;
    return n;
}

void RndParticleSys::SetFrame(float frame, float blend) {
    mFrame = frame;
    // The first frame, and each frame set while particles are preserved, moves the clock only. The
    // next step is then measured from here and not from kNoFrame or across the whole preserved
    // stretch.
    if (mPreserveParticles || mLastFrame == kNoFrame) {
        mLastFrame = frame;
        return;
    }
    float dt = frame - mLastFrame;
    // Ageing has to come before emission: a new particle has birthFrame equal to mFrame, and
    // UpdateActive frees whatever has f <= birthFrame.
    UpdateActive(dt);
    MakeActive(dt);
    mLastFrame = frame;
}

void RndParticleSys::UpdateActive(float dt) {
    // Setting the same frame again must stop here, or the particles born in that frame would be
    // freed by the birth test below.
    if (dt == 0) return;
    float f = mFrame;
    Vector3 m = mForce * dt;
    // Turns the force into particle space: dotting with the rows applies the transpose, which
    // undoes a pure rotation. As dt is already in m, g is the velocity gained over this step.
    Vector3 g(Dot(mRelativeXfm.m.x, m), Dot(mRelativeXfm.m.y, m), Dot(mRelativeXfm.m.z, m));
    Vector3 n;
    float d = 0;
    bool bounce = mBounce;
    if (bounce) {
        const Transform &w = mBounce->WorldXfm();
        n = w.m.z;
        d = -Dot(n, w.v);
    }
    bool staged = mType == kStagedParticle;
    for (RndParticle *p = mActiveParticles; p;) {
        // The second test serves time running backwards: a particle not yet born at f is dropped.
        // FreeParticle returns the follower, because p->next now belongs to the free list.
        if (p->deathFrame <= f || f <= p->birthFrame) {
            p = FreeParticle(p);
            continue;
        }
        p->pos += p->vel * dt;
        // The wobble is an offset bubbleDir * sin(f * freq + phase); this adds its derivative
        // times dt, so pos needs no separate rest position.
        if (mBubble) p->pos += p->bubbleDir * (FastCos(f * p->bubbleFreq + p->bubblePhase) * p->bubbleFreq * dt);
        if (bounce) {
            float nv = Dot(n, p->vel);
            // Only a particle behind the plane and still heading inwards is mirrored; without the
            // nv test, one on its way out would be turned back in. With n = (0, 0, 1) and vel (1,
            // 0, -3), nv is -3 and vel becomes (1, 0, 3).
            if (Dot(n, p->pos) + d < 0 && nv < 0) p->vel -= n * (2 * nv);
        }
        p->vel += g;
        if (staged) {
            RndFancyParticle *s = static_cast<RndFancyParticle *>(p);
            const Orv::Color &cv = f < s->midColFrame ? s->midColVel : s->colVel;
            s->col.r = Clamp01(s->col.r + cv.r * dt);
            s->col.g = Clamp01(s->col.g + cv.g * dt);
            s->col.b = Clamp01(s->col.b + cv.b * dt);
            s->col.a = Clamp01(s->col.a + cv.a * dt);
            float sv = f < s->growFrame ? s->growVel : f < s->shrinkFrame ? s->sizeVel : s->shrinkVel;
            s->size += sv * dt;
        } else {
            AddScaled(p->col, p->colVel, dt);
            p->size += p->sizeVel * dt;
        }
        p = p->next;
    }
}

void RndParticleSys::SetColorSize(RndParticle *p) {
    p->col = RandomColor(mStartColorLow, mStartColorHigh);
    p->size = RandomFloat(mStartSize.x, mStartSize.y);
}

// Expects size at its full start value and sizeVel holding the total change over the life, not a
// rate; the last line turns it into one. Birth 100, life 100, ratios 0.2 and 0.8, size 2 and
// change 1 give growth of 0.1 a frame to 2 at frame 120, a plateau reaching 3 at 180, then -0.15 a
// frame to 0 at 200.
void RndParticleSys::StageParticle(RndFancyParticle *p, const Orv::Color &end, float life) {
    float birth = p->birthFrame, death = p->deathFrame;
    // A phase of no length is instant: it has no rate, and growing from nothing is skipped.
    float plateauStart = birth;
    if (mGrowRatio == 0) {
        p->growFrame = 0;
        p->growVel = 0;
    } else {
        p->growFrame = birth + life * mGrowRatio;
        plateauStart = p->growFrame;
        p->growVel = PerFrame(p->size, p->growFrame - birth);
    }
    if (mShrinkRatio == 1) {
        p->shrinkFrame = death;
        p->shrinkVel = 0;
    } else {
        p->shrinkFrame = birth + life * mShrinkRatio;
        // The divisor is negative, which makes this a shrinking rate. It needs the full size and
        // the total change, so it must precede the two lines that overwrite them.
        p->shrinkVel = PerFrame(p->size + p->sizeVel, p->shrinkFrame - death);
    }
    if (mGrowRatio != 0 && p->growFrame != birth) p->size = 0;
    p->midColFrame = birth + life * mMidColorRatio;
    Orv::Color mid = RandomColor(mMidColorLow, mMidColorHigh);
    p->colVel = PerFrame(mid, end, death - p->midColFrame);
    p->midColVel = p->midColFrame != birth ? PerFrame(p->col, mid, p->midColFrame - birth) : Orv::Color(0, 0, 0, 0);
    p->sizeVel = PerFrame(p->sizeVel, p->shrinkFrame - plateauStart);
}

void RndParticleSys::MakeActive(float dt) {
    // Written as a negation so that a NaN step is turned away along with zero and negative ones.
    if (!(dt > 0)) return;
    // The fraction left over carries into the next step: at 0.3 a frame, the counts 0.3, 0.6, 0.9,
    // 1.2 emit one particle on the fourth frame and keep 0.2.
    mEmitCount += RandomFloat(mEmitRate.x, mEmitRate.y) * dt;
    Transform e;
    // e takes emitter space to particle space. When the system fully follows itself the two are
    // the same; otherwise it is the world transform times the inverse of mRelativeXfm, where the
    // transpose serves as inverse for a rotation without scale.
    if (mRelativeMotion == 1 && mRelativeParent.Ptr() == this) {
        e.Reset();
    } else {
        Transform inv;
        Transpose(mRelativeXfm.m, inv.m);
        Multiply(-mRelativeXfm.v, inv.m, inv.v);
        Multiply(WorldXfm(), inv, e);
    }
    while (mEmitCount >= 1) {
        RndParticle *p = AllocParticle();
        if (!p) {
            // With the pool exhausted the backlog is dropped, so no burst follows when slots come
            // free.
            mEmitCount = 0;
            break;
        }
        p->birthFrame = mFrame;
        p->deathFrame = mFrame + RandomFloat(mLife.x, mLife.y);
        // One draw after another: the order is part of what a seed gives.
        RndMesh *mesh = mMesh;
        // A mesh of vertices without faces has no surface to emit from.
        if (mesh && !mesh->Verts().empty() && !mesh->Faces().empty()) {
            RandomPointOnMesh(mesh, p->pos, p->vel);
        } else {
            p->pos.x = RandomFloat(mPosLow.x, mPosHigh.x);
            p->pos.y = RandomFloat(mPosLow.y, mPosHigh.y);
            p->pos.z = RandomFloat(mPosLow.z, mPosHigh.z);
            float pitch = RandomFloat(mPitch.x, mPitch.y), yaw = RandomFloat(mYaw.x, mYaw.y);
            float cp = FastCos(pitch);
            // A unit direction, so speed alone sets the length: pitch 0 and yaw 0 point along y, a
            // pitch of a quarter turn along z.
            p->vel.Set(-cp * FastSin(yaw), cp * FastCos(yaw), FastSin(pitch));
        }
        float speed = RandomFloat(mSpeed.x, mSpeed.y);
        Multiply(p->pos, e, p->pos);
        Multiply(p->vel * speed, e.m, p->vel);
        if (mBubble) {
            float period = RandomFloat(mBubblePeriod.x, mBubblePeriod.y);
            // A wobble of no period does not move.
            p->bubbleFreq = period != 0 ? kTwoPi / period : 0;
            p->bubblePhase = RandomFloat(0, kTwoPi);
            float theta = RandomFloat(0, kTwoPi);
            float s = RandomFloat(mBubbleSize.x, mBubbleSize.y);
            Multiply(Vector3(FastSin(theta) * s, 0, FastCos(theta) * s), e.m, p->bubbleDir);
            p->pos += p->bubbleDir * FastSin(p->bubblePhase);
            // UpdateActive evaluates the wobble at the absolute frame, so the birth frame's share
            // is taken off to make the angle at birth equal the drawn phase.
            p->bubblePhase -= mFrame * p->bubbleFreq;
        } else {
            p->bubbleDir.Zero();
            p->bubbleFreq = p->bubblePhase = 0;
        }
        SetColorSize(p);
        float life = p->deathFrame - p->birthFrame;
        p->sizeVel = RandomFloat(mDeltaSize.x, mDeltaSize.y);
        // Limits shrinking to the size there is: size 1 with a drawn change of -3 ends at 0 and
        // not at -2.
        if (p->sizeVel < -p->size) p->sizeVel = -p->size;
        Orv::Color end = RandomColor(mEndColorLow, mEndColorHigh);
        if (mType == kStagedParticle) {
            StageParticle(static_cast<RndFancyParticle *>(p), end, life);
        } else {
            p->colVel = PerFrame(p->col, end, life);
            p->sizeVel = PerFrame(p->sizeVel, life);
        }
        mEmitCount -= 1;
    }
}

void RndParticleSys::SetRelativeMotion(float factor, RndTransformable *parent) {
    RndTransformable *target = parent ? parent : this;
    if (mRelativeParent.Ptr() != target) mRelativeParent = target;
    mRelativeMotion = factor;
    if (factor == 1) {
        mRelativeXfm = target->WorldXfm();
    } else {
        mLastWorldXfm = target->WorldXfm();
        mRelativeXfm.Reset();
    }
}

void RndParticleSys::UpdateRelativeXfm() {
    RndTransformable *parent = mRelativeParent ? mRelativeParent.Ptr() : this;
    if (mRelativeMotion == 1) {
        mRelativeXfm = parent->WorldXfm();
        return;
    }
    if (mRelativeMotion == 0) return;
    Transform w = parent->WorldXfm();
    const Transform &l = mLastWorldXfm;
    Orv::Matrix3 invL, delta, share;
    FastInvert(l.m, invL);
    Multiply(invL, w.m, delta);
    Orv::Quat q(delta), part;
    FastInterp(Orv::Quat(), q, mRelativeMotion, part);
    MakeRotMatrix(part, share);
    Vector3 v = mRelativeXfm.v - l.v;
    Multiply(v, share, mRelativeXfm.v);
    Multiply(mRelativeXfm.m, share, mRelativeXfm.m);
    Orv::Matrix3 &r = mRelativeXfm.m;
    // Rebuilds perpendicular unit axes, since rounding errors would pile up through the repeated
    // multiplication.
    Normalize(r.y, r.y);
    Vector3 x;
    Cross(r.y, r.z, x);
    Normalize(x, r.x);
    Cross(r.x, r.y, r.z);
    mRelativeXfm.v += w.v * mRelativeMotion + l.v * (1 - mRelativeMotion);
    // Must come last, as l refers to this member and is still read in the line above.
    mLastWorldXfm = w;
}

void RndParticleSys::DrawShowing(DrawType type) { UpdateRelativeXfm(); }

// With total set, the sphere is gathered from the live particles and the result is true even if
// there are none. Otherwise the stored sphere is moved to world space, and a radius of zero counts
// as having no sphere.
bool RndParticleSys::MakeWorldSphere(Sphere &s, bool total) {
    if (total) {
        s.Zero();
        for (RndParticle *p = mActiveParticles; p; p = p->next) {
            Sphere ps;
            Multiply(p->pos, mRelativeXfm, ps.center);
            ps.radius = p->size * 0.5f;
            s.GrowToContain(ps);
        }
        return true;
    }
    if (mSphere.radius == 0) return false;
    Multiply(mSphere.center, mRelativeXfm, s.center);
    s.radius = mSphere.radius;
    return true;
}

void RndParticleSys::UpdateSphere() {
    Sphere s;
    MakeWorldSphere(s, true);
    Transform inv;
    Invert(mRelativeXfm, inv);
    // The centre is stored in particle space, so MakeWorldSphere can carry it along as that space
    // moves.
    Multiply(s.center, inv, mSphere.center);
    mSphere.radius = s.radius;
}

void RndParticleSys::SetMesh(RndMesh *mesh) {
    if (mesh) {
        SetTransParent(mesh, false);
        SetTransConstraint(kFollowParentWorld, nullptr, false);
    } else if (mMesh) {
        // Detaches only if a mesh was set before, so passing null does not disturb a parent given
        // by other means.
        SetTransParent(nullptr, false);
        SetTransConstraint(kConstraintNone, nullptr, false);
    }
    mMesh = mesh;
}
