/*
 * Feeds hand-made DMA chains to the debug lister and checks its flags, its listing and its error
 * text. A test places tags and data as quadwords in a Chain; Dump wraps them with a channel and
 * start address, and List runs DmaDebugListDump over the result. A few tests go below that level
 * and call the option parser, the line formatter or the dump reader directly. Options, collected
 * errors and the tag limit belong to the lister and not to the Chain, so a test that changes the
 * limit has to put it back.
 */
#include "render_ps2/DmaDebugDump.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const uint32_t kBase = 0x08100000;

// Packs the first word of a DMA tag: the quadword count in the low 16 bits, PCE from bit 26 and
// the id from bit 28. Tag(kEnd, 2) gives 0x70000002.
uint32_t Tag(int id, int qwc, int pce = 0) { return (uint32_t)qwc | (uint32_t)pce << 26 | (uint32_t)id << 28; }
// Packs a VIF code: command in the top byte, then NUM, then the 16-bit immediate. Vif(0x7C, 1, 5)
// gives 0x7C010005.
uint32_t Vif(int cmd, int num = 0, int imm = 0) { return (uint32_t)cmd << 24 | (uint32_t)num << 16 | (uint32_t)imm; }
// The order is the hardware's numbering of tag ids, from 0 for REFE to 7 for END, and goes into
// the tag as it stands.
enum { kRefe, kCnt, kNext, kRef, kRefs, kCall, kRet, kEnd };

// A saved VIF1 chain: quadwords from kBase, tags and data as the test writes them.
struct Chain {
    std::vector<uint32_t> words;
    int channel = 1;
    uint32_t chcr = 0x105;
    uint32_t Addr(int qw) const { return kBase + qw * 16; }
    // Writes the four words of one quadword and grows the chain when needed. Quadwords skipped on
    // the way are zero, which the VIF reads as NOPs. For a tag, the second word is its address.
    void At(int qw, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        if (words.size() < (size_t)(qw + 1) * 4) words.resize((qw + 1) * 4);
        words[qw * 4] = a, words[qw * 4 + 1] = b, words[qw * 4 + 2] = c, words[qw * 4 + 3] = d;
    }
    DmaDump Dump() const {
        DmaDump d;
        d.channel = channel;
        d.chcr = chcr;
        d.tadr = kBase;
        // The dump ends with the last quadword written, so an address past that counts as not
        // being in the dump.
        d.Add(kBase, (const uint8_t *)words.data(), words.size() * 4);
        return d;
    }
};

struct Result {
    uint32_t flags;
    std::string listing, errors;
};

Result List(const Chain &c, const char *options = "") {
    Result r;
    r.flags = DmaDebugListDump(c.Dump(), options, r.listing, r.errors);
    return r;
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(DmaDebugTest, OneEndTagListsItsDataAndTheStatistics) {
    Chain c;
    c.At(0, Tag(kEnd, 2));
    // Two quadwords of zeros make eight NOP codes, the count expected below. With TTE=0 the tag's
    // own spare words are not sent to the VIF and add none.
    c.At(1, 0);
    c.At(2, 0);
    Result r = List(c);
    EXPECT_EQ(r.flags, 0u) << r.errors;
    EXPECT_TRUE(Has(r.listing, "DMA      END  [08100000]: [00000000.70000002] CHAN=VIF1 TTE=0 IRQ=0 PCE=No priority QWC:0x0002\n"))
        << r.listing;
    EXPECT_TRUE(Has(r.listing, "                        : Transfers: [08100010->08100030) [len(qwords):0x2]\n")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "==== DMA STATISTICS ====\n  Tags      # Tags    QWords Txfr'd\n  ----      ------    -------------\n"
                               "  END            1           2\n            ======    =============\n         Total   1           2\n"))
        << r.listing;
    EXPECT_TRUE(Has(r.listing, "VIF NOP       [08100010]: [00000000] Status bits=None Code+data=1 word\n")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "  NOP              8\n")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "\n==== VIF REGISTERS ====\nCOL0  : 0x00000000\n")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "BASE  : 0x00000000\nOFFSET: 0x00000000\n")) << r.listing;
    EXPECT_TRUE(r.errors.empty());
}

TEST(DmaDebugTest, CallDepthAndReturnsWithoutACall) {
    Chain deep;
    // Two calls fill the call stack. The third, at quadword 8 and so at 0x08100080, is the one
    // refused, and its line carries two arrows for the depth already reached.
    deep.At(0, Tag(kCall, 0), deep.Addr(4));
    deep.At(4, Tag(kCall, 0), deep.Addr(8));
    deep.At(8, Tag(kCall, 0), deep.Addr(12));
    deep.At(12, Tag(kEnd, 0));
    Result r = List(deep);
    EXPECT_TRUE(r.flags & kDebugStop);
    EXPECT_TRUE(Has(r.errors, "ERROR (60) : VIF1 : 08100080:[081000c0.50000000] DMA tag of type CALL encountered, but call stack is full!"))
        << r.errors;
    EXPECT_TRUE(Has(r.listing, "DMA ->-> CALL [08100080]")) << r.listing;

    Chain ret;
    // With no call to return from, RET just ends the chain. That earns a warning, not an error,
    // and its one quadword is still transferred and counted.
    ret.At(0, Tag(kRet, 1));
    ret.At(1, 0);
    r = List(ret);
    EXPECT_EQ(r.flags, (uint32_t)kDebugWarning) << r.errors;
    EXPECT_TRUE(Has(r.errors, "warning (1030) : VIF1 : 08100000:")) << r.errors;
    EXPECT_TRUE(Has(r.listing, "  RET            1           1\n")) << r.listing;
}

TEST(DmaDebugTest, ANulledRefeTagWarnsAndTransfersNothing) {
    Chain c;
    // An all-zero word is itself a valid tag, REFE with a count of 0, so zeroed memory ends a
    // chain quietly. The warning is there to point this out.
    c.At(0, 0, 0);
    Result r = List(c);
    EXPECT_EQ(r.flags, (uint32_t)kDebugWarning);
    EXPECT_TRUE(Has(r.errors, "warning (1100) : VIF1 : 08100000:[00000000.00000000] REFE tag's QWC=0 and trying to transfer "
                              "from ADDR=0 - accidentally nulled DMA tag?"))
        << r.errors;
    EXPECT_TRUE(Has(r.listing, "                        : Transfers from: [No data is transferred]\n")) << r.listing;
}

TEST(DmaDebugTest, WarningOptionsMaskOrPromoteAWarning) {
    Chain c;
    // Sets bit 16, inside the range that should be 0, to raise exactly one warning for the options
    // to act on.
    c.At(0, Tag(kEnd, 0) | 0x00010000);
    // Masking the warning by number, or all warnings at once, must leave both the flags and the
    // error text empty; a null text stands for that. Promoted by -W e, it becomes an error, and
    // with -E 0 as well the very first error stops the listing.
    struct Case {
        const char *options;
        uint32_t flags;
        const char *text;
    } cases[] = {
        {"", kDebugWarning, "warning (1010) : VIF1 : 08100000:[00000000.70010000] Bits 16-25 in this DMA tag are not 0."},
        {"-W 1010", 0, nullptr},
        {"-w", 0, nullptr},
        {"-W e", kDebugError, "ERROR (1010) :"},
        {"-We -E 0", kDebugError | kDebugStop, "DMAdebug - too many errors (treating warnings as errors), exiting."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.options);
        Result r = List(c, k.options);
        EXPECT_EQ(r.flags, k.flags) << r.errors;
        if (k.text) EXPECT_TRUE(Has(r.errors, k.text)) << r.errors;
        else EXPECT_TRUE(r.errors.empty()) << r.errors;
    }
}

TEST(DmaDebugTest, LongLinesContinueUnderTheColonAndEscapesDoNotCount) {
    DEBUG_parseConfig("");
    // Has to start as an empty string, because each DEBUG_addField call appends to what the line
    // already holds.
    char line[kDebugLineSize] = "";
    DEBUG_addField(0, line, "START");
    // Twelve fields of 14 characters make 168, more than one line of 100 can take, so at least one
    // break must appear.
    for (int i = 0; i < 12; i++) DEBUG_addField(1, line, "FIELD%02d=0x1234", i);
    std::string s = line;
    size_t nl = s.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_LE(nl, 100u);
    // A newline, 24 blanks and the colon: the continuation puts its colon in column 24, just where
    // the first line has it after START and 19 blanks.
    EXPECT_EQ(s.substr(nl, 27), "\n                        : ");
    EXPECT_EQ(s.substr(0, 25), "START                   :");
    // The escape sequences for colour take no room on screen. Counted in, they would break lines
    // too early.
    EXPECT_EQ(DEBUG_strlen("\x1b[31mred\x1b[0m"), 3);
    EXPECT_EQ(DEBUG_addField(7, line, "x"), (uint32_t)(kDebugError | kDebugStop));
    EXPECT_TRUE(Has(DEBUG_getErrors(), "LOGIC ERROR in DEBUG_addField - this type does not exist.")) << DEBUG_getErrors();
}

TEST(DmaDebugTest, BadOptionStringsAreReportedNotFatal) {
    struct Case {
        const char *options, *text;
    } cases[] = {
        {"-W", "Invalid debug initialisation string at '-W'!"},
        {"-B 0", "Invalid parameter for buffer size (-B)! Must be a number > 0"},
    };
    for (const Case &k : cases) {
        Result r = List(Chain(), k.options);
        EXPECT_EQ(r.flags, (uint32_t)(kDebugError | kDebugStop));
        EXPECT_TRUE(Has(r.errors, k.text)) << r.errors;
    }
    std::string many;
    // Masks 0 to 100 make 101, more than the parser accepts; it has to refuse them with an error.
    for (int i = 0; i < 101; i++) many += "-W " + std::to_string(i) + " ";
    EXPECT_EQ(DEBUG_parseConfig(many.c_str()), (uint32_t)(kDebugError | kDebugStop));
    EXPECT_TRUE(Has(DEBUG_getErrors(), "Invalid initialisation string at '-W'! Too many warning masks!"));
}

TEST(DmaDebugTest, ErrorsGoToTheListingWithDashSAndStopAtTheFirst) {
    Chain c;
    // PCE 1 sets bit 26, which turns the END tag 0x70000000 into 0x74000000, the value shown in
    // the message.
    c.At(0, Tag(kEnd, 0, 1));
    Result r = List(c, "-S");
    EXPECT_TRUE(r.flags & kDebugError);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(Has(r.listing, "ERROR (20) : VIF1 : 08100000:[00000000.74000000] PCE field is 1, which is reserved.\n")) << r.listing;
    // The statistics come at the end of a full run, so their absence shows that the listing
    // stopped at the error.
    EXPECT_FALSE(Has(r.listing, "==== DMA STATISTICS ===="));
}

TEST(DmaDebugTest, AddressChecks) {
    // Three separate checks: 0x104 is no multiple of 16; 0x00100000 is aligned but outside the
    // accepted range; the last is aligned and in range, but the dump holds only two quadwords from
    // kBase.
    struct Case {
        const char *name;
        uint32_t addr;
        const char *text;
    } cases[] = {
        {"misaligned", kBase + 0x104, "ADDR field at 0x8100104 is not quadword aligned."},
        {"outside memory", 0x00100000, "ADDR field (0x00100000) is not in a valid address range"},
        {"not in the dump", kBase + 0x1000, "Transfer data (0x08101000) is not in a valid address range"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        c.At(0, Tag(kRef, 1), k.addr);
        c.At(1, Tag(kEnd, 0));
        Result r = List(c);
        EXPECT_TRUE(r.flags & kDebugStop);
        EXPECT_TRUE(Has(r.errors, k.text)) << r.errors;
    }
}

TEST(DmaDebugTest, UnpackListsEachWriteByTheMask) {
    Chain c;
    c.At(0, Tag(kEnd, 4));
    // Sets the write cycle to WL 1 and CL 1, then the mask 0xE4, then the row registers from the
    // quadword that follows. Read from the low end in pairs of bits, 0xE4 is 0, 1, 2, 3: X takes
    // the data, Y the row, Z the column, and W is not written.
    c.At(1, Vif(0x01, 0, 0x0101), Vif(0x20), 0xE4, Vif(0x30));
    c.At(2, 10, 20, 30, 40);
    c.At(3, Vif(0x7C, 1, 5), 1, 2, 3);
    // The 4 completes the V4 unpack above. The next code is an unmasked V3 unpack, which brings
    // three words (7, 8, 9) for four fields.
    c.At(4, 4, Vif(0x68, 1, 0x3FF), 7, 8);
    c.At(5, 9, 0, 0, 0);
    // Widens the tag to quadwords 1 to 5. With the count of 4 given first, the 9 in quadword 5
    // would not be transferred.
    c.words[0] = Tag(kEnd, 5);
    Result r = List(c);
    EXPECT_TRUE(Has(r.listing, "VIF UNPACK    [08100030]: [7c010005] Status bits=MASK V4_32 VUMem addr:0x0005 Len:0x0001 qwords\n"
                               "                        : Code+data=5 words\n"))
        << r.listing;
    EXPECT_TRUE(Has(r.listing, "                        : Using: WL=0x01 CL=0x01 Mask is Enabled MASK=0x000000e4 MODE=0\n")) << r.listing;
    // Y shows row register 1, which holds 20 or 0x14, in place of the 2 in the data; Z shows
    // column register 0, still 0; the 4 meant for W is dropped.
    EXPECT_TRUE(Has(r.listing, "                        : 0005 : [0x00000001 R1:0x00000014 C0:0x00000000 **MASKED** ]\n")) << r.listing;
    // V3 leaves W undetermined.
    EXPECT_TRUE(Has(r.errors, "warning (3000) : VIF: You are writing an indeterminant value to an unmasked field!")) << r.errors;
    EXPECT_TRUE(Has(r.listing, "03ff : [0x00000007 0x00000008 0x00000009 INDETERMINATE ]")) << r.listing;
    // Either way of showing the register as a number passes: 20 as an integer, or its bits read as
    // a float, which is so small that it prints as 0.
    EXPECT_TRUE(Has(r.listing, "R1 :0x00000014 (20.000000)") || Has(r.listing, "R1 :0x00000014 (0.000000)")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "MASK  : 0x000000e4\n")) << r.listing;
}

TEST(DmaDebugTest, AChainStartsFromTheVifRegistersItsDumpSaved) {
    // A masked unpack with no STCYCL of its own: the write cycle and the mask come from before.
    Chain c;
    c.At(0, Tag(kEnd, 2));
    c.At(1, 0, 0, 0, Vif(0x7C, 1, 0x2B8));
    c.At(2, 1, 2, 3, 4);
    DmaDump d = c.Dump();
    Result bare;
    // The same chain without saved registers: the write cycle starts at 0, and WL 0 is an error.
    // This shows that the clean run below depends on the registers alone.
    bare.flags = DmaDebugListDump(d, "", bare.listing, bare.errors);
    EXPECT_TRUE(Has(bare.errors, "WL == 0! WL must be > 0")) << bare.errors;

    d.version = 3;
    d.hasVif = true;
    d.vif.cycle = 0x0101;
    // Each byte is 0xC0, whose top pair of bits is 3, so W is masked in every write cycle and X, Y
    // and Z take the data.
    d.vif.mask = 0xC0C0C0C0;
    d.vif.row[0] = 0x55;
    // Saved and read back, the registers come with it.
    std::vector<uint8_t> bytes;
    DmaDumpSerialize(d, bytes);
    DmaDump back;
    std::string error;
    ASSERT_TRUE(DmaDumpParse(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_TRUE(back.hasVif);
    EXPECT_FALSE(back.Ring());
    EXPECT_EQ(back.vif.cycle, 0x0101u);
    EXPECT_EQ(back.vif.mask, 0xC0C0C0C0u);
    Result r;
    r.flags = DmaDebugListDump(back, "", r.listing, r.errors);
    EXPECT_EQ(r.flags, 0u) << r.errors;
    EXPECT_TRUE(Has(r.listing, "Using: WL=0x01 CL=0x01 Mask is Enabled MASK=0xc0c0c0c0")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "02b8 : [0x00000001 0x00000002 0x00000003 **MASKED** ]")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "ROW0  : 0x00000055\n")) << r.listing;
    // A cut-off header is refused.
    EXPECT_FALSE(DmaDumpParse(bytes.data(), 50, back, error));
}

TEST(DmaDebugTest, DirectDataGoesThroughTheGifToRegisterLines) {
    Chain c;
    c.At(0, Tag(kEnd, 5));
    // DIRECT with an immediate of 4 passes the next four quadwords, 2 to 5, to the GIF. It sits in
    // the last word so that its data starts on a quadword boundary.
    c.At(1, 0, 0, 0, Vif(0x50, 0, 4));
    // PACKED: ST then A+D FRAME_1.
    c.At(2, 0x8001, 0x20000000, 0xE2, 0);
    // The floats 1, 2 and 3. S and T go to the register; the third is kept back as the GIF's
    // internal Q.
    c.At(3, 0x3F800000, 0x40000000, 0x40400000, 0);
    // For A+D the third word names the register, here 0x4C for FRAME_1, and the first two are its
    // value: FBP 2 in the low bits and 0xA from bit 16 for FBW.
    c.At(4, 0x000A0002, 0x0, 0x4C, 0);
    // The packet above asked for one loop of two registers and is complete, so this quadword is
    // read as a new tag. All zero, it has no loops, and an NREG of 0 stands for 16.
    c.At(5, 0, 0, 0, 0);
    Result r = List(c);
    // ZBUF's four format bits name a depth format, not the colour one of the same low bits.
    Chain z;
    z.At(0, Tag(kEnd, 3));
    z.At(1, 0, 0, 0, Vif(0x50, 0, 2));
    z.At(2, 0x8001, 0x10000000, 0xE, 0);
    z.At(3, 0x0A000118, 0x0, 0x4E, 0);
    Result zr = List(z);
    EXPECT_TRUE(Has(zr.listing, "ZBP=0x118 PSM=PSMZ16S")) << zr.listing;
    EXPECT_FALSE(Has(zr.listing, "PCMCT16S")) << zr.listing;
    EXPECT_TRUE(Has(r.listing, "GIFTAG PACKED [08100020]: [00000000.000000e2.20000000.00008001] Expects 0x2 regs FLG=PACKED EOP=1")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "Regs: 0:ST  1:A+D  ")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "  STQ encountered - setting internal GIF Q to 3.000000\n")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "GS ST         [08100030]: [40000000.3f800000] Reg=0x02")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "ST=(1.000000, 2.000000)")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "GS FRAME_1    [08100040]: [00000000.000a0002] Reg=0x4c Frame buffer (context 1)")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "FBP=0x2 FBW=0xa")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "PSM=PSMCT32 FBMSK=0x0")) << r.listing;
    EXPECT_TRUE(Has(r.errors, "warning (3010) : VIF: DIRECT/DIRECTHL ended, but GIF is expecting more data.") || r.errors.empty());
    EXPECT_TRUE(Has(r.listing, "GIFTAG PACKED [08100050]: [00000000.00000000.00000000.00000000] Expects 0x0 regs")) << r.listing;
    EXPECT_TRUE(Has(r.listing, "NLOOP=0 NREG=0 (16 regs) PRE=OFF")) << r.listing;
}

TEST(DmaDebugTest, BadGifTagsAndVifCodes) {
    struct Case {
        const char *name;
        int channel;
        // The two quadwords after the END tag. Where the first ends in DIRECT, the second is what
        // the GIF gets as its tag; in the first case that tag has PRE set and a primitive type of
        // 7.
        uint32_t qw1[4], qw2[4];
        const char *text;
        uint32_t severity;
    } cases[] = {
        {"illegal primitive", 1, {0, 0, 0, Vif(0x50, 0, 1)}, {0x8001, 0x4003C000, 0, 0}, "ERROR (700) : Illegal primitive in GIFTAG prim field.", kDebugError},
        {"reserved register", 1, {0, 0, 0, Vif(0x50, 0, 1)}, {0x8000, 0x10000000, 0xB, 0}, "ERROR (710) : Illegal register in GIFTAG REGS field 0", kDebugError},
        {"unknown VIF code", 1, {0x08000000, 0, 0, 0}, {0, 0, 0, 0}, "ERROR (340) : VIF: Unknown VIF code", kDebugStop},
        {"DIRECT on VIF0", 0, {0, 0, 0, Vif(0x50, 0, 1)}, {0, 0, 0, 0},
         "ERROR (350) : VIF: A VIF code was found (DIRECT) that is not valid for this DMA channel.", kDebugError},
        {"unknown UNPACK format", 1, {Vif(0x67, 1, 0), 0, 0, 0}, {0, 0, 0, 0}, "ERROR (310) : VIF: Unknown UNPACK format '7'.", kDebugStop},
        {"a GIF channel", 2, {0, 0, 0, 0}, {0, 0, 0, 0},
         "ERROR (360) : Cannot examine VIF packets on a non VIF DMA channel (this is not SCE_DMA_VIF0 or SCE_DMA_VIF1!!)", kDebugStop},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        c.channel = k.channel;
        c.At(0, Tag(kEnd, 2));
        c.At(1, k.qw1[0], k.qw1[1], k.qw1[2], k.qw1[3]);
        c.At(2, k.qw2[0], k.qw2[1], k.qw2[2], k.qw2[3]);
        Result r = List(c);
        // Tested as a bit and not for equality, since other flags may be raised along with it.
        EXPECT_TRUE(r.flags & k.severity) << r.errors;
        EXPECT_TRUE(Has(r.errors, k.text)) << r.errors;
    }
}

TEST(DmaDebugTest, AFullBufferScrollsOrStops) {
    Chain c;
    c.At(0, Tag(kEnd, 64));
    // Writing only the last quadword fills the 63 before it with zeros. The 256 NOPs list far more
    // text than the 1024 bytes that -B 1 allows.
    c.At(64, 0);
    Result r = List(c, "-B 1 -noscroll");
    EXPECT_TRUE(r.flags & kDebugStop);
    EXPECT_TRUE(Has(r.listing, "\n\nDEBUG MODULE - OUTPUT BUFFER FULL\n")) << r.listing;
    // Without -noscroll the oldest text makes room for the new, so the listing runs to its end and
    // the totals, which come last, are still there.
    r = List(c, "-B 1");
    EXPECT_FALSE(r.flags & kDebugStop);
    EXPECT_LE(r.listing.size(), 1024u);
    EXPECT_TRUE(Has(r.listing, "  Total")) << r.listing;
    EXPECT_FALSE(Has(r.listing, "DMA     END"));
}

}

namespace {

TEST(DmaDebugTest, AChainThatNeverEndsStops) {
    Chain c;
    // A NEXT tag whose address is its own, so the chain goes round the same quadword without end.
    c.At(0, Tag(kNext, 0), kBase);
    // A low limit keeps the listing short. It outlives the call, so it is set back right after the
    // run, before the checks.
    DMA_setTagLimit(100);
    Result r = List(c);
    DMA_setTagLimit(1 << 20);
    EXPECT_TRUE(r.flags & kDebugStop);
    EXPECT_TRUE(Has(r.errors, "ERROR (80) : VIF1 : DMA chain did not end after 100 tags.")) << r.errors;
}

}
