/*
 * Gives each pure virtual call of Mic a harmless body: setters ignore their argument and getters
 * return constants, so a value that was set cannot be read back. GetBuf returns null together with
 * a count of 0, so a reader must go by the count. A subclass overrides just the calls it has real
 * answers for.
 */
#pragma once
#include "audio/Mic.h"

// A microphone that is always plugged in and never captures.
class MicNull : public Mic {
public:
    virtual void Start() {}
    virtual void Stop() {}
    virtual bool IsRunning() const { return false; }
    virtual bool IsConnected() const { return true; }
    virtual void SetDMA(bool) {}
    virtual bool GetDMA() const { return false; }
    virtual void SetGain(float) {}
    virtual float GetGain() const { return 0; }
    virtual void SetEarpieceVolume(float) {}
    virtual float GetEarpieceVolume() const { return 0; }
    virtual void SetCompressor(bool) {}
    virtual bool GetCompressor() const { return false; }
    virtual void SetCompressorParam(float) {}
    virtual float GetCompressorParam() const { return 0; }
    virtual short *GetBuf() { return nullptr; }
    virtual int GetBufSamples() const { return 0; }
    virtual int GetSampleRate() const { return 48000; }
    virtual ~MicNull() {}
    virtual void SetEarpiece(bool) {}
    virtual bool GetEarpiece() const { return false; }
};
