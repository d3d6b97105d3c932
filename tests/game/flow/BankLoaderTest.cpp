#include "audio/SoundTestSupport.h"
#include "game/flow/BankLoader.h"
#include "audio/Sfx.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include <unistd.h>

namespace {

// Three banks (the synth of these tests has three slots), each an empty directory saved.
class BankLoaderTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        mScratch.reset(new ScratchDir("bank_loader"));
        for (const char *name : {"game", "song", "extra"}) {
            // Each marked by a sound named after it.
            ObjectDir dir;
            Sfx *mark = new Sfx;
            mark->SetName(MakeString("%s_mark", name), &dir);
            ASSERT_TRUE(DirLoader::SaveObjects(MakeString("%s.pexa", name), &dir)) << name;
            delete mark;
        }
        BankLoader::Init();
    }
    void TearDown() override {
        delete TheBankLoader;
        SoundTest::TearDown();
        mScratch.reset();
    }
    // Calls until it says loaded, a frame's loading between them: how many it took.
    int CallsUntilLoaded(int most = 100) {
        for (int n = 1; n <= most; n++) {
            if (TheBankLoader->IsLoaded()) return n;
            TheLoadMgr.Poll();
        }
        return -1;
    }
    std::unique_ptr<ScratchDir> mScratch;
};

TEST_F(BankLoaderTest, BanksLoadInQueueOrderIntoConsecutiveSlots) {
    EXPECT_TRUE(TheBankLoader->IsLoaded()) << "nothing queued, nothing started";
    TheBankLoader->Queue("song");
    TheBankLoader->Queue("game");
    EXPECT_FALSE(TheBankLoader->IsLoaded());
    EXPECT_EQ(TheBankLoader->CurBank(), 0);
    // Queued while loading: behind the pending one.
    TheBankLoader->Queue("extra");
    // Three starts, then the check after the last.
    EXPECT_GE(CallsUntilLoaded(), 3);
    EXPECT_EQ(TheBankLoader->CurBank(), 2);
    const char *order[] = {"song_mark", "game_mark", "extra_mark"};
    for (int slot = 0; slot < 3; slot++) {
        ASSERT_TRUE(TheSynth->SlotDir(slot)) << slot;
        EXPECT_TRUE(TheSynth->SlotDir(slot)->Find<Sfx>(order[slot])) << slot;
    }
    // reset frees them all; the next bank goes into slot 0 again.
    TheBankLoader->Handle(Message(Symbol("reset")), true);
    EXPECT_EQ(TheBankLoader->CurBank(), -1);
    for (int slot = 0; slot < 3; slot++) EXPECT_EQ(TheSynth->SlotDir(slot), nullptr) << slot;
    TheBankLoader->Queue("game");
    CallsUntilLoaded();
    EXPECT_EQ(TheBankLoader->CurBank(), 0);
    EXPECT_TRUE(TheSynth->SlotDir(0));
}

TEST_F(BankLoaderTest, AMissingBankIsSaidAndDoesNotHoldTheQueue) {
    NoticeCatcher notices;
    CaptureDebug out;
    TheBankLoader->Queue("nowhere");
    TheBankLoader->Queue("game");
    EXPECT_GT(CallsUntilLoaded(), 0) << "never loaded";
    EXPECT_FALSE(notices.Notices().empty() && out.Text().empty()) << "the missing bank was not reported";
    EXPECT_EQ(TheSynth->SlotDir(0), nullptr);
    EXPECT_TRUE(TheSynth->SlotDir(1));
}

TEST_F(BankLoaderTest, ABankPastTheLastSlotFailsClearly) {
    for (const char *name : {"game", "song", "extra"}) TheBankLoader->Queue(name);
    CallsUntilLoaded();
    TheBankLoader->Queue("game");
    EXPECT_FAILS_WITH(TheBankLoader->IsLoaded(), "No synth bank slot 3 for game: the synth has 3");
    EXPECT_EQ(TheBankLoader->CurBank(), 2);
    EXPECT_EQ(TheBankLoader->NumQueued(), 0);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(BankLoader::Init(), "!TheBankLoader");
#endif
}

} // namespace

namespace {

// The banks the build makes: the song's, then the game's, as the song screen queues them.
class BuiltBanksTest : public SoundTest {
protected:
    void SetUp() override {
        char cwd[1024];
        mOldDir = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        ASSERT_EQ(chdir(ORV_BUILT_DATA_DIR), 0) << ORV_BUILT_DATA_DIR;
        SoundTest::SetUp();
        BankLoader::Init();
    }
    void TearDown() override {
        delete TheBankLoader;
        SoundTest::TearDown();
        EXPECT_EQ(chdir(mOldDir.c_str()), 0);
    }
    std::string mOldDir;
};

TEST_F(BuiltBanksTest, TheSongAndGameBanksLoadWithTheirSounds) {
    TheBankLoader->Queue("songs/demo/demo_bank");
    TheBankLoader->Queue("sfx/game_bank");
    int calls = 0;
    while (!TheBankLoader->IsLoaded() && calls++ < 100) TheLoadMgr.Poll();
    ASSERT_TRUE(TheSynth->SlotDir(0));
    ASSERT_TRUE(TheSynth->SlotDir(1));
    EXPECT_TRUE(TheSynth->SlotDir(0)->Find<Sfx>("intro_rise"));
    EXPECT_TRUE(TheSynth->SlotDir(1)->Find<Sfx>("select"));
    EXPECT_TRUE(TheSynth->Find<Sfx>("ending_thump", true));
}

} // namespace
