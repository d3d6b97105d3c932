#pragma once
#include <cstdint>

// The sound chip's level generators, stepped once per output sample (48 kHz): the voices'
// attack, decay, sustain and release envelope, and the volume sweeps of the voice and master
// volumes. Levels run from 0 to 0x7fff.
//
// A rate is 7 bits: a shift (bits 6-2) and a step (bits 1-0). Rising, the step is 7 minus the
// step bits, falling -8 plus them; below shift 11 the step grows by 2^(11 - shift) and one
// step is taken every sample, from shift 11 on one step is taken every 2^(shift - 11) samples.
// An exponential rise takes four times as long per step above 0x6000; an exponential fall
// scales each step by the level, so it slows as it goes.

// ADSR1: bit 15 exponential attack, bits 14-8 attack rate, bits 7-4 decay rate (a falling
// exponential at rate 4 x decay), bits 3-0 sustain level ((level + 1) x 0x800).
// ADSR2: bit 15 exponential sustain, bit 14 falling sustain, bits 12-6 sustain rate, bit 5
// exponential release, bits 4-0 release rate (at rate 4 x release).
struct Spu2Envelope {
    enum Phase { kOff = 0, kAttack, kDecay, kSustain, kRelease };

    int phase = kOff;
    int level = 0;
    int wait = 0;

    void KeyOn() {
        phase = kAttack;
        level = 0;
        wait = 0;
    }
    void KeyOff() {
        if (phase != kOff) {
            phase = kRelease;
            wait = 0;
        }
    }
    // Ends the voice at once (a block that ends without repeating).
    void Silence() {
        phase = kOff;
        level = 0;
    }
    // One sample's step; the level it leaves.
    int Tick(uint16_t adsr1, uint16_t adsr2) {
        if (--wait > 0) return level;
        Step(adsr1, adsr2);
        return level;
    }
    // A level held at its limit (sustaining upwards at the top, downwards at zero), where every
    // step leaves it where it is: the samples from one step to the next, else 0.
    int HeldPeriod(uint16_t adsr1, uint16_t adsr2) const {
        if (phase != kSustain) return 0;
        Spu2Envelope next = *this;
        next.Step(adsr1, adsr2);
        return next.level == level && next.phase == phase ? next.wait : 0;
    }
    // k samples' ticks of a held level whose steps come every `period` samples.
    void Hold(int k, int period) {
        int first = wait > 1 ? wait : 1;
        wait = k < first ? wait - k : period - (k - first) % period;
    }

private:
    void Step(uint16_t adsr1, uint16_t adsr2);
};

// One step: how much the level changes and after how many samples the next step comes.
void Spu2RateStep(int rate, bool exponential, bool falling, int level, int &step, int &wait);

// A volume register: bit 15 clear, bits 14-0 a fixed volume (15-bit two's complement, 0x3fff
// full, the top bit inverting the phase); bit 15 set, a sweep: bit 14 exponential, bit 13
// falling, bit 12 inverted phase, bits 6-0 the rate. `Current()` is the volume now, -0x8000 to
// 0x7fff.
struct Spu2Volume {
    uint16_t reg = 0;
    int level = 0;
    int wait = 0;
    int current = 0;

    void Set(uint16_t value);
    bool Sweeping() const { return (reg & 0x8000) != 0; }
    void Tick();
};
