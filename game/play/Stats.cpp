/*
 * Counts a performer's hits, passes, streaks and lead time. Hit and Pass first move the current
 * section up to the gem's, then count into it, so a gem of an earlier section counts toward the
 * one already reached.
 */
#include "game/play/Stats.h"
#include "beatmatch/GameGem.h"
#include "game/flow/GameConfig.h"
#include "obj/TaskMgr.h"

Stats::Stats()
    : mHits(0), mCurrentStreak(0), mLongestStreak(0), mStreaksBroken(0), mStarPowerUsages(0), mStarPowerPoints(0),
      mInLead(false), mLeadStart(0), mLeadTime(0),
      mSections(TheGameConfig ? &TheGameConfig->GetPracticeSectionProvider() : nullptr), mCurrentSection(-1) {}

Stats::~Stats() {}

void Stats::Hit(const GameGem &gem) {
    UpdateSection(gem);
    if (mCurrentSection >= 0 && mCurrentSection < (int)mSectionStats.size()) {
        mSectionStats[mCurrentSection].mHits++;
        mSectionStats[mCurrentSection].mGems++;
    }
    mHits++;
    mCurrentStreak++;
}

void Stats::Pass(const GameGem &gem) {
    UpdateSection(gem);
    if (mCurrentSection >= 0 && mCurrentSection < (int)mSectionStats.size()) mSectionStats[mCurrentSection].mGems++;
}

// The longest streak is updated only here, so a streak still running is not in it yet.
void Stats::EndStreak() {
    if (mCurrentStreak > mLongestStreak) mLongestStreak = mCurrentStreak;
    mCurrentStreak = 0;
}

void Stats::UpdateSection(const GameGem &gem) {
    if (!mSections) return;
    int s = mSections->GetSectionAtTick(gem.GetTick());
    if (s == -1) return;
    if ((int)mSectionStats.size() < s + 1) mSectionStats.resize(mSections->NumSections(), SectionStats{Symbol(), 0, 0});
    // Steps through skipped sections too, so that those without a gem still get their names.
    while (mCurrentSection < s) {
        mCurrentSection++;
        mSectionStats[mCurrentSection].mName = mSections->GetSection(mCurrentSection).mName;
    }
}

void Stats::SetLeadState(bool leads) {
    if (leads == mInLead) return;
    if (leads) {
        mInLead = true;
        mLeadStart = TheTaskMgr.Seconds();
    } else {
        // Time is added only when the lead ends; one still held is not in the total.
        mLeadTime += TheTaskMgr.Seconds() - mLeadStart;
        mInLead = false;
    }
}
