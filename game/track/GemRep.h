#pragma once
#include "math/Color.h"
#include "math/Mtx.h"
#include "render/Mesh.h"

class GemPartTemplate;
class GemRepPool;
class GemRepTemplate;
class RndAnimatable;
class RndGroup;
class RndLine;
class RndMat;
class RndParticleSys;
class RndTransformable;

// The two-point line laid along a held tail: what the representation's line object is given.
struct GemGlowLine {
    GemGlowLine() : width(0), mat(nullptr), showing(false) {}
    Vector3 points[2];
    Orv::Color color;
    float width;
    RndMat *mat;
    bool showing;
};

// What the player sees of one slot of one gem: a head of up to seven mesh parts, each drawn
// by its part template with every other gem's, and for a sustained gem a tail strip that
// wobbles with the whammy bar, with its glow line and, held in a star phrase, a particle trail.
// Pooled: taken when the gem comes into view (Init), given back when it leaves (Done).
class GemRep {
public:
    enum Type { kTypeNormal = 0, kTypeStar = 1, kTypeBonus = 2 };
    enum State { kUnplayed = 0, kMissed = 1, kHit = 2, kReleased = 3 };
    enum { kNumParts = 7, kDelaySize = 100 };

    class Part;
    // The parts showing one template, in the order they started: linked through the parts
    // themselves, so showing and hiding a part allocates nothing.
    class PartList {
    public:
        PartList() : mFirst(nullptr), mLast(nullptr) {}
        bool Empty() const { return !mFirst; }
        Part *First() const { return mFirst; }
        int Size() const;
        void PushBack(Part *p);
        void Remove(Part *p);

    private:
        Part *mFirst;
        Part *mLast;
    };

    // One mesh part of the head, placed by the representation's group.
    class Part {
    public:
        Part();
        ~Part();
        Part(const Part &) = delete;
        Part &operator=(const Part &) = delete;
        void Setup(GemPartTemplate *temp, RndTransformable *trans);
        // A showing part leaves the old template's list and joins the new one's.
        void SetTemplate(GemPartTemplate *temp);
        void SetShowing(bool showing);
        bool Showing() const { return mShowing; }
        void RemoveAnims();
        // The template mesh's local transform through the part's world transform.
        void FillXfm(Transform &xfm);
        void Draw();
        GemPartTemplate *Template() const { return mTemplate; }
        Part *Next() const { return mNext; }

    private:
        friend class PartList;
        GemPartTemplate *mTemplate;
        RndAnimatable *mAnims[2];
        RndTransformable *mTrans;
        bool mShowing;
        Part *mPrev;
        Part *mNext;
    };

    GemRep(GemRepTemplate &temp, GemRepPool &pool);
    ~GemRep();
    GemRep(const GemRep &) = delete;
    GemRep &operator=(const GemRep &) = delete;

    void Init(int slot, float x, float y, bool hasDuration, bool hopo, Type type, RndGroup *parent);
    void Done();
    void SetType(Type type);
    void Hit();
    void Miss();
    void Release();
    void EnableDuration();
    void KillDuration();
    void SetDuration(float tailStart, float tailEnd, float visible);
    void GetWorldXfm(Transform &xfm);
    void Poll(float ms, float visibleEnd, float whammy, float whammyLevel);

    RndGroup *Group() const { return mGroup; }
    RndMesh *Tail() const { return mTail; }
    RndParticleSys *Particles() const { return mParticles; }
    const GemGlowLine &GlowLine() const { return mGlowLine; }
    RndLine *Line() const { return mLine; }
    const Part &GetPart(int i) const { return mParts[i]; }
    Type GetType() const { return mType; }
    State GetState() const { return mState; }
    int Slot() const { return mSlot; }
    float GlowScale() const { return mGlowScale; }
    float TailStart() const { return mTailStart; }
    float TailEnd() const { return mTailEnd; }

private:
    enum { kHopoFlag = 1, kDirtyFlag = 2 };
    enum { kHead = 0, kBody, kBodyTop, kStarBase, kStarTop, kStar, kStarRing };
    bool Hopo() const { return (mFlags & kHopoFlag) != 0; }
    bool Held() const { return mState == kHit || mState == kReleased; }
    // The whammy value written `polls` polls ago; a row past the line's length shows the oldest.
    float Delayed(float y) const;
    void RebuildTail(const Orv::Color &color, bool held, float &maxWidth);
    void UpdateParticles(float whammyLevel);
    void SetTailMat(RndMat *mat);
    // The line object takes the glow line's state.
    void SyncGlowLine();

    RndGroup *mGroup;
    Part mParts[kNumParts];
    GemGlowLine mGlowLine;
    RndLine *mLine;
    RndMesh *mTail;
    RndParticleSys *mParticles;
    float mTailStart;
    float mTailEnd;
    float mDelay[kDelaySize];
    int mDelayIndex;
    float mGlowScale;
    Type mType;
    State mState;
    int mSlot;
    int mFlags;
    GemRepPool &mPool;
    GemRepTemplate &mTemplate;
};
