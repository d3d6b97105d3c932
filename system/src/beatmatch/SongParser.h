#pragma once
#include "beatmatch/GameGem.h"
#include "midi/MidiReceiver.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <list>
#include <vector>

class BinStream;
class DataArray;
class InternalSongParserSink;
class MeasureMap;
class MidiParserMgr;
class TempoMap;

// Turns a song's MIDI file into tracks, gems (chords merged), star-power phrases, player
// sections, fills, vocal notes, lyrics and mix events, reported to the song data. Track 0 is
// the tempo track; parts are tracks named "PART <part>[ <suffix>]"; each difficulty of a part
// owns an octave of notes from 60 + 12 x difficulty. The file is read in passes: the first
// reads every track that is not a part, each later one track 0 and one part, in the order of
// the song's `tracks`. Every event also goes to the MIDI event parser manager when there is one.
//
// Gems reach the sink in start order even where a longer note overlaps shorter later ones:
// a finished gem waits until no open note of its difficulty started before it.
class SongParser : public MidiReceiver {
public:
    SongParser(InternalSongParserSink &sink, int numDifficulties, bool playerSections, Symbol suffix,
               TempoMap *&tempoMap, MeasureMap *&measureMap, MidiParserMgr *mgr);
    virtual ~SongParser();

    void SetNumPlayers(int players) { mNumPlayers = players; }
    void SetSectionBounds(int startTick, int endTick);
    // Reads the whole song; `tracks` is the song's array of (instrument ...) entries.
    void ReadMidiFile(BinStream &stream, DataArray *tracks);
    // The accepted tempo map (checked in every configuration).
    TempoMap *GetTempoMap();
    // The names of the file's named tracks, in file order, and (when asked) the track each
    // names, counted from 0; leaves the stream at position 0.
    static void FillTrackList(std::vector<Symbol> &names, BinStream &stream, std::vector<int> *tracks = nullptr);

    virtual void OnNewTrack(unsigned char track);
    virtual void OnEndOfTrack();
    virtual void OnAllTracksRead();
    virtual void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2);
    virtual void OnText(int tick, const char *text, unsigned char type);
    virtual bool OnAcceptMaps(TempoMap *tempo, MeasureMap *measures);
    virtual void SetMidiReader(MidiReader *reader);

    struct PartInfo {
        Symbol mPartName;
        Symbol mSuffix;
        Symbol mInstrument;
        Symbol mTrackName;
        BeatmatchTrackType mTrackType;
        // The file's track, counted from 0: of two tracks of one name only the first is read.
        int mMidiTrack;
    };
    // The parts chosen for the song, in the order of its `tracks`.
    const std::vector<PartInfo> &Parts() const { return mParts; }

private:
    struct GemInProgress {
        GemInProgress() : mTick(-1), mPlayers(0) {}
        int mTick;
        int mPlayers;
    };
    struct DifficultyInfo {
        std::vector<GemInProgress> mGems;
        int mPhraseStart;
        unsigned char mActivePlayers;
        // Finished gems waiting for earlier open notes, in start order.
        std::vector<MultiGemInfo> mPending;
    };
    enum TrackKind { kNotPart = 0, kGemTrack = 1, kVocalTrack = 2 };

    void AnalyzeTrackList();
    bool ShouldReadTrack(Symbol name) const;
    // A refusal of the song, naming the file.
    void Refuse(const char *why);
    const PartInfo *UsePartTrack(Symbol name) const;
    void ResetTrack();
    void OnTrackName(int tick, const char *name);
    void OnGemNoteOn(int tick, int note);
    void OnGemNoteOff(int tick, int note);
    // A player-section marker (when sections are read); true when the note was one.
    bool PlayerMarker(int tick, int note, bool on);
    void OnVocalNote(int tick, int note, bool on);
    void EndGem(int difficulty, int slot, int tick);
    int ComputeSlots(int difficulty, int slot, int startTick);
    void FlushGems(int difficulty, bool all);
    void FlushAllGems();
    void ParseText(int tick, const char *text);
    bool FilterTick(int tick) const;
    float TickToTime(int tick);
    // The difficulty whose note at `offset` in its octave is `note`, -1 when none.
    int DifficultyOf(int note, int offset) const;
    // The difficulty whose gem slots hold `note`, -1 when none; the slot in `slot`.
    int GemDifficulty(int note, int &slot) const;
    bool InList(const std::vector<Symbol> &list, Symbol s) const;

    int mNumSlots;
    int mPhraseSlot;
    int mPlayerSlot;
    TempoMap *&mTempoMap;
    MeasureMap *&mMeasureMap;
    MidiParserMgr *mMidiParserMgr;
    InternalSongParserSink &mSink;
    DataArray *mSongTracks;
    DataArray *mTrackMapping;
    int mNumPlayers;
    int mNumDifficulties;
    int mTrack;
    int mMidiTrack;
    std::vector<PartInfo> mParts;
    std::vector<DifficultyInfo> mDifficultyInfos;
    int mDrumFillStart;
    int mMelodicFillStart;
    int mDrumFillLanes;
    std::vector<int> mMelodicFillNotes;
    TrackKind mTrackKind;
    Symbol mTrackName;
    bool mDrumStyle;
    bool mIgnoreDurations;
    bool mPlayerSections;
    Symbol mSuffix;
    std::vector<Symbol> mDrumStyleInstruments;
    std::vector<Symbol> mVocalStyleInstruments;
    int mSectionStart;
    int mSectionEnd;
    std::vector<Symbol> mTrackNames;
    // The file's track of each name of mTrackNames.
    std::vector<int> mTrackIndices;
    // The file's name, for the refusals.
    String mFileName;
    int mVocalNoteStartTick;
    int mVocalNotePitch;
    bool mFirstPassDone;
    int mPartIndex;
};

// Lists the names of a file's named tracks.
class MidiTrackLister : public MidiReceiver {
public:
    explicit MidiTrackLister(std::vector<Symbol> &names, std::vector<int> *tracks = nullptr)
        : mNames(names), mTracks(tracks), mTrack(-1) {}
    virtual void OnNewTrack(unsigned char track) { mTrack = track; }
    virtual void OnEndOfTrack() {}
    virtual void OnAllTracksRead() {}
    virtual void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) {}
    virtual void OnText(int tick, const char *text, unsigned char type);

private:
    std::vector<Symbol> &mNames;
    std::vector<int> *mTracks;
    int mTrack;
};
