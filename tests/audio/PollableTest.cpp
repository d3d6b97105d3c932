/*
 * Checks the list of polled audio objects, the answers of a silent microphone, the reading of
 * microphone settings from a configuration array, and the way a pause travels from the synth to
 * the voices in its notes. Small subclasses write down the calls they receive, and the tests
 * compare those records with the expected order and values. The polling tests share one file-wide
 * record, which their fixture empties before each test.
 */
#include "obj/Data.h"
#include "support/Failure.h"
#include "audio/MicNull.h"
#include "audio/MidiSynth.h"
#include "audio/SampleInst.h"
#include "audio/SynthPollable.h"
#include "obj/ScriptTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Kept outside Effect because an entry has to outlive an effect that deletes itself during its
// poll.
std::vector<std::string> gPolled;

// Records its polls; may stop its own polling, or delete itself, while polled.
class Effect : public SynthPollable {
public:
    explicit Effect(const char *name) : mName(name) {}
    virtual void SynthPoll() {
        gPolled.push_back(mName);
        if (mLastInstanceEnds) CancelPolling();
        // This has to stay the last step, since no member may be touched after it; the name is
        // already recorded by then.
        if (mDeleteSelf) delete this;
    }
    std::string mName;
    bool mLastInstanceEnds = false;
    bool mDeleteSelf = false;
};

class PollableTest : public testing::Test {
protected:
    void SetUp() override { gPolled.clear(); }
};

TEST_F(PollableTest, NewestIsPolledFirstAndOnce) {
    Effect first("first"), second("second"), third("third");
    first.StartPolling();
    second.StartPolling();
    third.StartPolling();
    // Starting an object that is already listed neither adds it again nor moves it to the front:
    // third is still polled first and the size stays 3.
    second.StartPolling();
    SynthPollable::PollAll();
    EXPECT_EQ(gPolled, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(SynthPollable::Pollables().size(), 3u);
}

TEST_F(PollableTest, ElementsMayLeaveTheListDuringTheirPoll) {
    Effect first("first"), third("third");
    // Lives on the heap because it deletes itself in the first PollAll; the pointer must not be
    // used after that call.
    Effect *second = new Effect("second");
    first.StartPolling();
    second->StartPolling();
    third.StartPolling();
    third.mLastInstanceEnds = true;
    second->mDeleteSelf = true;
    SynthPollable::PollAll();
    EXPECT_EQ(gPolled, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_FALSE(third.IsPolling());
    gPolled.clear();
    SynthPollable::PollAll();
    EXPECT_EQ(gPolled, (std::vector<std::string>{"first"}));
    first.CancelPolling();
    // A second cancel, when the object is no longer listed, has to change nothing.
    first.CancelPolling();
    EXPECT_TRUE(SynthPollable::Pollables().empty());
}

TEST(MicTest, SilentMicAnswers) {
    MicNull mic;
    EXPECT_TRUE(mic.IsConnected());
    EXPECT_FALSE(mic.IsRunning());
    mic.Start();
    EXPECT_FALSE(mic.IsRunning());
    EXPECT_EQ(mic.GetSampleRate(), 48000);
    EXPECT_EQ(mic.GetBuf(), nullptr);
    EXPECT_EQ(mic.GetBufSamples(), 0);
    EXPECT_FALSE(mic.GetEarpiece());
}

// Records the settings it is given.
class SettingsMic : public MicNull {
public:
    virtual void SetGain(float g) { mGain = g; }
    virtual void SetDMA(bool d) { mDma = d; }
    virtual void SetCompressor(bool on) { mComp = on; }
    virtual void SetCompressorParam(float p) { mParam = p; }
    float mGain = 0, mParam = 0;
    bool mDma = false, mComp = false;
};

class MicSetTest : public ScriptTest {};

TEST_F(MicSetTest, SettingsComeFromTheConfigurationArray) {
    SettingsMic mic;
    // The compressor entry carries two values: 1 switches it on and 0.25 is its parameter.
    mic.Set(Parse("(gain 2.5) (dma 1) (compressor 1 0.25)"));
    EXPECT_EQ(mic.mGain, 2.5f);
    EXPECT_TRUE(mic.mDma);
    EXPECT_TRUE(mic.mComp);
    EXPECT_EQ(mic.mParam, 0.25f);
    // The dma entry is required, so an array that has only the other two fails by its name.
    EXPECT_FAILS_WITH(mic.Set(Parse("(gain 1) (compressor 0 0)")), "Couldn't find 'dma' in array");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(mic.Set(nullptr), "data");
#endif
}

// A voice that only notes its pauses.
class PausedInst : public SampleInst {
public:
    virtual bool IsPlaying() { return true; }
    virtual void Pause(bool p) { mPauses.push_back(p); }
    virtual void SetADSR(const ADSR &) {}
    virtual void SetFXCore(FXCore) {}
    std::vector<bool> mPauses;

protected:
    virtual void StartImpl() {}
    virtual void StopImpl() {}
    virtual void SetVolumeImpl(float) {}
    virtual void SetPanImpl(float) {}
    virtual void SetSpeedImpl(float) {}
};

TEST(MidiSynthTest, PauseReachesEveryVoiceOfEveryNote) {
    MidiSynth midi;
    // There are no notes yet, so this pause reaches no voice and adds nothing to the records
    // compared below.
    midi.Pause(true);
    PausedInst a, b;
    MidiChannel::Note note;
    note.mVoices = {&a, &b};
    note.mTransposes = {0, 12};
    midi.Channel(3).Notes().push_back(note);
    midi.Channel(15).Notes().push_back(note);
    midi.Pause(true);
    midi.Pause(false);
    // Voice a sits in a note on channel 3 and in one on channel 15, so each of the two later calls
    // reaches it twice.
    EXPECT_EQ(a.mPauses, (std::vector<bool>{true, true, false, false}));
    MidiChannel copy(midi.Channel(3));
    EXPECT_EQ(copy.Notes().size(), 1u);
    EXPECT_EQ(copy.Notes()[0].mTransposes[1], 12.0f);
}

}
