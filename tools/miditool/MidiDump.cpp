/*
 * Prints MIDI events as text, one line each, as the handlers are called. Track starts and ends are
 * written directly, while the other events go through one formatter that puts the tick and time in
 * front. The time comes from the reader's tempo map as it stands at that call.
 */
#include "MidiDump.h"
#include "midi/Midi.h"
#include "midi/MidiReader.h"
#include "midi/TempoMap.h"
#include <cstdarg>

void MidiDump::Line(int tick, const char *fmt, ...) {
    const TempoMap *map = mReader ? mReader->GetTempoMap() : nullptr;
    // Before the first tempo event no time is known yet.
    if (map && (map->GetNumTempoChangePoints() > 0 || tick == 0)) {
        // The time is in milliseconds.
        fprintf(mOut, "  %d %.3f ", tick, map->TickToTime((float)tick));
    } else {
        fprintf(mOut, "  %d - ", tick);
    }
    va_list args;
    va_start(args, fmt);
    vfprintf(mOut, fmt, args);
    va_end(args);
    fputc('\n', mOut);
}

void MidiDump::OnNewTrack(unsigned char track) { fprintf(mOut, "track %d\n", track); }

void MidiDump::OnEndOfTrack() { fprintf(mOut, "end of track\n"); }

void MidiDump::OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) {
    // The low four bits are the channel, printed from 0 to 15.
    int channel = status & 0x0F;
    switch (status & 0xF0) {
    case kMidiNoteOff: Line(tick, "note-off ch %d note %d", channel, data1); break;
    case kMidiNoteOn: Line(tick, "note-on ch %d note %d vel %d", channel, data1, data2); break;
    case kMidiPolyPressure: Line(tick, "pressure ch %d note %d value %d", channel, data1, data2); break;
    case kMidiControlChange: Line(tick, "control ch %d number %d value %d", channel, data1, data2); break;
    case kMidiProgramChange: Line(tick, "program ch %d %d", channel, data1); break;
    case kMidiChannelPressure: Line(tick, "channel-pressure ch %d %d", channel, data1); break;
    // The low seven bits come first: data bytes 0 and 64 give 8192, the centre.
    case kMidiPitchBend: Line(tick, "pitch-bend ch %d %d", channel, data1 | (data2 << 7)); break;
    default: Line(tick, "message %02x %d %d", status, data1, data2); break;
    }
}

void MidiDump::OnText(int tick, const char *text, unsigned char type) {
    static const char *const kKinds[] = {"", "text", "copyright", "track-name", "instrument", "lyric", "marker", "cue"};
    // The bound keeps the index inside the eight names; higher types print as "text".
    Line(tick, "%s \"%s\"", type < 8 ? kKinds[type] : "text", text);
}

// The tempo is microseconds per quarter note, so 500000 prints as 120.000 bpm.
void MidiDump::OnTempo(int tick, int us) { Line(tick, "tempo %d (%.3f bpm)", us, 60000000.0 / us); }

void MidiDump::OnTimeSig(int tick, int numerator, int denominator) {
    Line(tick, "time-signature %d/%d", numerator, denominator);
}
