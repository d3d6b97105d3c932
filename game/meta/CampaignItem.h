#pragma once
#include "utl/Symbol.h"
#include <vector>

class BinStream;

// One unit of career progress: a venue, song, character or outfit, guitar, skin, video or game
// mode, with its flags and, for songs, the high score and stars.
class CampaignItem {
public:
    // Fixed to an int: records carry the type as one, valid or not.
    enum Type : int {
        kVenue = 0,
        kSong = 1,
        kCharacter = 2,
        kGuitar = 3,
        kSkin = 4,
        kVideo = 5,
        kGameMode = 6,
        kNumTypes = 7,
    };
    static const unsigned char kGoldFlag = 0x80;

    CampaignItem(Type type, Symbol name, bool store, bool unlocked, bool encore);

    Type GetType() const { return mType; }
    Symbol GetName() const { return mName; }
    int GetHighScore() const { return mHighScore; }
    // Without the gold flag.
    int GetStars() const { return mStars & ~kGoldFlag; }
    bool IsGold() const { return (mStars & kGoldFlag) != 0; }
    void SetGold(bool gold) { mStars = gold ? (mStars | kGoldFlag) : (mStars & ~kGoldFlag); }
    int GetTrickledStars() const { return mTrickledStars; }
    bool IsStore() const { return mStore; }
    bool IsUnlocked() const { return mUnlocked; }
    void SetUnlocked(bool unlocked) { mUnlocked = unlocked; }
    bool IsEncore() const { return mEncore; }

    // Scores and stars only rise.
    void SetHighScore(int score);
    void SetStars(unsigned char stars);
    void SetTrickledStars(unsigned char stars);
    bool IsPassed() const;
    void SetPassed(bool passed);

    void Save(BinStream &s) const;
    void Load(BinStream &s, int version);

private:
    bool HasPassedFlag() const { return mType == kVenue || mType == kSong; }

    Type mType;
    Symbol mName;
    int mHighScore;
    unsigned char mStars;
    unsigned char mTrickledStars;
    bool mStore : 1;
    bool mUnlocked : 1;
    bool mEncore : 1;
    bool mPassed : 1;
};

// A career state's, profile's or co-op career's items in construction order, names unique.
class CampaignItemVec : public std::vector<CampaignItem> {
public:
    // Null, with a notice, for a name the list lacks: names come from scripts and records.
    CampaignItem *Find(Symbol name);
    const CampaignItem *Find(Symbol name) const;
    bool Exists(Symbol name) const;
    // Copies of the items of the type: store items only, or all, or the unlocked ones.
    CampaignItemVec GetByType(CampaignItem::Type type, bool includeLocked, bool storeOnly) const;
};
