#pragma once
#include "midi/MidiReceiver.h"
#include "utl/Str.h"
#include <list>
#include <vector>

class GameGemDB;
class MidiParser;

// Owns the song's MIDI event parsers: the "events_parser" (the EVENTS track's bracketed texts,
// echoed as script) and one per `beatmatcher` `midi_parsers` entry. It receives the song's
// file while the song parser reads it, lets gem parsers read the parsed gems, and polls every
// parser with the song position (ticks, handed on as beats).
class MidiParserMgr : public MidiReceiver {
public:
    MidiParserMgr();
    virtual ~MidiParserMgr();
    MidiParserMgr(const MidiParserMgr &) = delete;
    MidiParserMgr &operator=(const MidiParserMgr &) = delete;

    virtual void OnNewTrack(unsigned char track);
    virtual void OnEndOfTrack() {}
    virtual void OnAllTracksRead() {}
    virtual void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2);
    virtual void OnText(int tick, const char *text, unsigned char metaType);
    virtual void SetMidiReader(MidiReader *reader);

    void OnTrackList(std::vector<Symbol> &names);
    void SetGems(GameGemDB *db);
    void FinishLoad();
    void Poll(float tick);
    void Reset(float tick);

    const std::list<MidiParser *> &Parsers() const { return mParsers; }
    const char *FileName() const { return mFilename.c_str(); }

private:
    int mNoteOnTick[128];
    std::list<MidiParser *> mParsers;
    String mFilename;
};

// The manager of the song being played; the beat master creates and deletes it.
extern MidiParserMgr *TheMidiParserMgr;
