/*
 * Steadies an on/off reading by one of two methods that the config array names. One averages the
 * readings over time and switches at two thresholds; the other counts on readings in a row and
 * then holds the result for a while. Both keep state between polls, so each switch needs its own
 * filter, polled in time order.
 */
#include "beatmatch/MercurySwitchFilter.h"
#include "beatmatch/DebugOverlay.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include <climits>

namespace {
const float kStepMs = 17.0f;
const float kMaxElapsedMs = 100.0f;

float Required(DataArray *cfg, const char *key) { return cfg->FindArray(key, true)->Float(1); }
} // namespace

LowPassMercurySwitchFilter::LowPassMercurySwitchFilter(float sensitivity, float onThreshold, float offThreshold,
                                                       DebugOverlay *overlay)
    : mSensitivity(sensitivity), mOnThreshold(onThreshold), mOffThreshold(offThreshold), mState(false),
      mLastPollMs(0), mAverage(0), mOverlay(overlay) {}

bool LowPassMercurySwitchFilter::Poll(float ms, bool raw) {
    float dt = ms - mLastPollMs;
    if (dt > kMaxElapsedMs) dt = kMaxElapsedMs;
    if (dt > 0) {
        // Runs at least once for a positive dt and rounds up: 16 ms is one step, 20 ms two, and
        // the 100 ms cap gives at most six.
        do {
            dt -= kStepMs;
            mAverage = (1 - mSensitivity) * mAverage + mSensitivity * (raw ? 1.0f : 0.0f);
        } while (dt > 0);
    }
    // An average between the two thresholds, or equal to one, leaves the state as it was.
    if (!mState && mAverage > mOnThreshold) {
        mState = true;
    } else if (mState && mAverage < mOffThreshold) {
        mState = false;
    }
    if (OverlayShowing(mOverlay))
        mOverlay->Print(MakeString("    raw %d avg %4.2f out %d\n", raw ? 1 : 0, mAverage, mState ? 1 : 0));
    mLastPollMs = ms;
    return mState;
}

AnySignMercurySwitchFilter::AnySignMercurySwitchFilter(float windowMs, int framesNeeded, DebugOverlay *overlay)
    : mWindowMs(windowMs), mOnCount(0), mFramesNeeded(framesNeeded), mLastOnMs(0), mOverlay(overlay) {
    Reset();
}

void AnySignMercurySwitchFilter::Reset() {
    mOnCount = 0;
    // Two windows before zero, so with a positive window a poll at time 0 without enough on
    // readings is off.
    mLastOnMs = -2 * mWindowMs;
}

bool AnySignMercurySwitchFilter::Poll(float ms, bool raw) {
    // One off reading restarts the count; stopping at INT_MAX avoids signed overflow.
    mOnCount = raw ? (mOnCount < INT_MAX ? mOnCount + 1 : mOnCount) : 0;
    if (mOnCount >= mFramesNeeded) mLastOnMs = ms;
    bool on = ms - mLastOnMs < mWindowMs;
    if (OverlayShowing(mOverlay)) mOverlay->Print(MakeString("    %d -> %d\n", mOnCount, on ? 1 : 0));
    return on;
}

MercurySwitchFilter *NewMercurySwitchFilter(DataArray *cfg) {
    static Symbol low_pass_filter("low_pass_filter"), any_sign_filter("any_sign_filter");
    DebugOverlay *overlay = FindDebugOverlay(Symbol("guitar"));
    Symbol kind = cfg->Sym(0);
    if (kind == low_pass_filter) {
        return new LowPassMercurySwitchFilter(Required(cfg, "sensitivity"), Required(cfg, "on_threshold"),
                                              Required(cfg, "off_threshold"), overlay);
    }
    if (kind == any_sign_filter) {
        // The config gives seconds and the filter works in milliseconds: 0.5 becomes 500.
        return new AnySignMercurySwitchFilter(Required(cfg, "window") * 1000.0f,
                                              cfg->FindArray("num_frames", true)->Int(1), overlay);
    }
    ORV_FAIL("no mercury switch filter called %s\n", kind.Str());
    return nullptr;
}
