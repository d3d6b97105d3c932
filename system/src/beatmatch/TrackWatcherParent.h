#pragma once

// What a track watcher asks of its matcher: the song clock, the whammy bar, the audio's
// bend and vibrato, and the fills of the player's current track.
class TrackWatcherParent {
public:
    virtual ~TrackWatcherParent() {}
    // Song time (ms) and position (fractional ticks) of the last poll or jump.
    virtual float GetNow() const = 0;
    virtual float GetTick() const = 0;
    // From 0 (at rest) to -1 (fully pressed).
    virtual float GetWhammyBar() const = 0;
    virtual void SetVibrato(float amplitude) = 0;
    virtual void SetVibratoFrequency(float hz) = 0;
    virtual void ResetVibrato() = 0;
    // The bend in semitones.
    virtual void SetPitchBend(int track, float semitones) = 0;
    virtual void ResetPitchBend() = 0;
    virtual bool InSoloNow() = 0;
    virtual bool InSolo(int tick) = 0;
};
