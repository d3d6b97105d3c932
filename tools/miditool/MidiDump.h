#pragma once
#include "midi/MidiReceiver.h"
#include <cstdio>

// Prints every track and event of a file as the reader delivers them: the tick (480 a quarter
// note), the time in ms through the tempo map read so far, and the event.
class MidiDump : public MidiReceiver {
public:
    explicit MidiDump(FILE *out) : mOut(out) {}
    virtual void OnNewTrack(unsigned char track);
    virtual void OnEndOfTrack();
    virtual void OnAllTracksRead() {}
    virtual void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2);
    virtual void OnText(int tick, const char *text, unsigned char type);
    virtual void OnTempo(int tick, int microsecondsPerQuarter);
    virtual void OnTimeSig(int tick, int numerator, int denominator);

private:
    void Line(int tick, const char *fmt, ...);
    FILE *mOut;
};
