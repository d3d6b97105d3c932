#pragma once
#include "char/CharTaskMgr.h"
#include "math/Mtx.h"
#include "utl/Symbol.h"

class CharClip;
class CharClipGroup;
class CharWalk;
class GuitarCharacter;

// The guitarist's walk to a waypoint of the flags: 64 a stage spot, 128 the solo spot, 1024,
// 2048 or 4096 an end-of-song spot (an encore follows, a plain end, the career's last song).
class WalkTask : public CharTaskMgr::Task {
public:
    WalkTask(GuitarCharacter *me, int flags, float start, float end, float priority);
    void OnStart() override;
    void OnPoll() override;
    void OnEnd() override;
    void Conflict(CharTaskMgr::Task *rejected) override;

    // The walker's flag words for a walk whose first step is d, ending on `last`: sideways or
    // along the end's facing, the excitement's pace; `random` in [0, 1).
    static void PathFlags(const Vector3 &d, const Transform &last, int level, float random, int &p, int &q, int &r);

    int Flags() const { return mFlags; }
    bool Force() const { return mForce; }
    void SetForce(bool f) { mForce = f; }

private:
    GuitarCharacter *mMe;
    CharWalk *mWalker;
    int mFlags;
    bool mForce;
};

// A stage spot's short clip, played once per spot between entries of the venue.
class InteractTask : public CharTaskMgr::Task {
public:
    InteractTask(GuitarCharacter *me, Symbol group, float priority);
    void OnStart() override;
    void OnEnd() override;

private:
    GuitarCharacter *mMe;
    Symbol mGroup;
    CharClip *mClip;
};

// The star-power move: holds bit 0 alone, so it runs over walks that have let that bit go, and
// ends once its clip has played out.
class StarPowerTask : public CharTaskMgr::Task {
public:
    StarPowerTask(GuitarCharacter *me, CharClipGroup *group, float priority);
    void OnStart() override;
    void OnPoll() override;
    void OnEnd() override;

    CharClip *Clip() const { return mClip; }

private:
    GuitarCharacter *mMe;
    CharClipGroup *mGroup;
    CharClip *mClip;
    bool mClipSeen;
};

// A span that keeps walks (and, with bit 0, star power) out: a solo without a solo spot, and
// the time after the song.
class BlockTask : public CharTaskMgr::Task {
public:
    BlockTask(GuitarCharacter *me, float start, float end, float priority, uint32_t mask);
    void OnStart() override;
    void OnEnd() override;

private:
    GuitarCharacter *mMe;
};
