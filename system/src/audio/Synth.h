#pragma once
#include "obj/Object.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/Platform.h"
#include <vector>

class DirLoader;
class Fader;
class File;
class Mic;
class MidiSynth;
class StandardStream;
class Stream;

// The root of the audio engine and the silent synth at once: the console back end derives
// from it and overrides nearly every operation, while a plain Synth plays nothing, hands out
// silent streams that keep time and still holds the banks, so the game runs without the sound
// module. It owns the master fader every sound follows, the bank slots, the microphones, the
// MIDI synth and the debug audio HUD, and answers the sound scripts.
class Synth : public virtual Orv::Object {
    ORV_CLASSNAME(Synth)
    ORV_SETTYPE(Synth)
public:
    // GetLevel: the current output of each side, then their held peaks; linear, 0 to 1.
    enum Level { kLevelLeft = 0, kLevelRight = 1, kLevelPeakLeft = 2, kLevelPeakRight = 3 };
    // The sound library's effect (reverb) type, 0 to 9.
    typedef int FXMode;
    static const int kNumFXModes = 10;

    struct Slot {
        Slot() : mDir(nullptr), mLoader(nullptr) {}
        // Owned; null while empty or loading.
        ObjectDir *mDir;
        // Owned; a background load in progress.
        DirLoader *mLoader;
    };

    Synth();
    virtual ~Synth();
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    virtual void Init();
    // True when the synth did not come up, and the silent one takes its place.
    virtual bool Fail() { return false; }
    virtual void Terminate();
    // Once per frame: fades, muting, then the pollable sound objects.
    virtual void Poll();
    virtual void SetFXMode(int core, FXMode mode) {}
    virtual FXMode GetFXMode(int core) const { return 0; }
    virtual void SetFXVolume(int core, float db) {}
    virtual float GetFXVolume(int core) const { return 0; }
    virtual void SetFXDelay(int core, float delay) {}
    virtual float GetFXDelay(int core) const { return 0; }
    virtual void SetFXFeedback(int core, float db) {}
    virtual float GetFXFeedback(int core) const { return 0; }
    virtual void SetFXChain(bool chain) {}
    virtual bool GetFXChain() const { return false; }
    // Null outside 0 .. GetNumMics() - 1.
    virtual Mic *GetMic(int index);
    virtual void SetMicFX(bool on) {}
    virtual bool GetMicFX() const { return false; }
    virtual void SetMicVolume(float db) {}
    virtual float GetMicVolume() const { return 0; }
    virtual void SuspendMics() {}
    virtual void ResumeMics() {}
    virtual int GetNumConnectedMics() const { return 0; }
    // The caller owns the stream. The silent synth's stream keeps time from `startMs`; the
    // file and the buffer length are the console stream's.
    virtual Stream *NewStream(const char *file, float startMs, float bufferSeconds);
    virtual Stream *NewBufStream(const void *buffer, int size, Symbol extension, float startMs);
    // No synth implements it.
    virtual StandardStream *NewStreamDecoder(File *file, StandardStream *out, Symbol extension) {
        return nullptr;
    }
    // Opens a song stream file for a caller that reads it into memory; only the console synth
    // has song files, so here it always fails.
    virtual void NewStreamFile(const char *name, File *&file, Symbol &extension);
    virtual void EnableLevels(bool enable) {}
    virtual bool LevelsEnabled() const { return false; }
    virtual float GetLevel(Level level) const { return 0; }
    // The HUD lines from text position `y` upwards; the next free position.
    virtual int DrawHud(int y);

    static Synth *New();

    // Volume and pausing.
    void SetMasterVolume(float db);
    float GetMasterVolume() const;
    Fader *MasterFader() const { return mMasterFader; }
    bool Muted() const { return mMuted; }
    void PauseMidi(bool pause);
    // Effects and sequences among the pollables; pausing leaves sequences alone.
    void StopAllSfx();
    void PauseAllSfx(bool pause);

    // Microphones and effects from their configuration arrays.
    int GetNumMics() const { return mNumMics; }
    void SetMic(const DataArray *data);
    void SetFX(const DataArray *data);

    // Bank slots, searched in index order.
    int GetNumBankSlots() const { return (int)mSlots.size(); }
    ObjectDir *SlotDir(int slot);
    // Names from data are read only inside the data root; a refused one leaves the slot as it is.
    void LoadPexaBank(int slot, const char *file, bool async);
    // An old text bank, synchronously.
    void LoadBtaBank(int slot, const char *file);
    // True for an empty or loaded slot; completes a finished background load.
    bool IsBankLoaded(int slot);
    // Cancels a load still running.
    void UnloadBank(int slot);
    // The first object of the name and class in the slots; null, or with `fail` the failure
    // "no such synth object: %s".
    template <class T> T *Find(const char *name, bool fail);

    // The name of the cached form of a WAV file for the load manager's platform, made from the
    // WAV when it is missing or older: x/y.wav becomes x/gen/y.wav_ps2 on the console. The WAV
    // itself on pc, null for no platform. One static buffer, valid until the next call.
    static const char *CacheWav(const char *path);

    // Sound memory.
    int GetSampleMem(ObjectDir *dir, Platform platform);
    static int GetFXOverhead();
    int GetSPUOverhead();

    // The debug HUD; the meters run only while it is shown.
    void ToggleHud();
    bool HudShown() const { return mHudShown; }
    void DrawMeter(float &y, float levelDb, float peakDb, const char *label);
    void DrawMeterScale(float &y);

protected:
    // The sound classes' part of Init: their factories and loaders.
    void InitSoundClasses();

private:
    // The microphones, the MIDI synth, the banks and the master fader.
    void ReleaseParts();
    Slot *GetSlot(int slot);
    // Sound effects and sequences by name from script: play_sfx, stop_sfx, play_sequence.
    static DataNode OnPlaySfx(DataArray *cmd);
    static DataNode OnStopSfx(DataArray *cmd);
    DataNode OnPlaySequence(DataArray *msg);
    // The names of the effects being polled, one HUD line each.
    void DrawSfxNames(float &y);

    int mNumMics;
    MidiSynth *mMidiSynth;
    std::vector<Mic *> mMics;
    bool mHudShown;
    bool mMuted;
    Fader *mMasterFader;
    std::vector<Slot> mSlots;
};

extern Synth *TheSynth;

// Makes TheSynth (the silent one when the configuration `synth` `use_null_synth` asks) and
// brings it up; its shutdown runs with the debug service's exit callbacks.
void SynthInit();
void SynthTerminate();
// The renderer's end-of-draw callback: the HUD while it is shown.
int SynthHudEndDraw(int y);

template <class T> T *Synth::Find(const char *name, bool fail) {
    for (Slot &slot : mSlots) {
        if (!slot.mDir) continue;
        T *obj = dynamic_cast<T *>(slot.mDir->FindObject(name, false));
        if (obj) return obj;
    }
    if (fail) ORV_FAIL("no such synth object: %s", name);
    return nullptr;
}
