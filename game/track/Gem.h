#pragma once
#include "game/track/GemRep.h"
#include <vector>

class GemManager;
class GemRepPool;
class RndGroup;
class TrackConfig;

// One chord of a track as the track shows it: its slots, where it starts and ends along the
// track, what has happened to it, and while in view one representation per slot.
class Gem {
public:
    Gem(unsigned char slots, float start, float end, bool hopo);
    // The record without representations; a move takes them along.
    Gem(const Gem &g);
    Gem(Gem &&g) noexcept;
    Gem &operator=(const Gem &g);
    // Representations still held (not returned to the pool) go with it.
    ~Gem();

    void AddRep(GemRepPool &pool, RndGroup *group, GemRep::Type type, const TrackConfig &config);
    void AddRepForSlot(GemRepPool &pool, RndGroup *group, int slot, GemRep::Type type, const TrackConfig &config);
    void RemoveRep(GemRepPool &pool);
    void SetType(GemRep::Type type);
    void Hit();
    void Miss();
    void Release();
    void KillDuration();
    void ApplyDuration(float tailStart, float tailEnd, float visible);
    void SetTailStart(float offset);
    void Reset();
    // A sparkle on every representation of a gem not yet hit.
    void SetSparkle(GemManager &mgr);
    void Poll(float ms, float visibleEnd, float removePos, float whammy, float whammyLevel);

    const std::vector<GemRep *> &Reps() const { return mReps; }
    float Start() const { return mStart; }
    float End() const { return mEnd; }
    float TailStart() const { return mTailStart; }
    unsigned char Slots() const { return mSlots; }
    bool HasDuration() const { return mStart < mEnd; }
    bool IsHit() const { return mHit; }
    bool IsMissed() const { return mMissed; }
    bool IsReleased() const { return mReleased; }
    bool IsHopo() const { return mHopo; }

private:
    std::vector<GemRep *> mReps;
    float mStart;
    float mEnd;
    float mTailStart;
    unsigned char mSlots;
    bool mHit : 1;
    bool mMissed : 1;
    bool mReleased : 1;
    bool mHopo : 1;
};
