#pragma once
#include "audio/SynthPollable.h"
#include "audio/SynthSample.h"

// The console's sample: its data goes up into sound memory (through the upload queue, one
// sample after another) and its voices play from there. Registered under the class name
// "SynthSample", so the samples of every bank become these on the console. Once in sound
// memory the main processor's copy of the data is freed.
class SynthSamplePs : public SynthSample, public SynthPollable {
public:
    SynthSamplePs();
    // Frees its sound memory and cancels an upload still queued.
    virtual ~SynthSamplePs();
    static Orv::Object *NewObject() { return new SynthSamplePs; }

    // From the console synth's Init: the factory, and the data's allocator (the temporary
    // heap, since the data only waits there for its upload).
    static void Init();

    // Null unless loaded.
    virtual SampleInst *NewInst() const override;
    // 0 unless loaded.
    virtual float LengthMs() const override;
    // Places the data in sound memory again (reloading it unless it came with the record).
    virtual void Sync(SyncType type) override;
    // Drives the upload.
    virtual void SynthPoll() override;

    // In sound memory, and no longer on the main processor.
    bool IsLoaded() const;
    int GetSPUAddr() const { return mSPUAddr; }

private:
    // Byte 1 of the blocks: where the voice ends or loops.
    void SetLoopFlags();

    int mSPUAddr;
    bool mSending;
};
