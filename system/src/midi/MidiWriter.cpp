/*
 * Collects events per track as encoded bytes and lays them out as a file on Write. The public Add
 * methods end in the private Add, and WriteTrack sorts by tick, turns ticks into deltas and
 * applies the running-status and note-off options. Stored events are not changed by writing, so
 * the options can be switched between two writes. MidiCopier passes a reader's callbacks into the
 * same methods.
 */
#include "midi/MidiWriter.h"
#include "midi/Midi.h"
#include "os/Debug.h"
#include "os/File.h"
#include "utl/MemStream.h"
#include <algorithm>
#include <cmath>

namespace {

// Seven-bit groups are collected low end first and pushed in reverse: 480 gives 0x60, then 0x83,
// and is written as 83 60. Five bytes are enough for 32 bits.
void PutVarLen(std::vector<unsigned char> &out, uint32_t v) {
    unsigned char bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while ((v >>= 7) != 0) bytes[n++] = 0x80 | (v & 0x7F);
    while (n > 0) out.push_back(bytes[--n]);
}

std::vector<unsigned char> MetaEvent(int type, const void *data, int size) {
    std::vector<unsigned char> e = {0xFF, (unsigned char)type};
    PutVarLen(e, (uint32_t)size);
    const unsigned char *p = (const unsigned char *)data;
    e.insert(e.end(), p, p + size);
    return e;
}

}

MidiWriter::MidiWriter(int ticksPerQuarter)
    : mTicksPerQuarter(ticksPerQuarter), mTracks(1), mOrder(0), mRunningStatus(true), mNoteOffAsNoteOn(false) {}

int MidiWriter::AddTrack(const char *name) {
    mTracks.push_back(Track());
    int track = (int)mTracks.size() - 1;
    // Added before anything else in the track, so it stays first among the events of tick 0.
    if (name) AddText(track, 0, name, kMetaTrackName);
    return track;
}

void MidiWriter::Add(int track, int tick, std::vector<unsigned char> bytes) {
    if (!ORV_CHECK(track >= 0 && track < (int)mTracks.size())) return;
    mTracks[track].mEvents.push_back(Event{tick, mOrder++, std::move(bytes)});
}

void MidiWriter::AddTempo(int tick, int us) {
    // Three bytes hold at most 16777215 microseconds, so us must not exceed that.
    unsigned char t[3] = {(unsigned char)(us >> 16), (unsigned char)(us >> 8), (unsigned char)us};
    Add(0, tick, MetaEvent(kMetaTempo, t, 3));
}

void MidiWriter::AddTempoBPM(int tick, float bpm) { AddTempo(tick, (int)std::lround(60000000.0 / bpm)); }

void MidiWriter::AddTimeSig(int tick, int numerator, int denominator) {
    int power = 0;
    while ((1 << power) < denominator) power++;
    ORV_ASSERT((1 << power) == denominator);
    unsigned char sig[4] = {(unsigned char)numerator, (unsigned char)power, 24, 8};
    Add(0, tick, MetaEvent(kMetaTimeSig, sig, 4));
}

void MidiWriter::AddText(int track, int tick, const char *text, int type) {
    Add(track, tick, MetaEvent(type, text, (int)strlen(text)));
}

void MidiWriter::AddNote(int track, int tick, int duration, int note, int velocity, int channel) {
    AddMessage(track, tick, (unsigned char)(kMidiNoteOn | channel), (unsigned char)note, (unsigned char)velocity);
    // With a duration of 0 both events share a tick and keep this order, note-on first.
    AddMessage(track, tick + duration, (unsigned char)(kMidiNoteOff | channel), (unsigned char)note, 0);
}

void MidiWriter::AddMessage(int track, int tick, unsigned char status, unsigned char data1, unsigned char data2) {
    unsigned char kind = status & 0xF0;
    // These two kinds carry one data byte, so data2 is dropped.
    if (kind == kMidiProgramChange || kind == kMidiChannelPressure) {
        Add(track, tick, {status, data1});
    } else {
        Add(track, tick, {status, data1, data2});
    }
}

void MidiWriter::AddRaw(int track, int tick, const std::vector<unsigned char> &bytes) { Add(track, tick, bytes); }

void MidiWriter::WriteTrack(BinStream &s, const Track &t) const {
    std::vector<const Event *> events;
    for (const Event &e : t.mEvents) events.push_back(&e);
    std::stable_sort(events.begin(), events.end(),
                     [](const Event *a, const Event *b) { return a->mTick < b->mTick; });
    std::vector<unsigned char> out;
    int last = 0;
    unsigned char running = 0;
    for (const Event *e : events) {
        // Sorting keeps the deltas from going below 0 as long as no tick is negative.
        PutVarLen(out, (uint32_t)(e->mTick - last));
        last = e->mTick;
        std::vector<unsigned char> bytes = e->mBytes;
        // Needs at least one byte, so AddRaw must not be given an empty vector.
        unsigned char status = bytes[0];
        if (status < 0xF0) {
            // Done before the running-status test so that note-offs can share the status of the
            // note-ons: after 90 3C 64, an 80 3C 00 becomes 90 3C 00 and is written as 3C 00.
            if (mNoteOffAsNoteOn && (status & 0xF0) == kMidiNoteOff) {
                status = kMidiNoteOn | (status & 0x0F);
                bytes[0] = status;
                bytes[2] = 0;
            }
            if (mRunningStatus && status == running) {
                bytes.erase(bytes.begin());
            }
            running = status;
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    unsigned char eot[3] = {0xFF, kMetaEndOfTrack, 0};
    // The delta of the end-of-track event: it falls on the tick of the last event.
    out.push_back(0);
    out.insert(out.end(), eot, eot + 3);
    s.Write(MidiChunkID::kMTrk.Bytes(), 4);
    // The chunk length precedes the data, which is why the track is built in memory first.
    s << (unsigned int)out.size();
    s.Write(out.data(), (int)out.size());
}

void MidiWriter::Write(BinStream &s) const {
    s.Write(MidiChunkID::kMThd.Bytes(), 4);
    s << (unsigned int)6 << (short)1 << (short)mTracks.size() << (short)mTicksPerQuarter;
    for (const Track &t : mTracks) WriteTrack(s, t);
}

std::string MidiWriter::Bytes() const {
    MemStream ms(false);
    Write(ms);
    return std::string(ms.Buffer(), ms.BufferSize());
}

bool MidiWriter::WriteFile(const char *path) const {
    std::string bytes = Bytes();
    if (FileWriteSafely(path, bytes.data(), (int)bytes.size())) return true;
    TheDebug.Notify(MakeString("Could not write %s", path));
    return false;
}

// No name is given here because it arrives later through OnText. Ticks come at 480 per quarter
// note, so the writer needs that division to keep the timing.
void MidiCopier::OnNewTrack(unsigned char track) {
    // The reader's track 0 is the writer's tempo track.
    mTrack = track == 0 ? 0 : mWriter.AddTrack(nullptr);
}

void MidiCopier::OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) {
    mWriter.AddMessage(mTrack, tick, status, data1, data2);
}

void MidiCopier::OnText(int tick, const char *text, unsigned char type) { mWriter.AddText(mTrack, tick, text, type); }

// Goes to track 0 whichever track the reader is in.
void MidiCopier::OnTempo(int tick, int us) { mWriter.AddTempo(tick, us); }

void MidiCopier::OnTimeSig(int tick, int numerator, int denominator) { mWriter.AddTimeSig(tick, numerator, denominator); }
