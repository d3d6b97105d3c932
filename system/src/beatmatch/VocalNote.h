/*
 * Stores a song's vocal notes, each with its start and length in both milliseconds and ticks. A
 * note has no setters, and AddNote checks each new start time against the last note's.
 */
#pragma once
#include <vector>

// One note of a vocal track.
class VocalNote {
public:
    VocalNote(int pitch, float ms, int tick, unsigned short durationMs, unsigned short durationTicks)
        : mPitch(pitch), mMs(ms), mTick(tick), mDurationMs(durationMs), mDurationTicks(durationTicks) {}
    int GetPitch() const { return mPitch; }
    float GetMs() const { return mMs; }
    int GetTick() const { return mTick; }
    unsigned short DurationMs() const { return mDurationMs; }
    unsigned short DurationTicks() const { return mDurationTicks; }

private:
    int mPitch;
    float mMs;
    int mTick;
    // Sixteen bits hold at most 65535, about 65.5 seconds in milliseconds.
    unsigned short mDurationMs;
    unsigned short mDurationTicks;
};

// The song's vocal notes in strictly increasing start time.
class VocalNoteList {
public:
    void AddNote(int pitch, float ms, int tick, unsigned short durationMs, unsigned short durationTicks);
    int NumNotes() const { return (int)mNotes.size(); }
    std::vector<VocalNote> mNotes;
};
