/*
 * Takes one music stream through loading, waiting, fading in, playing and fading out. LoadAndPlay
 * reads the settings and leaves a play request; Poll then calls Start once enough data is in,
 * collects the finished read and moves the fade. Start makes the stream and Stop turns the fade
 * downwards, but the level itself changes only in Poll. The stream, the file and the buffer belong
 * to this object.
 */
#include "audio/MetaMusic.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"

namespace {

const float kSilenceDb = -96.0f;

float NowMs() { return TheTaskMgr.UISeconds() * 1000.0f; }

DataArray *MusicConfig() { return SystemConfig(Symbol("synth"), Symbol("metamusic")); }

} // namespace

MetaMusic::MetaMusic()
    : mStream(nullptr), mPlaying(false), mRampingUp(false), mRampingDown(false), mWaitingToStart(false),
      mPlayRequested(false), mLoop(false), mFadeRate(0), mTargetVolume(0), mPlayFromMemory(true),
      mUseRndHeap(false), mBufHandle(nullptr), mBuf(nullptr), mFile(nullptr), mBufSize(0), mBytesRead(0) {}

MetaMusic::~MetaMusic() {
    // The stream may be playing out of mBuf, so it goes before the memory.
    delete mStream;
    // A read still running ends with its file, before the buffer goes.
    delete mFile;
    // With a handle, mBuf is just the locked address and the memory goes back through the handle;
    // without one, mBuf is the allocation itself.
    if (mBufHandle) {
        mBufHandle->Unlock();
        MemFreeH(mBufHandle);
    } else if (mBuf) {
        MemFree(mBuf);
    }
}

void MetaMusic::LoadAndPlay(const char *path, bool loop) {
    mRampingUp = mRampingDown = mPlaying = mWaitingToStart = false;
    mLoop = loop;
    mPlayRequested = true;
    DataArray *cfg = MusicConfig();
    if (!cfg) return;
    cfg->FindData(Symbol("fade_rate"), mFadeRate, true);
    cfg->FindData(Symbol("volume"), mTargetVolume, true);
    cfg->FindData(Symbol("play_from_memory"), mPlayFromMemory, true);
    // Every fade lasts 1000 / fade_rate ms.
    if (!(mFadeRate > 0)) ORV_FAIL("metamusic fade_rate must be greater than 0, not %g", mFadeRate);
    if (!mPlayFromMemory) {
        mFilename = path;
        return;
    }
    cfg->FindData(Symbol("use_rnd_heap"), mUseRndHeap, true);
    ORV_ASSERT(!mBuf);
    // A second file would take the place of a buffer still being read.
    if (mBuf || mFile) return;
    if (TheSynth) TheSynth->NewStreamFile(path, mFile, mStreamType);
    mBytesRead = 0;
    if (!mFile) {
        ORV_FAIL("\nMetagame music not found:\n%s\n", path);
        return;
    }
    mBufSize = mFile->Size();
    // The file stays open and unread until Poll finds room for the buffer.
    if (mUseRndHeap) return;
    mBuf = MemAlloc(mBufSize, "metagame music", 0);
    if (mBuf) mFile->ReadAsync(mBuf, mBufSize);
}

// An open file means the read has not been collected yet, so kStartBytes must be in. A file
// shorter than that becomes ready when Poll has seen the read end and deleted it.
bool MetaMusic::ReadyToPlay() const {
    if (!mPlayFromMemory) return true;
    if (!mBuf) return false;
    if (!mFile) return true;
    return mBytesRead >= kStartBytes;
}

void MetaMusic::Poll() {
    if (mPlayFromMemory && mUseRndHeap && !mBuf && mFile) {
        int heap = MemFindHeap("rnd");
        int blocks = 0, freeBytes = 0, biggest = 0;
        MemFreeBlockStats(heap, blocks, freeBytes, biggest);
        // Nothing else happens until the handle heap has room; the next frame tries again.
        if (!(mBufSize + 32 < biggest)) return;
        MemPushHeap(heap);
        mBufHandle = MemAllocH(mBufSize, "MetaMusic");
        MemPopHeap();
        if (!mBufHandle) return;
        mBuf = mBufHandle->Lock();
        mFile->ReadAsync(mBuf, mBufSize);
    }
    if (mPlayRequested && ReadyToPlay()) {
        mPlayRequested = false;
        Start();
    }
    // This updates mBytesRead after the readiness test above, so bytes noted here count from the
    // next poll.
    if (mFile && mFile->ReadDone(mBytesRead)) {
        ORV_ASSERT(mBytesRead == mBufSize);
        delete mFile;
        mFile = nullptr;
    }
    if (!mPlaying || !mStream) return;
    float now = NowMs();
    if (mWaitingToStart && mStream->IsReady()) {
        // Silence is set before Play, so the music cannot be heard at another level before the
        // fade begins.
        SetLevel(kSilenceDb);
        mStream->Play();
        mRampingUp = true;
        StartFade(kSilenceDb, mTargetVolume);
        mWaitingToStart = false;
    }
    if (!mRampingUp && !mRampingDown) return;
    // The result is held between silence and the target: with a target of -6, a value of -5
    // becomes -6 and one of -100 becomes -96.
    float v = mInterp.Eval(now);
    if (mTargetVolume < v) {
        v = mTargetVolume;
    } else if (v < kSilenceDb) {
        v = kSilenceDb;
    }
    SetLevel(v);
    // Tested after the level is set, so a fade-out has applied its last value before the stream is
    // deleted.
    if (mInterp.EndMs() < now) {
        if (mRampingDown) {
            delete mStream;
            mStream = nullptr;
            mPlaying = false;
            mRampingDown = false;
        }
        mRampingUp = false;
    }
}

void MetaMusic::Start() {
    if (mPlayFromMemory && !mBuf) return;
    if (mPlaying) {
        if (mRampingDown) {
            // The way back up takes the whole fade time, however little the level had fallen.
            StartFade(mInterp.Eval(NowMs()), mTargetVolume);
            mRampingDown = false;
            mRampingUp = true;
        }
        return;
    }
    mPlaying = true;
    ORV_ASSERT(ReadyToPlay());
    mWaitingToStart = true;
    mRampingUp = mRampingDown = false;
    delete mStream;
    mStream = nullptr;
    if (TheSynth) {
        if (mPlayFromMemory) {
            ORV_ASSERT(mBuf);
            mStream = TheSynth->NewBufStream(mBuf, mBufSize, mStreamType, 0);
        } else {
            ORV_ASSERT(!mFilename.empty());
            mStream = TheSynth->NewStream(mFilename.c_str(), 0, 0);
        }
    }
    ORV_ASSERT(mStream);
    if (!mStream) {
        mPlaying = mWaitingToStart = false;
        return;
    }
    // A looping stream jumps from its end back to 0.
    if (mLoop) mStream->SetJump(Stream::kStreamEnd, 0, nullptr);
    mStream->SetPan(0, -1);
    mStream->SetPan(1, 1);
}

void MetaMusic::Stop() {
    mPlayRequested = false;
    if (!mPlaying || (mPlayFromMemory && !mBuf)) return;
    ORV_ASSERT(ReadyToPlay());
    if (mWaitingToStart) {
        mPlaying = mWaitingToStart = false;
        delete mStream;
        mStream = nullptr;
        return;
    }
    if (!mStream) return;
    mRampingDown = true;
    mRampingUp = false;
    // Starting from the stream's own volume avoids a jump in level when the stop comes in the
    // middle of a fade-in.
    StartFade(mStream->GetVolume(0), kSilenceDb);
}

void MetaMusic::StartFade(float from, float to) {
    float now = NowMs();
    // The time does not depend on the distance: with a fade rate of 4, each fade takes 250 ms.
    mInterp.Reset(from, to, now, now + 1000.0f / mFadeRate);
}

// Needs a stream; Poll, the one caller, returns early without one.
void MetaMusic::SetLevel(float db) {
    mStream->SetVolume(0, db);
    mStream->SetVolume(1, db);
}

DataNode MetaMusic::Handle(DataArray *msg, bool warn) {
    static Symbol stop("stop"), start("start");
    Symbol m = msg->Sym(1);
    if (m == stop) {
        Stop();
        return DataNode(0);
    }
    if (m == start) {
        Start();
        return DataNode(0);
    }
    return Orv::Object::Handle(msg, warn);
}
