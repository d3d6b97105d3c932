/*
 * Hands out the sound chip's voices from one table and passes their settings on to the sound
 * library. Volume, pitch, envelope and addresses are written at once, while Start and Stop only
 * mark bits in per-core masks that VoicePoll writes and then moves on. VoiceTableInit has to run
 * before a voice is acquired, and an owner acquires, sets up, starts and finally releases its
 * voice.
 */
#include "iop/synth/Voice_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/FX_IOP.h"
#include "platform/spu2/Libsd.h"

namespace SynthIop {

namespace {

const char kSource[] = "Voice_IOP";

Voice gVoices[Voice::kNumVoices];
// Bit n stands for voice n of the core. Start and Stop never leave a voice in both gKeyOns and
// gKeyOffs, which VoicePoll asserts.
uint32_t gKeyOns[2];
uint32_t gKeyOffs[2];
// Started while a key-off of the same voice was pending: keyed on a poll later.
uint32_t gNextKeyOns[2];
// The stamp of the next voice released; it counts down, so older releases stand higher.
uint32_t gNextAge;
uint32_t gPolls;

} // namespace

void VoiceTableInit() {
    for (int i = 0; i < Voice::kNumVoices; i++) gVoices[i].Init(i / Voice::kVoicesPerCore, i % Voice::kVoicesPerCore);
    for (int c = 0; c < 2; c++) gKeyOns[c] = gKeyOffs[c] = gNextKeyOns[c] = 0;
    // One below the age Init gives, so voices never used rank above every released one.
    gNextAge = 0xFFFFFFFE;
    gPolls = 0;
}

void Voice::Init(int core, int index) {
    mCore = core;
    mIndex = index;
    // The library's voice number, which Reg() joins to a register code: core 1, index 6 gives 1 |
    // 12 = 13.
    mSdVoice = core | (index << 1);
    mAcquired = false;
    mPaused = false;
    mVolPan.mVolume = 0x7fff;
    mVolPan.mPan = 0;
    mPitch = 0;
    mAge = 0xFFFFFFFF;
}

FXCore ToFXCore(int core) {
    IOP_ASSERT(kSource, core == kFXCoreNone || core == kFXCore0 || core == kFXCore1);
    return (FXCore)core;
}

Voice *Voice::Get(int entry) { return entry >= 0 && entry < kNumVoices ? &gVoices[entry] : nullptr; }

Voice *Voice::Acquire() { return FXGetChain() ? Acquire(1) : Acquire(0, kNumVoices); }

Voice *Voice::Acquire(int core) {
    IOP_ASSERT(kSource, core == 0 || core == 1);
    return Acquire(core * kVoicesPerCore, core * kVoicesPerCore + kVoicesPerCore);
}

Voice *Voice::Acquire(int first, int end) {
    Voice *v = FindFreeVoice(first, end);
    if (!v) return nullptr;
    IOP_ASSERT(kSource, !v->mAcquired);
    v->mAcquired = true;
    return v;
}

Voice *Voice::FindFreeVoice(int first, int end) {
    IOP_ASSERT(kSource, first >= 0 && first <= end && end <= kNumVoices);
    Voice *best = nullptr;
    for (int i = first; i < end; i++) {
        Voice &v = gVoices[i];
        if (v.mAcquired || v.mAge <= gNextAge) continue;
        // The highest age wins: 0xFFFFFFFF (never used) before 0xFFFFFFFE (released first) before
        // 0xFFFFFFFD. The strict comparison keeps table order among equals.
        if (!best || v.mAge > best->mAge) best = &v;
    }
    return best;
}

void Voice::Release() {
    IOP_ASSERT(kSource, mAcquired);
    mAcquired = false;
    // Left set, it would keep the next owner's volume and pitch from being written.
    mPaused = false;
    // Whoever takes the voice next must not find it keyed on for the last owner.
    gKeyOns[mCore] &= ~Bit();
    gNextKeyOns[mCore] &= ~Bit();
    mAge = gNextAge--;
}

void Voice::Start() {
    IOP_ASSERT(kSource, mAcquired);
    // Stop then Start between two polls: the first poll writes the key-off and moves the deferred
    // bit to gKeyOns, and the second writes the key-on.
    if (gKeyOffs[mCore] & Bit()) {
        gNextKeyOns[mCore] |= Bit();
    } else {
        gKeyOns[mCore] |= Bit();
    }
}

void Voice::Stop() {
    IOP_ASSERT(kSource, mAcquired);
    // A start deferred behind a key-off is cancelled with it.
    gNextKeyOns[mCore] &= ~Bit();
    // A key-on still waiting is taken back, and no key-off is queued for it.
    if (gKeyOns[mCore] & Bit()) {
        gKeyOns[mCore] &= ~Bit();
    } else {
        gKeyOffs[mCore] |= Bit();
    }
}

void Voice::Pause(bool pause) {
    mPaused = pause;
    if (pause) {
        Iop::sceSdSetParam(Reg(Iop::kSdVoiceVolL), 0);
        Iop::sceSdSetParam(Reg(Iop::kSdVoiceVolR), 0);
        Iop::sceSdSetParam(Reg(Iop::kSdVoicePitch), 0);
    } else {
        // mPaused is already false here; otherwise SetVolumePan would return before writing.
        SetVolumePan(mVolPan);
        Iop::sceSdSetParam(Reg(Iop::kSdVoicePitch), mPitch);
    }
}

void Voice::SetVolumePan(const VolumePan &volPan) {
    IOP_ASSERT(kSource, mAcquired);
    mVolPan = volPan;
    if (mPaused) return;
    // The signed volume becomes the chip's 15-bit fixed volume, whose top bit inverts the phase.
    Iop::sceSdSetParam(Reg(Iop::kSdVoiceVolL), (unsigned short)((uint16_t)volPan.Left() >> 1));
    // For example 0x4000 is written as 0x2000, and -0x4000, which is 0xC000 in 16 bits, as 0x6000.
    Iop::sceSdSetParam(Reg(Iop::kSdVoiceVolR), (unsigned short)((uint16_t)volPan.Right() >> 1));
}

void Voice::SetPitch(unsigned short pitch) {
    IOP_ASSERT(kSource, mAcquired);
    mPitch = pitch;
    if (!mPaused) Iop::sceSdSetParam(Reg(Iop::kSdVoicePitch), pitch);
}

void Voice::SetADSR(const Ps2ADSR &adsr) {
    IOP_ASSERT(kSource, mAcquired);
    Iop::sceSdSetParam(Reg(Iop::kSdVoiceAdsr1), adsr.mADSR1);
    Iop::sceSdSetParam(Reg(Iop::kSdVoiceAdsr2), adsr.mADSR2);
}

void Voice::SetStartAddr(unsigned int addr) {
    IOP_ASSERT(kSource, mAcquired);
    // Addresses must be multiples of 16; others stop the module.
    IOP_ASSERT(kSource, (addr & 0xf) == 0);
    Iop::sceSdSetAddr(Reg(Iop::kSdVoiceStartAddr), addr);
}

void Voice::SetLoopAddr(unsigned int addr) {
    IOP_ASSERT(kSource, mAcquired);
    IOP_ASSERT(kSource, (addr & 0xf) == 0);
    Iop::sceSdSetAddr(Reg(Iop::kSdVoiceLoopAddr), addr);
}

void Voice::SetFX(bool on) {
    IOP_ASSERT(kSource, mAcquired);
    unsigned short left = (unsigned short)(Iop::kSdSwitchEffectL | mCore);
    unsigned short right = (unsigned short)(Iop::kSdSwitchEffectR | mCore);
    // One switch word holds the bits of all the core's voices, so it is read, changed in this
    // voice's bit and written back.
    unsigned int l = Iop::sceSdGetSwitch(left), r = Iop::sceSdGetSwitch(right);
    if (on) {
        l |= Bit();
        r |= Bit();
    } else {
        l &= ~Bit();
        r &= ~Bit();
    }
    Iop::sceSdSetSwitch(left, l);
    Iop::sceSdSetSwitch(right, r);
}

unsigned int Voice::GetAddr() const {
    IOP_ASSERT(kSource, mAcquired);
    // The chip may move on between reads: two that agree are the answer.
    for (;;) {
        unsigned int a = Iop::sceSdGetAddr(Reg(Iop::kSdVoiceNextAddr));
        unsigned int b = Iop::sceSdGetAddr(Reg(Iop::kSdVoiceNextAddr));
        unsigned int c = Iop::sceSdGetAddr(Reg(Iop::kSdVoiceNextAddr));
        if (a == b) return a;
        // Reads of 0x5010, 0x5020, 0x5020 mean the move fell between the first two, so 0x5020 is
        // returned.
        if (b == c) return b;
    }
}

bool Voice::KeyOnPending() const { return ((gKeyOns[mCore] | gNextKeyOns[mCore]) & Bit()) != 0; }

bool Voice::IsPlaying() const {
    IOP_ASSERT(kSource, mAcquired);
    // A key-on not yet written, deferred or not, is a sound about to play.
    if (KeyOnPending()) return true;
    unsigned short level = Iop::sceSdGetParam(Reg(Iop::kSdVoiceEnvx));
    unsigned int ends = Iop::sceSdGetSwitch((unsigned short)(Iop::kSdSwitchEndFlags | mCore));
    // The end flag alone does not mean silence: a looping sound raises it on passing its end
    // block, so a voice counts as finished only once its envelope is at 0 too.
    if (!(ends & Bit())) return true;
    return level != 0;
}

void VoicePoll() {
    for (int core = 0; core < 2; core++) {
        IOP_ASSERT(kSource, (gKeyOns[core] & gKeyOffs[core]) == 0);
        if (gKeyOns[core]) Iop::sceSdSetSwitch((unsigned short)(Iop::kSdSwitchKeyOn | core), gKeyOns[core]);
        if (gKeyOffs[core]) Iop::sceSdSetSwitch((unsigned short)(Iop::kSdSwitchKeyOff | core), gKeyOffs[core]);
        gKeyOffs[core] = 0;
        // Deferred key-ons move up only after this poll's writes, so they reach the chip one poll
        // after the key-off.
        gKeyOns[core] = gNextKeyOns[core];
        gNextKeyOns[core] = 0;
    }
    gPolls++;
}

uint32_t VoiceKeyOns(int core) { return gKeyOns[core & 1]; }
uint32_t VoiceKeyOffs(int core) { return gKeyOffs[core & 1]; }
uint32_t VoiceNextKeyOns(int core) { return gNextKeyOns[core & 1]; }
uint32_t VoicePollCount() { return gPolls; }

void Multiply(const VolumePan &a, const VolumePan &b, VolumePan &out) {
    // 0x7fff acts as full volume: 0x4000 times 0x4000 gives 0x2000, the fraction being dropped.
    out.mVolume = (int16_t)(a.mVolume * b.mVolume / 0x7fff);
    // The sum is not reduced to one turn here; Left() and Right() do that.
    out.mPan = (int16_t)(a.mPan + b.mPan);
}

VolumePan operator*(const VolumePan &a, const VolumePan &b) {
    VolumePan result;
    Multiply(a, b, result);
    return result;
}

} // namespace SynthIop
