#pragma once
#include "utl/Symbol.h"
#include <vector>

struct MultiGemInfo;
class GameGem;
class Phrase;

// What the song parser reports while it reads a song; the song data implements it.
class InternalSongParserSink {
public:
    virtual ~InternalSongParserSink() {}
    virtual void AddTrack(int track, Symbol name, Symbol instrument, bool drumStyle) = 0;
    virtual void AddMultiGem(int difficulty, const MultiGemInfo &info) = 0;
    virtual void AddVocalNote(int pitch, float ms, int tick, unsigned short durationMs,
                              unsigned short durationTicks) = 0;
    virtual void AddPhrase(int difficulty, int track, float ms, int tick, float durationMs, int durationTicks) = 0;
    virtual void AddDrumFill(int track, int lanes, int startTick, int endTick) = 0;
    virtual void AddMelodicFill(int track, const std::vector<int> &notes, int startTick, int endTick) = 0;
    virtual void AddLyricEvent(int track, int tick, const char *text) = 0;
    virtual void AddMix(int track, int tick, int difficulty, const char *mix) = 0;
};

// What the song data re-reports once the song is loaded and fitted to the players: every track
// with, at the track's difficulty, its phrases and then its gems. The song database and the
// beat master implement it.
class SongParserSink {
public:
    virtual ~SongParserSink() {}
    virtual void AddTrack(int track, Symbol name, bool drumStyle) = 0;
    virtual void AddMultiGem(int track, const GameGem &gem) = 0;
    virtual void AddPhrase(int track, const Phrase &phrase) = 0;
};
