#pragma once
#include "platform/ee/Clock.h"
#include "utl/Symbol.h"
#include <cstdint>

// A stopwatch on the main processor's cycle counter: it adds up the cycles while started
// (nested starts count once), reads them as milliseconds, and keeps its last result and the
// worst of the last 60 resets.
class Timer {
public:
    Timer() : Timer(Symbol()) {}
    explicit Timer(Symbol name)
        : mStart(0), mCycles(0), mLastMs(0), mWorstMs(0), mWorstFrame(0), mFrame(0), mName(name),
          mRunning(0), mBudget(0) {}

    void Start() {
        if (++mRunning == 1) mStart = ClockCount();
    }
    // A stop without a start leaves the timer as it is.
    void Stop() {
        if (mRunning <= 0) return;
        if (--mRunning == 0) mCycles += (uint32_t)(ClockCount() - mStart);
    }
    void Pause() {
        if (mRunning < 1) return;
        mCycles += (uint32_t)(ClockCount() - mStart);
        mRunning = -mRunning;
    }
    void Resume() {
        if (mRunning >= 0) return;
        mRunning = -mRunning;
        mStart = ClockCount();
    }
    // Reads a running timer without stopping it.
    float SplitMs() {
        if (mRunning > 0) {
            // One read serves as the pause and the resume.
            uint32_t now = ClockCount();
            mCycles += (uint32_t)(now - mStart);
            mStart = now;
            return Ms();
        }
        Pause();
        float ms = Ms();
        Resume();
        return ms;
    }
    float Ms() const {
        return (float)(uint32_t)mCycles * sLowCycles2Ms + (float)(uint32_t)(mCycles >> 32) * sHighCycles2Ms;
    }
    // Records the interval, stops the timer and clears it.
    void Reset();
    void SetLastMs(float ms);

    uint64_t Cycles() const { return mCycles; }
    float LastMs() const { return mLastMs; }
    float WorstMs() const { return mWorstMs; }
    int WorstFrame() const { return mWorstFrame; }
    int Frame() const { return mFrame; }
    Symbol Name() const { return mName; }
    int Running() const { return mRunning; }
    float Budget() const { return mBudget; }
    void SetBudget(float ms) { mBudget = ms; }

    // Busy-waits on the counter.
    static void Sleep(int ms);

    static double sDoubleCycles2Ms;
    static float sLowCycles2Ms;
    static float sHighCycles2Ms;

private:
    uint32_t mStart;
    uint64_t mCycles;
    float mLastMs;
    float mWorstMs;
    int mWorstFrame;
    int mFrame;
    Symbol mName;
    int mRunning;
    float mBudget;
};

// A duration in milliseconds as text ("%.2fns", "%.2fus", "%.2fms" or "%.2fs"), in a
// MakeString buffer.
const char *FormatTime(float ms);
