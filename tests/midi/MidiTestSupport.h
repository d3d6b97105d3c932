/*
 * Lets a test read a MIDI file from a string and compare what was delivered as a list of lines.
 * ReadBytes wraps the bytes in a named stream and runs a reader over it, and the receiver adds a
 * line to mLines on each callback. mAccept and mSkipAt steer its answers, so they are set before
 * reading.
 */
#pragma once
// Shared by the MIDI tests: a receiver that records what a reader delivers as text lines, and
// reading a file held in memory.
#include "midi/MidiReader.h"
#include "midi/MidiReceiver.h"
#include "midi/TempoMap.h"
#include "utl/BufStream.h"
#include "utl/MakeString.h"
#include "utl/MeasureMap.h"
#include <string>
#include <vector>

class RecordingReceiver : public MidiReceiver {
public:
    // Accepted maps belong to the receiver; the pointers stay null when none were taken.
    virtual ~RecordingReceiver() {
        delete mTempo;
        delete mMeasures;
    }
    virtual void OnNewTrack(unsigned char track) { Add(MakeString("track %d", track)); }
    virtual void OnEndOfTrack() { Add("end"); }
    virtual void OnAllTracksRead() { Add("all"); }
    virtual void OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) {
        Add(MakeString("%d msg %02x %d %d", tick, status, data1, data2));
    }
    virtual void OnText(int tick, const char *text, unsigned char type) {
        Add(MakeString("%d text %d %s", tick, type, text));
        if (mSkipAt == text) SkipCurrentTrack();
    }
    virtual void OnTempo(int tick, int us) { Add(MakeString("%d tempo %d", tick, us)); }
    virtual void OnTimeSig(int tick, int num, int denom) { Add(MakeString("%d sig %d/%d", tick, num, denom)); }
    virtual bool OnAcceptMaps(TempoMap *tempo, MeasureMap *measures) {
        Add("maps");
        // The offer is recorded before the answer, so a refused one still shows in mLines.
        if (!mAccept) return false;
        mTempo = tempo;
        mMeasures = measures;
        return true;
    }
    void Add(const char *line) { mLines.push_back(line); }

    std::vector<std::string> mLines;
    bool mAccept = true;
    std::string mSkipAt;
    TempoMap *mTempo = nullptr;
    MeasureMap *mMeasures = nullptr;
};

// A big-endian stream over a copy of the bytes, named like a file.
class BytesStream : public BufStream {
public:
    // The base starts without a buffer because mBytes is constructed after it; the body then
    // points the stream at the copy. An empty string leaves no buffer and marks the stream as
    // failed.
    explicit BytesStream(const std::string &bytes, const char *name = "test.mid")
        : BufStream(nullptr, 0, false), mBytes(bytes), mName(name) {
        mBuffer = mBytes.empty() ? nullptr : &mBytes[0];
        mSize = (int)mBytes.size();
        mFail = mBuffer == nullptr;
    }
    virtual const char *Name() const { return mName.c_str(); }

private:
    std::string mBytes;
    std::string mName;
};

inline void ReadBytes(const std::string &bytes, MidiReceiver &r) {
    // Declared before the reader that uses it, so it is destroyed after it.
    BytesStream s(bytes);
    MidiReader reader(s, r);
    reader.ReadAllTracks();
}
