#pragma once
#include "game/play/Difficulty.h"
#include "game/meta/PracticeSectionProvider.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "utl/Symbol.h"
#include <vector>

class CharClipSet;
class PlayerConfig;
class PlayerTrackConfigList;

// The configuration of the current or next song: the game mode and its flags, the players and
// their choices, the song, the venue, the controllers, which song track each player plays, the
// practice sections and the song limit. The mode is the configuration entry `modes` <mode>
// with `modes` `defaults` merged in, installed as this object's type definition, so its flags
// are properties. Songs are the configuration section `songs`, venues the world's types
// (`objects` `WorldDir` `types`). There is at most one: TheGameConfig, "gamecfg".
class GameConfig : public Orv::Object {
public:
    static const int kMaxPlayers = 2;

    GameConfig();
    virtual ~GameConfig();
    virtual DataNode Handle(DataArray *msg, bool warn);
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op);

    // Installs the mode: its flags, its number of players and its scoring rules; both players
    // back on their default part.
    void SetMode(Symbol mode);
    void SyncMode();
    Symbol GetMode() const { return mMode; }
    // The mode property of that name (required) is non-zero.
    bool ModeFlag(Symbol flag);

    int GetNumPlayers() const { return mNumPlayers; }
    void SetNumPlayers(int n) { mNumPlayers = n; }
    bool IsMultiplayer() const { return mNumPlayers >= 2; }
    bool IsMultiplayerVs();
    PlayerConfig *GetPlayerConfig(int player) const;
    Difficulty GetDifficulty(int player) const;
    Symbol GetDifficultySym(int player) const;
    int GetTrackType(int player) const;
    Symbol GetTrackSym(int player) const;
    // Both players back to the first character, outfit, guitar and skin.
    void ResetPlayerData();
    // The beat-match controller type of the player's pad, unless the player's configuration
    // names one.
    Symbol GetController(int player) const;
    void SetController(Symbol controller);
    bool IsMissingController() const;
    bool IsMissingMultiController() const;

    // The song of the configuration section `songs`; fatal when it has none of that name.
    void SetSong(Symbol song);
    // A song outside the configuration, with its data array (held until replaced).
    void SetSongData(Symbol song, DataArray *data);
    Symbol GetSong() const { return mSong; }
    DataArray *GetSongData() const { return mSongData; }
    // The array named by the mode's `song_block` when the song has one, else its `song` array.
    DataArray *GetSongAudioData();
    DataArray *GetSongAudioData(Symbol song);
    int GetSongIndex() const;
    void SetSongIndex(int index);
    const char *GetSongText() const;
    const char *GetSongArtistText() const;
    int GetSongTempo() const;
    const char *GetSongCaption() const;
    float GetSongLimitMs() const { return mSongLimitMs; }
    void SetSongLimitMs(float ms) { mSongLimitMs = ms; }
    bool UseNormalization() const { return mUseNormalization; }

    Symbol GetVenue() const { return mVenue; }
    void SetVenue(Symbol venue) { mVenue = venue; }
    // The venue's row in the `venues` section; -1 for one it lacks.
    int GetVenueIndex() const;
    // The venue's world type: `objects` `WorldDir` `types` <venue>; null when there is none.
    static DataArray *VenueData(Symbol venue);

    // The track lists of the song: each player's record from its track type and difficulty.
    void AssignTracks();
    PlayerTrackConfigList *GetTrackConfigList() const { return mTrackConfigs; }
    // The player's assigned track, or the listed one before the song assigns it.
    int GetTrackNum(int player) const;
    // The player's track type's track in the song's list of tracks; -1 when the song has none.
    int GetOriginalTrackNum(int player);
    // The player's track type becomes the instrument of that song track.
    void SetTrack(int player, int track);
    // Player 0 plays guitar, player 1 the bass when the song has one, else rhythm or guitar.
    void SetCoopInstruments();

    // The start tick of the first and the end tick of the last section of `practice_sections`.
    void GetPracticeBounds(int &startTick, int &endTick);
    bool IsPracticeFullSong();
    PracticeSectionProvider &GetPracticeSectionProvider() { return mSections; }

    // The quickplay block of the song: its venue (one the career has opened for quickplay),
    // player 0's outfit, guitar and skin.
    void SetQuickplay();
    // Whether the finished song wins the career: only in the mode "career", where the script
    // variable `win_campaign` says so, else the career's final song above the lowest difficulty.
    bool WinCampaignSong() const;
    // In the career: the venue's first unlocked song not yet passed, else its last unlocked one,
    // else its first; a won career keeps an unlocked song.
    void SetCareerSong();
    // The last venue of the unlocked run from the first, unless the current one is unlocked
    // and the career is won or not being played.
    void SetCareerVenue();

private:
    // The instruments of a song's tracks, in track order.
    std::vector<Symbol> SongInstruments(Symbol song);
    bool SongHasInstrument(Symbol instrument);
    DataNode ForEachPlayer(DataArray *msg, bool matchers);
    DataNode OnChangeChars(DataArray *msg);
    DataNode OnChangeGuitar(DataArray *msg);
    DataNode OnChangeDrums(DataArray *msg);
    DataNode OnFilterClips(DataArray *msg);
    DataNode OnSetLipsyncSong(DataArray *msg);

    PlayerTrackConfigList *mTrackConfigs;
    std::vector<PlayerConfig *> mPlayerConfigs;
    Symbol mMode;
    PracticeSectionProvider mSections;
    int mNumPlayers;
    Symbol mSong;
    Symbol mVenue;
    DataArray *mSongData;
    float mSongLimitMs;
    bool mControllerChecks;
    bool mUseNormalization;
    // The first player's clip set while the second's is filtered against it.
    ObjPtr<CharClipSet> mFirstClipSet;
};

extern GameConfig *TheGameConfig;
