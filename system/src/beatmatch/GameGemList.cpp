/*
 * Holds the gems of a track sorted by start time, marks the ones that can be hammered on, and
 * finds gems by time. The searches are binary and rely on the order that AddMultiGem asserts.
 */
#include "beatmatch/GameGemList.h"
#include "os/Debug.h"
#include <algorithm>
#include <cmath>

GameGemList::GameGemList(int track, int hopoThreshold) : mTrack(track), mHopoThreshold(hopoThreshold) {}

void GameGemList::AddMultiGem(const MultiGemInfo &info) {
    ORV_ASSERT(mGems.empty() || mGems.back().GetMs() <= info.ms);
    // Decided before the append, while the last gem is still the one before the new gem.
    bool noStrum = WillBeNoStrum(info);
    mGems.push_back(GameGem(info));
    mGems.back().SetNoStrum(noStrum);
}

// With a threshold of 170 ticks, a single gem 120 ticks after a gem on another slot is flagged; at
// exactly 170 ticks, on a slot the last gem also uses, or as a chord it is not.
bool GameGemList::WillBeNoStrum(const MultiGemInfo &info) const {
    if (mGems.empty()) return false;
    const GameGem &last = mGems.back();
    if (info.slots & last.GetSlots()) return false;
    if (GemNumSlots(info.slots) != 1) return false;
    return info.tick - last.GetTick() < mHopoThreshold;
}

int GameGemList::ClosestMarkerIdx(float ms) const {
    auto it = std::lower_bound(mGems.begin(), mGems.end(), ms, GameGemCmp);
    if (it == mGems.begin()) return 0;
    if (it == mGems.end()) return (int)mGems.size() - 1;
    int idx = (int)(it - mGems.begin());
    // A tie goes to the earlier gem: for gems at 1000 and 1100 ms, 1050 gives the first and 1051
    // the second.
    if (std::fabs(ms - it->GetMs()) < std::fabs(ms - (it - 1)->GetMs())) return idx;
    return idx - 1;
}

int GameGemList::ClosestMarkerIdxAtOrAfter(float ms) const {
    auto it = std::lower_bound(mGems.begin(), mGems.end(), ms, GameGemCmp);
    if (it == mGems.begin()) return 0;
    if (it == mGems.end()) return (int)mGems.size() - 1;
    return (int)(it - mGems.begin());
}

const GameGem &GameGemList::GetGem(int id) const {
    static const GameGem kNone;
    if (!ORV_CHECK(0 <= id && id < NumGems())) return kNone;
    return mGems[id];
}

float GameGemList::TimeAt(int idx) const { return GetGem(idx).GetMs(); }

float GameGemList::TimeAtNext(int idx) const {
    if (idx + 1 == NumGems()) return GetGem(idx).GetMs() + 4000.0f;
    return GetGem(idx + 1).GetMs();
}
