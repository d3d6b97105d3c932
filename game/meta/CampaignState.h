#pragma once
#include "game/meta/CampaignData.h"
#include "game/meta/CampaignItem.h"
#include "game/meta/FinishSongResult.h"

class BinStream;
class DataArray;

// The band a career last used.
struct CharInfo {
    Symbol mCharacter;
    Symbol mOutfit;
    Symbol mGuitar;
    Symbol mSkin;
    bool operator==(const CharInfo &o) const {
        return mCharacter == o.mCharacter && mOutfit == o.mOutfit && mGuitar == o.mGuitar && mSkin == o.mSkin;
    }
};

// One profile's career on one difficulty: its venues, songs and game modes, and the rules of
// passing songs and venues, encores, status and the cash a song earns.
class CampaignState {
public:
    CampaignState(Difficulty diff, const CampaignData &data);

    Difficulty GetDifficulty() const { return mDifficulty; }
    const CharInfo &GetCharInfo() const { return mCharInfo; }
    bool IsNewCampaign() const { return mCharInfo.mCharacter == Symbol(); }

    // Names the state lacks answer false or 0 with a notice.
    bool IsUnlocked(Symbol name) const;
    bool IsPassed(Symbol name) const;
    bool IsVenuePassed(Symbol venue) const { return IsPassed(venue); }
    bool IsSongGolded(Symbol song) const;
    int GetHighScore(Symbol song) const;
    int GetStars(Symbol song) const;
    bool IsEncoreSong(Symbol song) const;
    Symbol GetEncoreForVenue(Symbol venue) const;
    Symbol GetCurEncore(Symbol song) const;
    bool IsEncoreUnlocked(Symbol encore) const;
    int GetNumPassedSongs(Symbol venue) const;
    int GetNumVenuesPassed() const;
    int GetStatus() const;
    Symbol GetStatusSym() const;
    bool IsMaxStatus() const;
    bool AllSongsPassed() const;
    bool AllSongsFiveStars() const;
    bool AllSongsFiveStars(const SymbolVec &songs) const;
    int GetSongsBeat() const;
    int GetNumSongs() const;
    SymbolVec GetUnlockedSongs() const;
    int GetCareerScore() const;
    bool IsFinalSong(Symbol song) const;
    bool IsEncoreUnlockPossible(Symbol song) const;
    bool IsNewEncoreUnlock(Symbol song, bool &sorvane) const;
    CampaignItem::Type GetItemType(Symbol name) const;
    void GetAllItems(SymbolVec &names) const;
    // The configuration arrays of the selected songs, less those of the venue the career has
    // reached next while an earlier venue is configured.
    void GetSongData(bool storeOnly, bool includeLocked, std::vector<DataArray *> &out) const;
    void RemoveExcludedSongs(CampaignItemVec &songs, Symbol configuredVenue) const;

    bool SetCharInfo(const CharInfo &info);
    // Stars from the current song's scoring, the played difficulty and a full hit from the game.
    void FinishSong(Symbol song, int score, FinishSongResult &result);
    // The same with what the game would report given.
    void FinishSong(Symbol song, int score, int stars, Difficulty played, bool allHit, FinishSongResult &result);
    Symbol CheckUnlockVenue(Symbol song);
    void SetVenueUnlocked(Symbol venue, bool unlocked);
    void UnlockStoreSong(Symbol song);
    void CheatBeatSong(Symbol song, int score);
    void CheatGoldSong(Symbol song);

    void Save(BinStream &s) const;
    // False, the state unchanged, for a damaged record.
    bool Load(BinStream &s, int version);
    void SaveItemState(BinStream &s, Symbol name) const;
    // Into a scratch item for a name the state lacks; false for a type past the last one or a
    // stream that ran out.
    bool LoadItemState(BinStream &s, Symbol name, CampaignItem::Type type, int version);

    const CampaignItemVec &Items() const { return mItems; }
    const CampaignData &Data() const { return *mData; }

private:
    void InitVenues();
    void InitSongs();
    void InitGameModes();
    const CampaignItem *Item(Symbol name) const { return mItems.Find(name); }
    CampaignItem *Item(Symbol name) { return mItems.Find(name); }

    const CampaignData *mData;
    CharInfo mCharInfo;
    CampaignItemVec mItems;
    Difficulty mDifficulty;
};
