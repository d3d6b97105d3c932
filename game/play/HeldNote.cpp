/*
 * Turns the time a sustain has been held into whole tail points, with a ceiling fixed at
 * construction, and gives the earned share that the player's code passes on as a crowd score.
 */
#include "game/play/HeldNote.h"
#include "beatmatch/GameGem.h"
#include "game/play/Scoring.h"
#include "os/Debug.h"
#include <algorithm>
#include <cmath>

// Only the record's address is kept, so the record must outlive this object.
HeldNote::HeldNote(int gem, const GameGem &record)
    : mGem(&record), mGemIndex(gem), mPoints(0),
      mMaxPoints(GetScoring()->GetTailPoints(record.DurationTicks()) * record.NumSlots()) {}

const GameGem &HeldNote::GetGem() const {
    ORV_ASSERT(mGem);
    static const GameGem kNone;
    return mGem ? *mGem : kNone;
}

int HeldNote::SetHoldTime(float ms) {
    ORV_ASSERT(mGem);
    if (!mGem) return 0;
    float held = std::max(0.0f, ms - mGem->GetMs());
    float total = mGem->DurationMs();
    ORV_ASSERT(total > 0);
    // A sustain of no length is held whole at once.
    float fraction = total > 0 ? std::min(1.0f, held / total) : 1.0f;
    ORV_ASSERT(fraction >= 0 && fraction <= 1);
    // The running total is rounded, not each step, so the deltas add up exactly. With 50 points
    // over 1000 ms, 333 ms gives 17 and 500 ms gives 25, so the second call returns 8.
    int earned = (int)std::lround(fraction * mMaxPoints);
    int delta = earned - mPoints;
    mPoints = earned;
    return delta;
}

float HeldNote::GetPointFraction() const {
    int head = GetScoring()->GetHeadPoints();
    int possible = head + mMaxPoints;
    ORV_ASSERT(possible > 0);
    return possible > 0 ? (float)(head + mPoints) / (float)possible : 0.0f;
}

float HeldNote::GetTailFraction() const {
    ORV_ASSERT(mMaxPoints > 0);
    return mMaxPoints > 0 ? (float)mPoints / (float)mMaxPoints : 0.0f;
}
