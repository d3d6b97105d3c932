/*
 * Stands in for microphone support with calls that do nothing and getters that answer fixed
 * values. Callers see a microphone that is neither connected nor running, with a null buffer of
 * size 0.
 */
#pragma once
#include "iop/synth/IopBuild.h"

namespace SynthIop {

// The module's microphones: all stubs. Get answers a microphone that does nothing.
class Mic {
public:
    static Mic *Get(int mic);
    static void Init() {}
    static void Terminate() {}
    static void Poll() {}
    void Start() {}
    void Stop() {}
    void SetDMA(bool) {}
    void SetEarpieceVolume(int) {}
    void SetGain(int) {}
    void SetCompressor(bool) {}
    void SetCompressorParam(short) {}
    void Resample() {}
    bool IsConnected() const { return false; }
    bool IsRunning() const { return false; }
    int GetGain() const { return 0; }
    // Null, matching the zero size: check GetBufferSize or IsConnected before reading from it.
    const unsigned char *GetBuffer() const { return nullptr; }
    int GetWritePtr() const { return 0; }
    int GetBufferSize() const { return 0; }
};

inline void MicXferInit() {}
inline void MicXferTerminate() {}
inline void MicXferPoll() {}
inline void MicXferSuspend() {}
inline void MicXferResume() {}
inline void MicXferSetVolume(int) {}
inline void MicXferSetFX(bool) {}

} // namespace SynthIop
