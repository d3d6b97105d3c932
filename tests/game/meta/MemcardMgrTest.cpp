// The career's save on the memory card: the record read back whole or not at all, the card's
// cases by result code, and saves that fail or lose the card part way leaving the previous
// save loadable.
#include "CareerRig.h"
#include "game/flow/Options.h"
#include "game/meta/HighScoreDB.h"
#include "game/meta/MemcardMgr.h"
#include "os/MemCard.h"
#include "os/ThreadCall.h"
#include "platform/ee/Kernel.h"
#include "platform/mc/McDevice.h"
#include "support/Capture.h"
#include "ui/UIManager.h"
#include "utl/BufStream.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Used twice: as base_dir in the configuration and in DataPath, so the manager and the tests look
// in the same directory.
const char kSaveDir[] = "KT2SAVE";

// The same text goes into the mc node of the configuration and into config/mc.dta. With testing
// on, a save over an existing one writes the icon files again before the data.
std::string McNodes(bool testing) {
    return std::string("(base_dir \"") + kSaveDir +
           "\") (ps2_icon (file \"kt2.ico\") (bg_transparency 0) (bg_colors (0 0 0) (0 0 0) (0 0 0) (0 0 0)) "
           "(lit_dirs (0 0 1) (0 1 0) (1 0 0)) (lit_colors (1 1 1) (1 1 1) (1 1 1)) (ambient 0.5 0.5 0.5)) "
           "(testing " + (testing ? "1" : "0") + ")";
}

// What the card told the UI.
class ResultCatcher : public Orv::Object {
public:
    // Answers the result message only. Anything else comes back as unhandled, because the catcher
    // also sits as the UI's first handler and must not swallow other messages.
    virtual DataNode Handle(DataArray *msg, bool) {
        if (msg->Sym(1) != MemcardResultMsg::Type()) return DataNode(kDataUnhandled, 0);
        MemcardResultMsg m(msg);
        mResults.push_back({m.GetResult(), m.GetFreeBytes()});
        return DataNode(0);
    }
    // A code of 0 is success. In the card cases free is nonzero only for a save that lacks space.
    struct Result {
        int code;
        int free;
    };
    std::vector<Result> mResults;
};

// Runs as an alarm handler, hence the i-form of the wakeup call. The thread id travels inside the
// pointer argument.
void Woken(int, unsigned short, void *arg) { iWakeupThread((int)(intptr_t)arg); }

class MemcardMgrTest : public CareerTest {
protected:
    void SetUp() override {
        // The extra configuration and language text must be set before the base SetUp, which
        // builds the career from them.
        mExtraConfig = "(mc " + McNodes(false) + ")";
        mExtraLang = "(mc_nocard_ps2 \"No card in slot {SLOT}: {REQ_SPACE} {x}\")";
        CareerTest::SetUp();
        // The 300 bytes are kIcon in the interrupted-save test, whose fault offsets count them.
        // Change both together.
        mDir.Write("mc/kt2.ico", std::string(300, 'i'));
        mDir.Write("config/mc.dta", McNodes(false));
        mCards = mDir.Path() + "/cards";
        McReset();
        McSetRoot(mCards.c_str());
        fs::create_directories(mCards + "/card_a");
        // The card is in its slot before MCInit, and the manager starts last, over a working card
        // library and thread calls.
        McInsertCard(0, 0, "card_a");
        MCInit();
        ThreadCallInit();
        KTMCInit();
        TheUI.SetFirstHandler(&mCatcher);
    }
    // Undoes SetUp in reverse. The handler goes first so that the UI keeps no pointer to the
    // catcher, and the count of open files is checked before McReset.
    void TearDown() override {
        TheUI.SetFirstHandler(nullptr);
        KTMCTerminate();
        ThreadCallTerminate();
        MCTerminate();
        EXPECT_EQ(McOpenFiles(), 0);
        McReset();
        CareerTest::TearDown();
    }

public:
    // A new career model over the configuration, the card manager's icon mode as asked.
    void Restart(bool testing) {
        // The manager is down while the configuration changes and comes up afterwards, so it
        // starts on the new icon mode.
        KTMCTerminate();
        mExtraConfig = "(mc " + McNodes(testing) + ")";
        mDir.Write("config/mc.dta", McNodes(testing));
        UseCareer("", "");
        KTMCInit();
    }
    // Runs frames until the request's result arrives; the frames it took.
    int Finish() {
        // Each pass polls the thread calls, then sleeps until the alarm wakes it, which gives
        // other threads time to work. The limit of 100000 passes turns a result that never comes
        // into a failed expectation instead of a hang.
        size_t before = mCatcher.mResults.size();
        int frames = 0;
        while (mCatcher.mResults.size() == before && frames < 100000) {
            ThreadCallPoll();
            SetAlarm(263, Woken, (void *)(intptr_t)GetThreadId());
            SleepThread();
            frames++;
        }
        // One request must give exactly one result, and the manager must be free for the next
        // request by then.
        EXPECT_EQ(mCatcher.mResults.size(), before + 1);
        EXPECT_FALSE(KTMCRequestPending());
        return frames;
    }
    ResultCatcher::Result Last() const {
        // With no result yet the code is 1, so a missing answer cannot pass for the 0 of success.
        return mCatcher.mResults.empty() ? ResultCatcher::Result{1, 1} : mCatcher.mResults.back();
    }
    // Needs no request to be pending. The start of the request and its outcome are separate: the
    // call says whether it was accepted, the returned code how it ended.
    int Save(bool overwrite) {
        EXPECT_TRUE(KTMCSaveData(&mCatcher, overwrite));
        Finish();
        return Last().code;
    }
    int Load() {
        EXPECT_TRUE(KTMCLoadData(&mCatcher));
        Finish();
        return Last().code;
    }
    int Format() {
        EXPECT_TRUE(KTMCFormat(&mCatcher));
        Finish();
        return Last().code;
    }
    // The card's data file as seen from the host, so tests can inspect or damage it without going
    // through the manager.
    std::string DataPath() const { return mCards + "/card_a/" + kSaveDir + "/data"; }
    // Reads in binary so that bytes compare exactly. A file that does not exist gives an empty
    // string.
    std::string FileText(const std::string &path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A career to tell saves apart by.
    void MakeCareer(const char *name, int cash) {
        // The cash is added to what profile 0 already has, so a second call on the same career
        // accumulates.
        mCampaign->SetProfileName(name, 0);
        mCampaign->GetProfile(0).AddCash(cash);
    }
    // The buffer has the size of the data file and starts as zeros, so two records of equal
    // content compare equal over their whole length.
    std::vector<char> Record() {
        std::vector<char> buf(kMCSaveSize, 0);
        BufStream s(buf.data(), kMCSaveSize, true);
        mCampaign->Save(s);
        EXPECT_FALSE(s.Fail());
        return buf;
    }
    // A size below the buffer's makes the stream end early, which is how a record cut short is
    // imitated.
    bool LoadRecord(std::vector<char> &buf, int size) {
        BufStream s(buf.data(), size, true);
        return mCampaign->LoadRecord(s);
    }
    ResultCatcher mCatcher;
    std::string mCards;
};

} // namespace

TEST_F(MemcardMgrTest, RecordRoundTripsTheCareerHighScoresAndOptions) {
    MakeCareer("Alma", 55);
    Configure("career", kDifficultyHard, "s11");
    mCampaign->GetCampaign(kDifficultyHard).CheatBeatSong(Symbol("s11"), 4321);
    mCampaign->SetProfileName("Bert", 5);
    mCampaign->SetFaceOffUnlocked(true);
    mCampaign->HighScores().AddHighScore("Zed", 60000);
    TheOptions->SetStereo(false);
    TheOptions->SetSyncOffset(12.5f);
    std::vector<char> buf = Record();

    // A new career and opposite options: whatever matches after the load can only have come from
    // the record.
    UseCareer("", "");
    TheOptions->SetStereo(true);
    TheOptions->SetSyncOffset(0);
    ASSERT_TRUE(LoadRecord(buf, kMCSaveSize));
    EXPECT_STREQ(mCampaign->GetProfileName(0), "Alma");
    EXPECT_STREQ(mCampaign->GetProfileName(5), "Bert");
    EXPECT_EQ(mCampaign->GetProfile(0).GetCash(), 55);
    EXPECT_EQ(mCampaign->GetProfile(0).GetCampaign(kDifficultyHard).Items().Find(Symbol("s11"))->GetHighScore(), 4321);
    EXPECT_TRUE(mCampaign->FaceOffUnlocked());
    // The score was added with s11 on hard, so the same song and difficulty are chosen again
    // before asking.
    Configure("quickplay", kDifficultyHard, "s11");
    // Zed's 60000 stays ahead of 59999, so the place is 1.
    EXPECT_EQ(mCampaign->HighScores().CheckHighScore(59999), 1);
    EXPECT_FALSE(TheOptions->GetStereo());
    EXPECT_FLOAT_EQ(TheOptions->GetSyncOffset(), 12.5f);
    // What the career wrote is what it reads: the same bytes again.
    EXPECT_EQ(Record(), buf);
}

TEST_F(MemcardMgrTest, DamagedOrOldRecordsChangeNothing) {
    MakeCareer("Alma", 55);
    TheOptions->SetSyncOffset(7);
    std::vector<char> good = Record();
    UseCareer("", "");
    MakeCareer("Cleo", 3);
    TheOptions->SetSyncOffset(1);
    // The state that each case below must leave untouched, byte for byte.
    std::vector<char> before = Record();

    std::vector<char> old = good;
    // Changes the first byte of the version. Such a record counts as loaded and raises no notice,
    // yet nothing is taken from it.
    old[0] = 12;
    // Profile 0's name length (after its version and empty byte) past the record's limit.
    std::vector<char> badName = good;
    // Byte 5 follows four bytes of version and the one empty byte. 0x7f makes the length 127.
    badName[5] = 0x7f;
    // The first profile item group's type: after the profiles.
    const struct {
        const char *what;
        std::vector<char> bytes;
        int size;
        bool loads;
    } kCases[] = {
        {"version 12", old, kMCSaveSize, true},
        {"a bad name length", badName, kMCSaveSize, false},
        {"cut short", good, 2000, false},
        {"only a version", good, 4, false},
    };
    // The case is copied because LoadRecord takes a buffer it may change.
    for (auto c : kCases) {
        NoticeCatcher notices;
        EXPECT_EQ(LoadRecord(c.bytes, c.size), c.loads) << c.what;
        EXPECT_STREQ(mCampaign->GetProfileName(0), "Cleo") << c.what;
        EXPECT_FLOAT_EQ(TheOptions->GetSyncOffset(), 1) << c.what;
        // Catches a load that applied some fields before it failed, which the name and the offset
        // alone could miss.
        EXPECT_EQ(Record(), before) << c.what;
        EXPECT_EQ(notices.Notices().empty(), c.loads) << c.what;
    }
}

TEST_F(MemcardMgrTest, RecordOfAnOlderConfigurationReadsByName) {
    Configure("career", kDifficultyEasy, "s11");
    mCampaign->GetCampaign(kDifficultyEasy).CheatBeatSong(Symbol("s11"), 1000);
    // s1n later takes the second place that s12 has here. Reading by position would hand it these
    // 2000 points; reading by name leaves it at 0.
    mCampaign->GetCampaign(kDifficultyEasy).CheatBeatSong(Symbol("s12"), 2000);
    MakeCareer("Alma", 10);
    std::vector<char> buf = Record();
    // s12 is gone, s1n is new, and the store sells a video more.
    UseCareer("(v1 s11 s12 s13 s14 s15)", "(v1 s11 s1n s13 s14 s15)");
    ASSERT_TRUE(LoadRecord(buf, kMCSaveSize));
    const CampaignItemVec &items = mCampaign->GetProfile(0).GetCampaign(kDifficultyEasy).Items();
    EXPECT_EQ(items.Find(Symbol("s11"))->GetHighScore(), 1000);
    EXPECT_EQ(items.Find(Symbol("s1n"))->GetHighScore(), 0);
    EXPECT_STREQ(mCampaign->GetProfileName(0), "Alma");
}

// Each case prepares a card, makes one request and states the code, the free bytes and whether a
// data file must exist. The space limit lies between 234 and 235 KB, since a new save needs 235 *
// 1024 = 240640 bytes.
TEST_F(MemcardMgrTest, CardCasesByResult) {
    const struct {
        const char *what;
        std::function<void(MemcardMgrTest &)> setup;
        std::function<int(MemcardMgrTest &)> request;
        int code;
        int free;
        bool saved;
    } kCases[] = {
        {"new save, 234 KB free", [](MemcardMgrTest &) { McSetCapacity(0, 0, 234); },
         [](MemcardMgrTest &t) { return t.Save(false); }, kMCNotEnoughSpace, 234 * 1024, false},
        {"new save, 235 KB free", [](MemcardMgrTest &) { McSetCapacity(0, 0, 235); },
         [](MemcardMgrTest &t) { return t.Save(false); }, 0, 0, true},
        {"no card", [](MemcardMgrTest &) { McRemoveCard(0, 0); }, [](MemcardMgrTest &t) { return t.Save(true); },
         kMCNoCard, 0, false},
        {"no card to load", [](MemcardMgrTest &) { McRemoveCard(0, 0); }, [](MemcardMgrTest &t) { return t.Load(); },
         kMCNoCard, 0, false},
        {"unformatted",
         [](MemcardMgrTest &t) {
             fs::remove_all(t.mCards + "/card_a");
             McInsertCard(0, 0, "card_a");
             int free;
             // Accesses the newly inserted card once, so that the save under test is not the first
             // to meet it.
             MCGetInfo(0, free);
         },
         [](MemcardMgrTest &t) { return t.Save(true); }, kMCNoFormat, 0, false},
        {"format of an unformatted card",
         [](MemcardMgrTest &t) {
             // Without its directory the card counts as unformatted. A failed format gives -1, so
             // the expected 0 needs both the format and the save after it to succeed.
             fs::remove_all(t.mCards + "/card_a");
             McInsertCard(0, 0, "card_a");
         },
         [](MemcardMgrTest &t) { return t.Format() ? -1 : t.Save(false); }, 0, 0, true},
        {"format of a formatted card", [](MemcardMgrTest &) {}, [](MemcardMgrTest &t) { return t.Format(); },
         kMCAlreadyFormatted, 0, false},
        {"load without a save", [](MemcardMgrTest &) {}, [](MemcardMgrTest &t) { return t.Load(); }, kMCFileError, 0,
         false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty formatted card, so a capacity, a removal or a save from
        // the case before cannot carry over.
        fs::remove_all(mCards);
        fs::create_directories(mCards + "/card_a");
        McReset();
        McSetRoot(mCards.c_str());
        McInsertCard(0, 0, "card_a");
        MCInit();
        c.setup(*this);
        EXPECT_EQ(c.request(*this), c.code);
        EXPECT_EQ(Last().free, c.free);
        EXPECT_EQ(fs::exists(DataPath()), c.saved);
        if (c.saved) {
            EXPECT_EQ(fs::file_size(DataPath()), (uintmax_t)kMCSaveSize);
            EXPECT_EQ(KTMCCheckSaveGame(), 0);
        }
    }
}

TEST_F(MemcardMgrTest, OverwritingAndDamagedSaves) {
    MakeCareer("Alma", 1);
    ASSERT_EQ(Save(false), 0);
    EXPECT_EQ(Msg("(x needs_save)").Int(), 1) << "the scripts clear it";
    EXPECT_EQ(TheMemcardMgr->Handle(Parse("(x check_save_game)")->Array(0), true).Int(), 0);
    std::string first = FileText(DataPath());

    mCampaign->SetProfileName("Bert", 0);
    // Without overwrite a good save is refused and its bytes stay as they were.
    EXPECT_EQ(Save(false), kMCSaveExists);
    EXPECT_EQ(FileText(DataPath()), first);
    EXPECT_EQ(Save(true), 0);
    EXPECT_NE(FileText(DataPath()), first);

    // A card swapped since the last access still loads.
    mCampaign->SetProfileName("Cleo", 0);
    // Inserting the same directory again counts as a swap. The load then brings back Bert, the
    // name last saved, over Cleo, who was only in memory.
    McInsertCard(0, 0, "card_a");
    EXPECT_EQ(Load(), 0);
    EXPECT_STREQ(mCampaign->GetProfileName(0), "Bert");

    // A data file of the wrong size: a load says damaged, a save without overwrite makes it anew.
    fs::resize_file(DataPath(), 1000);
    EXPECT_EQ(KTMCCheckSaveGame(), kMCCorruptFile);
    EXPECT_EQ(Load(), kMCCorruptFile);
    EXPECT_STREQ(mCampaign->GetProfileName(0), "Bert");
    // A damaged file does not count as an existing save, so no overwrite is needed to replace it.
    EXPECT_EQ(Save(false), 0);
    EXPECT_EQ(KTMCCheckSaveGame(), 0);

    // A record that the load cannot read whole is damaged and changes nothing.
    std::string bytes = FileText(DataPath());
    // The file keeps its right size, so the damage shows only when the record is read.
    bytes[5] = 0x7f;
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // load.
    std::ofstream(DataPath(), std::ios::binary | std::ios::trunc) << bytes;
    mCampaign->SetProfileName("Dora", 0);
    EXPECT_EQ(Load(), kMCCorruptFile);
    EXPECT_STREQ(mCampaign->GetProfileName(0), "Dora");
}

TEST_F(MemcardMgrTest, SavesThatCannotBeWrittenLeaveTheCardAlone) {
    MakeCareer("Alma", 1);
    ASSERT_EQ(Save(true), 0);
    std::string first = FileText(DataPath());
    // All access: no empty record over the player's save.
    mCampaign->SetAllAccess(true);
    // The request still reports success, though the file keeps its old bytes.
    EXPECT_EQ(Save(true), 0);
    EXPECT_EQ(FileText(DataPath()), first);
    mCampaign->SetAllAccess(false);

    // One request at a time, in every build.
    ASSERT_TRUE(KTMCSaveData(&mCatcher, true));
    {
        NoticeCatcher notices;
        EXPECT_FALSE(KTMCLoadData(&mCatcher));
        EXPECT_FALSE(KTMCFormat(&mCatcher));
        // Each refused request raises one notice and sends no result, so Finish below sees the
        // save's alone.
        EXPECT_EQ(notices.Notices().size(), 2u);
    }
    int frames = Finish();
    // The card takes its time; the frames go on meanwhile.
    EXPECT_GT(frames, 3);
    EXPECT_EQ(Last().code, 0);
}

TEST_F(MemcardMgrTest, ARecordTooLongForTheFileIsNotWritten) {
    // A career of enough songs that its record passes the file's size.
    std::string order = "(v1 s11 s12 s13 s14 s15)", many = "(v1";
    for (int i = 0; i < 250; i++) many += " long_song_name_number_" + std::to_string(i);
    many += ")";
    // The manager is stopped before the configuration is replaced and started again over the new
    // one.
    KTMCTerminate();
    UseCareer(order.c_str(), many.c_str());
    KTMCInit();
    MakeCareer("Alma", 1);
    {
        NoticeCatcher notices;
        CaptureDebug out;
        // The request is accepted; that the record does not fit comes out only in the result.
        EXPECT_TRUE(KTMCSaveData(&mCatcher, true));
        Finish();
        EXPECT_EQ(Last().code, kMCFailed);
        ASSERT_FALSE(notices.Notices().empty());
        EXPECT_NE(notices.Notices()[0].find("MemcardMgr: pad is only 0 bytes"), std::string::npos);
    }
    // The failure comes before any data file is made on the card.
    EXPECT_FALSE(fs::exists(DataPath()));
}

// A first save succeeds, then a second one is broken after a set number of written bytes, by a
// write error or by pulling the card. The offsets cover the first byte, the middle and the last
// byte of the data, and in icon test mode the icon files too: 300 / 2 = 150 falls within the icon,
// 300 + 100 = 400 beyond it.
TEST_F(MemcardMgrTest, FailedAndInterruptedSavesKeepThePreviousSave) {
    const int kIcon = 300;
    const struct {
        bool iconTest;
        McFault fault;
        int after;
    } kCases[] = {
        {false, kMcFaultWrite, 0},          {false, kMcFaultWrite, kMCSaveSize / 2},
        {false, kMcFaultWrite, kMCSaveSize - 1}, {false, kMcFaultPull, 0},
        {false, kMcFaultPull, kMCSaveSize / 2}, {false, kMcFaultPull, kMCSaveSize - 1},
        // In icon test mode the icon files are written again first.
        {true, kMcFaultWrite, 0},           {true, kMcFaultWrite, kIcon + 100},
        {true, kMcFaultPull, kIcon / 2},    {true, kMcFaultPull, kIcon + kMCIconSysSize + 5},
        {true, kMcFaultWrite, kIcon + kMCIconSysSize + 10 + kMCSaveSize / 2},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << "icon test " << c.iconTest << " fault " << c.fault << " after " << c.after);
        fs::remove_all(mCards + "/card_a");
        fs::create_directories(mCards + "/card_a");
        McInsertCard(0, 0, "card_a");
        Restart(c.iconTest);
        // The card the program meets first is a new one to it.
        EXPECT_EQ(KTMCCheckSaveGame(), kMCDifferentCard);
        MakeCareer("Alma", 1);
        ASSERT_EQ(Save(true), 0);
        std::string first = FileText(DataPath());
        mCampaign->SetProfileName("Bert", 0);
        // Armed only after the good save, so the fault hits the second save and the count starts
        // there.
        McInjectWriteFault(0, 0, c.after, c.fault);
        EXPECT_NE(Save(true), 0);
        // A failed save must close its files, even when the card has gone.
        EXPECT_EQ(McOpenFiles(), 0);
        if (c.fault == kMcFaultPull) {
            McInsertCard(0, 0, "card_a");
            // The reinserted card is reported as different once; the next check then finds the
            // save intact.
            EXPECT_EQ(KTMCCheckSaveGame(), kMCDifferentCard);
        }
        EXPECT_EQ(KTMCCheckSaveGame(), 0);
        EXPECT_EQ(FileText(DataPath()), first);
        // Alma comes back over Bert, whose save was the one that failed.
        EXPECT_EQ(Load(), 0);
        EXPECT_STREQ(mCampaign->GetProfileName(0), "Alma");
    }
}

TEST_F(MemcardMgrTest, ScriptVerbsAndMessages) {
    struct {
        const char *msg;
        const char *answer;
    } kCases[] = {
        {"(x slot)", "\"1\""},
        {"(x space_needed)", "240640"},
        {"(x get_info)", "0"},
        {"(x check_save_game)", "-104"},
        {"(x localize mc_nocard)", "\"No card in slot 1: 235KB {x}\""},
        {"(x localize mc_missing)", "\"mc_missing_ps2\""},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(Printed(TheMemcardMgr->Handle(Parse(c.msg)->Array(0), true)), c.answer) << c.msg;
    }
    // An empty card at its default capacity: 8000 * 1024 = 8192000 bytes.
    EXPECT_EQ(TheMemcardMgr->Handle(Parse("(x space_available)")->Array(0), true).Int(), 8000 * 1024);
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("memcard", false), TheMemcardMgr);
    EXPECT_EQ(MemcardResultMsg(-106, 2048).Describe(), String("res:-106 free:2048"));
}
