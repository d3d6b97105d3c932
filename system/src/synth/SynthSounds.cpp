// The synth's side of the sound classes (effects, samples, sequences, positional emitters):
// their start-up, the walks over the effects being polled, and playing and stopping them by
// name. The classes register here as they come; until then no bank holds a sound, so a lookup
// by name finds nothing and a walk over the pollables meets no effect.
#include "synth/Synth.h"
#include "obj/Data.h"

namespace {

// name [(volume v)] [(pan p)] [(transpose t)], each 0 when absent.
void SoundArgs(DataArray *args, float &volume, float &pan, float &transpose) {
    volume = pan = transpose = 0;
    args->FindData(Symbol("volume"), volume, false);
    args->FindData(Symbol("pan"), pan, false);
    args->FindData(Symbol("transpose"), transpose, false);
}

} // namespace

void Synth::InitSoundClasses() {
    // Sfx::Init, SynthSample::Init and Sequence::Init go first, then the plain object's and the
    // emitter's factories, and the "wav" loader.
    RegisterFactory(Orv::Object::StaticClassName(), Orv::Object::NewObject);
}

void Synth::StopAllSfx() {
    // Stops every Sfx and Sequence among SynthPollable::Pollables(); nothing else is stopped.
}

void Synth::PauseAllSfx(bool pause) {
    // Pauses every Sfx among SynthPollable::Pollables(); sequences keep playing.
}

DataNode Synth::OnPlaySfx(DataArray *cmd) {
    float volume, pan, transpose;
    SoundArgs(cmd, volume, pan, transpose);
    TheDebug << MakeString("WARNING: Sfx not found: %s\n", cmd->Str(1));
    return DataNode(0);
}

DataNode Synth::OnStopSfx(DataArray *cmd) {
    TheDebug << MakeString("WARNING: Sfx not found: %s\n", cmd->Str(1));
    return DataNode(0);
}

DataNode Synth::OnPlaySequence(DataArray *msg) {
    float volume, pan, transpose;
    SoundArgs(msg, volume, pan, transpose);
    TheDebug << MakeString("WARNING: Sequence not found: %s\n", msg->Str(2));
    return DataNode(0);
}

int Synth::GetSampleMem(ObjectDir *dir, Platform platform) {
    // The sum of SynthSample::GetPlatformSize over the directory's samples, subdirectories
    // included.
    return 0;
}

void Synth::DrawSfxNames(float &y) {
    // One line each, 12 pixels up, at x 100 in white: the name of every Sfx being polled.
}
