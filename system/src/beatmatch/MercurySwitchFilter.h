#pragma once

class DataArray;
class DebugOverlay;

// Smooths the raw tilt switch, which chatters while the guitar is being lifted.
class MercurySwitchFilter {
public:
    virtual ~MercurySwitchFilter() {}
    // The filtered state at the song time.
    virtual bool Poll(float ms, bool raw) = 0;
    virtual void Reset() = 0;
};

// A running average of the switch, one step per 17 ms, with on and off thresholds.
class LowPassMercurySwitchFilter : public MercurySwitchFilter {
public:
    LowPassMercurySwitchFilter(float sensitivity, float onThreshold, float offThreshold, DebugOverlay *overlay);
    virtual bool Poll(float ms, bool raw);
    // Forgets the time of the last poll only.
    virtual void Reset() { mLastPollMs = 0; }
    float Average() const { return mAverage; }

private:
    float mSensitivity;
    float mOnThreshold;
    float mOffThreshold;
    bool mState;
    float mLastPollMs;
    float mAverage;
    DebugOverlay *mOverlay;
};

// On once the switch has read on for a number of polls in a row, and for a window after.
class AnySignMercurySwitchFilter : public MercurySwitchFilter {
public:
    AnySignMercurySwitchFilter(float windowMs, int framesNeeded, DebugOverlay *overlay);
    virtual bool Poll(float ms, bool raw);
    virtual void Reset();

private:
    float mWindowMs;
    int mOnCount;
    int mFramesNeeded;
    float mLastOnMs;
    DebugOverlay *mOverlay;
};

// From the array after `beatmatcher` "mercury_switch_filter": (low_pass_filter (sensitivity F)
// (on_threshold F) (off_threshold F)) or (any_sign_filter (window SECONDS) (num_frames N)).
MercurySwitchFilter *NewMercurySwitchFilter(DataArray *cfg);
