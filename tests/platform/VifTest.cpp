/*
 * Checks the VIF by feeding it streams of codes by DMA and looking at what they leave in VU
 * memory, in the VIF and GS registers and in the fault list. Send wraps a stream in one chain and
 * waits for it, so checks after it see a finished transfer; tests that must look earlier start the
 * channel themselves. Microprograms are C++ functions registered under a micro address, started by
 * MSCAL, MSCNT or a kick test's stream, and they return the cycles they take. VIF settings last
 * from one Send to the next, and tests that register programs unregister them at their end.
 */
#include "GraphicsTestSupport.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Gs.h"
#include "platform/gs/Vif.h"
#include "platform/vu1/Vu1.h"
#include "platform/gs/DmacControl.h"

namespace {

// The test parameter is the DMA controller's drain mode, so the expectations have to hold however
// early or late transfers are carried out.
class VifTest : public GraphicsTest {
protected:
    // Sends words to a VIF as one END-tagged chain and waits for it.
    bool Send(int unit, std::vector<uint32_t> words) {
        while (words.size() % 4) words.push_back(0);
        // One quadword more than the data, for the tag, whose count covers the data only: 10 words
        // are padded to 12, giving a count of 3 and 4 quadwords in all. Word 0 of the stream thus
        // lies on a quadword boundary, which the alignment of MPG and DIRECT data depends on.
        Quads q((int)words.size() / 4 + 1);
        q.Tag(kTagEnd, (int)words.size() / 4);
        memcpy(q.Word(1), words.data(), words.size() * 4);
        StartChain(unit ? kDmaVif1 : kDmaVif0, q.Addr(0));
        // The channel reads out of q, so the wait has to come before q goes out of scope.
        return Wait(unit ? kDmaVif1 : kDmaVif0);
    }
};
GRAPHICS_TEST_P(VifTest);

// An expected quadword of VU data memory; the address counts quadwords, and w holds X, Y, Z and W.
struct Qword {
    int addr;
    uint32_t w[4];
};

// `expect` may also list quadwords that must still be zero, to show that nothing was written
// beyond or between the targets.
struct UnpackCase {
    const char *name;
    int unit;
    std::vector<uint32_t> setup; // codes (with their data) before the UNPACK
    uint32_t code;
    std::vector<uint32_t> data;
    std::vector<Qword> expect;
};

// Gives 10, 20, 30, 40: different in each field and unlike the column and data values, so a result
// shows where it came from.
uint32_t Row(int i) { return 10u * (i + 1); }

std::vector<uint32_t> StRow() { return {VifCode(kVifStrow), Row(0), Row(1), Row(2), Row(3)}; }
// STCOL, like STROW, is followed by its four data words.
std::vector<uint32_t> StCol() { return {VifCode(kVifStcol), 100, 200, 300, 400}; }
std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The low byte is CL and the high byte WL. With both at 1, quadwords are written one after
// another.
const uint32_t kCycle11 = VifCode(kVifStcycl, 0, 0x0101);

// The mask has two bits per field from X up, one byte per write cycle: 0 data, 1 row, 2 column, 3
// protected. So 0xE4 gives data 1, row 20, column 100 and an untouched W, and 0x5500 fills the
// second write from the row. In MODE 2 the row keeps the sum: X goes 10 + 1 = 11, then 11 + 2 =
// 13. In the immediate, 0x4000 is USN and 0x8000 FLG, which turns address 3 into 0x20 + 3 = 0x23.
const UnpackCase kUnpacks[] = {
    {"V4_32 straight", 1, {kCycle11}, VifCode(Unpack(3, 0), 2, 0x10), {1, 2, 3, 4, 5, 6, 7, 8},
     {{0x10, {1, 2, 3, 4}}, {0x11, {5, 6, 7, 8}}, {0x12, {0, 0, 0, 0}}}},
    {"S_32 fills every field", 1, {kCycle11}, VifCode(Unpack(0, 0), 1, 0), {7}, {{0, {7, 7, 7, 7}}}},
    {"V2_16 sign-extends and leaves Z and W zero", 1, {kCycle11}, VifCode(Unpack(1, 1), 1, 0), {0xFFFE0003},
     {{0, {3, 0xFFFFFFFE, 0, 0}}}},
    {"V3_8 sign-extends", 1, {kCycle11}, VifCode(Unpack(2, 2), 1, 0), {0x00FF8001},
     {{0, {1, 0xFFFFFF80, 0xFFFFFFFF, 0}}}},
    {"V3_8 with USN zero-extends", 1, {kCycle11}, VifCode(Unpack(2, 2), 1, 0x4000), {0x00FF8001}, {{0, {1, 0x80, 0xFF, 0}}}},
    {"V4_5 expands RGBA 5551", 1, {kCycle11}, VifCode(Unpack(3, 3), 2, 0), {(0x8000u | 16 << 10 | 1 << 5 | 31) | 0x001Fu << 16},
     {{0, {248, 8, 128, 128}}, {1, {248, 0, 0, 0}}}},
    {"V4_16 and V2_8", 1, {kCycle11, VifCode(Unpack(3, 1), 1, 0), 0x00020001, 0x0004FFFD}, VifCode(Unpack(1, 2), 1, 1),
     {0x0000FE05}, {{0, {1, 2, 0xFFFFFFFD, 4}}, {1, {5, 0xFFFFFFFE, 0, 0}}}},
    {"the mask picks data, row, column and protection", 1,
     Join({{kCycle11, VifCode(kVifStmask), 0xE4}, StRow(), StCol()}), VifCode(Unpack(3, 0, true), 1, 5), {1, 2, 3, 4},
     {{5, {1, Row(1), 100, 0xDEAD}}}},
    {"MODE 1 adds the row", 1, Join({{kCycle11, VifCode(kVifStmod, 0, 1)}, StRow()}), VifCode(Unpack(3, 0), 1, 0),
     {1, 2, 3, 4}, {{0, {11, 22, 33, 44}}}},
    {"MODE 2 adds into the row", 1, Join({{kCycle11, VifCode(kVifStmod, 0, 2)}, StRow()}), VifCode(Unpack(3, 0), 2, 0),
     {1, 1, 1, 1, 2, 2, 2, 2}, {{0, {11, 21, 31, 41}}, {1, {13, 23, 33, 43}}}},
    {"skipping write CL 4 WL 2", 1, {VifCode(kVifStcycl, 0, 0x0204)}, VifCode(Unpack(0, 0), 4, 0), {1, 2, 3, 4},
     {{0, {1, 1, 1, 1}}, {1, {2, 2, 2, 2}}, {2, {0, 0, 0, 0}}, {3, {0, 0, 0, 0}}, {4, {3, 3, 3, 3}}, {5, {4, 4, 4, 4}}}},
    {"filling write CL 1 WL 2 fills from the mask", 1,
     Join({{VifCode(kVifStcycl, 0, 0x0201), VifCode(kVifStmask), 0x5500}, StRow()}), VifCode(Unpack(3, 0, true), 4, 0),
     {1, 2, 3, 4, 5, 6, 7, 8},
     {{0, {1, 2, 3, 4}}, {1, {Row(0), Row(1), Row(2), Row(3)}}, {2, {5, 6, 7, 8}}, {3, {Row(0), Row(1), Row(2), Row(3)}}}},
    {"addresses wrap in VU1 memory", 1, {kCycle11}, VifCode(Unpack(0, 0), 2, 0x3FF), {5, 6},
     {{0x3FF, {5, 5, 5, 5}}, {0, {6, 6, 6, 6}}}},
    {"addresses wrap in VU0 memory", 0, {kCycle11}, VifCode(Unpack(0, 0), 1, 0x100), {9}, {{0, {9, 9, 9, 9}}}},
    {"FLG adds TOPS", 1, {kCycle11, VifCode(kVifBase, 0, 0x20), VifCode(kVifOffset, 0, 0x40)}, VifCode(Unpack(0, 0), 1, 0x8003),
     {4}, {{0x23, {4, 4, 4, 4}}, {3, {0, 0, 0, 0}}}},
};

TEST_P(VifTest, UnpackWritesEachFormatThroughCycleMaskAndMode) {
    for (const UnpackCase &c : kUnpacks) {
        SCOPED_TRACE(c.name);
        // Starts each case with clear memory and without the mask, mode and cycle of the case
        // before. The drain mode is set again after it.
        GraphicsPowerOn();
        DmacSetDrainMode(GetParam());
        VuUnit &vu = TheVu(c.unit);
        // Planted for the mask case, whose protected W field must keep it.
        vu.Word(5)[3] = 0xDEAD;
        std::vector<uint32_t> words = c.setup;
        words.push_back(c.code);
        words.insert(words.end(), c.data.begin(), c.data.end());
        ASSERT_TRUE(Send(c.unit, words)) << AllFaults();
        ASSERT_TRUE(Faults().empty()) << AllFaults();
        for (const Qword &e : c.expect)
            for (int f = 0; f < 4; f++) EXPECT_EQ(vu.Word(e.addr)[f], e.w[f]) << "address " << e.addr << " field " << f;
    }
}

// What RecordTop saw at each start, in order. These outlive a test, so a test that reads them
// clears them first.
std::vector<int> gTops, gITops;
int RecordTop(VuUnit &vu) {
    gTops.push_back(vu.Top());
    gITops.push_back(vu.ITop());
    // The address a later MSCNT continues at. The same function is registered there too, so
    // continued runs are recorded as well.
    vu.SetNextPc(0x21);
    return 100;
}

TEST_P(VifTest, ProgramStartsSwapTheDoubleBuffer) {
    gTops.clear();
    gITops.clear();
    VuRegisterProgram(1, 0x20, "top", RecordTop);
    VuRegisterProgram(1, 0x21, "top continued", RecordTop);
    // BASE comes before OFFSET, which makes TOPS equal to BASE and clears the double buffer flag,
    // bit 0x80 of STAT. The cycle set here still holds for the UNPACKs of the next Send.
    ASSERT_TRUE(Send(1, {kCycle11, VifCode(kVifBase, 0, 0x10), VifCode(kVifOffset, 0, 0x100), VifCode(kVifItop, 0, 7)}));
    EXPECT_EQ(RegRead(VIF1_TOPS), 0x10u);
    EXPECT_EQ(RegRead(VIF1_STAT) & 0x80, 0u);
    // The first batch goes to TOPS, the program reads it, and the next batch goes to the other half.
    ASSERT_TRUE(Send(1, {VifCode(Unpack(0, 0), 1, 0x8000), 1, VifCode(kVifMscal, 0, 0x20), VifCode(Unpack(0, 0), 1, 0x8000), 2,
                         VifCode(kVifMscal, 0, 0x20), VifCode(kVifMscnt)}));
    // At each start TOP takes the value of TOPS, and TOPS changes over between BASE, 0x10, and
    // BASE + OFFSET, 0x110. MSCNT changes it over just as MSCAL does.
    EXPECT_EQ(gTops, (std::vector<int>{0x10, 0x110, 0x10}));
    EXPECT_EQ(gITops, (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(TheVu1().Word(0x10)[0], 1u);
    EXPECT_EQ(TheVu1().Word(0x110)[0], 2u);
    EXPECT_EQ(RegRead(VIF1_TOP), 0x10u);
    // Three starts are an odd number, so TOPS ends on the second half with the flag set.
    EXPECT_EQ(RegRead(VIF1_TOPS), 0x110u);
    EXPECT_EQ(RegRead(VIF1_STAT) & 0x80, 0x80u);
    EXPECT_TRUE(Faults().empty()) << AllFaults();
    VuUnregisterProgram(1, 0x20);
    VuUnregisterProgram(1, 0x21);
}

TEST_P(VifTest, FlusheWaitsForTheProgramsCycles) {
    VuRegisterProgram(1, 0x20, "top", RecordTop);
    Quads q(2);
    q.Tag(kTagEnd, 1);
    q.Put(VifCode(kVifMscal, 0, 0x20), VifCode(kVifFlushe), 0, 0);
    uint64_t start = ClockCycles();
    // Started without Send, which would wait for the end and hide the busy time checked next. In
    // the lazy mode the transfer need not have been carried out yet, so that check is waived
    // there.
    StartChain(kDmaVif1, q.Addr(0));
    // The program runs 100 cycles after its quadword arrived; the chain ends after them.
    EXPECT_TRUE(TheVif(1).VuBusyUntil() >= start + 100 || GetParam() == kDmacDrainLazy);
    ASSERT_TRUE(Wait(kDmaVif1));
    // The tag and the data are two quadwords at 2 cycles each, and the program adds 100, so the
    // chain cannot be over before start + 104.
    EXPECT_GE(ClockCycles(), start + 2 * 2 + 100);
    VuUnregisterProgram(1, 0x20);
}

TEST_P(VifTest, MpgLoadsMicroMemoryAndDirectFeedsPathTwo) {
    // The NOPs align the data: MPG is word 1, so its instructions begin at word 2, on a 64-bit
    // boundary; DIRECT is word 7, so its packet begins at word 8, on a quadword boundary.
    ASSERT_TRUE(Send(1, {VifCode(kVifNop), VifCode(kVifMpg, 2, 4), 0x11, 0x22, 0x33, 0x44, VifCode(kVifNop),
                         VifCode(kVifDirect, 0, 2), (uint32_t)GifTag(1, true, 0, 1), 0, 0xE, 0, 0x1234, 0, GS_FRAME_1, 0}));
    uint32_t code[4];
    // The MPG address counts 64-bit instructions, so 4 is byte 32, and two instructions are 16
    // bytes.
    memcpy(code, TheVu1().Micro() + 32, 16);
    EXPECT_EQ(code[0], 0x11u);
    EXPECT_EQ(code[3], 0x44u);
    EXPECT_EQ(TheGs().Reg(GS_FRAME_1), 0x1234u);
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

TEST_P(VifTest, CodesThatCannotRunFail) {
    // `fault` is only a part of the message looked for. In the VIF0 case DIRECT is word 3, so its
    // data would be aligned and the unit is the one thing wrong; as word 0 in the next case, its
    // data would begin at word 1.
    struct Case {
        const char *name;
        int unit;
        std::vector<uint32_t> words;
        const char *fault;
    } cases[] = {
        {"unknown code", 1, {0x08000000}, "VIF1: unknown VIF code 0x08000000"},
        {"DIRECT on VIF0", 0, {0, 0, 0, VifCode(kVifDirect, 0, 1)}, "VIF0: DIRECT (0x50000001) is only valid on VIF1"},
        {"DIRECT off a quadword boundary", 1, {VifCode(kVifDirect, 0, 1)}, "data is not on a quadword boundary"},
        {"MPG off a 64-bit boundary", 1, {VifCode(kVifMpg, 1, 0)}, "MPG (0x4a010000) data is not on a 64-bit boundary"},
        {"UNPACK of a format that does not exist", 1, {VifCode(0x67, 1, 0)}, "UNPACK format 0x7 does not exist"},
        {"UNPACK with WL 0", 1, {VifCode(kVifStcycl, 0, 0x0001), VifCode(Unpack(0, 0), 1, 0), 0}, "(STCYCL WL) of 0"},
        {"MSCNT with nothing to continue", 1, {VifCode(kVifMscnt)}, "MSCNT, but the last microprogram left no address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that the count of exactly one below belongs to this stream.
        Faults().clear();
        // The result is not checked, because the stream is meant to fail; the faults and the idle
        // channel are.
        Send(c.unit, c.words);
        ASSERT_EQ(Faults().size(), 1u) << AllFaults();
        EXPECT_NE(Faults()[0].find(c.fault), std::string::npos) << Faults()[0];
        EXPECT_FALSE(DmacChannelBusy(c.unit ? kDmaVif1 : kDmaVif0));
    }
}

TEST_P(VifTest, Mskpath3HoldsTheGifChannelUntilReleased) {
    ASSERT_TRUE(Send(1, {VifCode(kVifMskpath3, 0, 0x8000)}));
    Quads gif(2);
    gif.Put64(GifTag(1, true, 0, 1), 0xE);
    gif.Put64(0x55, GS_FRAME_1);
    StartNormal(kDmaGif, gif.Addr(0), 2);
    // The reads give the transfer time to go on if the mask did not hold it; the channel must
    // still be started after each one.
    for (int i = 0; i < 10; i++) ASSERT_TRUE(RegRead(D2_CHCR) & D_CHCR_STR);
    EXPECT_EQ(TheGs().Reg(GS_FRAME_1), 0u);
    EXPECT_NE(DmacDescribeBusy().find("GIF path 3 is masked"), std::string::npos) << DmacDescribeBusy();
    // Clearing the mask is enough: the GIF channel is not started again, and the transfer that was
    // held now completes.
    ASSERT_TRUE(Send(1, {VifCode(kVifMskpath3, 0, 0)}));
    ASSERT_TRUE(Wait(kDmaGif));
    EXPECT_EQ(TheGs().Reg(GS_FRAME_1), 0x55u);
}

}

namespace {

// A program that sends the GIF packet at the top of its input buffer by path 1.
int KickTop(VuUnit &vu) {
    // The test sets BASE to 0x40 and OFFSET to 0, so TOP is 0x40, where its UNPACK put the packet.
    vu.Kick(vu.Top());
    return 10;
}

TEST_P(VifTest, AProgramsKickSendsAPacketFromVuMemoryByPathOne) {
    VuRegisterProgram(1, 0x30, "kick", KickTop);
    // The packet goes into VU memory by UNPACK, then the program kicks it.
    ASSERT_TRUE(Send(1, {kCycle11, VifCode(Unpack(3, 0), 2, 0x40), (uint32_t)GifTag(1, true, 0, 1), 0, 0xE, 0, 0x4321, 0,
                         GS_FRAME_1, 0, VifCode(kVifItop), VifCode(kVifBase, 0, 0x40), VifCode(kVifOffset, 0, 0),
                         VifCode(kVifMscal, 0, 0x30)}));
    EXPECT_EQ(TheGs().Reg(GS_FRAME_1), 0x4321u);
    EXPECT_TRUE(TheGif().Idle());
    EXPECT_TRUE(Faults().empty()) << AllFaults();
    VuUnregisterProgram(1, 0x30);
}

// Tells KickAt where the packet lies, since a program is handed nothing but the VU. It has to be
// set before the MSCAL.
int gKickAt = 0;

int KickAt(VuUnit &vu) {
    vu.Kick(gKickAt);
    return 10;
}

// A kicked packet of several tags goes to the GS whole, up to the end of data memory too, and
// the GIF stops at its EOP: the quadword after it, which reads as another tag, is not sent.
TEST_P(VifTest, AKickTakesThePacketToItsEopWhereverItSits) {
    // The packet is 7 quadwords long up to its EOP, so from 0x3F9 its last one is at 0x3FF, the
    // end of VU1 data memory.
    const struct {
        const char *name;
        int addr;
    } cases[] = {{"inside data memory", 0x40}, {"ending at the end of data memory", 0x3F9}};
    VuRegisterProgram(1, 0x30, "kick_at", KickAt);
    uint64_t n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the values with each case, FRAME_1 from 0x110 to 0x120, so registers left from
        // the first case cannot pass for the second.
        n += 0x10;
        // Each row is a quadword as its low and high 64 bits. For A+D data that is the value, then
        // the GS register it goes to.
        const uint64_t q[][2] = {
            // PACKED, two A+D registers, no EOP.
            {GifTag(1, false, 0, 2), 0xEE}, {0x100 + n, GS_FRAME_1}, {0x200 + n, GS_ZBUF_1},
            // REGLIST, one register: one quadword, its upper half padding.
            {GifTag(1, false, 1, 1), GS_CLAMP_1}, {0x300 + n, 0},
            // The last tag, with EOP.
            {GifTag(1, true, 0, 1), 0xE}, {0x400 + n, GS_SCISSOR_1},
            // Past the EOP.
            {GifTag(1, true, 0, 1), 0xE}, {0x999, GS_FRAME_1},
        };
        VuUnit &vu = TheVu1();
        for (size_t i = 0; i < sizeof(q) / sizeof(q[0]); i++) {
            uint32_t *w = vu.Word(c.addr + (int)i);
            for (int h = 0; h < 2; h++) {
                // Each 64-bit half is stored with its low word first.
                w[2 * h] = (uint32_t)q[i][h];
                w[2 * h + 1] = (uint32_t)(q[i][h] >> 32);
            }
        }
        gKickAt = c.addr;
        ASSERT_TRUE(Send(1, {VifCode(kVifMscal, 0, 0x30)}));
        // FRAME_1 would be 0x999 if the GIF had read on past the EOP.
        EXPECT_EQ(TheGs().Reg(GS_FRAME_1), 0x100 + n);
        EXPECT_EQ(TheGs().Reg(GS_ZBUF_1), 0x200 + n);
        EXPECT_EQ(TheGs().Reg(GS_CLAMP_1), 0x300 + n);
        // Written by the last tag alone, so it shows that the GIF went on through both tags
        // without EOP.
        EXPECT_EQ(TheGs().Reg(GS_SCISSOR_1), 0x400 + n);
        EXPECT_TRUE(TheGif().Idle());
        EXPECT_TRUE(Faults().empty()) << AllFaults();
    }
    VuUnregisterProgram(1, 0x30);
}

}
