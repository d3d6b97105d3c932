#pragma once
#include "math/Interp.h"
#include "obj/Object.h"
#include "utl/Str.h"

class File;
class MemHandle;
class Stream;

// The front end's background music: one stereo stream faded in when it starts, looped if
// asked, and faded out when the menus are left. It streams from disc, or is read whole into
// memory first and may start once 200,000 bytes are in. The fades run on the UI clock.
// Settings from the configuration `synth` `metamusic`.
class MetaMusic : public virtual Orv::Object {
public:
    // Enough of the file in memory to start from it.
    static const int kStartBytes = 200000;

    MetaMusic();
    virtual ~MetaMusic();
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    // `path` names the stream without its extension. From memory this works once per object.
    void LoadAndPlay(const char *path, bool loop);
    bool ReadyToPlay() const;
    // Once a frame.
    void Poll();
    // Makes the stream, which starts fading in at the first poll that finds it ready; during a
    // fade-out, fades in again from where the level is.
    void Start();
    // Fades out from the current level, or cancels a start that has not begun to play.
    void Stop();
    bool IsPlaying() const { return mPlaying; }
    bool IsRampingDown() const { return mRampingDown; }
    bool IsRampingUp() const { return mRampingUp; }
    Stream *GetStream() const { return mStream; }

private:
    // The fade line: dB over UI milliseconds.
    class FadeLine : public LinearInterpolator {
    public:
        float EndMs() const { return mX1; }
    };

    void StartFade(float from, float to);
    // Both channels of the stereo stream.
    void SetLevel(float db);

    Stream *mStream;
    bool mPlaying;
    bool mRampingUp;
    bool mRampingDown;
    bool mWaitingToStart;
    bool mPlayRequested;
    bool mLoop;
    float mFadeRate;
    float mTargetVolume;
    bool mPlayFromMemory;
    bool mUseRndHeap;
    String mFilename;
    MemHandle *mBufHandle;
    void *mBuf;
    File *mFile;
    Symbol mStreamType;
    int mBufSize;
    int mBytesRead;
    FadeLine mInterp;
};
