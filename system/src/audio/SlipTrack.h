#pragma once
#include <vector>

class Stream;

// Drives one or more slip channels of a stream as a unit: plays chunks of the song (from one
// song time to another) slipped into sync with the stream, turns slipped playback on and off,
// and sets the offset and the speed.
class SlipTrack {
public:
    SlipTrack(Stream *stream, int channel);
    // Before the stream exists on the sound module: makes every listed channel a slip channel.
    void Init(Stream *stream);

    // The song from `startMs` to `endMs`, starting now.
    void PlayChunk(float startMs, float endMs);
    // On in sync with the stream (offset 0) until VolumeOff.
    void ForceOn();
    // Turns playback off once the stop time has passed.
    void Poll();
    // On, so that it plays from song time `songMs`.
    void VolumeOn(float songMs);
    void VolumeOff();
    void SetSpeed(float speed);
    void SetOffset(float ms);
    // As last reported by the sound module, so it lags the last SetOffset.
    float GetCurrentOffset() const;

    bool IsOn() const { return mOn; }
    float StopTime() const { return mStopTime; }
    float MaxSlip() const { return mMaxSlip; }

private:
    Stream *mStream;
    std::vector<int> mChannels;
    // Stream time at which playback turns off; 0 for none.
    float mStopTime;
    // The configuration `synth` `iop` `max_slip`, in ms.
    float mMaxSlip;
    bool mOn;
};
