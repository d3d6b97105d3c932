// The disc stand-in's file search and sector reads.
#include "platform/cdvd/CdvdReadControl.h"
#include "platform/ee/ClockControl.h"
#include "platform/host/HostIoControl.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Gives each test a small disc made from a host directory. The process id in the path keeps test
// programs running at the same time apart. One file fills more than one sector and the other only
// part of one, so rounding up to whole sectors matters.
class CdvdReadTest : public testing::Test {
protected:
    void SetUp() override {
        mDir = "/tmp/orv_cdvd_" + std::to_string(getpid());
        fs::create_directories(mDir + "/gen");
        std::ofstream(mDir + "/gen/one.bin", std::ios::binary) << std::string(3000, 'a');
        std::ofstream(mDir + "/gen/two.bin", std::ios::binary) << std::string(100, 'b');
        HostIoSetDiscRoot(mDir.c_str());
        CdvdResetDrive();
    }
    void TearDown() override {
        CdvdResetDrive();
        HostIoSetDiscRoot(".");
        fs::remove_all(mDir);
    }
    std::string mDir;
};

TEST_F(CdvdReadTest, FilesTakeSectorsInTheOrderTheyAreFound) {
    sceCdlFILE one, two, again;
    ASSERT_EQ(sceCdSearchFile(&one, "\\GEN\\ONE.BIN;1"), 1);
    ASSERT_EQ(sceCdSearchFile(&two, "\\gen\\two.bin;1"), 1);
    ASSERT_EQ(sceCdSearchFile(&again, "\\GEN\\ONE.BIN;1"), 1);
    EXPECT_EQ(one.size, 3000u);
    // 3000 bytes take two sectors of 2048, so the second file starts two further on. Searching for
    // the first file again returns its old place instead of giving it a new one.
    EXPECT_EQ(two.lsn, one.lsn + 2);
    EXPECT_EQ(again.lsn, one.lsn);
    EXPECT_EQ(sceCdSearchFile(&one, "\\GEN\\NONE.BIN;1"), 0);
}

TEST_F(CdvdReadTest, AReadEndsAfterItsTimeWithTheSectorsOrAnError) {
    sceCdlFILE one;
    ASSERT_EQ(sceCdSearchFile(&one, "\\GEN\\ONE.BIN;1"), 1);
    // Filled with a byte that neither the file nor the padding contains, so an early copy into the
    // buffer would show.
    std::string buf(3 * kCdSectorSize, 'z');
    sceCdRMode mode = {255, SCECdSpinNom, SCECdSecS2048, 0};
    // Asks for three sectors although the file fills less than two, to reach the disc beyond its
    // end.
    ASSERT_EQ(sceCdRead(one.lsn, 3, &buf[0], &mode), 1);
    EXPECT_EQ(sceCdRead(one.lsn, 1, &buf[0], &mode), 0) << "one command at a time";
    // With 1 the sync only asks, and returns 1 while the read is busy. With 0 it waits for the
    // end, which moves the clock on.
    EXPECT_EQ(sceCdSync(1), 1);
    EXPECT_EQ(buf[0], 'z') << "the data arrives when the read ends";
    uint64_t before = ClockCycles();
    EXPECT_EQ(sceCdSync(0), 0);
    EXPECT_GT(ClockCycles(), before);
    EXPECT_EQ(sceCdGetError(), SCECdErNO);
    EXPECT_EQ(buf.substr(0, 3000), std::string(3000, 'a'));
    // Past the file's end the disc holds zeros.
    EXPECT_EQ(buf[3000], 0);
    CdvdInjectReadErrors(1, SCECdErREAD);
    // The command is still accepted. The injected error shows only after the sync, and since just
    // one was injected, the same read then succeeds.
    ASSERT_EQ(sceCdRead(one.lsn, 1, &buf[0], &mode), 1);
    sceCdSync(0);
    EXPECT_EQ(sceCdGetError(), SCECdErREAD);
    ASSERT_EQ(sceCdRead(one.lsn, 1, &buf[0], &mode), 1);
    sceCdSync(0);
    EXPECT_EQ(sceCdGetError(), SCECdErNO);
}

// Streaming at the drive's speed: what has arrived, in order, the ring never overrun.
TEST_F(CdvdReadTest, StreamingTakesTheSectorsThatHaveArrived) {
    std::string big;
    // Each sector is filled with one letter, so a lost, repeated or swapped neighbour changes the
    // text. The letters start over after 26 sectors.
    for (int s = 0; s < 40; s++) big += std::string(kCdSectorSize, (char)('A' + s % 26));
    std::ofstream(mDir + "/gen/big.bin", std::ios::binary) << big;
    sceCdlFILE file;
    ASSERT_EQ(sceCdSearchFile(&file, "\\GEN\\BIG.BIN;1"), 1);
    struct Case {
        const char *what;
        int slowness;
    } cases[] = {{"the usual drive", 1}, {"a slow drive", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CdvdSetSlowness(c.slowness);
        // The ring holds 8 sectors, far fewer than the file's 40, so the stream has to refill it
        // while the test reads.
        ASSERT_EQ(sceCdStInit(8, 5, nullptr), 1);
        sceCdRMode mode = {0, 0, 0, 0};
        ASSERT_EQ(sceCdStStart(file.lsn, &mode), 1);
        std::string got;
        // Room for the 20 sectors asked for at the end.
        std::vector<unsigned int> buf(20 * kCdSectorSize / 4);
        // Starts at a value other than the expected one, so the check below proves that the call
        // wrote it.
        unsigned int error = 99;
        EXPECT_EQ(sceCdStRead(8, buf.data(), 0, &error), 0) << "nothing yet: the drive is seeking";
        EXPECT_EQ(error, (unsigned int)SCECdErNO);
        uint64_t start = ClockCycles();
        int polls = 0;
        // Polls every 100 microseconds for up to 4 sectors and appends just what came. Empty polls
        // are counted, to show that the reader did get ahead of the drive.
        while (got.size() < big.size()) {
            int n = sceCdStRead(4, buf.data(), 0, &error);
            ASSERT_LE(n, 4);
            got.append((const char *)buf.data(), (size_t)n * kCdSectorSize);
            polls += n == 0;
            ClockAdvance(ClockUsToCycles(100));
        }
        EXPECT_EQ(got, big);
        EXPECT_GT(polls, 0);
        uint64_t took = ClockCycles() - start;
        // At 400 microseconds or more a sector, 40 sectors take at least 16 ms on the usual drive
        // and 64 ms on the slow one.
        EXPECT_GE(took, (uint64_t)c.slowness * 40 * ClockUsToCycles(400));
        // A ring left full holds the drive: no more than 8 sectors wait after a long pause.
        ClockAdvance(ClockMsToCycles(100));
        EXPECT_EQ(sceCdStRead(20, buf.data(), 0, &error), 8);
        // Past the file the disc holds zeros.
        EXPECT_EQ(std::string((const char *)buf.data(), 16), std::string(16, '\0'));
        EXPECT_EQ(sceCdStStop(), 1);
        // A stopped stream gives nothing, so the next case has to initialise and start it again.
        EXPECT_EQ(sceCdStRead(1, buf.data(), 0, &error), 0);
    }
}

TEST_F(CdvdReadTest, AFailedStreamReadTakesNothingAndTheNextGoesOn) {
    sceCdlFILE one;
    ASSERT_EQ(sceCdSearchFile(&one, "\\GEN\\ONE.BIN;1"), 1);
    sceCdStInit(80, 5, nullptr);
    sceCdRMode mode = {0, 0, 0, 0};
    sceCdStStart(one.lsn, &mode);
    std::vector<unsigned int> buf(kCdSectorSize);
    unsigned int error = 0;
    // Injected after the stream has started, so the error falls to the first stream read and only
    // to that one.
    CdvdInjectReadErrors(1, SCECdErREAD);
    EXPECT_EQ(sceCdStRead(1, buf.data(), 1, &error), 0);
    EXPECT_EQ(error, (unsigned int)SCECdErREAD);
    EXPECT_EQ(sceCdStRead(1, buf.data(), 1, &error), 1) << "mode 1 waits for the sector";
    EXPECT_EQ(error, (unsigned int)SCECdErNO);
    // The file's first byte arrives with the second read, so the failed one did not move the
    // stream forward.
    EXPECT_EQ(((const char *)buf.data())[0], 'a');
}
