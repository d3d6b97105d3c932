#pragma once
#include "iop/synth/IopBuild.h"
#include "audio/ControlLink.h"
#include "audio/FXCore.h"
#include <cstdint>

namespace SynthIop {

// The module's handle on one of the chip's 48 voices (0-23 core 0, 24-47 core 1). Voices are
// handed out by age; what they are told to do reaches the chip through the sound library,
// except key-ons and key-offs, which collect in per-core masks written once per poll.
class Voice {
public:
    static const int kNumVoices = 48;
    static const int kVoicesPerCore = 24;

    // Any voice; with the effect chain on, one of core 1.
    static Voice *Acquire();
    // A voice of that core, so that its effect send reaches that core's effect unit.
    static Voice *Acquire(int core);
    // Of the table entries [first, end): never used first (in table order), then the voice
    // released longest ago; null when all are taken.
    static Voice *Acquire(int first, int end);
    static Voice *FindFreeVoice(int first, int end);

    // Does not key the voice off; a pending key-on is forgotten.
    void Release();
    void Start();
    void Stop();
    // Paused: volume and pitch held at 0; resuming writes what was set meanwhile.
    void Pause(bool pause);
    void SetVolumePan(const VolumePan &volPan);
    void SetPitch(unsigned short pitch);
    void SetADSR(const Ps2ADSR &adsr);
    void SetStartAddr(unsigned int addr);
    void SetLoopAddr(unsigned int addr);
    void SetFX(bool on);
    // The block playing now.
    unsigned int GetAddr() const;
    bool IsPlaying() const;
    // Started, and the key-on not yet written to the chip.
    bool KeyOnPending() const;

    int Core() const { return mCore; }
    int Index() const { return mIndex; }
    bool Acquired() const { return mAcquired; }
    bool Paused() const { return mPaused; }
    uint32_t Age() const { return mAge; }
    const VolumePan &GetVolumePan() const { return mVolPan; }
    unsigned short Pitch() const { return mPitch; }
    // The table entry.
    static Voice *Get(int entry);

    // The constructor's state.
    void Init(int core, int index);

private:
    unsigned short Reg(unsigned short code) const { return (unsigned short)(code | mSdVoice); }
    uint32_t Bit() const { return 1u << mIndex; }

    int32_t mCore;
    int32_t mIndex;
    int32_t mSdVoice;
    bool mAcquired;
    bool mPaused;
    VolumePan mVolPan;
    uint16_t mPitch;
    uint32_t mAge;
};

// An effect core from a message: -1, 0 or 1 (anything else stops the module).
FXCore ToFXCore(int core);

// The voice table and masks as the module's static constructors leave them.
void VoiceTableInit();
// Writes this poll's key-ons and key-offs, core 0 then core 1.
void VoicePoll();
// Key-ons and key-offs waiting for the next VoicePoll (tests).
uint32_t VoiceKeyOns(int core);
uint32_t VoiceKeyOffs(int core);
uint32_t VoiceNextKeyOns(int core);
// VoicePolls so far: key-ons asked for since the last one have not reached the chip.
uint32_t VoicePollCount();

// Nothing in the module uses these: out.volume = a.volume x b.volume / 0x7fff, pans added.
void Multiply(const VolumePan &a, const VolumePan &b, VolumePan &out);
VolumePan operator*(const VolumePan &a, const VolumePan &b);

} // namespace SynthIop
