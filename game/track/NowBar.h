#pragma once
#include "game/play/PlayerState.h"
#include "render/Utl.h"
#include <list>
#include <vector>

class DataArray;
class PartView;
class RndGroup;
class RndMat;
class RndMesh;
class RndTransAnim;
class SlotViews;
class SmashFX;
class TrackConfig;

// One slot's smasher on the now bar: it glows while its fret is held and plays its hit or
// miss animation from the time it was started, holding the last frame until the next reset.
class GemSmasher {
public:
    GemSmasher(int slot, RndGroup *nowBarGroup, const TrackConfig &config);
    ~GemSmasher();
    GemSmasher(const GemSmasher &) = delete;
    GemSmasher &operator=(const GemSmasher &) = delete;

    void SetShowing(bool showing);
    void SetGlowing(bool on);
    void Hit(float ms);
    void Miss(float ms);
    void Poll(float ms);
    void Reset();
    int Slot() const { return mSlot; }
    RndGroup *Group() const { return mGroup; }
    RndMesh *Smasher() const { return mSmasher; }
    RndMesh *Rim() const { return mRim; }
    RndTransAnim *Anim(int i) const { return mAnims[i]; }
    bool Animating() const { return mAnimating; }

private:
    void AddAnim(const char *name);
    RndMat *GetMatByTag(const char *tag) const;
    RndMat *GetSlotMatByTag(const char *tag) const;

    DataArray *mConfig;
    const TrackConfig &mTrackConfig;
    int mSlot;
    RndGroup *mGroup;
    RndMesh *mSmasher;
    RndMesh *mRim;
    std::vector<RndTransAnim *> mAnims;
    RndMat *mNormalMat;
    RndMat *mPressedMat;
    bool mAnimating;
    float mAnimStart;
};

// The line across the track where gems are played: five smashers and the effects of a hit
// chord (the smash, the burning tail of a held note, and two more when the hit captures a
// star phrase), all in the track's now-bar group, which does not scroll.
class NowBar {
public:
    NowBar(RndGroup *nowBarGroup, const TrackConfig &config);
    ~NowBar();
    NowBar(const NowBar &) = delete;
    NowBar &operator=(const NowBar &) = delete;

    void Poll(float ms, bool whammy);
    void Hit(float ms, int gem, bool bonus, PhraseState state);
    // A slot outside 0 to 4 is a notice and nothing else, in every build.
    void Miss(float ms, int slot);
    // -1: every smasher.
    void PopSmasher(int slot);
    void SetSmasherGlowing(int slot, bool on);
    void StopBurning(int gem);
    void Reset();
    void SetShowing(bool showing);
    void SetBonus(bool bonus);
    GemSmasher *FindSmasher(int slot) const;

    int BurningGem() const { return mBurningGem; }
    SmashFX *Smash() const { return mSmash; }
    PartView *Combo1() const { return mCombo1; }
    RndGroup *Combo2() const { return mCombo2; }
    SlotViews *SmashViews() const { return mSmashViews; }
    SlotViews *Combo1Views() const { return mCombo1Views; }
    SlotViews *Combo2Views() const { return mCombo2Views; }

private:
    bool SlotOk(int slot, const char *what) const;

    std::vector<GemSmasher *> mSmashers;
    int mBurningGem;
    SmashFX *mSmash;
    PartView *mCombo1;
    RndGroup *mCombo2;
    SlotViews *mSmashViews;
    SlotViews *mCombo1Views;
    SlotViews *mCombo2Views;
    const TrackConfig &mConfig;
    std::list<ObjPair> mClones;
};
