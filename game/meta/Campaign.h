#pragma once
#include "game/flow/OptionData.h"
#include "game/meta/CampaignData.h"
#include "game/meta/ProfileState.h"
#include "obj/Object.h"
#include <vector>

class BinStream;
class CoopCampaign;
class HighScoreDB;

// The career: eight profiles, the career data, the co-op career, the quickplay high scores and
// the options as last saved, with the flags of this run (all access, tutorials, face-off) and
// the guitars the last career song awarded. The script object "campaign"; at most one.
class Campaign : public Orv::Object {
    ORV_CLASSNAME(Campaign)
public:
    static const int kNumProfiles = 8;

    Campaign();
    virtual ~Campaign();
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    // Profiles.
    int GetNumProfiles() const;
    bool HasProfileName(const char *name, bool exceptCurrent) const;
    void SetProfileName(const char *name, int slot);
    const char *GetProfileName(int slot) const;
    bool IsEmptyProfile(int slot) const;
    int GetEmptySlot() const;
    void DeleteSlot(int slot);
    int GetProfileSlot() const { return mProfileSlot; }
    void SetProfileSlot(int slot);
    ProfileState &GetProfile() { return *mProfiles[mProfileSlot]; }
    const ProfileState &GetProfile() const { return *mProfiles[mProfileSlot]; }
    ProfileState &GetProfile(int slot) { return *mProfiles[slot]; }
    CampaignState &GetCampaign(Difficulty diff) { return GetProfile().GetCampaign(diff); }
    const CampaignState &GetCampaign(Difficulty diff) const { return GetProfile().GetCampaign(diff); }
    CampaignState &GetCampaign();
    const CampaignState &GetCampaign() const;

    // The career's questions, from the co-op career in co-op where the song's results differ.
    bool IsItemUnlocked(Symbol item) const;
    bool IsItemUnlocked(Symbol item, Difficulty diff) const;
    bool IsVideoUnlocked(Symbol video) const;
    bool IsSongPassed(Symbol song) const;
    bool IsSongGolded(Symbol song) const;
    int GetHighScore(Symbol song) const;
    int GetStars(Symbol song) const;
    void CheatBeatSong(Symbol song, int score);
    void CheatGoldSong(Symbol song);
    bool IsEncoreSong(Symbol song) const;
    bool IsEncoreUnlocked(Symbol venue) const;
    Symbol GetEncoreForVenue(Symbol venue) const;
    bool AllSongsPassed(Difficulty diff) const;
    bool AllSongsFiveStars(Difficulty diff) const;
    int GetStatus() const;
    int GetStatus(Difficulty diff) const;
    int GetNumVenues() const;
    int GetNumVenues(Difficulty diff) const;
    bool WonCampaign() const;
    bool WonCampaign(Difficulty diff) const;
    int GetRequiredSongs() const;
    bool IsFinalSong() const;
    bool IsEncoreUnlockPossible() const;
    void GetItemData(CampaignItem::Type type, bool storeOnly, std::vector<DataArray *> &out) const;
    void GetQuickplaySongs(std::vector<DataArray *> &out) const;
    bool IsVenueUnlockedQuickplay(Symbol venue) const;
    void GetQuickplayGuitars(std::vector<DataArray *> &out) const;
    // A song for the attract screen, never a quickplay-only or locked store song; the empty
    // symbol, with a notice, when none qualifies.
    Symbol PickAttractSong() const;
    String GetStatusProgress(Difficulty diff) const;

    // Money, tutorials, characters.
    void AddCash(int cash);
    void BuyItem(Symbol item, int price);
    int TutorialsDone() const;
    void DoTutorial(int tutorial);
    void SetCharacterInfo();
    void GetCharacterInfo();
    void UpdateDifficulty();

    // The career song the configuration names, in the current profile; the
    // script variables get star cash, award, venue, status and status cash.
    FinishSongResult OnFinishCareerSong(int score);
    // The same with the stars and the full hit the game would report.
    FinishSongResult OnFinishCareerSong(int score, int stars, bool allHit);
    // True when the co-op career recorded something.
    bool FinishCoopSong();
    int NumGuitarAwards() const { return (int)mGuitarAwards.size(); }
    // Last first; the empty symbol when none is left.
    Symbol NextGuitarAward();

    bool NeedsSave() const;
    void SetNeedsSave(bool needs);
    bool AllAccess() const { return mAllAccess; }
    void SetAllAccess(bool on) { mAllAccess = on; }
    bool FaceOffUnlocked() const { return mFaceOffUnlocked; }
    void SetFaceOffUnlocked(bool on) { mFaceOffUnlocked = on; }

    // The save record, little-endian: profiles, their items by name, the career states' items,
    // high scores, face-off, co-op career and the options (copied from TheOptions first). In
    // all-access mode nothing is written.
    static const int kSaveVersion = 13;
    void Save(BinStream &s) override;
    // Reads a whole record into scratch copies and takes them only once it has read to its end
    // inside the stream: false, with a notice, for a damaged record, nothing changed. A record
    // older than kSaveVersion is read as nothing (true, nothing changed). The options read go
    // into TheOptions.
    bool LoadRecord(BinStream &s);
    void Load(BinStream &s) override { LoadRecord(s); }

    const CampaignData &Data() const { return mData; }
    CoopCampaign &Coop() { return *mCoop; }
    const CoopCampaign &Coop() const { return *mCoop; }
    HighScoreDB &HighScores() { return *mHighScores; }
    OptionData &Options() { return mOptions; }

private:
    bool InCoop() const;
    // The face-off and needs-save flags after a career song.
    FinishSongResult FinishedCareerSong(const FinishSongResult &result);
    Difficulty PlayerDifficulty() const;
    DataArray *SongArray(Symbol song) const;

    DataArray *mSongsConfig;
    CampaignData mData;
    std::vector<ProfileState *> mProfiles;
    int mProfileSlot;
    CoopCampaign *mCoop;
    OptionData mOptions;
    HighScoreDB *mHighScores;
    bool mFaceOffUnlocked;
    bool mNeedsSave;
    bool mAllAccess;
    bool mTutorialAccess;
    bool mSkipTutorials;
    SymbolVec mGuitarAwards;
};

extern Campaign *TheCampaign;
