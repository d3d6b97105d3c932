#pragma once
// Shared by the tests of the sound classes: the silent synth started with the task clocks, a
// sample class whose voices record what they are told (the console's samples make real ones),
// and WAV files made on the spot.
#include "SynthTestSupport.h"
#include "math/Decibels.h"
#include "obj/TaskMgr.h"
#include "os/Frame.h"
#include "audio/ADSR.h"
#include "audio/SampleConvert.h"
#include "audio/SampleInst.h"
#include "audio/SynthSample.h"
#include <cmath>
#include <string>
#include <vector>

// A voice that plays until told to stop (or until the test ends it) and keeps the combined
// values it was given.
class TestVoice : public SampleInst {
public:
    explicit TestVoice(const SynthSample *sample) : mSample(sample) { sVoices.push_back(this); }
    virtual ~TestVoice() {
        for (auto it = sVoices.begin(); it != sVoices.end(); ++it) {
            if (*it == this) {
                sVoices.erase(it);
                break;
            }
        }
    }
    virtual bool IsPlaying() { return mPlaying; }
    virtual void Pause(bool pause) { mPaused = pause; }
    virtual void SetADSR(const ADSR &adsr) { mAttack = adsr.GetAttackRate(); }
    virtual void SetFXCore(FXCore core) { mCore = core; }

    // Ends by itself, as a voice does at the end of its sample.
    void End() { mPlaying = false; }

    const SynthSample *mSample;
    bool mPlaying = false;
    bool mPaused = false;
    int mStarts = 0;
    float mRatio = -1;
    float mPanSum = -99;
    float mSpeed = -1;
    float mAttack = -1;
    FXCore mCore = kFXCoreNone;

    // Every voice alive, oldest first.
    static inline std::vector<TestVoice *> sVoices;

protected:
    virtual void StartImpl() {
        mPlaying = true;
        mStarts++;
    }
    virtual void StopImpl() { mPlaying = false; }
    virtual void SetVolumeImpl(float ratio) { mRatio = ratio; }
    virtual void SetPanImpl(float pan) { mPanSum = pan; }
    virtual void SetSpeedImpl(float speed) { mSpeed = speed; }
};

// A sample that can play, as the console's can.
class TestSample : public SynthSample {
public:
    virtual SampleInst *NewInst() const { return new TestVoice(this); }
    static Orv::Object *NewObject() { return new TestSample; }
};

// A mono 16-bit tone of `frames` frames.
inline std::vector<int16_t> Tone(int frames, double hz = 440, int rate = 22050) {
    std::vector<int16_t> pcm(frames);
    for (int i = 0; i < frames; i++) pcm[i] = (int16_t)(12000 * sin(2 * M_PI * hz * i / rate));
    return pcm;
}

inline std::string ToneWav(int frames, int channels = 1, int rate = 22050) {
    std::vector<int16_t> pcm = Tone(frames * channels, 440, rate);
    std::vector<char> wav = WavImage(pcm.data(), frames, channels, rate);
    return std::string(wav.begin(), wav.end());
}

inline bool Near(float a, float b, float tol = 1e-4f) { return std::fabs(a - b) <= tol; }

class SoundTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        // Room for the sounds the tests make without the table growing.
        ObjectDir::sMainDir->Reserve(512, 16384);
        TheTaskMgr.Init();
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetUISeconds(0);
        SynthInit();
        // Banks make playable samples from here on, as with the console synth.
        Orv::Object::RegisterFactory(SynthSample::StaticClassName(), TestSample::NewObject);
    }
    void TearDown() override {
        if (TheSynth) SynthTerminate();
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        SynthTest::TearDown();
    }

    // One frame, in which the synth polls.
    void Frame() {
        AdvanceFrame();
        RunFrame();
    }

    // Seconds on the task manager's clock, as the game sets it from the song.
    void SetSeconds(float s) { TheTaskMgr.SetSecondsBeat(s, s * 2); }

    template <class T> T *Make(const char *name, ObjectDir *dir = nullptr) {
        T *obj = Orv::Object::New<T>();
        obj->SetName(name, dir ? dir : ObjectDir::sMainDir);
        return obj;
    }
};
