#pragma once
#include "beatmatch/GameGem.h"
#include <vector>

// One player's play state of one gem.
class GameGemInfo {
public:
    GameGemInfo() : mPlayed(0) {}
    bool GetPlayed() const { return mPlayed != 0; }
    void SetPlayed(bool played) { mPlayed = played ? 1 : 0; }

private:
    int mPlayed;
};

// One player's play state of one track's gems, entry for entry with the track's gem list.
class GameGemInfoList {
public:
    explicit GameGemInfoList(int track) : mTrack(track) {}
    void AddMultiGem(const MultiGemInfo &info) { mInfos.push_back(GameGemInfo()); }
    void Reset();
    void CopyList(const GameGemInfoList *other);
    int NumGems() const { return (int)mInfos.size(); }
    int Track() const { return mTrack; }
    // An index outside the list fails in every configuration.
    GameGemInfo &GetInfo(int id);
    const GameGemInfo &GetInfo(int id) const;
    bool GetPlayed(int id) const { return GetInfo(id).GetPlayed(); }
    void SetPlayed(int id, bool played) { GetInfo(id).SetPlayed(played); }
    GameGemInfo &operator[](int id) { return GetInfo(id); }

private:
    int mTrack;
    std::vector<GameGemInfo> mInfos;
};

// One player's play state of every track at one difficulty.
class GameGemInfoPlayerDB {
public:
    GameGemInfoPlayerDB() {}
    ~GameGemInfoPlayerDB();
    GameGemInfoPlayerDB(const GameGemInfoPlayerDB &) = delete;
    GameGemInfoPlayerDB &operator=(const GameGemInfoPlayerDB &) = delete;
    void AddTrack(int track);
    void AddMultiGem(const MultiGemInfo &info);
    // A new track with a copy of the source's played flags: a copied track keeps its own state.
    void CopyTrack(int track);
    GameGemInfoList *GetGemInfoList(int track);
    int NumTracks() const { return (int)mGameGemInfoLists.size(); }

    std::vector<GameGemInfoList *> mGameGemInfoLists;
};

// The play state of one difficulty, per player.
class GameGemInfoDB {
public:
    explicit GameGemInfoDB(int numPlayers);
    ~GameGemInfoDB();
    GameGemInfoDB(const GameGemInfoDB &) = delete;
    GameGemInfoDB &operator=(const GameGemInfoDB &) = delete;
    void AddPlayer();
    GameGemInfoPlayerDB *GetPlayerDB(int player) { return mPlayerDBs[player]; }
    int NumPlayers() const { return (int)mPlayerDBs.size(); }
    void AddTrack(int track);
    void AddMultiGem(const MultiGemInfo &info);
    void CopyTrack(int track);

private:
    std::vector<GameGemInfoPlayerDB *> mPlayerDBs;
};
