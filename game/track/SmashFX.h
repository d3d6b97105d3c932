#pragma once
#include <vector>

class DataArray;
class PartView;
class RndAnimatable;
class RndGroup;

// The burning tail of a held note: one view whose state animation shows the normal, star
// power or whammy look. Whammy wins over star power.
class BurnFX {
public:
    explicit BurnFX(DataArray *burnConfig);
    ~BurnFX();
    BurnFX(const BurnFX &) = delete;
    BurnFX &operator=(const BurnFX &) = delete;

    void AddTo(RndGroup *group);
    void Remove(RndGroup *group);
    void SetWhammy(bool whammy);
    void SetBonus(bool bonus);
    void UpdateType();
    PartView *View() const { return mView; }
    RndAnimatable *StateAnim() const { return mStateAnim; }

private:
    bool mWhammy;
    bool mBonus;
    PartView *mView;
    RndAnimatable *mStateAnim;
    float mWhammyFrame;
    float mBonusFrame;
    float mNormalFrame;
};

// What a hit chord shows on its slots: one of three smash bursts (normal, star phrase, star
// power) and, for a sustained note, the burning tail. One group, switched per hit, that the
// now bar's slot views draw at every slot of the chord.
class SmashFX {
public:
    enum { kNormal = 0, kStar, kBonus, kNumViews };
    SmashFX();
    ~SmashFX();
    SmashFX(const SmashFX &) = delete;
    SmashFX &operator=(const SmashFX &) = delete;

    void SetType(bool bonus, bool star, bool burn);
    void RemoveAll();
    void SetBonus(bool bonus);
    void SetWhammy(bool whammy);
    RndGroup *Group() const { return mGroup; }
    PartView *View(int i) const { return mViews[i]; }
    BurnFX *Burn() const { return mBurn; }

private:
    DataArray *mConfig;
    RndGroup *mGroup;
    std::vector<PartView *> mViews;
    BurnFX *mBurn;
};
