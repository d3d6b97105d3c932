// Property synchronisation of leaf values: scalars, symbols, texts, paths, colours and plain
// object pointers.
#include "ObjectTestSupport.h"
#include "utl/FilePath.h"

using PropSyncTest = ObjectTest;

TEST_F(PropSyncTest, LeafValuesConvertAsTheyAreStored) {
    Make<TestObj>("t");
    Make<OtherObj>("other");
    TestObj *peer = Make<TestObj>("peer");
    // printed is the text form, which shows the stored type: 5 comes back from a bool as 1, and 3
    // from a float as 3.00.
    struct Case {
        const char *set;
        const char *get;
        std::string printed;
    } cases[] = {
        {"{t set b 5}", "{t get b}", "1"},
        {"{t set b 0}", "{t get b}", "0"},
        {"{t set f 3}", "{t get f}", "3.00"},
        {"{t set i -4}", "{t get i}", "-4"},
        {"{t set s \"text\"}", "{t get s}", "'text'"},
        {"{t set str abc}", "{t get str}", "\"abc\""},
        {"{t set ptr peer}", "{t get ptr}", "peer"},
        {"{t set ptr other}", "{t get ptr}", "<null>"}, // not a TestObj
        {"{t set ptr peer} {t set ptr \"\"}", "{t get ptr}", "<null>"},
    };
    // The rows share one object and run in order. The row that assigns other follows one that left
    // peer in ptr, so its <null> shows that the old target was dropped.
    for (const Case &c : cases) {
        Run(c.set);
        EXPECT_EQ(Printed(Run(c.get)), c.printed) << c.set;
    }
    // A plain pointer registers nothing.
    Run("{t set ptr peer}");
    EXPECT_TRUE(peer->Refs().empty());
}

TEST_F(PropSyncTest, WrongKindsFail) {
    Make<TestObj>("t");
    struct Case {
        const char *script;
        const char *failure;
    } cases[] = {
        {"{t set i 2.5}", "Data 2.50 is not Int"},
        {"{t set s 3}", "Data 3 is not String"},
        {"{t set ptr nothing}", "Could not find nothing"},
        {"{t set ptr 0}", "Data 0 is not String"},
    };
    // Kinds are not converted loosely: 2.5 is refused for an int rather than cut to 2.
    for (const Case &c : cases) EXPECT_FAILS_WITH(Run(c.script), c.failure);
#ifdef ORV_DEBUG
    // The path (i) is complete, so the op is at fault here; in the next line it is the extra
    // element.
    EXPECT_FAILS_WITH(Run("{t size (i)}"), "i == prop->Size() && op <= kPropInsert");
    EXPECT_FAILS_WITH(Run("{t get (i 0)}"), "i == prop->Size() && op <= kPropInsert");
    EXPECT_FAILS_WITH(Run("{t remove (str)}"), "i == prop->Size() && (op & (kPropSet|kPropGet|kPropInsert))");
#endif
}

TEST_F(PropSyncTest, ColoursPackRedGreenBlue) {
    TestObj *t = Make<TestObj>("t");
    t->mColor = Orv::Color(0.5f, 1.0f, 0.0f, 0.3f);
    // Red is 0.5 * 255 = 127.5, cut to 127, and green is 255 * 256 = 65280; together 65407.
    EXPECT_EQ(Run("{t get color}").Int(), 65407);
    Run("{t set color 305419896}"); // bytes 0x78 0x56 0x34 0x12 from low to high
    EXPECT_FLOAT_EQ(t->mColor.r, 0x78 / 255.0f);
    EXPECT_FLOAT_EQ(t->mColor.g, 0x56 / 255.0f);
    EXPECT_FLOAT_EQ(t->mColor.b, 0x34 / 255.0f);
    // Alpha has no place in the packed number, so a set keeps the old one and the top byte 0x12 is
    // ignored.
    EXPECT_FLOAT_EQ(t->mColor.a, 0.3f);
    struct Case {
        Orv::Color c;
        int packed;
    } cases[] = {
        {Orv::Color(1, 0.5f, 0), 255 + 127 * 256},
        {Orv::Color(1.5f, 0, 0), 382 & 255}, // above 1 wraps through the mask
        {Orv::Color(-1, 0, 0), 1},           // -255 kept to its low byte
        {Orv::Color(1e20f, 0, 0), 0},         // far out of range, still no overflow
    };
    // Packing cuts toward zero and then masks: 1.5 * 255 becomes 382, and 382 & 255 is 126.
    for (const Case &c : cases) EXPECT_EQ(PackColor(c.c), c.packed) << c.c.r;
}

TEST_F(PropSyncTest, FilePaths) {
    FilePath path;
    DataNode val("");
    // The path holds one element, so index 1 is already its end and PropSync works on the FilePath
    // itself.
    DataArray *prop = Array("(path)");
    PropSync(path, val, prop, 1, kPropSet);
    EXPECT_TRUE(path.empty());
    path = "stored/as/is.txt";
    PropSync(path, val, prop, 1, kPropGet);
    EXPECT_STREQ(val.Str(), "stored/as/is.txt");
}
