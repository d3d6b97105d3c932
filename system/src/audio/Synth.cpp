#include "audio/Synth.h"
#include "math/Decibels.h"
#include "obj/DataFunc.h"
#include "os/Frame.h"
#include "os/IopModule.h"
#include "os/System.h"
#include "audio/Fader.h"
#include "audio/FaderTask.h"
#include "audio/MicNull.h"
#include "audio/MidiSynth.h"
#include "audio/StreamNull.h"
#include "audio/SynthHud.h"
#include "audio/SynthPollable.h"
#include <algorithm>

Synth *TheSynth = nullptr;

namespace {

const float kSilenceDb = -96.0f;

DataArray *SynthConfig(const char *key) { return SystemConfig(Symbol("synth"), Symbol(key)); }

int SynthConfigInt(const char *key) {
    DataArray *a = SynthConfig(key);
    // The value follows the key at index 1; a missing entry reads as 0, which leaves switches off
    // and counts empty.
    return a ? a->Int(1) : 0;
}

// One effect-work-area size per mode, in bytes.
const int kFXWorkArea[Synth::kNumFXModes] = {128, 9920, 8000, 19496, 28640, 44512, 63168, 98368, 98368, 15360};

// The frame's synth step.
void FramePoll(void *) {
    if (TheSynth) TheSynth->Poll();
}

} // namespace

Synth::Synth()
    : mNumMics(0), mMidiSynth(nullptr), mHudShown(false), mMuted(false), mMasterFader(nullptr) {
    ORV_ASSERT(!TheSynth);
    SetName("synth", ObjectDir::sMainDir);
    mNumMics = SynthConfigInt("mics");
    mMidiSynth = new MidiSynth;
    DataRegisterFunc(Symbol("play_sfx"), OnPlaySfx);
    DataRegisterFunc(Symbol("stop_sfx"), OnStopSfx);
}

Synth::~Synth() {
    // Terminate has released these unless the synth never ran it.
    ReleaseParts();
    // Cleared only after ReleaseParts, which walks the slots to unload their banks.
    mSlots.clear();
}

void Synth::Init() {
    RegisterFactory(Fader::StaticClassName(), Fader::NewObject);
    mMasterFader = new Fader;
    mMasterFader->SetVal(0.0f);
    InitSoundClasses();
    mSlots.resize(std::max(SynthConfigInt("bank_slots"), 0));
    mMuted = SynthConfigInt("mute") > 0;
    // A repeated Init would otherwise lose the old microphones, as the loop below overwrites every
    // pointer.
    for (Mic *mic : mMics) delete mic;
    mMics.resize(std::max(mNumMics, 0));
    for (Mic *&mic : mMics) mic = new MicNull;
    if (TheSynthHudCanvas) TheSynthHudCanvas->RegisterEndDraw(SynthHudEndDraw);
}

void Synth::Terminate() { ReleaseParts(); }

// Runs from Terminate and again from the destructor. Pointers are nulled and the microphone list
// emptied so that the second run deletes nothing twice; the slots keep their count, so UnloadBank
// is called for each again.
void Synth::ReleaseParts() {
    for (Mic *mic : mMics) delete mic;
    mMics.clear();
    delete mMidiSynth;
    mMidiSynth = nullptr;
    for (int i = 0; i < (int)mSlots.size(); i++) UnloadBank(i);
    delete mMasterFader;
    mMasterFader = nullptr;
}

void Synth::Poll() {
    FaderTask::PollAll();
    // Set every frame, after the fader tasks and before the sounds are polled, so neither a fade
    // nor SetMasterVolume lifts the mute for longer than until the next poll.
    if (mMuted && mMasterFader) mMasterFader->SetVal(kSilenceDb);
    SynthPollable::PollAll();
}

Mic *Synth::GetMic(int index) {
    ORV_ASSERT(0 <= index && index < mNumMics);
    // The list is empty before Init and after ReleaseParts, so an index below mNumMics can still
    // have no microphone.
    if (index < 0 || index >= (int)mMics.size()) return nullptr;
    return mMics[index];
}

Stream *Synth::NewStream(const char *file, float startMs, float bufferSeconds) { return new StreamNull(startMs); }

Stream *Synth::NewBufStream(const void *buffer, int size, Symbol extension, float startMs) {
    return new StreamNull(startMs);
}

void Synth::NewStreamFile(const char *name, File *&file, Symbol &extension) {
    file = nullptr;
    // Checked in every configuration: the caller would go on to read a file that is not there.
    ORV_CHECK(0);
}

void Synth::SetMasterVolume(float db) {
    if (mMasterFader) mMasterFader->SetVal(db);
}

float Synth::GetMasterVolume() const { return mMasterFader ? mMasterFader->GetVal() : 0.0f; }

void Synth::PauseMidi(bool pause) {
    if (mMidiSynth) mMidiSynth->Pause(pause);
}

void Synth::SetMic(const DataArray *data) {
    for (int i = 0; i < mNumMics; i++) {
        Mic *mic = GetMic(i);
        if (mic) mic->Set(data);
    }
    // Null data still reaches each microphone above; only the effect and volume settings need an
    // array.
    if (!data) return;
    int fx = 0;
    float volume = 0;
    data->FindData(Symbol("fx"), fx, true);
    data->FindData(Symbol("volume"), volume, true);
    SetMicFX(fx > 0);
    SetMicVolume(volume);
}

void Synth::SetFX(const DataArray *data) {
    ORV_ASSERT(data);
    if (!data) return;
    int chain = 0;
    data->FindData(Symbol("chain"), chain, true);
    SetFXChain(chain > 0);
    for (int core = 0; core < 2; core++) {
        DataArray *c = data->FindArray(Symbol(MakeString("core_%i", core)), true);
        // A core without a section keeps its current settings.
        if (!c) continue;
        int mode = 0;
        float volume = 0, delay = 0, feedback = 0;
        c->FindData(Symbol("mode"), mode, true);
        c->FindData(Symbol("volume"), volume, true);
        c->FindData(Symbol("delay"), delay, true);
        c->FindData(Symbol("feedback"), feedback, true);
        SetFXMode(core, mode);
        SetFXVolume(core, volume);
        SetFXDelay(core, delay);
        SetFXFeedback(core, feedback);
    }
}

int Synth::GetFXOverhead() {
    // Only the first core's mode is counted. Mode 4 gives 131072 + 28640 = 159712 bytes.
    DataArray *core = SystemConfig(Symbol("synth"), Symbol("fx"), Symbol("core_0"));
    int mode = 0;
    if (core) core->FindData(Symbol("mode"), mode, true);
    // The mode comes from the configuration file: a bad one must not index past the table.
    if (!ORV_CHECK(0 <= mode && mode < kNumFXModes)) return 131072;
    return 131072 + kFXWorkArea[mode];
}

int Synth::GetSPUOverhead() {
    DataArray *iop = SystemConfig(Symbol("synth"), Symbol("iop"));
    int buffers = 0;
    if (iop) iop->FindData(Symbol("spu_buffers"), buffers, true);
    // With 10 buffers and mode 0 this is 20480 + 20496 + 131200 = 172176 bytes.
    return buffers * 2048 + 20496 + GetFXOverhead();
}

void SynthInit() {
    ORV_ASSERT(!TheSynth);
    // The configuration may choose the synth by whether the sound module can be loaded.
    DataRegisterFunc(Symbol("iop_module_available"), DataIopModuleAvailable);
    Synth *synth = SynthConfigInt("use_null_synth") ? new Synth : Synth::New();
    if (synth->Fail()) {
        // Deleted before the replacement is made, since each constructor takes the name "synth"
        // and registers the script functions.
        delete synth;
        synth = new Synth;
    }
    // Set only after the last construction, because the constructor asserts that no synth is
    // published, and before Init, so that code reached from there can find the synth.
    TheSynth = synth;
    synth->Init();
    synth->SetMic(SynthConfig("mic"));
    synth->SetFX(SynthConfig("fx"));
    synth->EnableLevels(SynthConfigInt("level_analysis") > 0);
    TheDebug.AddExitCallback(SynthTerminate);
    FrameSetStep(kFrameSynth, FramePoll);
}

void SynthTerminate() {
    if (!TheSynth) return;
    // Unhooked first, so no later frame step polls a synth that is being released.
    FrameClearStep(kFrameSynth, FramePoll);
    // A last poll while the faders and banks still exist.
    TheSynth->Poll();
    TheDebug.RemoveExitCallback(SynthTerminate);
    TheSynth->Terminate();
    delete TheSynth;
    TheSynth = nullptr;
}
