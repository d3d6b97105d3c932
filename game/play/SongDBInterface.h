#pragma once
#include <vector>

class GameGem;
class MeasureMap;

// What the performers read of the loaded song: its gems per track, their star-phrase marks, the
// song's length and the base maximum scores behind the stars and the normalisation of players
// on different difficulties. The song database implements it and is published as TheSongDB
// while a song is loaded.
class SongDBInterface {
public:
    virtual ~SongDBInterface() {}
    virtual const GameGem &GetGem(int track, int index) const = 0;
    // The gems of the track that the player may play.
    virtual int GetTotalGems(int track, int player) const = 0;
    virtual float GetSongDurationMs() const = 0;
    virtual bool IsStarPhraseStart(int track, int gem) const = 0;
    virtual bool IsInStarPhrase(int track, int gem) const = 0;
    virtual bool IsStarPhraseEnd(int track, int gem) const = 0;
    // What the player's points are scaled by when the game normalises scores.
    virtual float GetScoreMultiplier(int player) const = 0;
    virtual int GetBaseMaxPoints(int player) const = 0;
    virtual float GetNormalizedBaseMaxPoints() const = 0;

    // What the note highway reads besides: a track's whole gem list, the length in ticks and
    // the song's tempo and measure maps. A database without them shows an empty song.
    virtual const std::vector<GameGem> &GetGems(int track) const;
    virtual int GetSongDurationTick() const { return 0; }
    virtual float TickToTime(float tick) const { return 0; }
    virtual float TimeToTick(float ms) const { return 0; }
    virtual const MeasureMap *GetMeasureMap() const { return nullptr; }
};

extern SongDBInterface *TheSongDB;
