/*
 * Checks that a block of raw bytes survives saving, loading and copying. Records are built by hand
 * in an Image and given to Load, or made by RoundTrip, and Bytes then fetches the whole buffer for
 * comparison. In the load test one block goes through all the records in turn, so each step relies
 * on the bytes the one before left.
 */
#include "RndTestSupport.h"
#include "render/Mem.h"

namespace {

class MemTest : public RndTest {
protected:
    // Built from pointer and size, so zero bytes inside the data count: "a\0b" compares as 3
    // bytes.
    static std::string Bytes(RndMem *m) { return std::string(m->Stream().Buffer(), m->Stream().BufferSize()); }
    // A block's record holding `bytes`, its count given as `count`.
    static void Record(Image &im, const std::string &bytes, int count) {
        im.Int(RndMem::MEM_REV).ObjectPart().Int(count);
        for (char c : bytes) im.Byte((unsigned char)c);
    }
};

TEST_F(MemTest, RoundTripsItsBytesReadFromTheStart) {
    struct Case {
        std::string bytes;
    } cases[] = {{""}, {std::string("0123456789")}, {std::string("a\0b", 3)}};
    int i = 0;
    for (const Case &c : cases) {
        RndMem *m = Make<RndMem>(MakeString("m%d", i));
        if (!c.bytes.empty()) m->Stream().Write(c.bytes.data(), (int)c.bytes.size());
        // i goes up only here, so both names of a case share one number.
        RndMem *back = RoundTrip(m, MakeString("back%d", i++));
        EXPECT_EQ(Bytes(back), c.bytes);
        EXPECT_EQ(back->Stream().Tell(), 0);
    }
    // Structured data reads back with the stream operators.
    RndMem *m = Make<RndMem>("ints");
    m->Stream() << 7 << 2.5f;
    RndMem *back = RoundTrip(m, "ints_back");
    int n;
    float f;
    back->Stream() >> n >> f;
    EXPECT_EQ(n, 7);
    EXPECT_EQ(f, 2.5f);
}

TEST_F(MemTest, ALoadReplacesTheBytesAndABadCountKeepsThem) {
    RndMem *m = Make<RndMem>("m");
    Image first;
    Record(first, "abc", 3);
    m->Load(first.Stream());
    Image second;
    Record(second, "xy", 2);
    m->Load(second.Stream());
    EXPECT_EQ(Bytes(m), "xy");

    Image past;
    Record(past, "zz", 1000);
    EXPECT_FAILS_WITH(m->Load(past.Stream()), "1000 bytes of m do not fit in the record");
    Image negative;
    Record(negative, "", -1);
    EXPECT_FAILS_WITH(m->Load(negative.Stream()), "-1 bytes of m do not fit");
    EXPECT_EQ(Bytes(m), "xy");

    // Revision 0 has no object part.
    Image old;
    old.Int(0).Int(1).Byte('q');
    m->Load(old.Stream());
    EXPECT_TRUE(old.AllRead());
    EXPECT_EQ(Bytes(m), "q");

    NoticeCatcher notices;
    Image newer;
    // Revision 2 is refused with a notice instead of a failure, and the 'r' does not replace the
    // 'q'.
    newer.Int(2).Int(1).Byte('r');
    m->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Mem"});
    EXPECT_EQ(Bytes(m), "q");
}

TEST_F(MemTest, CopyTakesTheBytesPositionAndOrder) {
    RndMem *m = Make<RndMem>("m");
    m->Stream().Write("hello", 5);
    m->Stream().Seek(2, BinStream::kSeekBegin);
    RndMem *c = Make<RndMem>("c");
    // Seven old bytes, more than the five copied, would show any left over at the end.
    c->Stream().Write("old old", 7);
    c->Copy(m, Orv::kCopyFull);
    EXPECT_EQ(Bytes(c), "hello");
    EXPECT_EQ(c->Stream().Tell(), 2);
}

}
