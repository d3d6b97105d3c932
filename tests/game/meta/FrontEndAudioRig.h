#pragma once
// The front end's streams as its tests see them: a silent stream that keeps time in virtual
// time, can be held back from ready or made to finish, and keeps its channels' volumes and
// pans and its jump; a synth that hands them out and lists the files asked for.
#include "audio/FaderGroup.h"
#include "audio/StreamNull.h"
#include "audio/Synth.h"
#include "platform/ee/ClockControl.h"
#include <map>
#include <string>
#include <vector>

class FrontStream : public StreamNull {
public:
    explicit FrontStream(float startMs, int channels) : StreamNull(startMs), mStartMs(startMs), mChannels(channels) {}
    bool IsReady() const override { return mReady; }
    int GetNumChannels() const override { return mChannels; }
    void Play() override {
        StreamNull::Play();
        mPlays++;
    }
    void SetVolume(int ch, float db) override { mVols[ch] = db; }
    float GetVolume(int ch) const override {
        auto it = mVols.find(ch);
        return it == mVols.end() ? 0.0f : it->second;
    }
    void SetPan(int ch, float pan) override { mPans[ch] = pan; }
    void SetJump(float from, float to, const char *) override { mJump = {from, to}; }
    using StreamNull::SetVolume;
    // The stream's own volume (what Stream::SetVolume(db) sets).
    float Overall() const { return mFaders->FindLocal(Symbol("_default"), true)->GetVal(); }
    // The file has played out: the stream stops and is no longer ready.
    void Finish() {
        Stop();
        mReady = false;
    }

    bool mReady = true;
    float mStartMs;
    int mChannels;
    int mPlays = 0;
    std::map<int, float> mVols;
    std::map<int, float> mPans;
    std::pair<float, float> mJump{-1, -1};
};

class FrontSynth : public Synth {
public:
    Stream *NewStream(const char *file, float startMs, float) override {
        mFiles.push_back(file);
        if (mRefuse) return nullptr;
        mStream = new FrontStream(startMs, mChannels);
        mStream->mReady = mReady;
        return mStream;
    }
    FrontStream *mStream = nullptr;
    std::vector<std::string> mFiles;
    bool mReady = true;
    bool mRefuse = false;
    int mChannels = 2;
};

inline void AdvanceMs(float ms) { ClockAdvance((uint64_t)(ms * (kEeClockHz / 1000))); }
