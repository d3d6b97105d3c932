#pragma once
#include "utl/Str.h"

class MidiReader;
class TempoMap;
class MeasureMap;

// What a MIDI file reader hands its events to, track by track. Within one tick every meta
// event comes before the channel messages, and every note-off before any note-on.
class MidiReceiver {
public:
    MidiReceiver() : mReader(nullptr) {}
    virtual ~MidiReceiver() {}
    // A track chunk begins; tracks count from 0.
    virtual void OnNewTrack(unsigned char track) = 0;
    virtual void OnEndOfTrack() = 0;
    virtual void OnAllTracksRead() = 0;
    // A channel message; a note-on of velocity 0 arrives as a note-off.
    virtual void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) = 0;
    // A text meta event of type 1 to 7 (3 is the track name, 5 a lyric).
    virtual void OnText(int tick, const char *text, unsigned char type) = 0;
    virtual void OnTempo(int tick, int microsecondsPerQuarter) {}
    virtual void OnTimeSig(int tick, int numerator, int denominator) {}
    // Offered at the end of the first track: true takes both maps over.
    virtual bool OnAcceptMaps(TempoMap *tempo, MeasureMap *measures) { return false; }
    virtual void SetMidiReader(MidiReader *reader) { mReader = reader; }

    // Ends the current track early; the reader goes on with the next.
    void SkipCurrentTrack();
    // A notification about the song's content, naming the track, the position and the file;
    // tick -1 for no position. It never stops the program.
    void Error(const char *msg, int tick);

    MidiReader *mReader;
};

// "measure:beat:tick" (from 1, from 1, from 0) of a tick, or "negative tick".
String TickFormat(int tick, const MeasureMap &map);
