/*
 * Hands a pause down from the synth through its channels and their notes to the voices, skipping
 * null entries.
 */
#include "audio/MidiSynth.h"
#include "audio/SampleInst.h"

void MidiChannel::Pause(bool pause) {
    for (Note &note : mNotes) {
        for (SampleInst *voice : note.mVoices) {
            if (voice) voice->Pause(pause);
        }
    }
}

MidiSynth::MidiSynth() : mChannels(kNumChannels) {}

MidiSynth::~MidiSynth() {
    for (MidiChannel &c : mChannels) c.Notes().clear();
    mChannels.clear();
}

void MidiSynth::Pause(bool pause) {
    for (MidiChannel &c : mChannels) c.Pause(pause);
}
