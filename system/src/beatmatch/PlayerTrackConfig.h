#pragma once
#include "utl/Symbol.h"
#include <vector>

// Which song track each player plays.
struct PlayerTrackConfig {
    PlayerTrackConfig(int configTrack, Symbol instrument, int difficulty)
        : mConfigTrack(configTrack), mInstrument(instrument), mDifficulty(difficulty), mTrack(-1) {}
    // The game configuration's track, standing for the player's track until one is assigned.
    int mConfigTrack;
    Symbol mInstrument;
    int mDifficulty;
    // Assigned by Process; -1 before.
    int mTrack;
};

// The players' instruments and difficulties, filled by the game configuration before a song;
// Process then gives each player a track of the song, adding copies of a track when several
// players play one instrument.
class PlayerTrackConfigList {
public:
    PlayerTrackConfigList() : mDefaultDifficulty(0), mProcessed(false) {}

    void Reset();
    void AddConfig(int configTrack, Symbol instrument, int difficulty);
    // Once per song load, with the instrument of each song track in track order. A player
    // whose instrument the song has no track for is refused with a failure.
    void Process(std::vector<Symbol> &trackInstruments);
    int TrackPlayer(int track) const;
    int InstrumentPlayer(Symbol instrument, int n) const;
    bool InstrumentUsed(Symbol instrument) const { return InstrumentPlayer(instrument, 0) != -1; }

    int NumTracks() const { return (int)mTrackDifficulty.size(); }
    int NumPlayers() const { return (int)mConfigs.size(); }
    bool Processed() const { return mProcessed; }

    // Per track after Process: the song's tracks first, then the added copies.
    std::vector<int> mTrackDifficulty;
    std::vector<int> mTrackSource;
    std::vector<PlayerTrackConfig> mConfigs;
    int mDefaultDifficulty;
    bool mProcessed;
};
