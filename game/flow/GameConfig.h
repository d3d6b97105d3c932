#pragma once
#include "game/play/Difficulty.h"
#include "game/meta/PracticeSectionProvider.h"
#include "obj/Object.h"
#include "utl/Symbol.h"
#include <vector>

class PlayerConfig;
class PlayerTrackConfigList;

// The configuration of the current song as the gameplay reads it: the game mode and its flags,
// the players and their choices, the song, which song track each player plays, the practice
// sections and the song limit. The mode is the configuration entry `modes` <mode> with
// `modes` `defaults` merged in, installed as this object's type definition, so its flags are
// properties. The front end's choices (venue, characters, the career) are the game flow's.
// There is at most one: TheGameConfig.
class GameConfig : public Orv::Object {
public:
    static const int kMaxPlayers = 2;

    GameConfig();
    virtual ~GameConfig();
    virtual DataNode Handle(DataArray *msg, bool warn);
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op);

    // Installs the mode: its flags, its number of players and its scoring rules.
    void SetMode(Symbol mode);
    Symbol GetMode() const { return mMode; }
    // The mode property of that name (required) is non-zero.
    bool ModeFlag(Symbol flag);

    int GetNumPlayers() const { return mNumPlayers; }
    void SetNumPlayers(int n) { mNumPlayers = n; }
    bool IsMultiplayer() const { return mNumPlayers >= 2; }
    bool IsMultiplayerVs();
    PlayerConfig *GetPlayerConfig(int player) const;
    Difficulty GetDifficulty(int player) const;
    Symbol GetController(int player) const;

    // The song of the configuration section `songs`; fatal when it has none of that name.
    void SetSong(Symbol song);
    // A song outside the configuration, with its data array (held until replaced).
    void SetSongData(Symbol song, DataArray *data);
    Symbol GetSong() const { return mSong; }
    Symbol GetVenue() const { return mVenue; }
    void SetVenue(Symbol venue) { mVenue = venue; }
    // The venue's row in the `venues` section; -1 for one it lacks.
    int GetVenueIndex() const;
    // The world type `objects` `WorldDir` `types` <venue>.
    DataArray *VenueData(Symbol venue) const;
    // Each player back to the first character and its first outfit, no guitar chosen.
    void ResetPlayerData();
    DataArray *GetSongData() const { return mSongData; }
    // The array named by the mode's `song_block` when the song has one, else its `song` array.
    DataArray *GetSongAudioData();
    float GetSongLimitMs() const { return mSongLimitMs; }
    void SetSongLimitMs(float ms) { mSongLimitMs = ms; }
    bool UseNormalization() const { return mUseNormalization; }

    // The track lists of the song: each player's record from its track type and difficulty.
    void AssignTracks();
    PlayerTrackConfigList *GetTrackConfigList() const { return mTrackConfigs; }
    // The player's assigned track, or the listed one before the song assigns it.
    int GetTrackNum(int player) const;
    // The player's track type's track in the song's list of tracks; -1 when the song has none.
    int GetOriginalTrackNum(int player);

    // The start tick of the first and the end tick of the last section of `practice_sections`.
    void GetPracticeBounds(int &startTick, int &endTick);
    bool IsPracticeFullSong();
    PracticeSectionProvider &GetPracticeSectionProvider() { return mSections; }

private:
    PlayerTrackConfigList *mTrackConfigs;
    std::vector<PlayerConfig *> mPlayerConfigs;
    Symbol mMode;
    PracticeSectionProvider mSections;
    int mNumPlayers;
    Symbol mSong;
    Symbol mVenue;
    DataArray *mSongData;
    float mSongLimitMs;
    bool mUseNormalization;
};

extern GameConfig *TheGameConfig;
