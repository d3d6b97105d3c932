#pragma once
// The song audio as the mixer tests and the gameplay hub tests see it: a silent stream that
// keeps time like the null synth's and writes what it is told into a log, and a synth that
// hands it out.
#include "audio/FaderGroup.h"
#include "audio/StreamNull.h"
#include "audio/Synth.h"
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// What the mixer needs of the audio configuration; further sections follow.
inline const char *kAudioSections = R"(
(synth (mics 0) (bank_slots 0) (mute 0) (iop (max_slip 250)))
)";

// The mixer's settings of the tests: a miss fades to -40 dB, a part nobody plays sits at
// -96 dB; two levels of focus; one submix.
inline const char *kAudioConfig = "(audio (multiplayer_scale 0.5) (multiplayer_attenuation 3)"
                                  " (multiplayer_common_attenuation 3) (background_attenuation 6)"
                                  " (practice_attenuation 10) (mute_volume -40) (levels -3 -6)"
                                  " (submixes (kit ((0 1) 2))))";

class RecordingStream : public StreamNull {
public:
    RecordingStream() : StreamNull(0) {}
    bool IsReady() const override { return mReady; }
    void Play() override {
        StreamNull::Play();
        Add("play");
    }
    void Stop() override {
        StreamNull::Stop();
        Add("stop");
    }
    void Resync(float ms) override {
        StreamNull::Resync(ms);
        Add("resync %g", ms);
    }
    void SetPan(int ch, float pan) override { mPans[ch] = pan; }
    void SetFX(int ch, bool on) override { Add("fx %d %d", ch, on); }
    void SetFXCore(int ch, FXCore core) override { mCores[ch] = core; }
    void EnableSlipStreaming(int ch) override { Add("slip on %d", ch); }
    void SetSlipOffset(int ch, float ms) override { Add("offset %d %g", ch, ms); }
    void SlipStop(int ch) override { Add("slip stop %d", ch); }
    void SetSlipSpeed(int ch, float speed) override { Add("speed %d %g", ch, speed); }
    void AddVirtualChannels(int n) override {
        StreamNull::AddVirtualChannels(n);
        Add("virtual %d", n);
    }
    void RemapChannel(int source, int dest) override { Add("remap %d %d", source, dest); }

    // The value of the channel's local fader, or -1000 when it has none.
    float Local(int ch, const char *name) {
        Fader *f = ChannelFaders(ch)->FindLocal(Symbol(name), false);
        return f ? f->GetVal() : -1000.0f;
    }
    // The sum of the channel's faders.
    float Volume(int ch) { return ChannelFaders(ch)->GetVal(); }
    bool Holds(int ch, Fader *f) {
        for (Fader *g : ChannelFaders(ch)->Faders())
            if (g == f) return true;
        return false;
    }
    // The log lines that start with the prefix, and forgets them all.
    std::vector<std::string> Take(const char *prefix = "") {
        std::vector<std::string> lines;
        for (const std::string &l : mLog)
            if (l.compare(0, strlen(prefix), prefix) == 0) lines.push_back(l);
        mLog.clear();
        return lines;
    }

    bool mReady = true;
    std::map<int, float> mPans;
    std::map<int, FXCore> mCores;
    std::vector<std::string> mLog;

private:
    template <class... A> void Add(const char *fmt, A... args) {
        char buf[128];
        snprintf(buf, sizeof(buf), fmt, args...);
        mLog.push_back(buf);
    }
};

// The silent synth with recording streams; the last one made is kept.
class RecordingSynth : public Synth {
public:
    Stream *NewStream(const char *file, float startMs, float bufferSeconds) override {
        mStream = new RecordingStream;
        mStream->mReady = mStreamsReady;
        mFile = file;
        return mStream;
    }
    RecordingStream *mStream = nullptr;
    std::string mFile;
    bool mStreamsReady = true;
};
