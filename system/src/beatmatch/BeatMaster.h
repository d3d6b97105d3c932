#pragma once
#include "beatmatch/BeatMasterSink.h"
#include "beatmatch/SongParserSink.h"
#include "beatmatch/SongPos.h"
#include <vector>

class DataArray;
class MasterAudio;
class SongData;

// The song-wide clock of beat matching: polled each frame with the song time, it tells its sinks
// the song position, drives the MIDI event parsers, and reports each new beat, the submix events
// that fall due and changes of the players whose gems are being played. It owns the song audio
// mixer and, while it lives, the song's MIDI event parser manager.
class BeatMaster : public SongParserSink {
public:
    explicit BeatMaster(SongData *data);
    virtual ~BeatMaster();
    BeatMaster(const BeatMaster &) = delete;
    BeatMaster &operator=(const BeatMaster &) = delete;

    virtual void AddTrack(int track, Symbol name, bool drumStyle);
    virtual void AddMultiGem(int track, const GameGem &gem) {}
    virtual void AddPhrase(int track, const Phrase &phrase) {}

    void RegisterSink(BeatMasterSink &sink) { mSinks.push_back(&sink); }
    void SetAudio(DataArray *audioConfig, int numPlayers);
    void Poll(float ms);
    // To a new time without callbacks: the beat jumped into is not reported.
    void Jump(float ms);
    void Reset();

    const SongPos &GetSongPos() const { return mSongPos; }
    MasterAudio *GetAudio() const { return mAudio; }
    SongData *GetSongData() const { return mSongData; }
    bool Recording() const { return mRecording; }
    int NumSinks() const { return (int)mSinks.size(); }

private:
    bool mRecording;
    SongData *mSongData;
    std::vector<BeatMasterSink *> mSinks;
    MasterAudio *mAudio;
    SongPos mSongPos;
    int mLastBeat;
    int mLastMeasure;
    std::vector<int> mSubmixIndex;
    int mActivePlayers;
    int mActiveGemIndex;
};
