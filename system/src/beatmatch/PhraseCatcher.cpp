/*
 * Keeps one current phrase for a track and replaces it when it is caught or failed. Hit, Miss and
 * Pass do nothing while the phrase is null, so Start must come first and again after Jump.
 */
#include "beatmatch/PhraseCatcher.h"
#include "beatmatch/PhraseCapturer.h"
#include "beatmatch/PhraseFinder.h"
#include "beatmatch/TrackWatcher.h"

PhraseCatcher::PhraseCatcher(int track, TrackWatcher *watcher, PhraseFinder *finder, PhraseCapturer *capturer,
                             BeatMatchSink *sink)
    : mTrack(track), mWatcher(watcher), mFinder(finder), mCapturer(capturer), mSink(sink) {}

void PhraseCatcher::ComputeNewPhrase(int gem) {
    if (mFinder && mFinder->PhraseAtOrAfter(gem, mPhrase)) {
        if (mSink) mSink->SetCurrentPhrase(mTrack, mPhrase);
    } else {
        mPhrase.SetNull();
        if (mSink) mSink->NoCurrentPhrase(mTrack);
    }
}

// A phrase ending at mEndGem 12 is caught by gem 11; hits on its other gems change nothing.
void PhraseCatcher::Hit(int track, float ms, int gem, bool hopo) {
    if (!mPhrase.IsNull() && gem == mPhrase.mEndGem - 1) Succeed(gem);
}

// Before the phrase's start time a miss leaves it standing.
void PhraseCatcher::Miss(int track, int slot, float ms, int gem) {
    if (!mPhrase.IsNull() && mPhrase.mStartMs <= ms) ComputeNewPhrase(gem + 1);
}

void PhraseCatcher::Pass(int track, float ms, int gem, bool current) {
    if (!mPhrase.IsNull() && mPhrase.mStartMs <= ms) ComputeNewPhrase(gem + 1);
}

void PhraseCatcher::Succeed(int gem) {
    PhraseInfo captured;
    if (mCapturer) mCapturer->ComputeCapturedPhrase(gem, captured);
    if (captured.IsNull()) {
        ComputeNewPhrase(gem + 1);
        return;
    }
    if (mWatcher) mWatcher->AutoCapture(captured, false);
    // Searches from past the captured bars, so none of them is offered as the next phrase.
    ComputeNewPhrase(captured.mEndGem);
}
