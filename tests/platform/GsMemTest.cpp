/*
 * Pins down where pixels of the GS formats lie in local memory and how transfers move them. The
 * address tests call GsMemory's static functions and compare with tables, first for the blocks of
 * a page, then for the pixels inside a block. The transfer tests go through the shared device:
 * data is uploaded in a GIF packet or written directly, copied within local memory by register
 * writes, then read back. The tests of formats that share a word and of wrapping at the end of
 * memory use a GsMemory of their own.
 */
#include "GraphicsTestSupport.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsMem.h"
#include <random>

namespace {

// The block numbers of one page as the GS documentation draws them, row by row.
const int kCt32[] = {0, 1, 4, 5, 16, 17, 20, 21, 2, 3, 6, 7, 18, 19, 22, 23, 8, 9, 12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
// Each depth table is its colour counterpart with bits 3 and 4 of the block number flipped: 0
// becomes 24, 16 becomes 8.
const int kZ32[] = {24, 25, 28, 29, 8, 9, 12, 13, 26, 27, 30, 31, 10, 11, 14, 15, 16, 17, 20, 21, 0, 1, 4, 5, 18, 19, 22, 23, 2, 3, 6, 7};
const int kCt16[] = {0, 2, 8, 10, 1, 3, 9, 11, 4, 6, 12, 14, 5, 7, 13, 15, 16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};
const int kCt16S[] = {0, 2, 16, 18, 1, 3, 17, 19, 8, 10, 24, 26, 9, 11, 25, 27, 4, 6, 20, 22, 5, 7, 21, 23, 12, 14, 28, 30, 13, 15, 29, 31};
const int kZ16[] = {24, 26, 16, 18, 25, 27, 17, 19, 28, 30, 20, 22, 29, 31, 21, 23, 8, 10, 0, 2, 9, 11, 1, 3, 12, 14, 4, 6, 13, 15, 5, 7};
const int kZ16S[] = {24, 26, 8, 10, 25, 27, 9, 11, 16, 18, 0, 2, 17, 19, 1, 3, 28, 30, 12, 14, 29, 31, 13, 15, 20, 22, 4, 6, 21, 23, 5, 7};

struct BlockCase {
    int psm;
    int blockW, blockH, cols; // block size in pixels, blocks across a page
    const int *table;
};

// Formats that live inside 32-bit pixels share the 32-bit order. PSMT8 and PSMT4 reuse colour
// tables with larger blocks, so their page is still 32 blocks but 128 pixels wide.
const BlockCase kBlocks[] = {
    {PSMCT32, 8, 8, 8, kCt32},   {PSMCT24, 8, 8, 8, kCt32},   {PSMT8H, 8, 8, 8, kCt32},   {PSMT4HL, 8, 8, 8, kCt32},
    {PSMT4HH, 8, 8, 8, kCt32},   {PSMZ32, 8, 8, 8, kZ32},     {PSMZ24, 8, 8, 8, kZ32},    {PSMCT16, 16, 8, 4, kCt16},
    {PSMCT16S, 16, 8, 4, kCt16S}, {PSMZ16, 16, 8, 4, kZ16},   {PSMZ16S, 16, 8, 4, kZ16S}, {PSMT8, 16, 16, 8, kCt32},
    {PSMT4, 32, 16, 4, kCt16},
};

TEST(GsMemTest, EachFormatNumbersThePagesBlocksInItsDocumentedOrder) {
    for (const BlockCase &c : kBlocks) {
        SCOPED_TRACE(GsPsmName(c.psm));
        int bw = GsPageWidth(c.psm) / 64;
        for (int b = 0; b < 32; b++) {
            int bx = b % c.cols, by = b / c.cols;
            // A block is 64 words. In PSMCT32, b = 9 is column 1, row 1, so pixel (8, 8), and must
            // fall in block 3.
            uint32_t word = GsMemory::PixelWord(c.psm, 0, bw, bx * c.blockW, by * c.blockH);
            EXPECT_EQ((int)word / 64, c.table[b]) << "block column " << bx << " row " << by;
        }
        // Pages follow left to right, BW / page width to a row, then down.
        EXPECT_EQ(GsMemory::PixelWord(c.psm, 0, 2 * bw, GsPageWidth(c.psm), 0) / 2048, 1u);
        // The buffer is two pages wide here, so the page below the first is number 2.
        EXPECT_EQ(GsMemory::PixelWord(c.psm, 0, 2 * bw, 0, GsPageHeight(c.psm)) / 2048, 2u);
        // The base pointer counts blocks.
        EXPECT_EQ(GsMemory::PixelWord(c.psm, 3, bw, 0, 0) - GsMemory::PixelWord(c.psm, 0, bw, 0, 0), 3u * 64);
    }
}

// PixelAddress counts in pixels of the format: words, halfwords, bytes or nibbles. The x range
// stays inside the first block, so the numbers show the order within it. In PSMT8, row 0 starts at
// 0 but row 4, in the next 64 bytes, starts at 96 = 64 + 32, because the halves swap from one
// column to the next.
TEST(GsMemTest, PixelsInsideABlockFollowTheColumnOrders) {
    struct Case {
        int psm, y;
        std::vector<int> units; // for x = 0, 1, 2 ...
    } cases[] = {
        {PSMCT32, 0, {0, 1, 4, 5, 8, 9, 12, 13}},
        {PSMCT32, 1, {2, 3, 6, 7, 10, 11, 14, 15}},
        {PSMCT32, 2, {16, 17, 20, 21, 24, 25, 28, 29}},
        {PSMCT16, 0, {0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27}},
        {PSMCT16, 1, {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31}},
        {PSMT8, 0, {0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54}},
        {PSMT8, 2, {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23}},
        {PSMT8, 4, {96, 100, 112, 116, 64, 68, 80, 84, 98, 102, 114, 118, 66, 70, 82, 86}},
        {PSMT4, 0, {0, 8, 32, 40, 64, 72, 96, 104, 2, 10, 34, 42, 66, 74, 98, 106,
                    4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110}},
        {PSMT4, 2, {65, 73, 97, 105, 1, 9, 33, 41, 67, 75, 99, 107, 3, 11, 35, 43,
                    69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(GsPsmName(c.psm)) + " row " + std::to_string(c.y));
        for (size_t x = 0; x < c.units.size(); x++)
            EXPECT_EQ((int)GsMemory::PixelAddress(c.psm, 0, 2, (int)x, c.y), c.units[x]) << "x " << x;
    }
}

TEST(GsMemTest, HighFormatsLiveInTheTopOfThirtyTwoBitPixelsAnd24BitKeepsTheTopByte) {
    GsMemory mem;
    struct Case {
        int psm;
        uint32_t value, before, after;
    } cases[] = {
        {PSMT8H, 0xAB, 0x00123456, 0xAB123456}, {PSMT4HL, 0xC, 0xF0123456, 0xFC123456},
        {PSMT4HH, 0xD, 0x0F123456, 0xDF123456}, {PSMCT24, 0xABCDEF, 0x77000000, 0x77ABCDEF},
        {PSMZ24, 0x123456, 0x88FFFFFF, 0x88123456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(GsPsmName(c.psm));
        int x = 13, y = 7;
        // PSMZ24 has to be laid over PSMZ32: depth formats number their blocks differently, so a
        // PSMCT32 pixel at the same place would be another word.
        int base = c.psm == PSMZ24 ? PSMZ32 : PSMCT32;
        mem.WritePixel(base, 32, 1, x, y, c.before);
        mem.WritePixel(c.psm, 32, 1, x, y, c.value);
        EXPECT_EQ(mem.ReadPixel(base, 32, 1, x, y), c.after);
        EXPECT_EQ(mem.ReadPixel(c.psm, 32, 1, x, y), c.value);
    }
}

class GsTransferTest : public GraphicsTest {};
GRAPHICS_TEST_P(GsTransferTest);

// Host to local through the GIF, local to local, and back to the host through the store image.
TEST_P(GsTransferTest, RectanglesComeBackAsTheyWentInEachWayAndFormat) {
    const int kFormats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT4, PSMT8H,
                            PSMT4HL, PSMT4HH, PSMZ32, PSMZ24, PSMZ16, PSMZ16S};
    std::mt19937 gen(7);
    for (int psm : kFormats) {
        SCOPED_TRACE(GsPsmName(psm));
        // Starts off a block edge and is not a whole number of blocks in size, so rows begin and
        // end partway through blocks.
        const int w = 38, h = 11, x0 = 3, y0 = 5, bw = 4;
        int bytes = w * h * GsPsmBits(psm) / 8;
        // Rounded up to whole quadwords: at 4 bits, 418 pixels are 209 bytes and take 14. The
        // padding is left out of the comparison.
        int qwc = (bytes + 15) / 16;
        Quads q(qwc + 8);
        // This tag does not end the packet, because the IMAGE tag follows in it. TRXDIR has to be
        // the last of the four writes, as it starts the transfer that the others describe.
        q.Put64(GifTag(4, false, 0, 1), 0xE);
        q.Put64((uint64_t)(64 | bw << 16 | psm << 24) << 32 | 0, GS_BITBLTBUF);
        q.Put64((uint64_t)(x0 | y0 << 16) << 32, GS_TRXPOS);
        q.Put64(w | (uint64_t)h << 32, GS_TRXREG);
        q.Put64(0, GS_TRXDIR);
        q.Put64(GifTag(qwc, true, 2, 0), 0);
        std::vector<uint8_t> data(qwc * 16);
        for (int i = 0; i < bytes; i++) data[i] = (uint8_t)gen();
        memcpy(q.Word(q.Pos()), data.data(), qwc * 16);
        q.Seek(q.Pos() + qwc);
        StartNormal(kDmaGif, q.Addr(0), q.Pos());
        ASSERT_TRUE(Wait(kDmaGif)) << AllFaults();
        // A copy elsewhere, then both read back.
        GsDevice &gs = TheGs();
        // The source is in the low half and the destination in the high half. The copy goes to (1,
        // 2), so it lines up with the blocks differently than the source at (3, 5).
        gs.WriteReg(GS_BITBLTBUF, 64 | bw << 16 | psm << 24 | (uint64_t)(1024 | bw << 16 | psm << 24) << 32);
        gs.WriteReg(GS_TRXPOS, x0 | y0 << 16 | (uint64_t)(1 | 2 << 16) << 32);
        gs.WriteReg(GS_TRXREG, w | (uint64_t)h << 32);
        gs.WriteReg(GS_TRXDIR, 2);
        for (int copy = 0; copy < 2; copy++) {
            sceGsStoreImage store;
            if (copy) sceGsSetDefStoreImage(&store, 1024, bw, psm, 1, 2, w, h);
            else sceGsSetDefStoreImage(&store, 64, bw, psm, x0, y0, w, h);
            std::vector<u_long128> back(store.bytes / 16);
            ASSERT_EQ(sceGsExecStoreImage(&store, back.data()), 0);
            EXPECT_EQ(memcmp(back.data(), data.data(), bytes), 0) << (copy ? "the local copy" : "the upload");
        }
        EXPECT_TRUE(Faults().empty()) << AllFaults();
    }
}

TEST_P(GsTransferTest, AnOverlappingLocalCopyGoesTheWayItsDirGives) {
    // A row of 8 pixels and a column of 8 moved one place along themselves, each in both
    // directions: only the order that reads every pixel before it is written over copies.
    GsDevice &gs = TheGs();
    const struct {
        const char *what;
        int dir;
        int sx, sy, dx, dy, w, h;
        bool copies;
    } cases[] = {
        {"right, from the left", 0, 0, 0, 1, 0, 8, 1, false},
        {"right, from the right", 2, 0, 0, 1, 0, 8, 1, true},
        {"left, from the left", 0, 1, 0, 0, 0, 8, 1, true},
        {"left, from the right", 2, 1, 0, 0, 0, 8, 1, false},
        {"down, from the top", 0, 0, 0, 0, 1, 1, 8, false},
        {"down, from the bottom", 1, 0, 0, 0, 1, 1, 8, true},
        {"down and right, from the lower right", 3, 0, 0, 1, 1, 8, 8, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each pixel a value of its own and undoes what the last case wrote. Nine each way,
        // because the moved rectangle reaches index 8.
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 9; x++) gs.Mem().WritePixel(PSMCT32, 0, 1, x, y, (uint32_t)(y * 16 + x));
        gs.WriteReg(GS_BITBLTBUF, 1u << 16 | (uint64_t)(1u << 16) << 32);
        // The direction sits in bits 59 and 60. Moving right from the left, pixel 0 lands on pixel
        // 1 before that is read, so one value spreads along the row and the copy fails, as the
        // case expects.
        gs.WriteReg(GS_TRXPOS, c.sx | c.sy << 16 | (uint64_t)(c.dx | c.dy << 16 | c.dir << 27) << 32);
        gs.WriteReg(GS_TRXREG, c.w | (uint64_t)c.h << 32);
        gs.WriteReg(GS_TRXDIR, 2);
        bool copied = true;
        for (int j = 0; j < c.h; j++)
            for (int i = 0; i < c.w; i++)
                copied = copied && gs.Mem().ReadPixel(PSMCT32, 0, 1, c.dx + i, c.dy + j) ==
                                       (uint32_t)((c.sy + j) * 16 + c.sx + i);
        EXPECT_EQ(copied, c.copies);
    }
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

TEST(GsMemTest, AddressesWrapAtFourMegabytes) {
    GsMemory mem;
    // The last block of memory is one 8 x 8 block of PSMCT32; the next block wraps to the first.
    GsTransfer t;
    t.psm = PSMCT32;
    t.bp = kGsBlocks - 1;
    t.bw = 1;
    t.w = 16;
    t.h = 1;
    std::vector<uint32_t> px(16);
    for (int i = 0; i < 16; i++) px[i] = 0x100 + i;
    EXPECT_EQ(mem.WriteHost(t, (const uint8_t *)px.data(), 64), 64u);
    // Pixels 0 to 7 stay in the last block; pixel 8, 0x108, lands in word 0.
    EXPECT_EQ(mem.Words()[kGsMemWords - 64], 0x100u);
    EXPECT_EQ(mem.Words()[0], 0x108u);
}

}
