#pragma once
#include "utl/Symbol.h"
#include <string>
#include <vector>

class DataArray;

// The song songtool plays: an entry of the configuration's song list, or a bare MIDI file
// given an entry of its own (a channel per part, no audio: it plays on the silent stream).
struct SongChoice {
    SongChoice() : mData(nullptr), mBareMidi(false) {}
    ~SongChoice();
    SongChoice(const SongChoice &) = delete;
    SongChoice &operator=(const SongChoice &) = delete;

    Symbol mName;
    // The song's entry, with its files found (held).
    DataArray *mData;
    bool mBareMidi;
    // The instrument of each track of the song, in order.
    std::vector<Symbol> mInstruments;
    // The bare file's parts ("PART X": X), in the same order.
    std::vector<Symbol> mParts;
};

// A song of the song list, else a MIDI file of that name. A relative file of the song list
// that is not found from the working folder is taken from the first of `dataDirs` that has it
// (the data folder, the build's, where the songs are made). False with the reason when there
// is neither.
bool ChooseSong(const char *song, const std::vector<std::string> &dataDirs, SongChoice &out, std::string &error);

// A bare file's parts mapped to their instruments ("drums" drum-style, "vocals" sung) in the
// parser's configuration; nothing for a song of the song list.
void MapBareParts(const SongChoice &song);
// Lets the players play the part: a track type of TRACK_SYMBOLS with a big-note parser. Before
// the gameplay hub exists.
void PreparePart(const SongChoice &song, Symbol part);

// The instrument is in the parser's list of that name (drum_style_instruments ...).
bool InstrumentListed(const char *key, Symbol instrument);
// Vocal parts are sung, not played.
bool PlayablePart(Symbol instrument);
