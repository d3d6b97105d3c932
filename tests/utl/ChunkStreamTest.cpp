/*
 * Drives ChunkStream over an in-memory file, with a last test on real files. WriteChunks turns
 * pieces of data into file bytes and ReadChunks polls a stream to its end, so a test can build a
 * file, inspect or damage its header through Int and SetInt, and read it back. The header is 528
 * bytes: ID, header size, chunk count and largest chunk size at offsets 0, 4, 8 and 12, then 128
 * stored sizes of four bytes each. A reader waits for Eof to turn false before taking bytes from a
 * chunk.
 */
#include "utl/ChunkStream.h"
#include "ChunkStreamTestFile.h"
#include "support/Bytes.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/Compress.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

std::string Compressible(size_t n) { return RepeatedText(n, "scene record: name, class, transform, children; "); }

int Int(const std::string &file, int offset) {
    int v = 0;
    memcpy(&v, file.data() + offset, 4);
    return v;
}

// Overwrites four bytes in place and never grows the string, so the file must already reach offset
// + 4.
void SetInt(std::string &file, int offset, int v) { memcpy(&file[offset], &v, 4); }

// Inflated with zlib itself, as any raw-deflate tool would.
std::string RawInflate(const std::string &in) {
    z_stream s;
    memset(&s, 0, sizeof(s));
    // Negative window bits select raw deflate, with no zlib header or checksum around the data.
    EXPECT_EQ(inflateInit2(&s, -MAX_WBITS), Z_OK);
    // Deflate expands by at most about 1032 to 1, so this room lets a single Z_FINISH call take in
    // any whole chunk.
    std::string out(in.size() * 1100 + 64, 0);
    s.next_in = (Bytef *)in.data();
    s.avail_in = (uInt)in.size();
    s.next_out = (Bytef *)&out[0];
    s.avail_out = (uInt)out.size();
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

// The bytes of one Write call, and whether a MarkChunk follows them.
struct Piece {
    std::string bytes;
    bool mark;
};

std::string WriteChunks(const std::vector<Piece> &pieces, int chunkSize, bool compress) {
    std::string file;
    {
        ChunkStream cs(new MemTestFile(&file), "test", ChunkStream::kWrite, chunkSize, compress, true);
        EXPECT_FALSE(cs.Fail());
        for (const Piece &p : pieces) {
            cs.Write(p.bytes.data(), (int)p.bytes.size());
            if (p.mark) MarkChunk(cs);
        }
        // Closed by hand so that the result can be checked; the block then destroys the stream
        // before the string it writes into is returned.
        EXPECT_TRUE(cs.Close());
    }
    return file;
}

// Every byte the stream gives, polling it as a loader does.
std::string ReadChunks(ChunkStream &cs, int polls = 100000) {
    std::string out;
    // Waiting and reading both use up a poll, so a stream that never ends gives a short result
    // instead of hanging the test.
    while (polls-- > 0) {
        // Eof is true both while a chunk is still on its way and at the real end; Ended tells the
        // two apart.
        if (cs.Eof()) {
            if (cs.Ended()) break;
            continue;
        }
        int n = cs.ChunkBytesLeft();
        std::string part(n, 0);
        cs.Read(&part[0], n);
        out += part;
    }
    return out;
}

// Takes the file by value, so the stream works on a private copy. The same chunk size and compress
// flag are passed for plain and compressed files, as the ID in the header decides how the chunks
// are read.
std::string ReadChunks(std::string file) {
    ChunkStream cs(new MemTestFile(&file), "test", ChunkStream::kRead, 0x10000, true, true);
    std::string out = ReadChunks(cs);
    EXPECT_FALSE(cs.Fail());
    return out;
}

struct LayoutCase {
    const char *name;
    int chunkSize;
    bool compress;
    std::vector<Piece> pieces;
    // Expected size of each chunk once inflated, in file order; the length of this list is the
    // expected chunk count.
    std::vector<int> inflated;
};

TEST(ChunkStreamTest, ChunksCloseAtMarksOnceEnoughHasGathered) {
    // A mark closes a chunk once the bytes gathered, counted before compression, reach the chunk
    // size. With size 100, the first mark comes at 60 bytes and does nothing, the second at 120
    // closes the chunk, and Close adds what is left as a last chunk even if it is empty: {120, 0}.
    const LayoutCase cases[] = {
        {"ten bytes", 100, false, {{std::string(10, 'a'), false}}, {10}},
        {"mark below the size", 100, false, {{std::string(60, 'a'), true}, {std::string(60, 'b'), true}}, {120, 0}},
        {"chunk then rest", 100, false, {{std::string(100, 'a'), true}, {std::string(5, 'b'), false}}, {100, 5}},
        {"compressed", 100, true, {{std::string(60, 'a'), true}, {std::string(60, 'b'), true}}, {120, 0}},
        {"compressed three", 50, true,
         {{RandomBytes(70, 3), true}, {Compressible(300), true}, {RandomBytes(10, 4), false}}, {70, 300, 10}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = WriteChunks(c.pieces, c.chunkSize, c.compress);
        ASSERT_GE(file.size(), 528u);
        EXPECT_EQ((unsigned)Int(file, 0), c.compress ? ChunkStream::kDeflateID : ChunkStream::kPlainID);
        EXPECT_EQ(Int(file, 4), 528);
        // Has to stop the test on a mismatch, since the loop below reads one stored size for each
        // expected chunk.
        ASSERT_EQ(Int(file, 8), (int)c.inflated.size());
        std::string all;
        for (const Piece &p : c.pieces) all += p.bytes;
        size_t offset = 528;
        int largest = 0;
        std::string joined;
        for (size_t i = 0; i < c.inflated.size(); i++) {
            int stored = Int(file, 16 + 4 * (int)i);
            // Needed because substr would quietly clip a chunk that runs past the end of the file.
            ASSERT_LE(offset + stored, file.size());
            std::string chunk = file.substr(offset, stored);
            std::string plain = c.compress ? RawInflate(chunk) : chunk;
            EXPECT_EQ((int)plain.size(), c.inflated[i]) << "chunk " << i;
            joined += plain;
            // The largest size covers stored and inflated bytes alike, because compression can
            // make a chunk bigger: an empty chunk still takes up bytes when deflated.
            largest = std::max(largest, std::max(stored, (int)plain.size()));
            offset += stored;
        }
        // The chunks lie back to back and nothing follows the last one.
        EXPECT_EQ(offset, file.size());
        EXPECT_EQ(Int(file, 12), largest);
        EXPECT_EQ(joined, all);
        EXPECT_EQ(ReadChunks(file), all);
    }
}

struct RoundTripCase {
    const char *name;
    std::string data;
    int chunkSize;
    bool compress;
    // Bytes given to each Write, every one followed by a mark.
    int piece;
};

TEST(ChunkStreamTest, RoundTrips) {
    const RoundTripCase cases[] = {
        {"random compressed", RandomBytes(300000, 5), 0x8000, true, 1000},
        {"text compressed", Compressible(500000), 0x8000, true, 777},
        {"random plain", RandomBytes(100000, 6), 0x4000, false, 3000},
        // Incompressible data at and past the writer's buffer size, in one piece.
        {"random at the buffer size", RandomBytes(0x40000, 7), 0x20000, true, 0x40000},
        {"random past the buffer size", RandomBytes(0x40001, 8), 0x20000, true, 0x40001},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Piece> pieces;
        // substr clips the last piece. In the first case marks come every 1000 bytes and a chunk
        // closes at the first one past 0x8000 (32768), at 33000 bytes, which gives nine such
        // chunks and a rest of 3000.
        for (size_t at = 0; at < c.data.size(); at += c.piece) pieces.push_back({c.data.substr(at, c.piece), true});
        std::string file = WriteChunks(pieces, c.chunkSize, c.compress);
        EXPECT_EQ(ReadChunks(file), c.data);
    }
}

TEST(ChunkStreamTest, TheTableHoldsAtMost128Chunks) {
    // 127 closed at marks and the last one at the close: the table is full.
    std::vector<Piece> pieces;
    std::string all;
    for (int i = 0; i < 127; i++) {
        pieces.push_back({std::string(1, (char)i), true});
        all += (char)i;
    }
    // With a chunk size of 1, each one-byte piece closes a chunk at its mark.
    std::string file = WriteChunks(pieces, 1, true);
    EXPECT_EQ(Int(file, 8), (int)ChunkStream::MAX_CHUNKS);
    EXPECT_EQ(ReadChunks(file), all);

    // One more mark makes the close a 129th chunk; more marks fail at the 129th.
    for (int marks : {128, 200}) {
        SCOPED_TRACE(marks);
        std::string out;
        ChunkStream cs(new MemTestFile(&out), "test", ChunkStream::kWrite, 1, true, true);
        // The stream lives outside the lambda so that its state can still be examined after the
        // failure has been caught.
        std::string failure = FailureText([&] {
            for (int i = 0; i < marks; i++) {
                cs.Write("x", 1);
                MarkChunk(cs);
            }
            cs.Close();
        });
        EXPECT_NE(failure.find("mChunkInfo.mNumChunks < MAX_CHUNKS"), std::string::npos) << failure;
        EXPECT_TRUE(cs.Fail());
        // The refused chunk is not counted, so the count never points past the table.
        EXPECT_EQ(cs.Info().mNumChunks, (int)ChunkStream::MAX_CHUNKS);
    }
}

TEST(ChunkStreamTest, EofWaitsForTheHeaderAndEachChunk) {
    std::vector<Piece> pieces = {{"first", true}, {"second", true}, {"third", false}};
    std::string file = WriteChunks(pieces, 1, true);
    MemTestFile *slow = new MemTestFile(&file);
    // Must come before the stream gets the file: MemTestFile applies the delay when a read starts,
    // so a read already under way would not be slowed.
    slow->SetSlow(2);
    ChunkStream cs(slow, "slow", ChunkStream::kRead, 0x10000, true, true);
    // The header, then the first chunk.
    int waits = 0;
    while (cs.Eof()) {
        ASSERT_FALSE(cs.Ended());
        ASSERT_LT(++waits, 100);
    }
    // Two reads are needed, the header and the first chunk, and each answers "not done" twice, so
    // Eof is true at least 2 * 2 = 4 times.
    EXPECT_GE(waits, 4);
    char buf[16] = {};
    ASSERT_EQ(cs.ChunkBytesLeft(), 5);
    cs.Read(buf, 5);
    EXPECT_STREQ(buf, "first");
    // The next chunk was read while the first was used.
    EXPECT_TRUE(cs.Eof());
    // The first chunk is used up but others follow, so this is a wait and not the end.
    EXPECT_FALSE(cs.Ended());
    waits = 0;
    while (cs.Eof()) ASSERT_LT(++waits, 100);
    cs.Read(buf, 6);
    EXPECT_EQ(std::string(buf, 6), "second");
    // Continues from where the stream stands, so just the last chunk comes back.
    EXPECT_EQ(ReadChunks(cs), "third");
    // The end is a lasting state: asking again neither restarts the stream nor makes it fail.
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(cs.Eof());
        EXPECT_TRUE(cs.Ended());
    }
    EXPECT_FALSE(cs.Fail());
}

TEST(ChunkStreamTest, OrdinaryFilesReadAsOnePlainChunk) {
    // The lengths fall on both sides of the 528-byte header, 12 and 0 below it and 2000 and 600
    // above, so short files must survive the attempt to read a header too.
    const std::string files[] = {"hello, world", RandomBytes(2000, 9), std::string(600, '\xAF'), ""};
    for (const std::string &f : files) {
        SCOPED_TRACE(f.size());
        std::string copy = f;
        ChunkStream cs(new MemTestFile(&copy), "plain", ChunkStream::kRead, 0x10000, true, true);
        EXPECT_EQ(ReadChunks(cs), f);
        EXPECT_FALSE(cs.Fail());
        EXPECT_EQ(cs.Info().mID, ChunkStream::kPlainID);
    }
}

TEST(ChunkStreamTest, GzipMembersAreReadWithoutCheckingHeadAndTail) {
    std::string data = Compressible(5000);
    std::string packed(CompressBound((int)data.size()), 0);
    int len = (int)packed.size();
    // len goes in as the room in the buffer and comes back as the packed size, which is why packed
    // is cut to len below.
    ASSERT_TRUE(CompressMem(data.data(), (int)data.size(), &packed[0], len));
    // A gzip member has a 10-byte basic head and an 8-byte tail around its deflate data. Both are
    // filler here, so the read succeeds only if they are skipped unread.
    std::string member = std::string(10, '\xEE') + packed.substr(0, len) + std::string(8, '\x11');
    std::string file(528, 0);
    SetInt(file, 0, (int)ChunkStream::kGzipID);
    SetInt(file, 4, 528);
    SetInt(file, 8, 1);
    SetInt(file, 12, (int)data.size());
    SetInt(file, 16, (int)member.size());
    file += member;
    EXPECT_EQ(ReadChunks(file), data);
}

struct CorruptCase {
    const char *name;
    // A plain function pointer, so the lambdas in the tables cannot capture anything.
    void (*mutate)(std::string &file);
    // Text expected in the debug notes, or in the failure text where a chunk does not inflate in
    // the debug configuration.
    const char *note;
};

// A file of two compressed chunks, the second one empty.
std::string TwoChunks() { return WriteChunks({{Compressible(4000), true}, {"", false}}, 100, true); }

// What reading the two chunks, corrupted by a case, gave.
struct CorruptRead {
    std::string failure, got, notes;
    bool fail, eof, ended;
};

CorruptRead ReadCorrupted(const CorruptCase &c) {
    std::string file = TwoChunks();
    c.mutate(file);
    // Starts capturing before the stream exists, so that notes made by its constructor are kept
    // too.
    CaptureDebug notes;
    ChunkStream cs(new MemTestFile(&file), "test", ChunkStream::kRead, 0x10000, true, true);
    CorruptRead r;
    // got is assigned only if ReadChunks returns; a failure that breaks out of it leaves got
    // empty.
    r.failure = FailureText([&] { r.got = ReadChunks(cs); });
    r.notes = notes.Text();
    r.fail = cs.Fail();
    r.eof = cs.Eof();
    r.ended = cs.Ended();
    return r;
}

TEST(ChunkStreamTest, HeadersAndChunksAreNotTrusted) {
    // Each case spoils one thing in a good file. A count of 129 is one more than the table holds,
    // and a largest size of 2000 times the first stored size is more than deflate could ever
    // produce from it.
    const CorruptCase cases[] = {
        {"no chunks", [](std::string &f) { SetInt(f, 8, 0); }, "No chunks in"},
        {"too many chunks", [](std::string &f) { SetInt(f, 8, 129); }, "Bad chunk count in"},
        {"negative count", [](std::string &f) { SetInt(f, 8, -1); }, "No chunks in"},
        {"chunk above the largest", [](std::string &f) { SetInt(f, 16, Int(f, 12) + 1); }, "Bad chunk size in"},
        {"huge largest", [](std::string &f) { SetInt(f, 12, 0x7FFFFFFF); }, "Bad chunk size in"},
        {"largest beyond inflation", [](std::string &f) { SetInt(f, 12, Int(f, 16) * 2000); }, "Bad chunk size in"},
        {"header size", [](std::string &f) { SetInt(f, 4, 0); }, "Bad chunk header in"},
        {"truncated", [](std::string &f) { f.resize(f.size() - 1); }, "Truncated file"},
        {"header cut short", [](std::string &f) { f.resize(300); }, "Bad chunk header in"},
        {"flipped byte", [](std::string &f) { f[528 + Int(f, 16) / 2] ^= 0x5A; }, ""},
        {"gzip chunk too short",
         [](std::string &f) {
             SetInt(f, 0, (int)ChunkStream::kGzipID);
             // One byte less than the 10-byte head and 8-byte tail that a gzip chunk must at least
             // hold.
             SetInt(f, 20, 17);
         },
         "Chunk too short in"},
    };
    for (const CorruptCase &c : cases) {
        SCOPED_TRACE(c.name);
        CorruptRead r = ReadCorrupted(c);
        // A flipped byte may inflate to other bytes or fail to inflate; it never passes as the
        // original.
        if (std::string(c.name) == "flipped byte") {
            EXPECT_NE(r.got, Compressible(4000));
            continue;
        }
        // A bad header or size is reported as a note and never as a fatal failure, in both
        // configurations.
        EXPECT_EQ(r.failure, "");
        EXPECT_TRUE(r.fail);
        // Eof and Ended must both be true on a refused stream, or a loader's polling loop would
        // wait forever.
        EXPECT_TRUE(r.eof);
        EXPECT_TRUE(r.ended);
        EXPECT_NE(r.notes.find(c.note), std::string::npos) << r.notes;
    }
}

// A chunk that does not inflate is the inflater's failure, fatal in the debug configuration; the
// final configuration refuses the stream.
TEST(ChunkStreamTest, ChunksThatDoNotInflateFail) {
    // The byte 0x07 sets the last-block bit and block type 3, which deflate reserves, so zlib
    // answers -3 (data error). Lowering the largest size to the first chunk's stored size leaves
    // too little room for its 4000 bytes, which gives -5 (buffer error).
    const CorruptCase cases[] = {
        {"bad block", [](std::string &f) { f[528] = 0x07; }, "Inflate error: -3"},
        {"inflates past the largest", [](std::string &f) { SetInt(f, 12, Int(f, 16)); }, "Inflate error: -5"},
        {"bytes after the stream",
         [](std::string &f) {
             // The first chunk's stored size takes in a byte of the next one.
             SetInt(f, 16, Int(f, 16) + 1);
             // Takes the byte back from the second chunk, so the sizes still add up to the file's
             // length and the fault shows up only on inflating.
             SetInt(f, 20, Int(f, 20) - 1);
         },
         "s.avail_in == 0"},
    };
    for (const CorruptCase &c : cases) {
        SCOPED_TRACE(c.name);
        CorruptRead r = ReadCorrupted(c);
#ifdef ORV_DEBUG
        EXPECT_NE(r.failure.find(c.note), std::string::npos) << r.failure;
#else
        EXPECT_EQ(r.failure, "");
        EXPECT_TRUE(r.fail);
        EXPECT_NE(r.notes.find("Bad chunk 0 in test"), std::string::npos) << r.notes;
#endif
        EXPECT_NE(r.got, Compressible(4000));
    }
}

TEST(ChunkStreamTest, ReadingPastAChunkFailsWithoutOverrun) {
    std::string file = WriteChunks({{"0123456789", true}, {"abc", false}}, 1, true);
    ChunkStream cs(new MemTestFile(&file), "test", ChunkStream::kRead, 0x10000, true, true);
    while (cs.Eof()) ASSERT_FALSE(cs.Ended());
    char buf[20];
    // Filled with a known byte so that the zeros expected below can only have come from Read.
    memset(buf, 'x', sizeof(buf));
    std::string failure = FailureText([&] { cs.Read(buf, 20); });
#ifdef ORV_DEBUG
    EXPECT_NE(failure.find("mCurBufOffset + bytes <= *mCurChunk"), std::string::npos) << failure;
#else
    EXPECT_EQ(failure, "");
#endif
    EXPECT_TRUE(cs.Fail());
    // The whole request is zeroed, including the ten bytes the chunk could have supplied, so a
    // caller never sees a mix of data and leftovers.
    EXPECT_EQ(std::string(buf, 20), std::string(20, '\0'));
    EXPECT_TRUE(cs.Eof());
}

TEST(ChunkStreamTest, TellAndSeekAreRefused) {
    std::string file;
    ChunkStream cs(new MemTestFile(&file), "test", ChunkStream::kWrite, 100, true, true);
    EXPECT_FAILS_WITH(cs.Tell(), "Can't tell on chunkstream");
    EXPECT_FAILS_WITH(cs.Seek(0, BinStream::kSeekBegin), "Can't seek on chunkstream");
}

TEST(ChunkStreamTest, ShortWritesFail) {
    // The disc fills up inside the header, right after it, and inside the first chunk: 1000 random
    // bytes do not shrink to the 72 that remain below 600.
    const long long limits[] = {100, 528, 600};
    for (long long limit : limits) {
        SCOPED_TRACE(limit);
        std::string file;
        MemTestFile *f = new MemTestFile(&file);
        f->SetWriteLimit(limit);
        CaptureDebug notes;
        ChunkStream cs(f, "full", ChunkStream::kWrite, 100, true, true);
        std::string data = RandomBytes(1000, 10);
        cs.Write(data.data(), (int)data.size());
        MarkChunk(cs);
        EXPECT_FALSE(cs.Close());
        EXPECT_TRUE(cs.Fail());
    }
}

TEST(ChunkStreamTest, FilesByName) {
    char dir[] = "/tmp/orv_chunkstream_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/scene.kr";
    std::string data = Compressible(70000);
    {
        // Never closed by hand: leaving the block must finish the file, since the next block reads
        // it back.
        ChunkStream out(path.c_str(), ChunkStream::kWrite, 0x4000, true, true);
        ASSERT_FALSE(out.Fail());
        EXPECT_STREQ(out.Name(), path.c_str());
        // Marks come every 5000 bytes and the chunk size is 16384, so chunks close at 20000 bytes:
        // three of them, then a rest of 10000.
        for (size_t at = 0; at < data.size(); at += 5000) {
            out.Write(data.data() + at, (int)std::min<size_t>(5000, data.size() - at));
            MarkChunk(out);
        }
    }
    {
        ChunkStream in(path.c_str(), ChunkStream::kRead, 0x10000, true, true);
        ASSERT_FALSE(in.Fail());
        EXPECT_EQ(ReadChunks(in), data);
    }
    ChunkStream missing((std::string(dir) + "/missing.kr").c_str(), ChunkStream::kRead, 0x10000, true, true);
    EXPECT_TRUE(missing.Fail());
    EXPECT_TRUE(missing.Eof());
    std::filesystem::remove_all(dir);
}

}
