/*
 * Runs AsyncFile through opening, reading, seeking, writing and failing, partly over memory with a
 * delayed read and partly over real host files. ClockedAsyncFile overrides the underscore methods
 * so that a read finishes only once the clock has moved. The AsyncFileTest fixture gives the other
 * tests their own directory, fills and checks it with the standard library, and opens files
 * through AsyncFile::New. Its teardown compares open handles with the count from setup, so a test
 * must have destroyed its files when its body ends.
 */
#include "os/AsyncFile.h"
#include "os/AsyncFileEE.h"
#include "os/Debug.h"
#include "os/File.h"
#include "platform/ee/Clock.h"
#include "platform/host/HostIoControl.h"
#include <cstring>
#include "support/Failure.h"
#include "support/Leaks.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The i >> 8 term shifts each block of 256 bytes by one, since i * 31 alone repeats every 256:
// with seed 1, byte 0 is 7 and byte 256 is 8. Data read from a wrong buffer or offset therefore
// shows up.
std::string Pattern(int size, int seed) {
    std::string s(size, '\0');
    for (int i = 0; i < size; i++) s[i] = (char)((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

// An AsyncFile over memory whose console reads finish once the clock has moved on by 1 ms. A
// wait that never lets the clock run would poll for ever: past a bound it answers and says so.
class ClockedAsyncFile : public AsyncFile {
public:
    // Init runs after construction because a virtual call made from the base constructor would not
    // reach the overrides below.
    static ClockedAsyncFile *Open(const char *name, const std::string &data) {
        ClockedAsyncFile *f = new ClockedAsyncFile(data);
        f->Init(name, FILE_OPEN_READ);
        return f;
    }
    // Terminate is called here, while the overrides can still be reached; from the base destructor
    // a virtual call would no longer come to this class.
    virtual ~ClockedAsyncFile() { Terminate(); }
    bool Stuck() const { return mStuckPolls > 100000; }

protected:
    explicit ClockedAsyncFile(const std::string &data) : mData(data) {}
    int _Open() override {
        mHandle = 1;
        return (int)mData.size();
    }
    void _Write(const void *, int) override {}
    void _SeekToTell() override { mPos = mTell; }
    void _ReadAsync(void *buf, int bytes) override {
        // The bytes are copied at once and only the completion is delayed. The caller must ask for
        // no more than mData holds from mPos on.
        memcpy(buf, mData.data() + mPos, bytes);
        mPos += bytes;
        mDue = ClockCycles() + ClockMsToCycles(1);
    }
    // A poll is counted only when the clock has not reached mDue. The count runs over the life of
    // the file, and poll 100001 answers true so that the test ends with Stuck() set.
    bool _ReadDone() override { return ClockCycles() >= mDue || ++mStuckPolls > 100000; }
    void _Close() override {}

private:
    std::string mData;
    int mPos = 0;
    uint64_t mDue = 0;
    int mStuckPolls = 0;
};

// Every wait for a read lets the clock and the other threads run.
TEST(AsyncFileWaitTest, WaitsForAReadLetTheClockRun) {
    std::string data = Pattern(100, 3);
    std::unique_ptr<ClockedAsyncFile> plain(ClockedAsyncFile::Open("clocked.bin", data));
    std::string out(60, '\0');
    EXPECT_EQ(plain->Read(&out[0], 60), 60);
    EXPECT_EQ(out, data.substr(0, 60));
    EXPECT_FALSE(plain->Stuck());
    // The trailer of a "z" file is read and waited for while the file opens.
    std::unique_ptr<ClockedAsyncFile> packed(ClockedAsyncFile::Open("clocked.z", data));
    EXPECT_FALSE(packed->Stuck());
    // 100 bytes less the 4 of the trailer.
    EXPECT_EQ(packed->Size(), 96);
}

class AsyncFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs that overlap out of each other's files.
        mDir = "/tmp/orv_asyncfile_" + std::to_string(getpid());
        std::filesystem::create_directories(mDir);
        mHandles = HostIoOpenHandles();
    }
    void TearDown() override {
        std::filesystem::remove_all(mDir);
        EXPECT_EQ(HostIoOpenHandles(), mHandles);
        EXPECT_EQ(AsyncFileEE::NumOpen(), 0);
    }
    std::string Put(const std::string &name, const std::string &bytes) {
        std::string path = mDir + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the bytes are in the
        // file before the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Reads without AsyncFile, so a test sees what has reached the disk and not what is still
    // buffered.
    std::string Get(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<AsyncFile> Open(const std::string &path, int mode) {
        return std::unique_ptr<AsyncFile>(AsyncFile::New(path.c_str(), mode));
    }
    std::string mDir;
    int mHandles = 0;
};

// A name whose console form does not fit fails while the file opens; inside a try region that
// failure must not take the file and its buffer with it.
TEST_F(AsyncFileTest, AFailedOpenInATryRegionLeaksNothing) {
    std::string name(252, 'a');
    int leaked = LeakedBytes([&] {
        // The delete is reached only if New returns; when the open fails, New itself has to free
        // what it allocated.
        std::string failure = FailureText([&] { delete AsyncFile::New(name.c_str(), FILE_OPEN_READ); });
        EXPECT_NE(failure.find("strlen(qualified) < size"), std::string::npos) << failure;
    });
    EXPECT_EQ(leaked, 0);
}

TEST_F(AsyncFileTest, AReadLongerThanTheBufferCompletesAcrossPolls) {
    std::string data = Pattern(40000, 1);
    auto f = Open(Put("long.bin", data), FILE_OPEN_READ);
    ASSERT_FALSE(f->Fail());
    EXPECT_EQ(f->Size(), 40000);
    std::string out(40000, '\0');
    ASSERT_TRUE(f->ReadAsync(&out[0], 40000));
    // Two polls are expected: the first gives false with 32768 bytes done, the second gives true
    // with all 40000. The push after the loop records the second.
    std::vector<int> progress;
    int bytes = 0;
    while (!f->ReadDone(bytes)) progress.push_back(bytes);
    progress.push_back(bytes);
    // One buffer per poll: the start delivered the first, each poll the next.
    EXPECT_EQ(progress, (std::vector<int>{32768, 40000}));
    EXPECT_EQ(out, data);
    EXPECT_TRUE(f->Eof());
}

TEST_F(AsyncFileTest, ReadsAndSeeksAcrossBufferEdges) {
    std::string data = Pattern(50000, 2);
    auto f = Open(Put("seek.bin", data), FILE_OPEN_READ);
    ASSERT_FALSE(f->Fail());
    // A seek of -1 means no seek, so the read goes on from the last position. tell is the position
    // expected before the read, got the number of bytes it delivers.
    struct Step {
        int seek;
        int type;
        int bytes;
        int tell;
        int got;
    } steps[] = {
        {-1, 0, 10000, 0, 10000},
        {-1, 0, 10000, 10000, 10000},
        {16380, FILE_SEEK_SET, 10, 16380, 10},
        {-10, FILE_SEEK_END, 20, 49990, 10},
        {-49000, FILE_SEEK_CUR, 3, 1000, 3},
        {100000, FILE_SEEK_SET, 5, 50000, 0},
        {-5, FILE_SEEK_SET, 1, 0, 1},
    };
    // The steps depend on their order: after the read at the end the position is 50000, so -49000
    // from there gives 1000. Seeks outside the file are clamped, 100000 to 50000 and -5 to 0, and
    // a read near the end is cut, 10 bytes of 20 from 49990.
    for (const Step &s : steps) {
        if (s.seek != -1) {
            EXPECT_EQ(f->Seek(s.seek, s.type), s.tell);
        }
        EXPECT_EQ(f->Tell(), s.tell);
        std::string out(s.bytes, '\0');
        EXPECT_EQ(f->Read(&out[0], s.bytes), s.got) << "at " << s.tell;
        EXPECT_EQ(out.substr(0, s.got), data.substr(s.tell, s.got)) << "at " << s.tell;
    }
    f->Seek(0, FILE_SEEK_END);
    EXPECT_TRUE(f->Eof());
}

TEST_F(AsyncFileTest, ACompressedFileCarriesItsUncompressedSizeInATrailer) {
    std::string body = Pattern(96, 3);
    // The four trailer bytes are little endian, so 78 56 34 12 reads as 0x12345678. Reads stop
    // before them: 200 bytes asked for give 96.
    auto z = Open(Put("data.z", body + std::string("\x78\x56\x34\x12", 4)), FILE_OPEN_READ);
    ASSERT_FALSE(z->Fail());
    EXPECT_EQ(z->Size(), 96);
    EXPECT_EQ(z->UncompressedSize(), 0x12345678);
    std::string out(200, '\0');
    EXPECT_EQ(z->Read(&out[0], 200), 96);
    EXPECT_EQ(out.substr(0, 96), body);
    // Three bytes cannot hold a trailer, so the whole file counts as data.
    auto small = Open(Put("tiny.z", "abc"), FILE_OPEN_READ);
    EXPECT_EQ(small->Size(), 3);
    EXPECT_EQ(small->UncompressedSize(), 0);
    // Without the "z" name the last four bytes are ordinary data and stay in the size.
    auto plain = Open(Put("plain.bin", body + "1234"), FILE_OPEN_READ);
    EXPECT_EQ(plain->Size(), 100);
    EXPECT_EQ(plain->UncompressedSize(), 0);
}

TEST_F(AsyncFileTest, WithSixteenReadersOpenAnotherBorrowsAFinishedReadersHandle) {
    const int kFiles = AsyncFileEE::kMaxHandles + 1;
    std::vector<std::string> contents;
    std::vector<std::unique_ptr<AsyncFile>> files;
    for (int i = 0; i < kFiles; i++) {
        // Length and seed differ per file, so bytes read through another file's handle would not
        // match.
        contents.push_back(Pattern(20000 + i, 10 + i));
        files.push_back(Open(Put("many" + std::to_string(i) + ".bin", contents.back()), FILE_OPEN_READ));
        ASSERT_FALSE(files.back()->Fail()) << i;
        EXPECT_LE(AsyncFileEE::NumOpen(), AsyncFileEE::kMaxHandles);
    }
    EXPECT_EQ(AsyncFileEE::NumOpen(), AsyncFileEE::kMaxHandles);
    // Every file, the one that lost its handle too, reads its own bytes past its first buffer.
    for (int round = 0; round < 2; round++) {
        for (int i = kFiles - 1; i >= 0; i--) {
            std::string out(10000, '\0');
            ASSERT_EQ(files[i]->Read(&out[0], 10000), 10000) << i;
            EXPECT_EQ(out, contents[i].substr(round * 10000, 10000)) << "file " << i << " round " << round;
        }
    }
}

TEST_F(AsyncFileTest, WritesAreBufferedAndLandWhole) {
    std::string data = Pattern(40000, 4);
    std::string path = mDir + "/out.bin";
    {
        auto f = Open(path, kFileOpenWrite);
        ASSERT_FALSE(f->Fail());
        // Six writes, five of 7000 bytes and a last one of 5000.
        for (int at = 0; at < 40000; at += 7000) {
            int n = std::min(7000, 40000 - at);
            EXPECT_EQ(f->Write(&data[at], n), n);
        }
        EXPECT_EQ(f->Size(), 40000);
        EXPECT_EQ(f->Tell(), 40000);
        // A seek writes the buffer out first.
        EXPECT_EQ(f->Seek(0, FILE_SEEK_SET), 0);
        EXPECT_EQ(Get(path), data);
        EXPECT_EQ(f->Write("XYZ", 3), 3);
    }
    // The file was destroyed with the block above, which wrote out the buffered "XYZ" over the
    // first three bytes and left the rest.
    EXPECT_EQ(Get(path), "XYZ" + data.substr(3));
    // Truncated on opening again: the size is what is there now.
    auto again = Open(path, kFileOpenWrite);
    EXPECT_EQ(again->Size(), 0);
}

TEST_F(AsyncFileTest, AWriteThatCannotLandIsReportedToTheCaller) {
    String notes;
    TextStream *old = TheDebug.Reflect();
    // The notes go to a local string, so the old stream must be put back before that string dies.
    TheDebug.SetReflect(&notes);
    {
        // A device that takes no bytes.
        auto f = Open("/dev/full", kFileOpenWrite);
        ASSERT_FALSE(f->Fail());
        // Three bytes fit in the buffer, so the failure appears only at the flush; from then on
        // writes give 0.
        EXPECT_EQ(f->Write("abc", 3), 3) << "buffered";
        f->Flush();
        EXPECT_TRUE(f->Fail());
        EXPECT_EQ(f->Write("abc", 3), 0);
    }
    {
        auto f = Open("/dev/full", kFileOpenWrite);
        // More than the buffer holds, so the device is reached, and the failure seen, inside the
        // call itself.
        std::string big = Pattern(40000, 5);
        EXPECT_EQ(f->Write(big.data(), 40000), 0) << "nothing of it reached the file";
        EXPECT_TRUE(f->Fail());
    }
    TheDebug.SetReflect(old);
    EXPECT_NE(std::string(notes.c_str()).find("AsyncFile: writing host0:/dev/full failed"), std::string::npos)
        << notes.c_str();
}

TEST_F(AsyncFileTest, AFileThatIsNotThereFailsToOpen) {
    // A failed open still gives an object; Fail() tells, and reads on it deliver nothing.
    auto f = Open(mDir + "/missing.bin", FILE_OPEN_READ);
    EXPECT_TRUE(f->Fail());
    std::string out(4, '\0');
    EXPECT_FALSE(f->ReadAsync(&out[0], 4));
    EXPECT_EQ(f->Read(&out[0], 4), 0);
}

} // namespace
