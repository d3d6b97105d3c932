#pragma once
#include "midi/MidiReceiver.h"
#include "utl/Str.h"
#include <cstdint>
#include <string>
#include <vector>

class BinStream;

// Builds a format-1 standard MIDI file: a tempo track (track 0) with tempo and time-signature
// changes, then named tracks of notes, channel messages and text events. Events of one track
// are written in tick order, those of one tick in the order they were added.
class MidiWriter {
public:
    explicit MidiWriter(int ticksPerQuarter = 480);

    // Track 0, the tempo track, exists from the start; the index of the new track.
    int AddTrack(const char *name);
    int NumTracks() const { return (int)mTracks.size(); }

    void AddTempo(int tick, int microsecondsPerQuarter);
    void AddTempoBPM(int tick, float bpm);
    // The denominator must be a power of two.
    void AddTimeSig(int tick, int numerator, int denominator);
    void AddText(int track, int tick, const char *text, int type = 1);
    // A note-on at tick and its note-off at tick + duration.
    void AddNote(int track, int tick, int duration, int note, int velocity = 100, int channel = 0);
    void AddMessage(int track, int tick, unsigned char status, unsigned char data1, unsigned char data2);
    // Event bytes written as they are after the delta time: system-exclusive or meta events.
    void AddRaw(int track, int tick, const std::vector<unsigned char> &bytes);

    // Running status drops the repeated status bytes; note-offs as note-ons of velocity 0.
    void SetRunningStatus(bool on) { mRunningStatus = on; }
    void SetNoteOffAsNoteOn(bool on) { mNoteOffAsNoteOn = on; }

    // The file, to a big-endian stream.
    void Write(BinStream &s) const;
    std::string Bytes() const;
    // Writes the file through a temporary file renamed into place, so a failed write leaves any
    // earlier file as it was; false (with a notification) when it fails.
    bool WriteFile(const char *path) const;

private:
    struct Event {
        int mTick;
        int mOrder;
        std::vector<unsigned char> mBytes;
    };
    struct Track {
        std::vector<Event> mEvents;
    };
    void Add(int track, int tick, std::vector<unsigned char> bytes);
    void WriteTrack(BinStream &s, const Track &t) const;

    int mTicksPerQuarter;
    std::vector<Track> mTracks;
    int mOrder;
    bool mRunningStatus;
    bool mNoteOffAsNoteOn;
};

// A receiver that copies what a reader delivers into a writer: tempo, time signatures, text
// and channel messages, track by track (track names as the first event of each track).
class MidiCopier : public MidiReceiver {
public:
    explicit MidiCopier(MidiWriter &writer) : mWriter(writer), mTrack(-1) {}
    virtual void OnNewTrack(unsigned char track);
    virtual void OnEndOfTrack() {}
    virtual void OnAllTracksRead() {}
    virtual void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2);
    virtual void OnText(int tick, const char *text, unsigned char type);
    virtual void OnTempo(int tick, int microsecondsPerQuarter);
    virtual void OnTimeSig(int tick, int numerator, int denominator);

private:
    MidiWriter &mWriter;
    int mTrack;
};
