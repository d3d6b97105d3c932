#pragma once

class BeatMatchAudio;

// Wobbles the playback speed of the player's current track with a sine: a vibrato on the
// song audio.
class VibratoDriver {
public:
    VibratoDriver(int track, BeatMatchAudio *audio);
    void ChangeTrack(int track) { mTrack = track; }
    void SetFrequency(float hz);
    void SetAmplitude(float amplitude) { mAmplitude = amplitude; }
    void Poll(float ms);

    int Track() const { return mTrack; }
    float Period() const { return mPeriod; }
    float Phase() const { return mPhase; }

private:
    int mTrack;
    float mLastPollMs;
    float mPeriod;
    float mPhase;
    float mAmplitude;
    BeatMatchAudio *mAudio;
};
