// The main program's console synth and the sound module in one process, in virtual time: the
// configuration, a bank uploaded and an effect of it played, the demo song's stream of stems
// played with its parts as slip channels, the meters, the shutdown handshake.
#include "iop/synth/SoundModule.h"
#include "obj/TaskMgr.h"
#include "os/CritSec.h"
#include "os/Frame.h"
#include "platform/ClockTestSupport.h"
#include "platform/iop/IopKernelControl.h"
#include "platform/iop/IopModulesControl.h"
#include "platform/spu2/Spu2.h"
#include "audio/ConsoleSynthConfig.h"
#include "audio/SlipTrack.h"
#include "audio/SPUAlloc.h"
#include "audio/Sfx.h"
#include "audio/StreamEE.h"
#include "audio/SynthEE.h"
#include "platform/Spu2TestSupport.h"
#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

class SynthModuleTest : public SynthTest {
protected:
    void SetUp() override {
        char cwd[1024];
        mOldDir = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        // The built data is the data root, as when the game runs from it.
        ASSERT_EQ(chdir(ORV_BUILD_DATA_DIR), 0) << ORV_BUILD_DATA_DIR;
        SynthTest::SetUp();
        std::string config = ConsoleSynthConfig();
        std::string buffers = "(spu_buffers 24)";
        config.replace(config.find(buffers), buffers.size(), "(spu_buffers 48)");
        UseConfig(config.c_str());
        ObjectDir::sMainDir->Reserve(512, 16384);
        TheTaskMgr.Init();
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetUISeconds(0);
        CritSecInit();
        IopConsoleCapture(&mConsole);
        IopRegisterModule(kSoundModuleName, SoundModuleStart);
        Spu2AddSink(&mOut);
    }
    void TearDown() override {
        if (TheSynth) SynthTerminate();
        Spu2RemoveSink(&mOut);
        IopUnregisterModule(kSoundModuleName);
        SoundModuleStop();
        IopConsoleCapture(nullptr);
        CritSecTerminate();
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        SynthTest::TearDown();
        EXPECT_EQ(chdir(mOldDir.c_str()), 0);
    }
    // One 60 Hz frame: the sound processor and the audio server thread run while the main
    // thread waits, then the frame polls the synth.
    void Frame() {
        EeSleepCycles(kEeClockHz / 60);
        RunFrame();
    }
    template <class F> bool FramesUntil(F done, int most) {
        for (int i = 0; i < most; i++) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    size_t Now() {
        Spu2Flush();
        return mOut.Count();
    }

    std::string mOldDir;
    std::string mConsole;
    MemorySink mOut;
};

TEST_F(SynthModuleTest, TheModulePlaysABankEffectAndTheDemoSongThenShutsDown) {
    SynthInit();
    ASSERT_TRUE(ThePs2Synth);
    TheSynth->EnableLevels(true);
    Frame();
    Frame();
    EXPECT_STREQ(SoundModuleFailure(), "");

    // The demo bank: its samples go up to sound memory through the module, chunk by chunk.
    TheSynth->LoadPexaBank(0, "sfx/demo_bank.pexa", false);
    Sfx *hit = TheSynth->Find<Sfx>("hit", true);
    ASSERT_TRUE(hit);
    ASSERT_TRUE(FramesUntil([&] { return !SPUSendBusy(); }, 120)) << "every chunk acknowledged";
    size_t before = Now();
    EXPECT_EQ(mOut.Peak(before - 4800, before), 0) << "silence before the effect";
    hit->Play(0, 0, 0);
    ASSERT_TRUE(FramesUntil([&] { return hit->IsPlaying(); }, 5));
    ASSERT_TRUE(FramesUntil([&] { return !hit->IsPlaying(); }, 240)) << "the module reports its end";
    size_t after = Now();
    EXPECT_GT(mOut.Peak(before, after), 2000) << "the effect was heard";

    // The song's last seven seconds: three stems, each a slip channel in step with the stream.
    std::unique_ptr<Stream> song(TheSynth->NewStream("songs/demo/demo", 55000, 0));
    std::vector<std::unique_ptr<SlipTrack>> parts;
    for (int ch = 0; ch < 3; ch++) parts.emplace_back(new SlipTrack(song.get(), ch));
    ASSERT_TRUE(FramesUntil([&] { return song->IsReady(); }, 120));
    EXPECT_EQ(song->GetNumChannels(), 3);
    song->Play();
    for (auto &p : parts) p->ForceOn();
    size_t start = Now();
    float peakLevel = 0;
    ASSERT_TRUE(FramesUntil(
        [&] {
            peakLevel = std::max(peakLevel, TheSynth->GetLevel(Synth::kLevelPeakLeft));
            return !song->IsPlaying();
        },
        60 * 12));
    size_t end = Now();
    EXPECT_NEAR(song->GetTime(), 62000, 600) << "played to its end";
    EXPECT_GT(mOut.Peak(start, end), 3000);
    EXPECT_GT(peakLevel, 0.05f) << "the meters saw the song";
    // In step: the parts' slip offsets stayed within a poll of the clock.
    for (int ch = 0; ch < 3; ch++) EXPECT_LT(std::fabs(song->GetSlipOffset(ch)), 6.0f) << ch;
    parts.clear();
    song.reset();

    SynthTerminate();
    EXPECT_FALSE(ThePs2Synth);
    EXPECT_NE(mConsole.find("SynthTerminate()\n"), std::string::npos);
    EXPECT_STREQ(SoundModuleFailure(), "");
    // Silence after the module reset the chip.
    EeSleepCycles(ClockMsToCycles(50));
    size_t last = Now();
    EXPECT_EQ(mOut.Peak(last - 1000, last), 0);
}

TEST_F(SynthModuleTest, ASecondSynthFindsTheModuleResidentAndStartsItAgain) {
    SynthInit();
    Frame();
    SynthTerminate();
    SynthInit();
    ASSERT_TRUE(ThePs2Synth);
    std::unique_ptr<Stream> music(TheSynth->NewStream("music/menu", 0, 0));
    ASSERT_TRUE(FramesUntil([&] { return music->IsReady(); }, 120));
    music->Play();
    ASSERT_TRUE(FramesUntil([&] { return !music->IsPlaying(); }, 60 * 6));
    EXPECT_NEAR(music->GetTime(), 4000, 200);
    music.reset();
    SynthTerminate();
    EXPECT_STREQ(SoundModuleFailure(), "");
}

} // namespace
