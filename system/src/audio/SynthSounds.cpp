// The synth's side of the sound classes (effects, samples, sequences; the positional emitters
// are scene objects, which the renderer registers): their start-up, the walks over the sounds being polled, and playing and stopping them by name.
#include "audio/Synth.h"
#include "obj/Data.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include "audio/SynthHud.h"
#include "audio/SynthSample.h"
#include "audio/WavCache.h"
#include "obj/LoadMgr.h"

namespace {

// name [(volume v)] [(pan p)] [(transpose t)], each 0 when absent.
void SoundArgs(DataArray *args, float &volume, float &pan, float &transpose) {
    // The zeros have to be in place before the lookups, because a sound plays with them when the
    // command leaves a setting out.
    volume = pan = transpose = 0;
    args->FindData(Symbol("volume"), volume, false);
    args->FindData(Symbol("pan"), pan, false);
    args->FindData(Symbol("transpose"), transpose, false);
}

// A missing synth and an unknown name both come back as null, so a handler needs just one test
// before it uses the sound.
template <class T> T *FindSound(const char *name) { return TheSynth ? TheSynth->Find<T>(name, false) : nullptr; }

} // namespace

void Synth::InitSoundClasses() {
    Sfx::Init();
    SynthSample::Init();
    Sequence::Init();
    RegisterFactory(Orv::Object::StaticClassName(), Orv::Object::NewObject);
    TheLoadMgr.RegisterFactory("wav", WavFactory);
}

void Synth::StopAllSfx() {
    for (SynthPollable *p : SynthPollable::Pollables()) {
        // Sounds of several classes share the poll list, so the cast decides what can be stopped;
        // an entry that is neither an Sfx nor a Sequence is passed over.
        if (Sfx *sfx = dynamic_cast<Sfx *>(p)) {
            sfx->Stop();
        } else if (Sequence *seq = dynamic_cast<Sequence *>(p)) {
            seq->Stop();
        }
    }
}

void Synth::PauseAllSfx(bool pause) {
    for (SynthPollable *p : SynthPollable::Pollables()) {
        // Pausing reaches Sfx objects and leaves sequences as they are, unlike StopAllSfx, which
        // stops both.
        if (Sfx *sfx = dynamic_cast<Sfx *>(p)) sfx->Pause(pause);
    }
}

DataNode Synth::OnPlaySfx(DataArray *cmd) {
    float volume, pan, transpose;
    SoundArgs(cmd, volume, pan, transpose);
    Sfx *sfx = FindSound<Sfx>(cmd->Str(1));
    if (sfx) {
        sfx->Play(volume, pan, transpose);
    } else {
        TheDebug << MakeString("WARNING: Sfx not found: %s\n", cmd->Str(1));
    }
    return DataNode(0);
}

DataNode Synth::OnStopSfx(DataArray *cmd) {
    Sfx *sfx = FindSound<Sfx>(cmd->Str(1));
    if (sfx) {
        sfx->Stop();
    } else {
        TheDebug << MakeString("WARNING: Sfx not found: %s\n", cmd->Str(1));
    }
    return DataNode(0);
}

DataNode Synth::OnPlaySequence(DataArray *msg) {
    float volume, pan, transpose;
    SoundArgs(msg, volume, pan, transpose);
    // The name is element 2 of this array, while the Sfx handlers take it from element 1, so the
    // two forms of command cannot be swapped.
    Sequence *seq = Find<Sequence>(msg->Str(2), false);
    if (seq) {
        seq->Play(volume, pan, transpose);
    } else {
        TheDebug << MakeString("WARNING: Sequence not found: %s\n", msg->Str(2));
    }
    return DataNode(0);
}

int Synth::GetSampleMem(ObjectDir *dir, Platform platform) { return SampleMemOf(dir, platform); }

void Synth::DrawSfxNames(float &y) {
    static const Orv::Color kWhite(1, 1, 1, 1);
    for (SynthPollable *p : SynthPollable::Pollables()) {
        Sfx *sfx = dynamic_cast<Sfx *>(p);
        if (!sfx) continue;
        // y moves before each draw and keeps its last value for the caller: from 400, three Sfx
        // draw at 388, 376 and 364, and y stays 364. It moves even without a canvas.
        y -= 12;
        if (TheSynthHudCanvas) TheSynthHudCanvas->DrawString(sfx->Name(), Vector2(100, y), kWhite);
    }
}
