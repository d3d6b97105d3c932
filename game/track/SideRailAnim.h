#pragma once
#include "game/play/PlayerState.h"
#include <vector>

namespace Orv {
class Object;
}
class RndAnimatable;
class RndMat;

// The look of a highway's rails: plain, crowd warning, star power ready, or both, each an
// animation of the track's own rail material played in beats of the song. In a co-operative
// game the warning follows the band's combined state.
class SideRailAnim {
public:
    enum Look { kNone = 0, kWarning = 1, kStar = 2, kWarningStar = 3, kBuilding = 4, kNumLooks = 5 };

    explicit SideRailAnim(RndMat *rails);
    ~SideRailAnim();
    SideRailAnim(const SideRailAnim &) = delete;
    SideRailAnim &operator=(const SideRailAnim &) = delete;

    void Poll(float ms, const PlayerState &own, const PlayerState &combined);
    static int GetType(const PlayerState &state);
    static int GetCoopType(const PlayerState &own, const PlayerState &combined);

    int CurrentLook() const { return mCurrent; }
    RndAnimatable *Anim(int look) const { return mAnims[look]; }
    bool Coop() const { return mCoop; }

private:
    std::vector<RndAnimatable *> mAnims;
    std::vector<Orv::Object *> mMatAnims;
    int mCurrent;
    bool mCoop;
};
