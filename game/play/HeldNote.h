#pragma once

class GameGem;

// The sustain a player is holding: hold time turned into tail points, and the share of the
// gem's possible points earned, which becomes the crowd score of the sustain.
class HeldNote {
public:
    // None held.
    HeldNote() : mGem(nullptr), mGemIndex(-1), mPoints(0), mMaxPoints(0) {}
    HeldNote(int gem, const GameGem &record);

    bool IsNone() const { return mGem == nullptr; }
    const GameGem &GetGem() const;
    int GetGemIndex() const { return mGemIndex; }
    int GetPoints() const { return mPoints; }
    int GetMaxPoints() const { return mMaxPoints; }
    bool IsDone() const { return mPoints == mMaxPoints; }
    // The tail points held up to that song time; returns the points to add now (negative when
    // the time goes back).
    int SetHoldTime(float ms);
    // (head + tail earned) / (head + tail possible).
    float GetPointFraction() const;
    // Tail earned / tail possible.
    float GetTailFraction() const;

private:
    const GameGem *mGem;
    int mGemIndex;
    int mPoints;
    int mMaxPoints;
};
