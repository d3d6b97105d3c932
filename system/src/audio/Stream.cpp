/*
 * Gives every stream a level of its own beside the master fader, and converts ADPCM block counts
 * to time.
 */
#include "audio/Stream.h"
#include "audio/FaderGroup.h"
#include "audio/Synth.h"

// -2^-23, exactly representable.
const float Stream::kStreamEnd = -1.1920928955078125e-07f;

Stream::Stream() : mFaders(new FaderGroup(nullptr)) {
    mFaders->AddLocal(Symbol("_default"))->SetVal(0.0f);
    // Without a synth or master fader the stream has only its own level.
    if (TheSynth && TheSynth->MasterFader()) mFaders->Add(TheSynth->MasterFader());
}

Stream::~Stream() { delete mFaders; }

void Stream::SetVolume(float db) {
    static Symbol _default("_default");
    Fader *fader = mFaders->FindLocal(_default, true);
    if (fader) fader->SetVal(db);
}

void Stream::SetADSR(const ADSR &adsr) {
    for (int i = 0; i < GetNumChannels(); i++) SetADSR(i, adsr);
}

double StreamBlocksToMs(int64_t blocks, int sampleRate) {
    if (sampleRate <= 0) return 0;
    // 12000 blocks at 48000 Hz are 336000 samples, or 7000 ms.
    return (double)(blocks * 28) * 1000.0 / (double)sampleRate;
}
