#pragma once
#include "beatmatch/BeatMatchSink.h"

class BeatMatchSink;
class PhraseCapturer;
class PhraseFinder;
class TrackWatcher;

// Follows the player's hits, misses and passes against the track's current phrase: its last
// gem hit catches it, which captures the bars that follow; a miss or pass once it has started
// fails it. Either way the next phrase is looked for and told to the gameplay sink.
class PhraseCatcher {
public:
    PhraseCatcher(int track, TrackWatcher *watcher, PhraseFinder *finder, PhraseCapturer *capturer,
                  BeatMatchSink *sink);
    void Start() { ComputeNewPhrase(0); }
    void Poll(float ms) {}
    // Drops the current phrase without a report; none is followed until Start.
    void Jump(float ms) { mPhrase.SetNull(); }
    void Hit(int track, float ms, int gem, bool hopo);
    void Miss(int track, int slot, float ms, int gem);
    void Pass(int track, float ms, int gem, bool current);

    const PhraseInfo &CurrentPhrase() const { return mPhrase; }

private:
    void ComputeNewPhrase(int gem);
    void Succeed(int gem);

    int mTrack;
    TrackWatcher *mWatcher;
    PhraseFinder *mFinder;
    PhraseCapturer *mCapturer;
    BeatMatchSink *mSink;
    PhraseInfo mPhrase;
};
