#pragma once
#include "obj/Object.h"

class Stream;

// One streamed file at a time, with a volume, optional looping and pausing: the tutorial's
// voice lines play through it. Its owner calls it directly; it is named in no directory.
class StreamPlayer : public Orv::Object {
public:
    StreamPlayer();
    virtual ~StreamPlayer();
    DataNode Handle(DataArray *msg, bool warn) override;

    // Replaces the stream with one of file + ".vgs". A synth that makes none (a missing file)
    // leaves the player without a stream, with a notice.
    void PlayFile(const char *file, float volume, bool loop);
    // Plays the stream once it is ready; deletes it once a started file has finished.
    void Poll();
    void SetPaused(bool paused);
    bool IsPlaying() const;
    bool HasStream() const { return mStream != nullptr; }
    void StopPlaying() { Delete(); }
    void Delete();
    void SetMasterVolume(float volume);

    float MasterVolume() const { return mMasterVolume; }
    float Volume() const { return mVolume; }
    Stream *GetStream() const { return mStream; }

private:
    void Init();

    float mMasterVolume;
    float mVolume;
    int mLoop;
    int mStarted;
    int mPaused;
    Stream *mStream;
};
