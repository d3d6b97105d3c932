/*
 * Checks the menu music's fades, looping, reading from memory and waiting for heap room, without
 * real sound or files. The music asks MusicSynth for a stream or a song file; MusicStream records
 * what it is told, and ChunkedFile hands out its bytes in set portions. Time moves only through
 * PollAt, which sets the UI clock and then polls, so fade levels can be worked out exactly and
 * read back with Level. For a read from memory, a test puts a file in mNextFile before
 * LoadAndPlay, and mBuffer turning non-null shows that the stream was made.
 */
#include "SoundTestSupport.h"
#include "os/File.h"
#include "audio/MetaMusic.h"
#include "audio/StreamNull.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include <cstring>
#include <deque>

namespace {

// A silent stream that keeps what it is told.
class MusicStream : public StreamNull {
public:
    MusicStream() : StreamNull(0) {}
    virtual bool IsReady() const { return mReady; }
    virtual void Play() {
        mPlays++;
        StreamNull::Play();
    }
    virtual void SetVolume(int ch, float db) { mVolume[ch & 1] = db; }
    virtual float GetVolume(int ch) const { return mVolume[ch & 1]; }
    virtual void SetPan(int ch, float pan) { mPan[ch & 1] = pan; }
    virtual void SetJump(float from, float to, const char *file) {
        mJumpFrom = from;
        mJumpTo = to;
        mJumpFile = file;
    }
    bool mReady = true;
    int mPlays = 0;
    float mVolume[2] = {0, 0};
    float mPan[2] = {0, 0};
    // The starting -1 and "unset" differ from a real loop, which passes 0 and a null file, so a
    // test can tell that SetJump was not called.
    float mJumpFrom = 0, mJumpTo = -1;
    const char *mJumpFile = "unset";
    static inline int sLive = 0;
    ~MusicStream() { sLive--; }
};

// A song file whose asynchronous read delivers the given chunks, one per poll.
class ChunkedFile : public File {
public:
    ChunkedFile(int size, std::deque<int> chunks) : mSize(size), mChunks(chunks) {}
    virtual int Read(void *, int) { return 0; }
    virtual bool ReadAsync(void *buf, int bytes) {
        mBuf = (char *)buf;
        mWant = bytes;
        return true;
    }
    virtual int Write(const void *, int) { return 0; }
    virtual int Seek(int, int) { return 0; }
    virtual int Tell() { return mDone; }
    virtual void Flush() {}
    virtual bool Eof() { return mDone == mSize; }
    virtual bool Fail() { return false; }
    virtual int Size() { return mSize; }
    virtual int UncompressedSize() { return 0; }
    // The bytes appear here, not in ReadAsync: a call delivers one chunk, cut to what is still
    // missing, and reports the running total. With the list used up, the rest comes at once. It
    // returns true when the whole read is in.
    virtual bool ReadDone(int &bytes) {
        if (mBuf && mDone < mWant) {
            int n = mChunks.empty() ? mWant - mDone : std::min(mChunks.front(), mWant - mDone);
            if (!mChunks.empty()) mChunks.pop_front();
            memset(mBuf + mDone, 0x5A, n);
            mDone += n;
        }
        bytes = mDone;
        return mBuf && mDone == mWant;
    }
    int mSize;
    std::deque<int> mChunks;
    char *mBuf = nullptr;
    int mWant = 0;
    int mDone = 0;
};

// The console synth's side that the music uses: song files and streams over them.
class MusicSynth : public Synth {
public:
    virtual Stream *NewStream(const char *file, float startMs, float bufferSeconds) {
        mOpened = file;
        return Made();
    }
    virtual Stream *NewBufStream(const void *buffer, int size, Symbol ext, float startMs) {
        mBuffer = buffer;
        mBufferSize = size;
        mExt = ext;
        return Made();
    }
    // The file is handed out once. A second request without a new mNextFile gets null, which is
    // how the missing-song case is made.
    virtual void NewStreamFile(const char *name, File *&file, Symbol &ext) {
        mOpened = name;
        file = mNextFile;
        mNextFile = nullptr;
        ext = Symbol("vgs");
    }
    // mReady is copied when the stream is made, so a later change has to go to the stream itself.
    // mLast is not cleared when the music deletes its stream, so Level may be called only while
    // that stream lives.
    MusicStream *Made() {
        mLast = new MusicStream;
        mLast->mReady = mReady;
        MusicStream::sLive++;
        return mLast;
    }
    File *mNextFile = nullptr;
    std::string mOpened;
    const void *mBuffer = nullptr;
    int mBufferSize = 0;
    Symbol mExt;
    bool mReady = true;
    MusicStream *mLast = nullptr;
};

class MetaMusicTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        TheTaskMgr.Init();
        SetConfig(true, false);
        mSynth = new MusicSynth;
        TheSynth = mSynth;
        mSynth->Init();
        MusicStream::sLive = 0;
    }
    void TearDown() override {
        SynthTerminate();
        TheTaskMgr.Terminate();
        SynthTest::TearDown();
    }
    void SetConfig(bool memory, bool rnd) {
        std::string text = kSynthTestConfig;
        // The lengths 20 and 16 are those of the texts replaced. The base configuration must hold
        // both texts exactly, or find returns npos and replace throws.
        text.replace(text.find("(play_from_memory 1)"), 20, memory ? "(play_from_memory 1)" : "(play_from_memory 0)");
        if (rnd) text.replace(text.find("(use_rnd_heap 0)"), 16, "(use_rnd_heap 1)");
        UseConfig(text.c_str());
    }
    // A poll at a UI time in ms.
    void PollAt(MetaMusic &m, float ms) {
        TheTaskMgr.SetUISeconds(ms / 1000.0f);
        m.Poll();
    }
    float Level() const { return mSynth->mLast->mVolume[0]; }

    MusicSynth *mSynth;
};

TEST_F(MetaMusicTest, FadesInLoopsAndFadesOutWhenLeft) {
    SetConfig(false, false);
    MetaMusic music;
    mSynth->mReady = false;
    music.LoadAndPlay("sfx/streams/menu", true);
    EXPECT_TRUE(music.ReadyToPlay()) << "from disc at once";
    PollAt(music, 0);
    EXPECT_EQ(mSynth->mOpened, "sfx/streams/menu") << "the stream is made at the first poll";
    MusicStream *s = mSynth->mLast;
    ASSERT_TRUE(s);
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_EQ(s->mPlays, 0) << "not before it is ready";
    EXPECT_EQ(s->mJumpFrom, Stream::kStreamEnd);
    EXPECT_EQ(s->mJumpTo, 0.0f);
    EXPECT_EQ(s->mJumpFile, nullptr) << "from the end back to 0 in the same file";
    EXPECT_EQ(s->mPan[0], -1.0f);
    EXPECT_EQ(s->mPan[1], 1.0f);

    // Ready at 100 ms: a fade of 1000 / 2 ms from silence to the configured -6 dB.
    s->mReady = true;
    PollAt(music, 100);
    EXPECT_EQ(s->mPlays, 1);
    EXPECT_TRUE(music.IsRampingUp());
    EXPECT_EQ(Level(), -96.0f);
    // The fade covers 90 dB in 500 ms from the poll at 100 ms: 250 ms in, the level is -96 + 45 =
    // -51. The row at 650 checks that it does not climb past -6.
    const struct {
        float ms;
        float db;
    } fadeIn[] = {{350, -51}, {600, -6}, {650, -6}};
    for (auto &c : fadeIn) {
        PollAt(music, c.ms);
        EXPECT_TRUE(Near(Level(), c.db, 1e-3f)) << c.ms << ": " << Level();
        EXPECT_LE(Level(), -6.0f);
    }
    EXPECT_FALSE(music.IsRampingUp()) << "the fade ended exactly on the level";
    EXPECT_EQ(s->mVolume[1], Level()) << "both channels";

    // Leaving the menus fades out and deletes the stream at the end.
    music.Stop();
    EXPECT_TRUE(music.IsRampingDown());
    // The fade-out runs from the last poll's time, 650 ms: 900 is halfway, and 1160 is 10 ms past
    // its end.
    PollAt(music, 900);
    EXPECT_TRUE(Near(Level(), -51, 1e-3f));
    EXPECT_TRUE(music.IsPlaying());
    PollAt(music, 1160);
    EXPECT_EQ(music.GetStream(), nullptr);
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_FALSE(music.IsRampingDown());
    EXPECT_EQ(MusicStream::sLive, 0);
}

TEST_F(MetaMusicTest, StopAndStartTurnAFadeAround) {
    SetConfig(false, false);
    MetaMusic music;
    music.LoadAndPlay("menu", false);
    PollAt(music, 0);
    EXPECT_EQ(mSynth->mLast->mJumpTo, -1.0f) << "no loop asked";
    PollAt(music, 250);
    ASSERT_TRUE(Near(Level(), -51, 1e-3f));
    // Stopping during the fade-in fades out from where the level is...
    music.Stop();
    PollAt(music, 375);
    // A turned fade keeps its length, not its slope: the 45 dB from -51 to -96 take the full 500
    // ms, so 125 ms bring a quarter of them, 11.25 dB.
    EXPECT_TRUE(Near(Level(), -51 - 45 / 4.0f, 1e-3f)) << Level();
    // ...and starting during the fade-out fades in from there over a whole fade.
    music.Start();
    EXPECT_FALSE(music.IsRampingDown());
    PollAt(music, 375);
    EXPECT_TRUE(Near(Level(), -62.25f, 1e-3f));
    PollAt(music, 625);
    // Halfway from -62.25 to -6 after 250 of the 500 ms, or -34.125. The next poll, at 876, is 1
    // ms past the end.
    EXPECT_TRUE(Near(Level(), (-62.25f - 6) / 2, 1e-3f)) << Level();
    PollAt(music, 876);
    EXPECT_EQ(Level(), -6.0f);

    // Stopped before its stream is ready: deleted at once, no fade.
    MetaMusic waiting;
    mSynth->mReady = false;
    waiting.LoadAndPlay("menu", false);
    PollAt(waiting, 900);
    ASSERT_TRUE(waiting.GetStream());
    waiting.Stop();
    EXPECT_EQ(waiting.GetStream(), nullptr);
    EXPECT_FALSE(waiting.IsPlaying());
    EXPECT_FALSE(waiting.IsRampingDown());

    // Scripts say "start" and "stop".
    waiting.SetName("meta_music", ObjectDir::sMainDir);
    // IsPlaying has to change within the call itself, as no poll comes between. The stop acts at
    // once because streams are still made not ready.
    EXPECT_EQ(Printed(Run("{meta_music start}")), "0");
    EXPECT_TRUE(waiting.IsPlaying());
    EXPECT_EQ(Printed(Run("{meta_music stop}")), "0");
    EXPECT_FALSE(waiting.IsPlaying());
}

TEST_F(MetaMusicTest, FromMemoryItStartsOnceEnoughIsRead) {
    const struct {
        int size;
        std::deque<int> chunks;
        int readyAfter;
    } cases[] = {
        // 199,999 bytes are not enough, 200,000 are.
        {500000, {150000, 49999, 1, 100000, 200000}, 3},
        // A file shorter than that is ready when its read completes.
        {1000, {600, 400}, 2},
    };
    // The loop ends when the buffer stream is made, or after 10 polls so that a failure cannot
    // hang the test.
    for (auto &c : cases) {
        MetaMusic music;
        mSynth->mNextFile = new ChunkedFile(c.size, c.chunks);
        music.LoadAndPlay("sfx/streams/menu", false);
        EXPECT_EQ(mSynth->mOpened, "sfx/streams/menu");
        int polls = 0;
        while (!mSynth->mBuffer && polls < 10) {
            EXPECT_FALSE(music.IsPlaying());
            PollAt(music, 0);
            polls++;
        }
        // The readiness seen by a poll is the count of the poll before.
        EXPECT_EQ(polls, c.readyAfter + 1) << c.size;
        EXPECT_EQ(mSynth->mBufferSize, c.size);
        EXPECT_EQ(mSynth->mExt, Symbol("vgs"));
        EXPECT_TRUE(music.IsPlaying());
        // At most two chunks are left after the start, so five polls are enough to finish the
        // read. The last byte is checked while the music, and so its buffer, is still alive.
        for (int i = 0; i < 5; i++) PollAt(music, 10);
        EXPECT_EQ(((const unsigned char *)mSynth->mBuffer)[c.size - 1], 0x5A) << "read whole";
        // Without this the next case would see the old buffer and skip its polling loop.
        mSynth->mBuffer = nullptr;
    }

    // Stopped before the data allows: only the request is cancelled.
    MetaMusic early;
    // The first 1,000 bytes are followed by all the rest, so the five polls complete the read. The
    // music must be ready yet stay silent, since Stop withdrew the request.
    mSynth->mNextFile = new ChunkedFile(300000, {1000});
    early.LoadAndPlay("menu", false);
    early.Stop();
    for (int i = 0; i < 5; i++) PollAt(early, 0);
    EXPECT_FALSE(early.IsPlaying());
    EXPECT_TRUE(early.ReadyToPlay());

    MetaMusic missing;
    EXPECT_FAILS_WITH(missing.LoadAndPlay("sfx/streams/none", false), "\nMetagame music not found:\nsfx/streams/none\n");
}

TEST_F(MetaMusicTest, TheRndHeapBufferWaitsForRoom) {
    int rnd = MemFindHeap("rnd");
    if (rnd < 0) {
        rnd = MemNumHeaps();
        AddHeap("rnd", 1 << 20, true, Heap::kFirstFit, 0);
    }
    SetConfig(true, true);
    MemHandle *filler;
    // The push sends the filler to the rnd heap. If the heap was made here it has 1,048,576 bytes,
    // so 900,000 taken leave under 150,000, too few for the 300,000-byte song.
    MemPushHeap(rnd);
    filler = MemAllocH(900000, "filler");
    MemPopHeap();
    filler->Lock();
    MetaMusic music;
    mSynth->mNextFile = new ChunkedFile(300000, {});
    music.LoadAndPlay("menu", false);
    for (int i = 0; i < 5; i++) PollAt(music, i * 100);
    EXPECT_FALSE(music.IsPlaying()) << "no room: every poll returns early";
    EXPECT_FALSE(music.ReadyToPlay());
    filler->Unlock();
    MemFreeH(filler);
    // Two polls, because a poll acts on the count read by the one before.
    PollAt(music, 600);
    PollAt(music, 700);
    EXPECT_TRUE(music.IsPlaying());
    ASSERT_TRUE(mSynth->mBuffer);
    // A non-null handle shows that the buffer is locked handle memory, not a plain allocation.
    EXPECT_EQ(GetHandleFromLockedMemory(const_cast<void *>(mSynth->mBuffer)) != nullptr, true);
}

} // namespace
