/*
 * Plays one stream through a small state machine that its owner must drive by calling Poll
 * regularly. PlayFile only creates the stream; Poll waits until it is ready, sets it up once,
 * starts it, and deletes it when it has finished. The started flag tells a stream that is still
 * loading from one that has ended, since neither is ready.
 */
#include "game/meta/StreamPlayer.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "obj/Data.h"
#include "os/Debug.h"

StreamPlayer::StreamPlayer()
    : mMasterVolume(1), mVolume(1), mLoop(false), mStarted(false), mPaused(false), mStream(nullptr) {}

StreamPlayer::~StreamPlayer() { Delete(); }

void StreamPlayer::PlayFile(const char *file, float volume, bool loop) {
    Delete();
    mStream = TheSynth ? TheSynth->NewStream(file, 0, 0) : nullptr;
    // A missing file must not take the front end down: the line is skipped.
    if (!mStream) ORV_NOTIFY("StreamPlayer: no stream for %s", file);
    mVolume = volume;
    mLoop = loop;
    mStarted = false;
}

void StreamPlayer::Poll() {
    // While paused nothing starts or is deleted. Unpausing only clears the flag, so the next Poll
    // resumes the stopped stream, without a second Init because it has already been started.
    if (!mStream || mPaused) return;
    if (mStream->IsPlaying()) return;
    if (mStream->IsReady()) {
        if (!mStarted) {
            Init();
            mStarted = true;
        }
        mStream->Play();
    } else if (mStarted) {
        // A started stream that is no longer ready has played its file to the end.
        mStarted = false;
        Delete();
    }
}

void StreamPlayer::Init() {
    // The two volumes multiply: 0.8 under a master of 0.5 gives 0.4.
    mStream->SetVolume(mVolume * mMasterVolume);
    if (mLoop) mStream->SetJump(Stream::kStreamEnd, 0, nullptr);
}

void StreamPlayer::SetPaused(bool paused) {
    mPaused = paused;
    if (paused && mStream && mStream->IsPlaying()) mStream->Stop();
}

bool StreamPlayer::IsPlaying() const { return mStream && mStream->IsPlaying(); }

void StreamPlayer::Delete() {
    if (!mStream) return;
    mStream->Stop();
    delete mStream;
    // Cleared so that a repeated Delete, such as the destructor's, returns early.
    mStream = nullptr;
}

void StreamPlayer::SetMasterVolume(float volume) {
    mMasterVolume = volume;
    if (mStream) mStream->SetVolume(mVolume * mMasterVolume);
}

DataNode StreamPlayer::Handle(DataArray *msg, bool warn) {
    static Symbol set_volume("set_volume");
    Symbol m = msg->Sym(1);
    if (m == set_volume) {
        SetMasterVolume(msg->Float(2));
        return DataNode(0);
    }
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return DataNode(kDataUnhandled, 0);
}
