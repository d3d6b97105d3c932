#pragma once

class DataArray;

// A microphone as the synth exposes it.
class Mic {
public:
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    virtual bool IsConnected() const = 0;
    virtual void SetDMA(bool dma) = 0;
    virtual bool GetDMA() const = 0;
    virtual void SetGain(float gain) = 0;
    virtual float GetGain() const = 0;
    virtual void SetEarpieceVolume(float volume) = 0;
    virtual float GetEarpieceVolume() const = 0;
    virtual void SetCompressor(bool on) = 0;
    virtual bool GetCompressor() const = 0;
    virtual void SetCompressorParam(float param) = 0;
    virtual float GetCompressorParam() const = 0;
    // The latest captured samples.
    virtual short *GetBuf() = 0;
    virtual int GetBufSamples() const = 0;
    virtual int GetSampleRate() const = 0;
    virtual ~Mic() {}

    // From the configuration's `mic` array: `gain`, `dma`, `compressor` (on, parameter); all
    // are required.
    void Set(const DataArray *data);
};
