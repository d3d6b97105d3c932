#pragma once
#include "game/meta/CampaignData.h"
#include "game/meta/CampaignItem.h"

class BinStream;
class DataArray;
class CoopCampaign;

// How many career songs the band has at 3, 4 and 5 stars or more.
class SongRatingCount {
public:
    SongRatingCount() : mCount{0, 0, 0} {}
    void UpdateCount(CoopCampaign &coop);
    // 0 for a rating outside 3 to 5.
    int NumSongsWithRating(int rating) const;

private:
    int mCount[3];
};

// The two-player co-operative career, shared by all profiles: a score and stars per song for
// the band, and the basses its results unlock.
class CoopCampaign {
public:
    explicit CoopCampaign(const CampaignData &data);

    // Names it lacks answer false or 0 with a notice.
    bool IsBassUnlocked(Symbol bass) const;
    bool IsSongPassed(Symbol song) const;
    bool IsSongGolded(Symbol song) const;
    int GetHighScore(Symbol song) const;
    int GetStars(Symbol song) const;

    // The band's score and stars from the game, and whether both players hit every gem on expert.
    bool FinishSong(Symbol song, SymbolVec &awards);
    bool FinishSong(Symbol song, int score, int stars, bool bothGoldOnExpert, SymbolVec &awards);
    void UnlockBasses(SymbolVec *awards);
    void CheatBeatSong(Symbol song, int score);
    void CheatGoldSong(Symbol song);

    const CampaignItemVec &Songs() const { return mSongs; }
    const CampaignItemVec &Basses() const { return mBasses; }

    void Save(BinStream &s) const;
    // False when the record runs past the stream; what was read before stays.
    bool Load(BinStream &s, int version);

private:
    void InitBasses();
    void InitSongs();

    const CampaignData *mData;
    DataArray *mGuitars;
    CampaignItemVec mBasses;
    CampaignItemVec mSongs;
    SongRatingCount mCount;
};
