#pragma once
#include "audio/MicNull.h"

// The main program's side of one microphone of the sound module: its connected flag and the
// samples the module sends. The module's microphones are stubs that never send, so the console
// synth makes none of these; the class stands ready for a module that does.
class MicEE : public MicNull {
public:
    static constexpr int kMaxBufSamples = 4096;

    MicEE() : mConnected(false), mInBufSamples(0), mOverflows(0) {}

    virtual bool IsConnected() const override { return mConnected; }
    virtual short *GetBuf() override { return mInBuf; }
    virtual int GetBufSamples() const override { return mInBufSamples; }

    // 16-bit samples appended to the buffer; what does not fit is dropped, with a note for the
    // first few overflows in a row.
    void SetData(const unsigned char *data, int bytes);
    void SetConnected(bool connected) { mConnected = connected; }
    // The capture's reader has taken the buffer.
    void ClearBuf() { mInBufSamples = 0; }

private:
    bool mConnected;
    short mInBuf[kMaxBufSamples];
    int mInBufSamples;
    int mOverflows;
};
