// A test card sent to the GS by an IMAGE transfer over VIF1, named by the display registers,
// comes out of the video output as a PNG equal to it, and the chain's dump lists cleanly.
#include "platform/ee/Clock.h"
#include "platform/GraphicsTestSupport.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaDumpControl.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/Regs.h"
#include "platform/host/HostVideo.h"
#include "render_ps2/DmaDebugDump.h"
#include "utl/Mem.h"
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes a computed picture into DMA memory, wraps it in a hand-built VIF1 chain, starts the
// channel through its registers and compares the first PNG with the source pixels. The dump
// recorded on the way is then listed twice, in process and by dmatool. Device faults collect in
// one global list, which the fixture clears before each run, and both drain modes take the same
// path. A separate test checks dmatool's exit codes on files it writes itself.
const int kWidth = 640, kHeight = 448, kSliceRows = 64;

std::vector<std::string> gFaults;
void Record(const char *text) { gFaults.push_back(text); }

// Red sits in the low byte and alpha is 0x80. The upper half is eight bars of 80 pixels, so x / 80
// stays within 0 to 7 up to x = 639. Below, red ramps across, green ramps down and blue is x ^ y:
// (639, 447) gives 0x80C0FFFF.
uint32_t Card(int x, int y) {
    static const uint32_t kBars[8] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0xFF0000, 0x000000};
    if (y < kHeight / 2) return kBars[x / 80] | 0x80000000u;
    return (uint32_t)(x * 255 / (kWidth - 1)) | (uint32_t)(y * 255 / (kHeight - 1)) << 8 | (uint32_t)((x ^ y) & 0xFF) << 16 |
           0x80000000u;
}

class TestCardTest : public testing::TestWithParam<DmacDrain> {
protected:
    void SetUp() override {
        GraphicsPowerOn();
        DmacSetDrainMode(GetParam());
        gFaults.clear();
        mOld = DeviceSetFaultHandler(Record);
        // The process id and the mode's suffix keep the folders of concurrent runs apart.
        mDir = testing::TempDir() + "/testcard_" + std::to_string(getpid()) + (GetParam() ? "_lazy" : "_eager");
        mkdir(mDir.c_str(), 0777);
    }
    void TearDown() override {
        HostVideoClose();
        std::string none;
        DmaDumpRequest("", none);
        DeviceSetFaultHandler(mOld);
        GraphicsPowerOn();
        std::string cmd = "rm -rf '" + mDir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    DeviceFaultFunc *mOld = nullptr;
    std::string mDir;
};

INSTANTIATE_TEST_SUITE_P(Drain, TestCardTest, testing::Values(kDmacDrainEager, kDmacDrainLazy),
                         [](const testing::TestParamInfo<DmacDrain> &i) { return i.param ? "Lazy" : "Eager"; });

TEST_P(TestCardTest, ATestCardComesOutOfTheVideoOutputAndItsChainListsCleanly) {
    ASSERT_EQ(sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD), 0);
    std::string error, dump = mDir + "/card.dmad";
    ASSERT_TRUE(HostVideoSetOutputDir(mDir.c_str(), error)) << error;
    ASSERT_TRUE(DmaDumpRequest(dump.c_str(), error)) << error;

    uint32_t *image = (uint32_t *)DmaAlloc(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) image[y * kWidth + x] = Card(x, y);
    // A DMA tag counts quadwords in 16 bits and a GIF tag loops in 15, so the whole image, 71680
    // quadwords, fits neither. Seven slices of 640 * 64 * 4 / 16 = 10240 do.
    const int slices = kHeight / kSliceRows, sliceQw = kWidth * kSliceRows * 4 / 16;
    // Exactly 36 quadwords: seven for the register setup, four for each of seven slices and one
    // END tag. A quadword added below must be counted here too.
    uint32_t *chain = (uint32_t *)DmaAlloc((8 + slices * 4) * 16);
    uint32_t *w = chain;
    auto qw = [&w](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        w[0] = a, w[1] = b, w[2] = c, w[3] = d;
        w += 4;
    };
    auto qw64 = [&qw](uint64_t lo, uint64_t hi) { qw((uint32_t)lo, (uint32_t)(lo >> 32), (uint32_t)hi, (uint32_t)(hi >> 32)); };
    // The transfer's registers through A+D, then the image a slice at a time.
    qw(6 | 1 << 28, 0, 0, 0);
    // DIRECT takes the last word, behind three NOPs, so that its data starts on the next quadword.
    // Its 5 covers the GIF tag and four register writes.
    qw(0, 0, 0, 0x50000000 | 5);
    qw64(4 | 1ull << 15 | 1ull << 60, 0xE);
    // The upper half describes the destination: base 0 and a buffer width in units of 64 pixels,
    // here 10.
    qw64((uint64_t)(0 | (kWidth / 64) << 16 | PSMCT32 << 24) << 32, GS_BITBLTBUF);
    qw64(0, GS_TRXPOS);
    qw64(kWidth | (uint64_t)kHeight << 32, GS_TRXREG);
    // Writing TRXDIR starts the transfer, so the other three registers must be set before it.
    qw64(0, GS_TRXDIR);
    for (int s = 0; s < slices; s++) {
        qw(2 | 1 << 28, 0, 0, 0);
        // The count runs on past this DMA tag: one GIF tag plus the 10240 quadwords that the REF
        // brings in.
        qw(0, 0, 0, 0x50000000 | (sliceQw + 1));
        qw64((uint64_t)sliceQw | 1ull << 15 | 2ull << 58, 0);
        qw(sliceQw | 3 << 28, DmaPhysical(image + s * kSliceRows * kWidth), 0, 0);
    }
    qw(7 << 28, 0, 0, 0);

    // With QWC at zero the channel begins by fetching the tag at TADR. CHCR comes last because its
    // STR bit starts the transfer.
    RegWrite(D1_QWC, 0);
    RegWrite(D1_TADR, DmaPhysical(chain));
    RegWrite(D1_CHCR, D_CHCR_STR | D_CHCR_MOD_CHAIN | D_CHCR_DIR);
    while (RegRead(D1_CHCR) & D_CHCR_STR) ASSERT_TRUE(gFaults.empty()) << gFaults[0];

    sceGsDispEnv env;
    sceGsSetDefDispEnv(&env, SCE_GS_PSMCT32, kWidth, kHeight, 0, 0);
    sceGsPutDispEnv(&env);
    sceGsSyncV(0);
    ASSERT_TRUE(gFaults.empty()) << gFaults[0];

    std::vector<uint32_t> png;
    int pw, ph;
    ASSERT_TRUE(HostVideoReadPng((mDir + "/frame_00001.png").c_str(), png, pw, ph, error)) << error;
    ASSERT_EQ(pw, kWidth);
    ASSERT_EQ(ph, kHeight);
    int wrong = 0;
    // Only colour is compared: the card's alpha of 0x80 is replaced by the 0xFF expected in the
    // PNG.
    for (int i = 0; i < kWidth * kHeight; i++) wrong += png[i] != ((image[i] & 0xFFFFFF) | 0xFF000000u);
    EXPECT_EQ(wrong, 0);

    DmaDump saved;
    ASSERT_TRUE(DmaDumpRead(dump.c_str(), saved, error)) << error;
    std::string listing, errors;
    EXPECT_EQ(DmaDebugListDump(saved, "", listing, errors), 0u) << errors;
    EXPECT_NE(listing.find("GS TRXDIR"), std::string::npos);
    // Seven REF tags, one a slice, of 10240 quadwords each make 71680.
    EXPECT_NE(listing.find("  REF            7       71680"), std::string::npos) << listing;

    std::string cmd = std::string(DMATOOL_PATH) + " list '" + dump + "' > '" + mDir + "/listing.txt' 2> '" + mDir + "/errors.txt'";
    int status = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    FILE *f = fopen((mDir + "/errors.txt").c_str(), "r");
    ASSERT_TRUE(f);
    // End of file on the first read means that the error file is empty.
    EXPECT_EQ(fgetc(f), EOF) << "dmatool wrote errors";
    fclose(f);
    DmaFree(chain);
    DmaFree(image);
}

TEST(DmatoolTest, AnUnreadableDumpAndAStopExitWithOne) {
    std::string dir = testing::TempDir() + "/dmatool_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0777);
    auto run = [](const std::string &args) {
        int status = system((std::string(DMATOOL_PATH) + " " + args + " > /dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("list " + dir + "/missing.dmad"), 1);
    FILE *f = fopen((dir + "/bad.dmad").c_str(), "wb");
    fputs("DMAX", f);
    fclose(f);
    EXPECT_EQ(run("list " + dir + "/bad.dmad"), 1);
    // A chain whose one tag is CALL without a target the dump holds: a stop.
    DmaDump d;
    // Tag id 5 is CALL, and its target 0x08200000 lies outside the only 16 bytes added, at
    // 0x08100000.
    uint32_t tag[4] = {5u << 28, 0x08200000, 0, 0};
    d.tadr = 0x08100000;
    // STR, chain mode and the from-memory direction, as the test above sets them.
    d.chcr = 0x105;
    d.Add(0x08100000, (const uint8_t *)tag, 16);
    std::string error;
    ASSERT_TRUE(DmaDumpWrite(d, (dir + "/stop.dmad").c_str(), error)) << error;
    EXPECT_EQ(run("list " + dir + "/stop.dmad"), 1);
    EXPECT_EQ(run("list " + dir + "/stop.dmad -w"), 1);
    // A missing file argument has its own exit code, apart from the 1 of a failed listing.
    EXPECT_EQ(run("list"), 2);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

}
