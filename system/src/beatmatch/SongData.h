#pragma once
#include "beatmatch/SongParserSink.h"
#include "beatmatch/SongPos.h"
#include "beatmatch/SoloInfo.h"
#include "beatmatch/TickedInfo.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <vector>

class BinStream;
class DataArray;
class GameGemDB;
class GameGemInfoDB;
class GameGemInfoList;
class GameGemList;
class MeasureMap;
class PhraseDB;
class PlayerTrackConfigList;
class TempoMap;
class VocalNoteList;

// What the song data tells each beat matcher while a song loads: the tracks, then the end of
// the load. The beat matcher implements it.
class BeatMatcherLoadSink {
public:
    virtual ~BeatMatcherLoadSink() {}
    virtual void AddTrack(int track, Symbol name, Symbol instrument, bool drumStyle) = 0;
    virtual void PostLoad() = 0;
};

// The loaded song as beat matching sees it: its tracks and, per difficulty (0 the easiest),
// the gem lists, each player's play state and the star-power phrases; the tempo and measure
// maps, the fills, vocal notes, lyrics and mix events. Filled by the song parser, then fitted
// to the players (a track that two players play is duplicated: the copy shares the gems and
// phrases and has its own play state) and re-reported to the sinks.
class SongData : public InternalSongParserSink {
public:
    struct TrackInfo {
        TrackInfo(Symbol name, Symbol instrument, bool drumStyle)
            : mName(name), mInstrument(instrument), mDrumStyle(drumStyle) {}
        // The same name, instrument and style, without events of its own.
        TrackInfo *Duplicate() const { return new TrackInfo(mName, mInstrument, mDrumStyle); }
        Symbol mName;
        TickedInfoCollection<String> mMixes;
        Symbol mInstrument;
        bool mDrumStyle;
        TickedInfoCollection<String> mLyrics;
    };

    explicit SongData(int numPlayers);
    virtual ~SongData();
    SongData(const SongData &) = delete;
    SongData &operator=(const SongData &) = delete;

    // Registered before Load, called in registration order.
    void AddSink(SongParserSink *sink) { mSinks.push_back(sink); }
    void SetBeatMatcher(BeatMatcherLoadSink *matcher) { mBeatMatchers.push_back(matcher); }
    void SetSeparateParts(bool separate) { mSeparateParts = separate; }
    void SetSectionBounds(int startTick, int endTick);

    // Opens the song's `midi_file` as a big-endian file stream and loads from it.
    void Load(const DataArray *song, int numDifficulties, PlayerTrackConfigList *players, Symbol suffix);
    void Load(BinStream &stream, const DataArray *song, int numDifficulties, PlayerTrackConfigList *players,
              Symbol suffix);
    // Drops every track's gem lists at the difficulties it is not played at.
    void DeleteUnusedGems();

    virtual void AddTrack(int track, Symbol name, Symbol instrument, bool drumStyle);
    virtual void AddMultiGem(int difficulty, const MultiGemInfo &info);
    virtual void AddVocalNote(int pitch, float ms, int tick, unsigned short durationMs, unsigned short durationTicks);
    virtual void AddPhrase(int difficulty, int track, float ms, int tick, float durationMs, int durationTicks);
    virtual void AddDrumFill(int track, int lanes, int startTick, int endTick);
    virtual void AddMelodicFill(int track, const std::vector<int> &notes, int startTick, int endTick);
    virtual void AddLyricEvent(int track, int tick, const char *text);
    virtual void AddMix(int track, int tick, int difficulty, const char *mix);

    // At the track's own difficulty.
    GameGemList *GetGemList(int track);
    GameGemInfoList *GetGemInfoList(int player, int track);
    const TickedInfoCollection<String> &GetSubmixes(int track) const;
    int TrackNamed(Symbol name) const;
    SoloInfo *GetFillInfo(int track);
    DrumSoloInfo *GetDrumFillInfo(int track);
    MelodicSoloInfo *GetBassFillInfo(int track);
    SongPos CalcSongPos(float ms) const;

    TempoMap *GetTempoMap() const { return mTempoMap; }
    MeasureMap *GetMeasureMap() const { return mMeasureMap; }
    float SongEndMs() const { return mSongEndMs; }
    int NumTracks() const { return mNumTracks; }
    int NumPlayers() const { return mNumPlayers; }
    int NumDifficulties() const { return mNumDifficulties; }
    // The difficulty a track is played at (after the load).
    int TrackDifficulty(int track) const;
    // Checked in every configuration; null for a track that does not exist.
    const TrackInfo *GetTrackInfo(int track) const;
    GameGemDB *GetGemDB(int difficulty);
    GameGemInfoDB *GetGemInfoDB(int difficulty);
    PhraseDB *GetPhraseDB(int difficulty);
    const VocalNoteList *GetVocalNotes() const { return mVocalNotes; }

private:
    void FixUpTrackConfig(PlayerTrackConfigList *players);
    void DuplicateTrack(int src);
    void PostLoad(PlayerTrackConfigList *players);
    bool ValidDifficulty(int difficulty) const;

    int mNumPlayers;
    int mNumTracks;
    int mNumDifficulties;
    DataArray *mSong;
    bool mSeparateParts;
    int mSectionStart;
    int mSectionEnd;
    std::vector<SongParserSink *> mSinks;
    std::vector<BeatMatcherLoadSink *> mBeatMatchers;
    std::vector<TrackInfo *> mTrackInfos;
    std::vector<int> mTrackDifficulty;
    std::vector<GameGemDB *> mGemDBs;
    std::vector<PhraseDB *> mPhraseDBs;
    std::vector<GameGemInfoDB *> mGemInfoDBs;
    VocalNoteList *mVocalNotes;
    TempoMap *mTempoMap;
    MeasureMap *mMeasureMap;
    DrumSoloInfo *mDrumFills;
    MelodicSoloInfo *mBassFills;
    DrumSoloInfo *mNoFills;
    float mSongEndMs;
};
