#pragma once
#include "beatmatch/SongParserSink.h"
#include <vector>

class PlayerTrackConfigList;

// The maximum base score each player can reach on his part, gathered while the song loads.
// The ratio of the two maxima normalises the scores of players on different difficulties.
class MultiplayerAnalyzer : public SongParserSink {
public:
    MultiplayerAnalyzer();

    virtual void AddTrack(int track, Symbol name, bool drumStyle) {}
    virtual void AddMultiGem(int track, const GameGem &gem);
    virtual void AddPhrase(int track, const Phrase &phrase) {}

    // Once per song, before the gems arrive.
    void Configure(PlayerTrackConfigList *config);
    // Player 0's maximum over player 1's; 1 with fewer than two players.
    float GetNormalizationFactor() const;
    int GetMaxPoints(int player) const;
    int NumConfigs() const { return mNumConfigs; }

private:
    int mHeadPoints;
    int mTailPoints;
    std::vector<int> mMaxScores;
    PlayerTrackConfigList *mConfig;
    int mNumConfigs;
};

// What a player's points are scaled by for the normalisation factor f: (1/f + 1) / 2 for
// player 0, (f + 1) / 2 for the others; 0 for player 0 when f is 0 (he has nothing to score).
float ScoreMultiplierForFactor(float factor, int player);
