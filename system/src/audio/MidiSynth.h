#pragma once
#include <vector>

class SampleInst;

// One MIDI channel's sounding notes. Nothing in the game starts notes yet; the channels carry
// the pause that the song audio passes down.
class MidiChannel {
public:
    struct Note {
        std::vector<SampleInst *> mVoices;
        // One per voice, in semitones.
        std::vector<float> mTransposes;
    };

    MidiChannel() {}
    MidiChannel(const MidiChannel &c) : mNotes(c.mNotes) {}
    void Pause(bool pause);
    std::vector<Note> &Notes() { return mNotes; }

private:
    std::vector<Note> mNotes;
};

// The synth's MIDI voice layer: sixteen channels.
class MidiSynth {
public:
    static const int kNumChannels = 16;

    MidiSynth();
    ~MidiSynth();
    void Pause(bool pause);
    MidiChannel &Channel(int i) { return mChannels[i]; }

private:
    std::vector<MidiChannel> mChannels;
};
