#pragma once
#include "utl/Symbol.h"
#include <vector>

class GameGem;
class PracticeSectionProvider;

// A performer's statistics, read by the result screens: hits and streaks, star-power use, time
// in the lead, and hits per practice section.
class Stats {
public:
    struct SectionStats {
        Symbol mName;
        int mHits;
        // Hits and passes.
        int mGems;
    };

    Stats();
    ~Stats();

    void Hit(const GameGem &gem);
    void Pass(const GameGem &gem);
    // The longest streak keeps the one just ended.
    void EndStreak();
    // Names the sections up to the gem's as play reaches them; never moves back.
    void UpdateSection(const GameGem &gem);
    // Times the lead on the task manager's seconds clock.
    void SetLeadState(bool leads);

    int mHits;
    int mCurrentStreak;
    int mLongestStreak;
    // Counted by band players only.
    int mStreaksBroken;
    int mStarPowerUsages;
    // Earned while star power was deployed.
    float mStarPowerPoints;
    bool mInLead;
    float mLeadStart;
    float mLeadTime;
    const PracticeSectionProvider *mSections;
    std::vector<SectionStats> mSectionStats;
    int mCurrentSection;
};
