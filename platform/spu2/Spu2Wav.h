#pragma once
#include "platform/host/HostSafeFile.h"
#include "platform/spu2/Spu2.h"
#include <cstdio>
#include <string>

// Writes the chip's output to a WAV file, 16-bit stereo at 48 kHz. The bytes go to a temporary
// file beside the target, which Close renames into place: a run that fails or never closes
// leaves the previous file as it was.
class Spu2WavSink : public Spu2Sink {
public:
    Spu2WavSink() {}
    ~Spu2WavSink();
    Spu2WavSink(const Spu2WavSink &) = delete;
    Spu2WavSink &operator=(const Spu2WavSink &) = delete;

    bool Open(const char *path, std::string &error);
    virtual void Write(const int16_t *frames, int count);
    // Completes the header and puts the file in place; false, with the reason, when it could
    // not (the temporary file is then removed).
    bool Close(std::string &error);
    uint64_t Frames() const { return mFrames; }

private:
    // Keeps the reason of the call that just failed.
    void Failed();
    void Abandon();

    HostSafeFile mOut;
    FILE *mFile = nullptr;
    std::string mPath;
    uint64_t mFrames = 0;
    bool mFailed = false;
    // Why the first write that failed did, said when it failed.
    std::string mError;
    bool mTooLong = false;
};
