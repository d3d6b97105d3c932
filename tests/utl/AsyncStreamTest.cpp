/*
 * Checks how AsyncStream serves reads while its file is still arriving. Two fake File classes
 * stand in for a disc: ReadAsync notes the destination and the size, and the bytes are copied over
 * only inside ReadDone, paced by polls in one class and by the clock in the other. The tests hand
 * such a file to a stream, read, and compare the bytes, the position and the failure state. The
 * last two tests open by name instead, one a missing file and one a real file.
 */
#include "obj/ScriptTestSupport.h"
#include "os/File.h"
#include "platform/ee/Clock.h"
#include "utl/AsyncStream.h"
#include <cstring>
#include <string>

namespace {

// A file whose asynchronous read delivers a few bytes per poll, as a disc does.
class TrickleFile : public File {
public:
    // A negative deliver means the whole text arrives. A smaller value makes a file whose Size()
    // promises more than its read brings.
    TrickleFile(const std::string &data, int perPoll, int deliver = -1)
        : mData(data), mPerPoll(perPoll), mDeliver(deliver < 0 ? (int)data.size() : deliver) {}
    int Read(void *buf, int bytes) override { return 0; }
    bool ReadAsync(void *buf, int bytes) override {
        mBuf = (char *)buf;
        // mDone is not reset here, so one object serves a single asynchronous read.
        mWant = bytes < mDeliver ? bytes : mDeliver;
        return true;
    }
    int Write(const void *buf, int bytes) override { return 0; }
    int Seek(int offset, int type) override { return 0; }
    int Tell() override { return mDone; }
    void Flush() override {}
    bool Eof() override { return mDone == mWant; }
    bool Fail() override { return false; }
    int Size() override { return (int)mData.size(); }
    int UncompressedSize() override { return 0; }
    bool ReadDone(int &bytes) override {
        mPolls++;
        // The last portion is cut to what remains. With 15 bytes wanted and 3 per poll, the fifth
        // poll completes the read.
        int n = mWant - mDone < mPerPoll ? mWant - mDone : mPerPoll;
        memcpy(mBuf + mDone, mData.data() + mDone, n);
        mDone += n;
        // The count reported is the running total, not this poll's share.
        bytes = mDone;
        return mDone == mWant;
    }
    int Polls() const { return mPolls; }

private:
    std::string mData;
    int mPerPoll;
    int mDeliver;
    char *mBuf = nullptr;
    int mWant = 0;
    int mDone = 0;
    int mPolls = 0;
};

// A disc that delivers a read once the clock has moved on by 1 ms from its start. A wait that
// never lets the clock run would poll it for ever: past a bound it answers and says so.
class ClockedFile : public File {
public:
    // The stream deletes the file once its read is done: `stuck` outlives it.
    ClockedFile(const std::string &data, bool &stuck) : mData(data), mStuck(stuck) {}
    int Read(void *buf, int bytes) override { return 0; }
    bool ReadAsync(void *buf, int bytes) override {
        mBuf = (char *)buf;
        mWant = bytes;
        mDue = ClockCycles() + ClockMsToCycles(1);
        return true;
    }
    int Write(const void *buf, int bytes) override { return 0; }
    int Seek(int offset, int type) override { return 0; }
    int Tell() override { return 0; }
    void Flush() override {}
    bool Eof() override { return false; }
    bool Fail() override { return false; }
    int Size() override { return (int)mData.size(); }
    int UncompressedSize() override { return 0; }
    bool ReadDone(int &bytes) override {
        // The bound trips on poll 100001. From then on the read counts as due, so a broken wait
        // ends in a failed check rather than a hang.
        if (++mStuckPolls > 100000) mStuck = true;
        bool due = ClockCycles() >= mDue || mStuck;
        // Delivery is all or nothing: zero bytes are reported until the due time, then the full
        // request.
        bytes = due ? mWant : 0;
        if (due) memcpy(mBuf, mData.data(), mWant);
        return due;
    }

private:
    std::string mData;
    bool &mStuck;
    char *mBuf = nullptr;
    int mWant = 0;
    uint64_t mDue = 0;
    int mStuckPolls = 0;
};

std::string Sample(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (char)('a' + i % 26);
    return s;
}

TEST(AsyncStreamTest, AWaitForBytesLetsTheClockRun) {
    std::string data = "clocked bytes";
    // Declared before the stream because the file holds a reference to it.
    bool stuck = false;
    AsyncStream stream(new ClockedFile(data, stuck), "clocked.dta", true);
    char buf[7];
    stream.Read(buf, sizeof(buf));
    EXPECT_FALSE(stuck);
    EXPECT_EQ(std::string(buf, 7), "clocked");
}

TEST(AsyncStreamTest, ReadWaitsOnlyForTheBytesItNeeds) {
    std::string data = Sample(4096);
    TrickleFile *file = new TrickleFile(data, 8);
    AsyncStream stream(file, "trickle.dta", true);
    char head[16];
    stream.Read(head, sizeof(head));
    EXPECT_EQ(std::string(head, 16), data.substr(0, 16));
    // Construction polls once; two more polls bring the first 16 bytes.
    EXPECT_LE(file->Polls(), 3);
    EXPECT_FALSE(stream.Fail());

    // The poll count had to be checked before this point: taking the remaining 4080 bytes
    // completes the file's read, after which the stream deletes the file and the pointer dangles.
    std::string rest(data.size() - 16, 0);
    stream.Read(&rest[0], (int)rest.size());
    EXPECT_EQ(rest, data.substr(16));
    EXPECT_TRUE(stream.Eof());
    // Once all 4096 bytes are in, even a question about far more bytes than exist is answered with
    // true.
    EXPECT_TRUE(stream.IsLoaded(1 << 30));
}

// The 15 characters come 3 at a time, so tokens such as "two" are split between polls and the
// parser has to get them whole. The two top-level lists give a size of 2, and the array's file
// name is the stream's name. The array is released before DataTerminate.
TEST(AsyncStreamTest, ParsesAScriptFromTheBackground) {
    DataInit();
    std::string text = "(a 1) (b \"two\")";
    AsyncStream stream(new TrickleFile(text, 3), "bg.dta", true);
    DataArray *a = DataReadStream(&stream);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Size(), 2);
    EXPECT_STREQ(a->File().Str(), "bg.dta");
    a->Release();
    DataTerminate();
}

TEST(AsyncStreamTest, ShortAndFailedReads) {
    AsyncStream stream(new TrickleFile("abcdef", 100), "six", true);
    char buf[8] = {};
    stream.Read(buf, 4);
    EXPECT_FALSE(stream.Fail());
    // Offset 10 lies beyond the 6 bytes, so the seek fails and the position stays at 4.
    stream.Seek(10, BinStream::kSeekBegin);
    EXPECT_TRUE(stream.Fail());
    EXPECT_EQ(stream.Tell(), 4);

    AsyncStream past(new TrickleFile("abcdef", 100), "six", true);
    // Asking for 8 of 6 bytes still delivers the six that exist and leaves the position at the
    // end.
    past.Read(buf, 8);
    EXPECT_TRUE(past.Fail());
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    EXPECT_EQ(past.Tell(), 6);

    // A file that stops early: the bytes that never came are not served.
    AsyncStream cut(new TrickleFile("abcdef", 2, 4), "cut", true);
    cut.Read(buf, 2);
    EXPECT_FALSE(cut.Fail());
    // The fill shows that the third byte is really written as zero: from position 2 only "cd"
    // arrived, since the file stops after 4 of its 6 bytes.
    memset(buf, 'x', sizeof(buf));
    cut.Read(buf, 3);
    EXPECT_TRUE(cut.Fail());
    EXPECT_EQ(std::string(buf, 3), std::string("cd\0", 3));
    EXPECT_EQ(cut.Tell(), 4);
}

TEST(AsyncStreamTest, MissingFileReportsOnce) {
    CaptureDebug capture;
    AsyncStream stream("no/such/async_file.dta", true);
    EXPECT_TRUE(stream.Fail());
    EXPECT_STREQ(stream.Name(), "no/such/async_file.dta");
    // Comparing the whole captured text, not searching in it, is what proves that the message
    // appears just once.
    EXPECT_EQ(capture.Text(), "AsyncStream: Couldn't open no/such/async_file.dta\n");
}

TEST(AsyncStreamTest, ReadsAHostFile) {
    ScratchDir dir("async");
    std::string data = Sample(100000);
    dir.Write("big.bin", data);
    AsyncStream stream("big.bin", true);
    ASSERT_FALSE(stream.Fail());
    std::string back(data.size(), 0);
    stream.Read(&back[0], (int)back.size());
    EXPECT_EQ(back, data);
    EXPECT_TRUE(stream.Eof());
}

}
