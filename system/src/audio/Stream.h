#pragma once
#include "audio/FXCore.h"
#include <cstdint>

class ADSR;
class FaderGroup;

// Long audio played while it is read: the song's multichannel audio, menu music, crowd loops.
// Users talk only to this interface; the synth decides what stands behind it. Times and
// positions are in ms, volumes in dB, pans in the engine's pan units, speed as a factor.
class Stream {
public:
    // A sample filter hook; no stream in this system applies one.
    class Filter {
    public:
        virtual ~Filter() {}
    };

    // The end of the file as a jump's start position: the float with bits 0xB4000000.
    static const float kStreamEnd;

    // The stream's own fader group holds a local "_default" fader and the synth's master
    // fader, so every stream follows the master volume.
    Stream();
    virtual ~Stream();

    virtual bool IsReady() const = 0;
    // The file's channels plus virtual channels.
    virtual int GetNumChannels() const = 0;
    virtual void Play() = 0;
    // Keeps the position; a later Play resumes.
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const { return false; }
    // Restarts at `ms`, stopped; it must be played again once ready.
    virtual void Resync(float ms) = 0;
    virtual void Fill() = 0;
    virtual bool FillDone() const = 0;
    virtual void EnableReads(bool enable) = 0;
    // The play position: the song clock.
    virtual float GetTime() = 0;
    virtual float GetFilePos() const = 0;
    virtual float GetFileLength() const = 0;
    virtual void SetVolume(int channel, float db) = 0;
    virtual float GetVolume(int channel) const = 0;
    virtual void SetPan(int channel, float pan) = 0;
    virtual float GetPan(int channel) const = 0;
    virtual void SetFX(int channel, bool on) = 0;
    virtual bool GetFX(int channel) const = 0;
    // Before playback only.
    virtual void SetFXCore(int channel, FXCore core) = 0;
    virtual FXCore GetFXCore(int channel) const = 0;
    virtual void SetADSR(int channel, const ADSR &adsr) {}
    // The clock runs at the same speed.
    virtual void SetSpeed(float speed) = 0;
    virtual float GetSpeed() const = 0;
    // On reaching `fromMs` (kStreamEnd: the end) playback goes on at `toMs` of `file`, or of
    // the same file when it is null. A whole-file loop is kStreamEnd to 0 with no file.
    virtual void SetJump(float fromMs, float toMs, const char *file) = 0;
    virtual void ClearJump() = 0;
    // Right after creation only: the channel stays silent until a slip offset is set, then
    // plays the stream's audio at its own offset and speed.
    virtual void EnableSlipStreaming(int channel) = 0;
    virtual void SetSlipOffset(int channel, float ms) = 0;
    virtual void SlipStop(int channel) = 0;
    // As last reported by the player.
    virtual float GetSlipOffset(int channel) = 0;
    virtual void SetSlipSpeed(int channel, float speed) = 0;
    virtual void SetStereoPair(int channel, int partner) {}
    // Callers fill it with their faders (mute, mixing).
    virtual FaderGroup *ChannelFaders(int channel) = 0;
    // Right after creation only: n more channels that play audio of existing ones.
    virtual void AddVirtualChannels(int n) {}
    // Channel `dest` (a virtual channel not yet mapped) plays channel `source`'s audio.
    virtual void RemapChannel(int source, int dest) {}
    virtual void SetFilter(Filter *filter) {}

    // The "_default" fader of the stream's own group.
    void SetVolume(float db);
    // The same envelope on every channel.
    void SetADSR(const ADSR &adsr);
    FaderGroup *Faders() const { return mFaders; }

protected:
    FaderGroup *mFaders;

private:
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
};

// Milliseconds of `blocks` 16-byte ADPCM blocks (28 samples each) at `sampleRate`, computed in
// 64 bits: 32-bit arithmetic overflows after 77 000 blocks, some 45 s of a 48 kHz song.
double StreamBlocksToMs(int64_t blocks, int sampleRate);
