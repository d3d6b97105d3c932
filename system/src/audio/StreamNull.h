#pragma once
#include "audio/Stream.h"
#include "utl/VarTimer.h"
#include <vector>

// The silent stream of the null synth: it plays nothing and keeps the song clock on a
// variable-speed timer, so everything the song clock drives runs without a sound module.
class StreamNull : public Stream {
public:
    // One fader group for each channel a song's stream file can have; virtual channels add
    // theirs.
    static const int kNumChannelFaders = 20;

    // Stopped at `startMs`.
    explicit StreamNull(float startMs);
    virtual ~StreamNull();

    virtual bool IsReady() const { return true; }
    virtual int GetNumChannels() const { return 0; }
    virtual void Play() { mTimer.Start(); }
    virtual void Stop() { mTimer.Stop(); }
    virtual bool IsPlaying() const { return mTimer.Running(); }
    virtual void Resync(float ms);
    virtual void Fill() {}
    virtual bool FillDone() const { return true; }
    virtual void EnableReads(bool) {}
    virtual float GetTime() { return mTimer.Ms(); }
    virtual float GetFilePos() const { return 0; }
    virtual float GetFileLength() const { return 0; }
    virtual void SetVolume(int, float) {}
    virtual float GetVolume(int) const { return 0; }
    virtual void SetPan(int, float) {}
    virtual float GetPan(int) const { return 0; }
    virtual void SetFX(int, bool) {}
    virtual bool GetFX(int) const { return false; }
    virtual void SetFXCore(int, FXCore) {}
    virtual FXCore GetFXCore(int) const { return kFXCoreNone; }
    // Time already run keeps the old speed; a running clock runs on.
    virtual void SetSpeed(float speed) { mTimer.SetSpeed(speed); }
    virtual float GetSpeed() const { return mTimer.Speed(); }
    virtual void SetJump(float, float, const char *) {}
    virtual void ClearJump() {}
    virtual void EnableSlipStreaming(int) {}
    virtual void SetSlipOffset(int, float) {}
    virtual void SlipStop(int) {}
    virtual float GetSlipOffset(int) { return 0; }
    virtual void SetSlipSpeed(int, float) {}
    // A channel outside the table is a failure (null when the failure returns).
    virtual FaderGroup *ChannelFaders(int channel);
    // Copied tracks of a song play on added channels: each gets a fader group of its own.
    virtual void AddVirtualChannels(int n);

    using Stream::SetVolume;

private:
    VarTimer mTimer;
    std::vector<FaderGroup *> mChannelFaders;
};
