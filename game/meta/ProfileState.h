#pragma once
#include "game/meta/CampaignState.h"
#include "utl/Str.h"

// One player profile: its name, tutorials, cash, the difficulty it played last, the guitars,
// skins, characters, outfits and videos it owns, and a career state per difficulty.
class ProfileState {
public:
    ProfileState(const CampaignData &data, int slot);

    bool IsEmpty() const { return mEmpty; }
    void SetName(const char *name);
    const char *GetName() const { return mName.c_str(); }
    int GetTutorialsDone() const { return mTutorialsDone; }
    Difficulty GetLastDifficulty() const { return (Difficulty)mLastDifficulty; }
    void SetLastDifficulty(Difficulty diff) { mLastDifficulty = diff; }
    int GetCash() const { return mCash; }
    void AddCash(int cash) { mCash += cash; }

    CampaignState &GetCampaign(Difficulty diff);
    const CampaignState &GetCampaign(Difficulty diff) const;
    // Player 0's difficulty in the game configuration.
    CampaignState &GetCampaign();
    const CampaignState &GetCampaign() const;

    bool IsUnlocked(Symbol name) const;
    bool IsUnlocked(Symbol name, Difficulty diff) const;
    bool BuyItem(Symbol name, int price);
    bool DoTutorial(int tutorial);
    // Runs the states from easy up to player 0's difficulty and pays the profile; appends the
    // guitars a tour passed or five-starred now awards.
    FinishSongResult FinishSong(Symbol song, int score, SymbolVec &awards);
    FinishSongResult FinishSong(Symbol song, int score, int stars, Difficulty played, bool allHit, Symbol venue,
                                SymbolVec &awards);

    void GetItemData(CampaignItem::Type type, bool storeOnly, bool includeLocked, std::vector<DataArray *> &out) const;
    DataArray *FindSkinData(Symbol skin) const;
    void GetAllItems(SymbolVec &names) const;
    CampaignItem::Type GetItemType(Symbol name) const;
    const CampaignItemVec &Items() const { return mItems; }

    void Save(BinStream &s) const;
    // False, the profile unchanged, for a damaged record.
    bool Load(BinStream &s, int version);
    void SaveItemState(BinStream &s, Symbol name) const;
    bool LoadItemState(BinStream &s, Symbol name, CampaignItem::Type type, int version);

private:
    void InitGuitars();
    void InitSkins();
    void InitChars();
    void InitVideos();
    void AddCharItem(Symbol name);

    const CampaignData *mData;
    bool mEmpty;
    String mName;
    int mTutorialsDone;
    std::vector<CampaignState> mCampaigns;
    int mLastDifficulty;
    int mCash;
    CampaignItemVec mItems;
};
