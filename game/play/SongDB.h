#pragma once
#include "beatmatch/SongParserSink.h"
#include "game/play/PracticeSection.h"
#include "game/play/SongDBInterface.h"
#include <vector>

class DataArray;
class GameGem;
class MultiplayerAnalyzer;
class PlayerTrackConfigList;
class SongData;

// A song position as measure, beat within the measure and tick within the beat.
struct MBT {
    int mMeasure;
    int mBeat;
    int mTick;
};

// The loaded song as the gameplay sees it: the parsed song, a star-phrase mark for every gem
// of every track, each player's maximum base score (through the multiplayer analyser), the
// song's end and practice sections, and conversions between ms, ticks and measures. During a
// song the one instance lives in the beat-match hub, which publishes it as TheSongDB.
class SongDB : public SongDBInterface, public SongParserSink {
public:
    // One per gem of a track: bit 0 starts a star phrase, bit 1 lies in one, bit 2 ends one.
    enum { kStarStart = 1, kStarIn = 2, kStarEnd = 4 };
    struct Extent {
        int mStart;
        int mEnd;
    };
    struct TrackData {
        std::vector<Extent> mStarPhrases;
        std::vector<unsigned char> mGemStarState;
    };

    explicit SongDB(int numPlayers);
    virtual ~SongDB();
    SongDB(const SongDB &) = delete;
    SongDB &operator=(const SongDB &) = delete;

    // From the MIDI loader's buffer when one was read ahead, else from the song's file.
    void Load(const DataArray *songAudioData, int count, PlayerTrackConfigList *tracks);

    virtual void AddTrack(int track, Symbol name, bool drumStyle) override;
    virtual void AddMultiGem(int track, const GameGem &gem) override;
    virtual void AddPhrase(int track, const Phrase &phrase) override;

    const std::vector<GameGem> &GetGems(int track) const override;
    virtual const GameGem &GetGem(int track, int index) const override;
    virtual int GetTotalGems(int track, int player) const override;
    virtual float GetSongDurationMs() const override { return mSongLengthMs; }
    int GetSongDurationTick() const override { return mSongLengthTicks; }
    MBT GetMBT(int tick) const;
    int GetTick(const MBT &mbt) const;
    float TimeToTick(float ms) const override;
    float TickToTime(float tick) const override;
    const MeasureMap *GetMeasureMap() const override;
    float GetTempo(int tick) const;
    virtual bool IsStarPhraseStart(int track, int gem) const override { return StarState(track, gem) & kStarStart; }
    virtual bool IsInStarPhrase(int track, int gem) const override { return StarState(track, gem) & kStarIn; }
    virtual bool IsStarPhraseEnd(int track, int gem) const override { return StarState(track, gem) & kStarEnd; }
    virtual float GetScoreMultiplier(int player) const override;
    virtual int GetBaseMaxPoints(int player) const override;
    virtual float GetNormalizedBaseMaxPoints() const override;

    void SetupStarPhrases();
    void SetupStarPhrasesForTrack(int track);
    void SetupPracticeSections();

    SongData &GetSongData() const { return *mSongData; }
    const std::vector<PracticeSection> &GetPracticeSections() const { return mPracticeSections; }
    const TrackData &GetTrackData(int track) const;
    float GetNormalizationFactor() const { return mNormalizationFactor; }

private:
    int StarState(int track, int gem) const;

    SongData *mSongData;
    std::vector<TrackData> mTracks;
    float mSongLengthMs;
    int mSongLengthTicks;
    float mNormalizationFactor;
    MultiplayerAnalyzer *mMultiplayerAnalyzer;
    std::vector<PracticeSection> mPracticeSections;
    bool mStarPowerDisabled;
};
