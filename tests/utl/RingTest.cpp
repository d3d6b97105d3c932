// The streaming ring buffer: capacity, wrapping copies, and refused transfers.
#include "MemTestHeaps.h"
#include "support/Failure.h"
#include "utl/StreamingBuffer.h"
#include <vector>

namespace {

// Counting values show both lost and misplaced bytes. A piece that starts where another stopped
// continues its pattern.
std::vector<char> Bytes(int n, char first) {
    std::vector<char> v(n);
    for (int i = 0; i < n; i++) v[i] = char(first + i);
    return v;
}

// A 100-byte ring with its read position at `read` and `held` bytes in it.
void Position(StreamingBuffer &ring, int read, int held) {
    std::vector<char> scratch(100);
    // Writing and reading the same number of bytes moves both positions forward and leaves the
    // ring empty.
    if (read) {
        ring.WriteFrom(scratch.data(), read, true);
        ring.ReadTo(scratch.data(), read, true);
    }
    // The held bytes count up from 0, which the tests rely on when they read them back.
    if (held) ring.WriteFrom(Bytes(held, 0).data(), held, true);
}

TEST(RingTest, NewRingIsEmpty) {
    StreamingBuffer ring(100);
    EXPECT_EQ(ring.BytesReadable(), 0);
    EXPECT_EQ(ring.BytesWriteable(), 100);
    EXPECT_FALSE(ring.Full());
}

// Equal positions mean either an empty or a full ring: reading at 90 with 100 held also writes at
// 90, and reading at 50 with none held writes at 50. The full flag is what tells the two apart.
TEST(RingTest, CountsFollowThePositions) {
    struct Case {
        int mRead;
        int mHeld;
        int mWritePos;
        bool mFull;
    } cases[] = {
        {0, 100, 0, true},   // the whole capacity is usable
        {20, 70, 90, false},
        {90, 30, 20, false}, // held across the end
        {90, 100, 90, true},
        {50, 0, 50, false},
    };
    for (const Case &c : cases) {
        StreamingBuffer ring(100);
        Position(ring, c.mRead, c.mHeld);
        EXPECT_EQ(ring.ReadPos(), c.mRead);
        // The write position wraps at the capacity: 90 + 30 = 120 becomes 20.
        EXPECT_EQ(ring.WritePos(), c.mWritePos) << c.mRead << "+" << c.mHeld;
        EXPECT_EQ(ring.Full(), c.mFull) << c.mRead << "+" << c.mHeld;
        EXPECT_EQ(ring.BytesReadable(), c.mHeld) << c.mRead << "+" << c.mHeld;
        EXPECT_EQ(ring.BytesWriteable(), 100 - c.mHeld) << c.mRead << "+" << c.mHeld;
    }
}

TEST(RingTest, TransfersWrapAroundTheEnd) {
    StreamingBuffer ring(100);
    Position(ring, 20, 70);
    // Exactly what is left: 10 bytes up to the end, 20 from the start.
    std::vector<char> in = Bytes(30, 70);
    EXPECT_TRUE(ring.WriteFrom(in.data(), 30, true));
    EXPECT_TRUE(ring.Full());
    // The write position has caught up with the read position, which is right for a full ring.
    EXPECT_EQ(ring.WritePos(), 20);

    std::vector<char> out(100);
    EXPECT_TRUE(ring.ReadTo(out.data(), 100, true));
    EXPECT_EQ(out, Bytes(100, 0));
    EXPECT_FALSE(ring.Full()) << "reading clears the flag, also when it takes everything";
    EXPECT_EQ(ring.BytesReadable(), 0);

    StreamingBuffer again(100);
    Position(again, 90, 30);
    std::vector<char> part(25);
    EXPECT_TRUE(again.ReadTo(part.data(), 25, true));
    EXPECT_EQ(part, Bytes(25, 0));
    // The read took 10 bytes before the end and 15 after it, so the position is 115 - 100 = 15.
    EXPECT_EQ(again.ReadPos(), 15);
}

TEST(RingTest, TransfersThatDoNotFitMoveNothing) {
    StreamingBuffer ring(100);
    Position(ring, 20, 70);
    // With 70 of 100 bytes held, 30 are free, so 31 is the smallest write that does not fit.
    std::vector<char> in = Bytes(31, 1);
    // The last argument decides how a refusal shows: false just returns false, true fails with the
    // message below.
    EXPECT_FALSE(ring.WriteFrom(in.data(), 31, false));
    EXPECT_EQ(ring.BytesReadable(), 70);
    EXPECT_EQ(FailureText([&] { ring.WriteFrom(in.data(), 31, true); }),
              "StreamingBuffer: buffer overflow.\n  Capacity: 100 bytes\n  Current: 70 bytes\n"
              "  Write request: 31 bytes\n");

    std::vector<char> out(71, 'x');
    EXPECT_FALSE(ring.ReadTo(out.data(), 71, false));
    // Nothing is copied in part: the output keeps its filler and the ring its 70 bytes.
    EXPECT_EQ(out, std::vector<char>(71, 'x'));
    EXPECT_EQ(ring.BytesReadable(), 70);
    EXPECT_EQ(FailureText([&] { ring.ReadTo(out.data(), 71, true); }),
              "StreamingBuffer: buffer underflow.\n  Capacity: 100 bytes\n  Current: 70 bytes\n"
              "  Read request: 71 bytes\n");
}

TEST(RingTest, BadRequestsAreRefused) {
    StreamingBuffer ring(10);
    char byte = 0;
    // Null pointers and counts that are not positive are errors in the call, so they fail even
    // when the last argument is false.
    EXPECT_FAILS_WITH(ring.WriteFrom(nullptr, 1, false), "dataIn");
    EXPECT_FAILS_WITH(ring.WriteFrom(&byte, 0, false), "bytes>0");
    EXPECT_FAILS_WITH(ring.ReadTo(nullptr, 1, false), "dataOut");
    EXPECT_FAILS_WITH(ring.ReadTo(&byte, -5, false), "bytes>0");
    EXPECT_FAILS_WITH(StreamingBuffer empty(0), "bytes>0");
    EXPECT_EQ(ring.BytesReadable(), 0);
}

TEST(RingTest, CallerMemoryStaysTheCallers) {
    std::vector<char> mem(16, 0);
    {
        StreamingBuffer ring(mem.data(), 16);
        const char text[] = "abcd";
        EXPECT_TRUE(ring.WriteFrom(text, 4, true));
    }
    // Read after the ring is gone: its data went straight into the given buffer, and destroying
    // the ring left that buffer alone.
    EXPECT_EQ(std::string(mem.data(), 4), "abcd");

    // The main program's own rings come from the heaps, 32-byte aligned.
    const TestHeaps &heaps = EnsureTestHeaps();
    PushedHeap push(heaps.mOther);
    // Given only a size, the ring gets its own memory while the pushed heap is current.
    StreamingBuffer owned(64);
    char b = 1;
    owned.WriteFrom(&b, 1, true);
    EXPECT_EQ(owned.BytesReadable(), 1);
}

} // namespace
