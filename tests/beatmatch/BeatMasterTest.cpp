// The beat master: positions, beats, submix events, active players, jumps, its audio and its
// MIDI event parser manager; and the recorder's numbered files.
#include "BeatMatchTestSupport.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/BeatMatchOutput.h"
#include "beatmatch/MasterAudio.h"
#include "os/File.h"
#include <cstdio>

namespace {

// Every call but the position updates, as lines.
class MasterCalls : public BeatMasterSink {
public:
    explicit MasterCalls(const char *name = "") : mName(name) {}
    void Beat(int measure, int beat) override { Add(MakeString("Beat %d %d", measure, beat)); }
    void UpdateSongPos(const SongPos &pos) override { mPositions++; }
    void ActivePlayersChanged(float ms, int mask) override { Add(MakeString("Players %d @%g", mask, ms)); }
    void HandleSubmix(int track, const char *text) override { Add(MakeString("Submix %d %s", track, text)); }
    void Add(const char *line) { mCalls.push_back(mName + line); }

    std::string mName;
    std::vector<std::string> mCalls;
    int mPositions = 0;
};

// 4/4 at 125 beats a minute: a beat is 480 ms, a measure 1920.
std::string MeasureSong() {
    SongWriter w;
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    w.Gem(g, 3, 1920 * 12, 15, 0x1);
    w.Text(g, 960, "[mix 0 quiet]");
    w.Text(g, 960, "[mix 1 loud]");
    w.Text(g, 960, "[mix 2 solo]");
    w.Text(g, 2000, "[mix 3 late]");
    return w.Bytes();
}

} // namespace

class BeatMasterTest : public BeatMatchTest {
protected:
    void TearDown() override {
        TheBeatMatchOutput.Close();
        BeatMatchTest::TearDown();
    }
    // The song loaded with a beat master made first, as the hub makes it.
    void Load(const std::string &bytes, int numPlayers = 1) {
        mData.reset(new SongData(numPlayers));
        mMaster.reset(new BeatMaster(mData.get()));
        mMaster->RegisterSink(mCalls);
        PlayerTrackConfigList players;
        for (int p = 0; p < numPlayers; p++) players.AddConfig(-1, "guitar", 3);
        SongStream stream(bytes);
        mData->Load(stream, Song("(guitar)"), 4, &players, Symbol());
    }
    void PollAt(std::initializer_list<float> times) {
        for (float t : times) mMaster->Poll(t);
    }

    MasterCalls mCalls;
    std::unique_ptr<SongData> mData;
    std::unique_ptr<BeatMaster> mMaster;
};

TEST_F(BeatMasterTest, ReportsEachNewBeatOnce) {
    Load(MeasureSong());
    PollAt({0, 100, 480, 1900, 1920, 2010, 7700});
    EXPECT_EQ(mCalls.mPositions, 7);
    // Between 2010 and 7700 several beats go by: only the one landed in is reported.
    EXPECT_EQ(mCalls.mCalls, (std::vector<std::string>{"Beat 0 0", "Beat 0 1", "Beat 0 3", "Submix 0 quiet",
                                                      "Submix 0 loud", "Submix 0 solo", "Beat 1 0", "Submix 0 late",
                                                      "Beat 4 0"}));
    EXPECT_EQ(mMaster->GetSongPos().mMeasure, 4);
    EXPECT_FLOAT_EQ(mMaster->GetSongPos().mTotalTick, 7700);
}

TEST_F(BeatMasterTest, AJumpReportsNothingAndKeepsTheSubmixesDelivered) {
    Load(MeasureSong());
    PollAt({1000});
    mCalls.mCalls.clear();
    // Into beat 2 of measure 10, then a poll in the same beat.
    mMaster->Jump(1920 * 10 + 480 * 2 + 100);
    mMaster->Poll(1920 * 10 + 480 * 2 + 200);
    EXPECT_EQ(mCalls.mCalls, std::vector<std::string>{"Submix 0 late"});
    mMaster->Jump(0);
    mMaster->Poll(1500);
    EXPECT_EQ(mCalls.mCalls, (std::vector<std::string>{"Submix 0 late", "Beat 0 3"}));
    // A reset starts the submixes over.
    mMaster->Reset();
    mMaster->Poll(1000);
    EXPECT_EQ(mCalls.mCalls.size(), 6u);
}

TEST_F(BeatMasterTest, ReportsChangesOfTheActivePlayers) {
    SongWriter w;
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    for (int tick : {1200, 1320, 1440, 1800}) w.Gem(g, 3, tick, 15, 0x1);
    w.PlayerSection(g, 3, 0, 1100, 300);
    w.PlayerSection(g, 3, 1, 1400, 300);
    Load(w.Bytes(), 2);
    mMaster->Poll(1000);
    mCalls.mCalls.clear();
    // Masks 1, 1, 2 in one poll: two reports.
    mMaster->Poll(1500);
    EXPECT_EQ(mCalls.mCalls, (std::vector<std::string>{"Beat 0 3", "Players 1 @1500", "Players 2 @1500"}));
    mMaster->Poll(1900);
    EXPECT_EQ(mCalls.mCalls.back(), "Players 0 @1900");
    // After a jump the first poll tells the mask in force.
    mMaster->Jump(1350);
    mCalls.mCalls.clear();
    mMaster->Poll(1360);
    EXPECT_EQ(mCalls.mCalls, std::vector<std::string>{"Players 1 @1360"});
}

TEST_F(BeatMasterTest, OwnsItsAudioAndTheMidiParserManager) {
    Load(MeasureSong());
    ASSERT_TRUE(TheMidiParserMgr);
    DataArray *audio = Parse("(audio (multiplayer_scale 0.5) (multiplayer_attenuation 3)"
                             " (multiplayer_common_attenuation 3) (background_attenuation 6))")->Array(0);
    mMaster->SetAudio(audio, 2);
    ASSERT_TRUE(mMaster->GetAudio());
    EXPECT_EQ(mMaster->GetAudio()->NumPlayers(), 2);
    // The mixer registers itself after the hub.
    EXPECT_EQ(mMaster->NumSinks(), 2);
    EXPECT_FAILS_WITH(mMaster->SetAudio(audio, 2), "!mAudio");
    EXPECT_FAILS_WITH(BeatMaster second(mData.get()), "!TheMidiParserMgr");
    mMaster.reset();
    EXPECT_EQ(TheMidiParserMgr, nullptr);
}

TEST_F(BeatMasterTest, RecordsEverySongStartOnlyWhenTheConfigurationAsks) {
    ScratchDir dir("bm_master_rec");
    Load(MeasureSong());
    EXPECT_FALSE(mMaster->Recording());
    mMaster->Reset();
    EXPECT_FALSE(TheBeatMatchOutput.Active());

    mMaster.reset();
    UseConfig("(beatmatcher (recording 1))");
    BeatMaster recording(mData.get());
    EXPECT_TRUE(recording.Recording());
    // A song played once records: the beat master starts with its song.
    ASSERT_TRUE(TheBeatMatchOutput.Active());
    int first = TheBeatMatchOutput.FileNum();
    FileStat stat;
    EXPECT_EQ(FileGetStat(MakeString("%05d.rec", first), &stat), 0);
    TheBeatMatchOutput << "line\n";
    // A restart records into a file of its own.
    recording.Reset();
    EXPECT_EQ(TheBeatMatchOutput.FileNum(), first + 1);
    EXPECT_EQ(FileGetStat(MakeString("%05d.rec", first + 1), &stat), 0);
}

TEST_F(BeatMasterTest, TheRecorderTakesTheFirstFreeNumberAndLeavesNoEmptyFilesBehind) {
    ScratchDir dir("bm_output");
    int first = TheBeatMatchOutput.FileNum();
    for (int i = 0; i < 4; i++) dir.Write(MakeString("%05d.rec", first + i), "old");
    TheBeatMatchOutput.Reset();
    EXPECT_EQ(TheBeatMatchOutput.FileNum(), first + 4);
    // Nothing written yet: the same file stays open.
    TheBeatMatchOutput.Reset();
    EXPECT_EQ(TheBeatMatchOutput.FileNum(), first + 4);
    TheBeatMatchOutput << "line\n";
    TheBeatMatchOutput.Reset();
    EXPECT_EQ(TheBeatMatchOutput.FileNum(), first + 5);
    TheBeatMatchOutput.Close();
    FileStat stat;
    EXPECT_EQ(FileGetStat(MakeString("%05d.rec", first + 5), &stat), 0);
    EXPECT_EQ(stat.mSize, 0u);
    EXPECT_EQ(FileGetStat(MakeString("%05d.rec", first + 4), &stat), 0);
    EXPECT_EQ(stat.mSize, 6u);
    // Without a file the recorder prints nothing.
    TheBeatMatchOutput << "lost\n";
    EXPECT_LT(FileGetStat(MakeString("%05d.rec", first + 6), &stat), 0);
}
