#pragma once
#include <vector>

class GameGemInfoList;

// A star-power phrase of one track.
class Phrase {
public:
    Phrase(float ms, int tick, float durationMs, int durationTicks)
        : mMs(ms), mDurationMs(durationMs), mTick(tick), mDurationTicks(durationTicks) {}
    float GetMs() const { return mMs; }
    float GetDurationMs() const { return mDurationMs; }
    int GetTick() const { return mTick; }
    int GetDurationTicks() const { return mDurationTicks; }

private:
    float mMs;
    float mDurationMs;
    int mTick;
    int mDurationTicks;
};

// The phrases of one track, in strictly increasing start time.
class PhraseList {
public:
    void AddPhrase(float ms, int tick, float durationMs, int durationTicks);
    int NumPhrases() const { return (int)mPhrases.size(); }
    std::vector<Phrase> mPhrases;
};

// The phrases of every track at one difficulty. Only appended and shared, never removed: a
// copied track always sees exactly its source's phrases.
class PhraseDB {
public:
    PhraseDB() {}
    ~PhraseDB();
    PhraseDB(const PhraseDB &) = delete;
    PhraseDB &operator=(const PhraseDB &) = delete;
    void AddTrack(int track);
    void AddPhrase(int track, float ms, int tick, float durationMs, int durationTicks);
    void CopyTrack(int oldTrack);
    // The track must exist (checked in every configuration).
    PhraseList *GetPhraseList(int track);
    int NumTracks() const { return (int)mPhraseLists.size(); }

    std::vector<PhraseList *> mPhraseLists;
    std::vector<bool> mShared;
};

// One bar of a track's gems, as the phrase capture's bar finder makes them.
struct BarInfo {
    BarInfo(int first, int last, float startMs, float endMs)
        : mFirstGem(first), mEndGem(last), mStartMs(startMs), mEndMs(endMs) {}
    // True when none of the bar's gems is played (and for a bar without gems).
    bool HasOnlyUnplayedGems(const GameGemInfoList &info) const;
    int mFirstGem;
    // One past the bar's last gem.
    int mEndGem;
    float mStartMs;
    float mEndMs;
};

// For a binary search over a track's bars: the gem lies at or past the bar's end.
inline bool BarInfoCmp(const BarInfo &bar, int gem) { return gem >= bar.mEndGem; }
