// The memory card layer over the card stand-in: each result code where it arises, listings,
// the save directory, and saves that survive every injected fault.
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/MemCard.h"
#include "os/ThreadCall.h"
#include "platform/ee/Kernel.h"
#include "platform/ee/ScfControl.h"
#include "platform/mc/Mc.h"
#include "platform/mc/McDevice.h"
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kSaveSize = 138240;

std::vector<char> Bytes(int n, char seed) {
    std::vector<char> v(n);
    for (int i = 0; i < n; i++) v[i] = (char)(seed + i * 7);
    return v;
}

class MemCardTest : public testing::Test {
protected:
    void SetUp() override {
        mRoot = "/tmp/orv_memcard_" + std::to_string(getpid());
        fs::remove_all(mRoot);
        McReset();
        McSetRoot(mRoot.c_str());
        // A formatted card in port 0, there since power-on.
        McInsertCard(0, 0, "card_a");
        fs::create_directories(mRoot + "/card_a");
        MCInit();
    }
    void TearDown() override {
        MCTerminate();
        EXPECT_EQ(McOpenFiles(), 0);
        McReset();
        fs::remove_all(mRoot);
    }
    // A save directory as the career writes it.
    int Save(const char *dir, const std::vector<char> &data) {
        sceMcIconSys icon;
        MCInitPS2IconData(icon, nullptr);
        return MCCreatePSDir(0, dir, icon, "save.dat", data.data(), (int)data.size());
    }
    std::vector<char> Load(const char *name, int bytes, int &result) {
        std::vector<char> buf(bytes);
        result = MCReadFile(0, name, buf.data(), bytes);
        return buf;
    }
    std::string mRoot;
};

} // namespace

TEST_F(MemCardTest, InfoTellsNoCardNoFormatADifferentCardAndFreeSpace) {
    int free = 0;
    EXPECT_EQ(MCGetInfo(0, free), kMCNoError);
    EXPECT_EQ(free, 8000 * 1024);
    // Card 1 is port 1, slot 0: empty.
    EXPECT_EQ(MCGetInfo(1, free), kMCNoCard);
    // A new card without a file system.
    McInsertCard(1, 0, "card_new");
    EXPECT_EQ(MCGetInfo(1, free), kMCNoFormat);
    EXPECT_EQ(MCFormat(1), kMCNoError);
    EXPECT_EQ(MCGetInfo(1, free), kMCNoError);
    // Another card, with a file system, swapped in: once different, then the same.
    fs::create_directories(mRoot + "/card_b");
    McInsertCard(0, 0, "card_b");
    EXPECT_EQ(MCGetInfo(0, free), kMCDifferentCard);
    EXPECT_EQ(MCGetInfo(0, free), kMCNoError);
    // Cards 2 and 3 have no position without a multitap.
    EXPECT_EQ(MCGetInfo(2, free), kMCNoCard);
    EXPECT_EQ(MCFormat(3), kMCNoCard);
}

TEST_F(MemCardTest, CardPositionsFollowTheMultitap) {
    struct Case {
        bool mtap0, mtap1;
        int card, port, slot;
    } cases[] = {
        {false, false, 0, 0, 0}, {false, false, 1, 1, 0}, {false, false, 2, -1, -1}, {false, true, 1, -1, -1},
        {true, false, 1, 0, 1},  {true, true, 3, 0, 3},
    };
    for (const Case &c : cases) {
        MCSetMtapConfig(c.mtap0, c.mtap1);
        EXPECT_EQ(GetMCPort(c.card), c.port) << c.mtap0 << c.mtap1 << c.card;
        EXPECT_EQ(GetMCSlot(c.card), c.slot) << c.mtap0 << c.mtap1 << c.card;
    }
    MCSetMtapConfig(false, false);
}

TEST_F(MemCardTest, FilesAndDirectoriesGiveTheirCodes) {
    std::vector<char> data = Bytes(5000, 3);
    EXPECT_EQ(MCMkDir(0, "GAME"), kMCNoError);
    EXPECT_EQ(MCMkDir(0, "GAME"), kMCNoError) << "an existing directory";
    EXPECT_EQ(MCMkDir(0, "NOPE/SUB"), kMCFailed);
    EXPECT_EQ(MCWriteFile(0, "GAME/a.dat", data.data(), (int)data.size()), kMCNoError);
    int r;
    EXPECT_EQ(Load("GAME/a.dat", 5000, r), data);
    EXPECT_EQ(r, kMCNoError);
    Load("GAME/missing.dat", 10, r);
    EXPECT_EQ(r, kMCFileError);
    Load("GAME/a.dat", 6000, r);
    EXPECT_EQ(r, kMCCorruptFile) << "a read of more bytes than the file holds";
    // Names that would leave the card are refused.
    EXPECT_EQ(MCWriteFile(0, "../escape", data.data(), 10), kMCFileError);
    EXPECT_FALSE(fs::exists(mRoot + "/escape"));
    // Deleting: a missing file is no failure, a directory that is not empty is.
    EXPECT_EQ(MCDelete(0, "GAME/missing.dat"), kMCNoError);
    EXPECT_EQ(MCRemoveDir(0, "GAME"), kMCFileError);
    EXPECT_EQ(MCDelete(0, "GAME/a.dat"), kMCNoError);
    EXPECT_EQ(MCRemoveDir(0, "GAME"), kMCNoError);
    EXPECT_FALSE(fs::exists(mRoot + "/card_a/GAME"));
    McRemoveCard(0, 0);
    EXPECT_EQ(MCMkDir(0, "GAME"), kMCNoCard);
    EXPECT_EQ(MCDelete(0, "GAME"), kMCNoCard);
    EXPECT_EQ(MCGetDir(0, "*"), kMCNoCard);
}

TEST_F(MemCardTest, AFullCardRefusesTheWriteAndClosesTheFile) {
    ASSERT_EQ(MCMkDir(0, "GAME"), kMCNoError);
    std::vector<char> old = Bytes(3000, 1);
    ASSERT_EQ(MCWriteFile(0, "GAME/save.dat", old.data(), (int)old.size()), kMCNoError);
    // Room for one cluster more than the card holds now.
    McSetCapacity(0, 0, 5);
    std::vector<char> big = Bytes(20000, 2);
    EXPECT_EQ(MCWriteFile(0, "GAME/save.dat", big.data(), (int)big.size()), kMCNotEnoughSpace);
    EXPECT_EQ(McOpenFiles(), 0);
    int r;
    EXPECT_EQ(Load("GAME/save.dat", 3000, r), old);
    EXPECT_EQ(r, kMCNoError);
    EXPECT_EQ(MCMkDir(0, "A"), kMCNoError);
    EXPECT_EQ(MCMkDir(0, "B"), kMCNotEnoughSpace);
}

TEST_F(MemCardTest, ASaveInterruptedByAnyFaultLeavesThePreviousSaveReadable) {
    std::vector<char> first = Bytes(kSaveSize, 10);
    ASSERT_EQ(Save("BASAVE", first), kMCNoError);
    struct Case {
        McFault fault;
        int after;
        int result;
    } cases[] = {
        {kMcFaultWrite, 0, kMCFileError},
        {kMcFaultWrite, 70000, kMCFileError},
        {kMcFaultWrite, kSaveSize - 1, kMCFileError},
        // Pulled during the write: the layer reports the file, not the card.
        {kMcFaultPull, 50000, kMCFileError},
    };
    for (const Case &c : cases) {
        McInjectWriteFault(0, 0, c.after, c.fault);
        std::vector<char> second = Bytes(kSaveSize, 99);
        EXPECT_EQ(MCWriteFile(0, "BASAVE/save.dat", second.data(), kSaveSize), c.result) << c.after;
        EXPECT_EQ(McOpenFiles(), 0);
        McInsertCard(0, 0, "card_a");
        int free;
        MCGetInfo(0, free);
        int r;
        EXPECT_EQ(Load("BASAVE/save.dat", kSaveSize, r), first) << c.after;
        EXPECT_EQ(r, kMCNoError);
    }
    // Nothing of the failed writes is left on the card.
    ASSERT_EQ(MCGetDir(0, "BASAVE/*"), kMCNoError);
    EXPECT_EQ(MCDirEntries().size(), 5u);
    EXPECT_EQ(MCValidatePSDir("BASAVE", "save.dat", kSaveSize), kMCNoError);
    // A write that goes through replaces the save whole.
    std::vector<char> third = Bytes(kSaveSize, 55);
    EXPECT_EQ(MCWriteFile(0, "BASAVE/save.dat", third.data(), kSaveSize), kMCNoError);
    int r;
    EXPECT_EQ(Load("BASAVE/save.dat", kSaveSize, r), third);
}

TEST_F(MemCardTest, AListingHoldsAtMost64EntriesWithTheirSizesAndLocalTimes) {
    ASSERT_EQ(MCMkDir(0, "MANY"), kMCNoError);
    char one = 'x';
    for (int i = 0; i < 70; i++) {
        char name[32];
        snprintf(name, sizeof(name), "MANY/f%02d", i);
        ASSERT_EQ(MCWriteFile(0, name, &one, 1), kMCNoError);
    }
    ASSERT_EQ(MCGetDir(0, "MANY/*"), kMCNoError);
    const std::vector<MCDirEntry> &list = MCDirEntries();
    ASSERT_EQ(list.size(), 64u);
    EXPECT_STREQ(list[0].mName, ".");
    EXPECT_STREQ(list[1].mName, "..");
    EXPECT_STREQ(list[2].mName, "f00");
    EXPECT_EQ(list[2].mSize, 1);
    EXPECT_NE(MCFindFileEntry("f61"), nullptr);
    EXPECT_EQ(MCFindFileEntry("f69"), nullptr);
    // Times are local (the console's time zone): month from 0, years from 1900.
    EXPECT_LT(list[2].mModified[4], 12);
    EXPECT_GE(list[2].mModified[5], 100);
    // Deleting the listed files leaves those the listing had no room for.
    MCDeleteCurFiles(0, "MANY");
    ASSERT_EQ(MCGetDir(0, "MANY/*"), kMCNoError);
    EXPECT_EQ(MCDirEntries().size(), 2u + 8u);
    EXPECT_EQ(MCGetDir(0, "NOSUCH/*"), kMCFileError);
    EXPECT_TRUE(MCDirEntries().empty());
}

TEST_F(MemCardTest, ASaveDirectoryIsCheckedBySizes) {
    std::vector<char> data = Bytes(1000, 4);
    ASSERT_EQ(Save("SAVE1", data), kMCNoError);
    ASSERT_EQ(MCGetDir(0, "SAVE1/*"), kMCNoError);
    EXPECT_EQ(MCValidatePSDir("SAVE1", "save.dat", 1000), kMCNoError);
    EXPECT_EQ(MCValidatePSDir("SAVE1", "save.dat", 1001), kMCCorruptFile);
    EXPECT_EQ(MCValidateFile("icon.sys", kMCIconSysSize), kMCNoError);
    EXPECT_EQ(MCValidateFile("nosuch", 1), kMCFileError);
    // An icon description one byte short (a write without truncation keeps a longer file's tail).
    ASSERT_EQ(MCDelete(0, "SAVE1/icon.sys"), kMCNoError);
    std::vector<char> icon(963, 0);
    ASSERT_EQ(MCWriteFile(0, "SAVE1/icon.sys", icon.data(), 963), kMCNoError);
    ASSERT_EQ(MCGetDir(0, "SAVE1/*"), kMCNoError);
    EXPECT_EQ(MCValidatePSDir("SAVE1", "save.dat", 1000), kMCCorruptFile);
    MCGetDir(0, "NONE/*");
    EXPECT_EQ(MCValidatePSDir("NONE", "save.dat", 1000), kMCFileError);
    // The marker file holds "dummydata" and its terminator.
    std::ifstream marker(mRoot + "/card_a/SAVE1/SAVE1", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::string("dummydata", 10));
}

TEST_F(MemCardTest, TheIconDescriptionIsLaidOutAsTheConsoleReadsIt) {
    DataInit();
    DataArray *cfg = DataReadString("(bg_transparency 64) (bg_colors (1 2 3) (4 5 6) (7 8 9) (10 11 12))"
                                    " (lit_dirs (0.5 0 0) (0 1 0) (0 0 1)) (lit_colors (1 1 1) (0.5 0.5 0.5) (0 0 0))"
                                    " (ambient 0.25 0.25 0.25) (file \"icon.ico\")");
    sceMcIconSys icon;
    MCInitPS2IconData(icon, cfg);
    MCSetPS2IconTitle(icon, "Band Save", 5);
    unsigned char b[kMCIconSysSize];
    MCIconSysBytes(icon, b);
    cfg->Release();
    DataTerminate();
    auto i32 = [&](int at) { int v; memcpy(&v, b + at, 4); return v; };
    auto f32 = [&](int at) { float v; memcpy(&v, b + at, 4); return v; };
    EXPECT_EQ(std::string((char *)b, 4), "PS2D");
    EXPECT_EQ(b[6] | b[7] << 8, 10);
    EXPECT_EQ(i32(12), 64);
    EXPECT_EQ(i32(16), 1);
    EXPECT_EQ(i32(16 + 16 * 3 + 8), 12);
    EXPECT_EQ(f32(80), 0.5f);
    EXPECT_EQ(f32(128 + 16), 0.5f);
    EXPECT_EQ(f32(176), 0.25f);
    // "B" in full-width Shift-JIS, lead byte first.
    EXPECT_EQ(b[192], 0x82);
    EXPECT_EQ(b[193], 0x61);
    EXPECT_STREQ((char *)b + 260, "icon.ico");
    EXPECT_STREQ((char *)b + 324, "icon.ico");
    EXPECT_STREQ((char *)b + 388, "icon.ico");
    // A title too long for the field is cut, never written past it.
    MCSetPS2IconTitle(icon, "A title much longer than thirty-three characters", 40);
    EXPECT_EQ(icon.mTitle[66], 0);
    EXPECT_EQ(icon.mLineBreak, 66);
}

TEST_F(MemCardTest, CardTimesBecomeLocalTime) {
    EXPECT_EQ(to_BCD(59), 0x59);
    EXPECT_EQ(from_BCD(0x47), 47);
    // Japan's 2006-01-01 05:00 is 2005-12-31 15:00 five hours west of GMT.
    ScfSetRetail(SCE_ENGLISH_LANGUAGE, -300, false);
    sceMcStDateTime t = {0, 30, 0, 5, 1, 1, 2006};
    ConvertToLocalTime(t);
    EXPECT_EQ(t.Year, 2005);
    EXPECT_EQ(t.Month, 12);
    EXPECT_EQ(t.Day, 31);
    EXPECT_EQ(t.Hour, 15);
    EXPECT_EQ(t.Sec, 30);
    ScfSetDevelopment();
}

namespace {

int gFramesDuringSave = 0;
int gSaveResult = 1;
std::vector<char> gSaveData;

int SaveOnWorker() {
    sceMcIconSys icon;
    MCInitPS2IconData(icon, nullptr);
    return MCCreatePSDir(0, "WORKER", icon, "save.dat", gSaveData.data(), (int)gSaveData.size());
}

void SaveDone(int result) { gSaveResult = result; }

void Woken(int, unsigned short, void *arg) { iWakeupThread((int)(intptr_t)arg); }

} // namespace

TEST_F(MemCardTest, ASaveOnTheWorkerLetsTheFramesRun) {
    ThreadCallInit();
    gSaveData = Bytes(kSaveSize, 77);
    gSaveResult = 1;
    gFramesDuringSave = 0;
    ASSERT_TRUE(ThreadCall(SaveOnWorker, SaveDone));
    while (gSaveResult == 1 && gFramesDuringSave < 1000) {
        ThreadCallPoll();
        SetAlarm(263, Woken, (void *)(intptr_t)GetThreadId());
        SleepThread();
        gFramesDuringSave++;
    }
    ThreadCallTerminate();
    EXPECT_EQ(gSaveResult, kMCNoError);
    // The card takes its time; the main loop went on meanwhile.
    EXPECT_GT(gFramesDuringSave, 3);
    int r;
    EXPECT_EQ(Load("WORKER/save.dat", kSaveSize, r), gSaveData);
}
