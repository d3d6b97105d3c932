/*
 * Checks the reading of RIFF files from bytes built in memory. A list chunk walks its sub-chunks,
 * and a child list or data chunk is opened on the current one, which locks the parent until the
 * child is destroyed. The tests therefore keep children in inner scopes before they walk on. They
 * cover padding, reads and seeks at the edge of a chunk, and headers whose lengths do not fit,
 * which must end in a failure rather than in reading foreign bytes.
 */
#include "RiffTestSupport.h"
#include "support/Failure.h"
#include "utl/RiffData.h"
#include "utl/RiffList.h"
#include <climits>
#include <gtest/gtest.h>

namespace {

// Starts from the beginning whatever was read before, and leaves the list at its end with no
// current sub-chunk, so callers reset it before walking again.
std::vector<std::string> Ids(IListChunk &list) {
    std::vector<std::string> ids;
    list.Reset();
    while (const ChunkHeader *h = list.Next()) ids.push_back(h->ID().Str());
    return ids;
}

std::string ReadAll(IDataChunk &d, int n) {
    // The filler makes bytes that the read did not touch stand out.
    std::string s(n, '#');
    d.Read(&s[0], n);
    return s;
}

TEST(RiffTest, ListHeadersAndWalking) {
    Bytes file = List("RIFF", "WAVE", Chunk("abcd", "xyz") + List("LIST", "adtl", Chunk("labl", "hi")) +
                                          Fmt(1, 1, 100, 2, 16) + Chunk("data", "12"));
    ByteStream bs(file);
    IListChunk riff(bs, true);
    EXPECT_STREQ(riff.Header().ID().Str(), "WAVE");
    EXPECT_TRUE(riff.Header().IsList());
    // The length leaves out the 8 bytes of id and size and the 4 bytes of the form type.
    EXPECT_EQ(riff.Header().Length(), (int)file.size() - 8 - 4);
    // The odd "abcd" chunk is padded, so the list after it is found at the even offset.
    EXPECT_EQ(Ids(riff), (std::vector<std::string>{"abcd", "adtl", "fmt ", "data"}));

    riff.Reset();
    // Searching by id passes over the sub-chunks in between, here "abcd" and the list.
    const ChunkHeader *fmt = riff.Next(kWaveFormatChunkID);
    ASSERT_TRUE(fmt);
    EXPECT_EQ(fmt->Length(), 16);
    EXPECT_FALSE(riff.Next(kWaveCueChunkID));
    // A search that finds nothing runs to the end and leaves nothing current.
    EXPECT_FALSE(riff.CurSubChunkHeader());

    riff.Reset();
    ASSERT_TRUE(riff.Next(kWaveAdditionalChunkID));
    {
        IListChunk adtl(riff);
        EXPECT_TRUE(riff.Locked());
        ASSERT_TRUE(adtl.Next(kWaveLabelChunkID));
        {
            IDataChunk label(adtl);
            EXPECT_TRUE(adtl.Locked());
            EXPECT_EQ(ReadAll(label, 2), "hi");
        }
        EXPECT_FALSE(adtl.Next());
    }
    EXPECT_FALSE(riff.Locked());
    // The children have moved the shared stream, yet the walk goes on with the chunk right after
    // the list.
    EXPECT_STREQ(riff.Next()->ID().Str(), "fmt ");
}

TEST(RiffTest, MidiTracksAreNotPadded) {
    // "abc" has an odd length and no pad byte, so rounding up to an even offset would miss the
    // second track's header by one.
    Bytes file = Chunk("MThd", "123456") + Chunk("MTrk", "abc", false) + Chunk("MTrk", "de", false);
    ByteStream bs(file);
    // Without a header to read, the list spans the whole stream, so its length is the file size.
    IListChunk whole(bs, false);
    EXPECT_EQ(whole.Header().Length(), (int)file.size());
    EXPECT_EQ(Ids(whole), (std::vector<std::string>{"MThd", "MTrk", "MTrk"}));
    whole.Reset();
    whole.Next();
    whole.Next();
    whole.Next();
    IDataChunk second(whole);
    EXPECT_EQ(ReadAll(second, 2), "de");
}

TEST(RiffTest, DataChunkReadsStopAtItsEnd) {
    const struct {
        int first, ask, got;
        // Set as soon as the position reaches the end: asking for exactly the 60 bytes left
        // counts, asking for 59 does not.
        bool eof;
    } cases[] = {
        {40, 100, 60, true},
        {40, 60, 60, true},
        {40, 59, 59, false},
        {0, 10, 10, false},
    };
    Bytes body;
    for (int i = 0; i < 100; i++) body += (char)('a' + i % 26);
    for (auto &c : cases) {
        ByteStream bs(Chunk("data", body) + Chunk("next", "zz"));
        IListChunk whole(bs, false);
        ASSERT_TRUE(whole.Next());
        IDataChunk d(whole);
        std::string skip(c.first, 0);
        // Moves to the starting offset by reading, so the second read begins in the middle of the
        // chunk.
        if (c.first) d.Read(&skip[0], c.first);
        std::string got(c.ask, '#');
        d.Read(&got[0], c.ask);
        EXPECT_EQ(got.substr(0, c.got), body.substr(c.first, c.got)) << c.ask;
        // What the chunk did not hold reads as zeros, never as the next chunk.
        EXPECT_EQ(got.substr(c.got), std::string(c.ask - c.got, '\0')) << c.ask;
        EXPECT_EQ(d.Eof(), c.eof) << c.ask;
        // The position moves by what the chunk really held: 40 + 60 = 100, although 100 bytes were
        // asked for.
        EXPECT_EQ(d.Tell(), c.first + c.got);
        EXPECT_FALSE(d.Fail());
    }
}

TEST(RiffTest, DataChunkSeeks) {
    const struct {
        int offset;
        BinStream::SeekType type;
        int tell;  // -1: the seek fails the chunk
    } cases[] = {
        {10, BinStream::kSeekBegin, 10},
        {20, BinStream::kSeekBegin, 20},
        {21, BinStream::kSeekBegin, -1},
        {-4, BinStream::kSeekEnd, 16},
        {-21, BinStream::kSeekEnd, -1},
        {5, BinStream::kSeekCur, 8},
        {-4, BinStream::kSeekCur, -1},
        {18, BinStream::kSeekCur, -1},
    };
    for (auto &c : cases) {
        ByteStream bs(Chunk("pre ", "xx") + Chunk("data", Bytes(20, 'd')) + Chunk("post", "yyyy"));
        IListChunk whole(bs, false);
        ASSERT_TRUE(whole.Next(kWaveDataChunkID));
        IDataChunk d(whole);
        // Relative seeks start from 3 in a chunk of 20 bytes: 5 more gives 8, 4 back would be -1,
        // and 18 more would be 21, one past the end. Position 20 itself is allowed.
        d.Seek(3, BinStream::kSeekBegin);
        std::string failure = FailureText([&] { d.Seek(c.offset, c.type); });
        EXPECT_EQ(d.Tell(), c.tell) << c.offset << " " << failure;
        EXPECT_EQ(d.Fail(), c.tell < 0) << c.offset;
        if (c.tell < 0) {
            // A failed chunk stays failed: later seeks do nothing.
            d.Seek(0, BinStream::kSeekBegin);
            EXPECT_EQ(d.Tell(), -1);
        }
    }
}

TEST(RiffTest, CorruptListsAreRefused) {
    const struct {
        const char *what;
        Bytes bytes;
        const char *failure;
    } cases[] = {
        {"chunk past its list", List("RIFF", "WAVE", ChunkWithLength("data", 400, "abcd")), "runs past the end"},
        // Sizes as the file holds them: unsigned.
        {"negative length", List("RIFF", "WAVE", ChunkWithLength("data", -8, "abcd")),
         "\"data\" of 4294967288 bytes at offset 12 runs past the end"},
        {"riff past the file", Bytes("RIFF") + Le32(1000) + "WAVE" + Chunk("data", "ab"), "does not fit"},
        {"not riff", Chunk("junk", "abcdefgh"), "IsList"},
        {"list past its parent", List("RIFF", "WAVE", Bytes("LIST") + Le32(100) + "adtl"), "runs past the end"},
    };
    for (auto &c : cases) {
        ByteStream bs(c.bytes);
        // The failure may come from opening the list or from walking it, so both happen inside the
        // capture.
        std::string failure = FailureText([&] {
            IListChunk riff(bs, true);
            while (riff.Next()) {
            }
        });
        EXPECT_NE(failure.find(c.failure), std::string::npos) << c.what << ": " << failure;
    }
}

TEST(RiffTest, ListLengthsTooShortForTheFormTypeStayNegative) {
    // The form type takes 4 bytes off the length, so 3 becomes -1. For INT_MIN the subtraction
    // would wrap to a large positive number, which a walk would take for a real length.
    for (int length : {INT_MIN, INT_MIN + 3, 3, 0}) {
        SCOPED_TRACE(length);
        ByteStream bs(Bytes("RIFF") + Le32(length) + "WAVE");
        ChunkHeader h;
        // The debug configuration also asserts on such a list.
        FailureText([&] { h.Read(bs); });
        EXPECT_TRUE(h.IsList());
        EXPECT_LT(h.Length(), 0);
    }
}

TEST(RiffTest, DataChunkNeedsACurrentDataSubChunk) {
    ByteStream bs(List("RIFF", "WAVE", List("LIST", "adtl", Chunk("labl", "ab"))));
    IListChunk riff(bs, true);
    riff.Reset();
    riff.Next();
    // The current sub-chunk is a list, not data. The refused constructor must not leave the parent
    // locked, or the next step could not be taken.
    EXPECT_FAILS_WITH(IDataChunk d(riff), "!mHeader->IsList()");
    EXPECT_FALSE(riff.Locked());
    // Steps past the only sub-chunk, so nothing is current and there is nothing to open.
    riff.Next();
    EXPECT_FAILS_WITH(IDataChunk d(riff), "mParent->CurSubChunkHeader()");
}

}
