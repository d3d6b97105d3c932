/*
 * Works out in whole numbers how far a level moves and how many samples pass before it moves
 * again, for voice envelopes and volume sweeps alike. Both steppers hand their level to
 * Spu2RateStep and keep the wait it gives back, which their Tick counts down. A wait of 0 makes
 * the next Tick take a step at once.
 */
#include "platform/spu2/Spu2Envelope.h"

void Spu2RateStep(int rate, bool exponential, bool falling, int level, int &step, int &wait) {
    int shift = (rate >> 2) & 0x1f;
    int bits = rate & 3;
    step = falling ? -8 + bits : 7 - bits;
    // Rate 0x28 (shift 10, step bits 0) rises by 7 x 2 = 14 every sample; rate 0x30 (shift 12)
    // rises by 7 every second sample.
    if (shift < 11) {
        step *= 1 << (11 - shift);
        wait = 1;
    } else {
        wait = 1 << (shift - 11);
    }
    if (exponential && !falling && level > 0x6000) wait *= 4;
    // Rounded down, so a falling level always reaches 0.
    if (exponential && falling) step = (step * level) >> 15;
}

void Spu2Envelope::Step(uint16_t adsr1, uint16_t adsr2) {
    int step = 0;
    switch (phase) {
    case kAttack:
        Spu2RateStep((adsr1 >> 8) & 0x7f, (adsr1 & 0x8000) != 0, false, level, step, wait);
        level += step;
        if (level >= 0x7fff) {
            level = 0x7fff;
            phase = kDecay;
            wait = 0;
        }
        return;
    case kDecay: {
        // Sustain bits of 15 give 0x8000, above the highest level, so decay then ends without
        // lowering it.
        int sustain = ((adsr1 & 0xf) + 1) << 11;
        if (level <= sustain) {
            phase = kSustain;
            wait = 0;
            return;
        }
        Spu2RateStep(((adsr1 >> 4) & 0xf) << 2, true, true, level, step, wait);
        level += step;
        if (level <= sustain) phase = kSustain;
        if (level < 0) level = 0;
        return;
    }
    case kSustain:
        Spu2RateStep((adsr2 >> 6) & 0x7f, (adsr2 & 0x8000) != 0, (adsr2 & 0x4000) != 0, level, step, wait);
        level += step;
        if (level > 0x7fff) level = 0x7fff;
        if (level < 0) level = 0;
        return;
    case kRelease:
        Spu2RateStep((adsr2 & 0x1f) << 2, (adsr2 & 0x20) != 0, true, level, step, wait);
        level += step;
        if (level <= 0) Silence();
        return;
    default:
        wait = 1 << 30;
        return;
    }
}

void Spu2Volume::Set(uint16_t value) {
    bool wasSweep = Sweeping();
    reg = value;
    if (!Sweeping()) {
        // 15 bits, two's complement, doubled to the full 16-bit range.
        int v = value & 0x7fff;
        if (v & 0x4000) v -= 0x8000;
        current = v * 2;
        return;
    }
    // A sweep that follows a fixed volume starts from its magnitude, with -0x8000 cut to 0x7fff;
    // one already sweeping keeps its level.
    if (!wasSweep) {
        level = current < 0 ? -current : current;
        if (level > 0x7fff) level = 0x7fff;
    }
    wait = 0;
    current = (reg & 0x1000) ? -level : level;
}

void Spu2Volume::Tick() {
    if (!Sweeping() || --wait > 0) return;
    int step = 0;
    Spu2RateStep(reg & 0x7f, (reg & 0x4000) != 0, (reg & 0x2000) != 0, level, step, wait);
    level += step;
    if (level > 0x7fff) level = 0x7fff;
    if (level < 0) level = 0;
    current = (reg & 0x1000) ? -level : level;
}
