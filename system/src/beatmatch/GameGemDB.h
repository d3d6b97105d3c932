#pragma once
#include "beatmatch/GameGemList.h"
#include "utl/Symbol.h"
#include <vector>

class SongData;

// The gem lists of every track at one difficulty. A copied track shares its source's list;
// a deleted track leaves a null entry, so track numbers never move.
class GameGemDB {
public:
    GameGemDB(SongData *data, int hopoThreshold);
    ~GameGemDB();
    GameGemDB(const GameGemDB &) = delete;
    GameGemDB &operator=(const GameGemDB &) = delete;

    void AddTrack(int track);
    void AddMultiGem(const MultiGemInfo &info);
    // A new track that shares the list of `track`.
    void CopyTrack(int track);
    // Drops the track's list; a copy that shares it takes it over.
    void DeleteTrack(int track);
    // The track must exist and still have its list (checked in every configuration).
    GameGemList *GetGemList(int track);
    const GameGemList *GetGemList(int track) const;
    float TimeAt(int track, int idx) const;
    float TimeAtNext(int track, int idx) const;
    // The song's track of that name, -1 when none.
    int TrackNamed(Symbol name) const;
    int NumTracks() const { return (int)mGameGemLists.size(); }
    // The track still has a list.
    bool HasTrack(int track) const;

    std::vector<GameGemList *> mGameGemLists;
    std::vector<bool> mShared;

private:
    int mHopoThreshold;
    SongData *mSongData;
};
