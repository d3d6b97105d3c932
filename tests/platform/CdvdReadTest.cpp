// The disc stand-in's file search and sector reads.
#include "platform/cdvd/CdvdReadControl.h"
#include "platform/ee/Clock.h"
#include "platform/host/HostIoControl.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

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
    EXPECT_EQ(two.lsn, one.lsn + 2);
    EXPECT_EQ(again.lsn, one.lsn);
    EXPECT_EQ(sceCdSearchFile(&one, "\\GEN\\NONE.BIN;1"), 0);
}

TEST_F(CdvdReadTest, AReadEndsAfterItsTimeWithTheSectorsOrAnError) {
    sceCdlFILE one;
    ASSERT_EQ(sceCdSearchFile(&one, "\\GEN\\ONE.BIN;1"), 1);
    std::string buf(3 * kCdSectorSize, 'z');
    sceCdRMode mode = {255, SCECdSpinNom, SCECdSecS2048, 0};
    ASSERT_EQ(sceCdRead(one.lsn, 3, &buf[0], &mode), 1);
    EXPECT_EQ(sceCdRead(one.lsn, 1, &buf[0], &mode), 0) << "one command at a time";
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
    ASSERT_EQ(sceCdRead(one.lsn, 1, &buf[0], &mode), 1);
    sceCdSync(0);
    EXPECT_EQ(sceCdGetError(), SCECdErREAD);
    ASSERT_EQ(sceCdRead(one.lsn, 1, &buf[0], &mode), 1);
    sceCdSync(0);
    EXPECT_EQ(sceCdGetError(), SCECdErNO);
}
