/*
 * Turns an envelope in seconds and levels into the packed fields of two register words, and back.
 * The tables give the time of each register rate: the Nearest methods search them, the setters
 * pack the index found, and the GetReal methods look it up again. Attack, sustain and release have
 * a table for each mode, so the mode must be in place before a rate is searched or read.
 */
#include "audio/Ps2ADSR.h"
#include "os/Debug.h"
#include "audio/ADSR.h"
#include <algorithm>

namespace {

// These follow the field widths: 7 bits for attack and sustain rates, 5 for the release rate, 4
// for the sustain level.
const int kNumRates = 128;
const int kNumReleaseRates = 32;
const int kNumLevels = 16;

// Seconds per register rate. An entry of -1 is a rate with no time, and the last entry of each
// rate table is 0; neither is ever chosen.
// Rates 108 to 126 have no time.
constexpr float gLinInc[kNumRates] = {
    0.00005f, 0.00006f, 0.00007f, 0.00009f, 0.0001f, 0.00012f, 0.00015f, 0.00018f,
    0.00021f, 0.00024f, 0.00029f, 0.00036f, 0.00041f, 0.00048f, 0.00058f, 0.00073f,
    0.00083f, 0.00097f, 0.0012f, 0.0015f, 0.0017f, 0.0019f, 0.0023f, 0.0029f,
    0.0033f, 0.0039f, 0.0046f, 0.0058f, 0.0066f, 0.0077f, 0.0093f, 0.012f,
    0.013f, 0.015f, 0.019f, 0.023f, 0.027f, 0.031f, 0.037f, 0.046f,
    0.053f, 0.062f, 0.074f, 0.093f, 0.11f, 0.12f, 0.15f, 0.19f,
    0.21f, 0.25f, 0.3f, 0.37f, 0.42f, 0.5f, 0.59f, 0.74f,
    0.85f, 0.99f, 1.2f, 1.5f, 1.7f, 2.0f, 2.4f, 3.0f,
    3.4f, 4.0f, 4.8f, 5.9f, 6.8f, 7.9f, 9.5f, 12.0f,
    14.0f, 16.0f, 19.0f, 24.0f, 27.0f, 32.0f, 38.0f, 48.0f,
    54.0f, 63.0f, 76.0f, 95.0f, 109.0f, 127.0f, 152.0f, 190.0f,
    218.0f, 254.0f, 304.0f, 380.0f, 436.0f, 508.0f, 608.0f, 760.0f,
    872.0f, 1016.0f, 1216.0f, 1520.0f, 1744.0f, 2032.0f, 2432.0f, 3040.0f,
    3488.0f, 4064.0f, 4864.0f, 6080.0f, -1.0f, -1.0f, -1.0f, -1.0f,
    -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
    -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f,
};

// Rates 100 to 126 have no time.
constexpr float gExpInc[kNumRates] = {
    0.00009f, 0.00011f, 0.00013f, 0.00016f, 0.00018f, 0.00021f, 0.00025f, 0.00032f,
    0.00036f, 0.00042f, 0.00051f, 0.00064f, 0.00073f, 0.00085f, 0.001f, 0.0013f,
    0.0015f, 0.0017f, 0.002f, 0.0025f, 0.0029f, 0.0034f, 0.0041f, 0.0051f,
    0.0058f, 0.0068f, 0.0081f, 0.01f, 0.012f, 0.014f, 0.016f, 0.02f,
    0.023f, 0.027f, 0.033f, 0.041f, 0.046f, 0.054f, 0.065f, 0.081f,
    0.093f, 0.11f, 0.13f, 0.16f, 0.19f, 0.22f, 0.26f, 0.33f,
    0.37f, 0.43f, 0.52f, 0.65f, 0.74f, 0.87f, 1.0f, 1.3f,
    1.5f, 1.7f, 2.1f, 2.6f, 3.0f, 3.5f, 4.2f, 5.2f,
    5.9f, 6.9f, 8.3f, 10.0f, 12.0f, 14.0f, 17.0f, 21.0f,
    24.0f, 28.0f, 33.0f, 42.0f, 48.0f, 55.0f, 67.0f, 83.0f,
    95.0f, 111.0f, 133.0f, 166.0f, 190.0f, 222.0f, 266.0f, 333.0f,
    380.0f, 444.0f, 532.0f, 666.0f, 760.0f, 888.0f, 1064.0f, 1332.0f,
    1520.0f, 1776.0f, 2128.0f, 2664.0f, -1.0f, -1.0f, -1.0f, -1.0f,
    -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
    -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
    -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f,
};

// Rates 108 to 126 have no time.
constexpr float gExpDec[kNumRates] = {
    0.00007f, 0.00009f, 0.00011f, 0.00014f, 0.00018f, 0.00021f, 0.00025f, 0.00031f,
    0.00039f, 0.00045f, 0.00053f, 0.00064f, 0.00081f, 0.00093f, 0.0011f, 0.0013f,
    0.0016f, 0.0019f, 0.0022f, 0.0026f, 0.0033f, 0.0038f, 0.0044f, 0.0053f,
    0.0067f, 0.0076f, 0.0089f, 0.011f, 0.013f, 0.015f, 0.018f, 0.021f,
    0.027f, 0.031f, 0.036f, 0.043f, 0.053f, 0.061f, 0.071f, 0.086f,
    0.11f, 0.12f, 0.14f, 0.17f, 0.21f, 0.24f, 0.29f, 0.34f,
    0.43f, 0.49f, 0.57f, 0.68f, 0.86f, 0.98f, 1.1f, 1.4f,
    1.7f, 2.0f, 2.3f, 2.7f, 3.4f, 3.9f, 4.6f, 5.5f,
    6.8f, 7.8f, 9.1f, 11.0f, 14.0f, 16.0f, 18.0f, 22.0f,
    27.0f, 31.0f, 36.0f, 44.0f, 55.0f, 63.0f, 73.0f, 88.0f,
    109.0f, 125.0f, 146.0f, 175.0f, 219.0f, 250.0f, 292.0f, 350.0f,
    438.0f, 500.0f, 584.0f, 700.0f, 876.0f, 1000.0f, 1168.0f, 1400.0f,
    1752.0f, 2000.0f, 2336.0f, 2800.0f, 3504.0f, 4000.0f, 4672.0f, 5600.0f,
    7008.0f, 8000.0f, 9344.0f, 11200.0f, -1.0f, -1.0f, -1.0f, -1.0f,
    -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
    -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f,
};

// A constexpr function can return a struct but not a bare array. The shorter tables leave the rest
// of the entries at 0.
struct Table {
    float t[kNumRates];
};

// Linear fall: one step faster than linear rise.
constexpr Table MakeLinDec() {
    Table r{};
    r.t[0] = 0.00004f;
    // Entry 1 takes the rise time 0.00005 and entry 107 takes gLinInc[106], 4864.
    for (int i = 1; i < 108; i++) r.t[i] = gLinInc[i - 1];
    // Entry 127 keeps the 0 it was initialised with, like the last entry of the tables above.
    for (int i = 108; i < kNumRates - 1; i++) r.t[i] = -1.0f;
    return r;
}
constexpr Table gLinDec = MakeLinDec();

// Every fourth rate of a full table.
constexpr Table MakeEveryFourth(const float *from, int valid, int count) {
    Table r{};
    // Decay rate 1 reads gExpDec[4], 0.00018, and exponential release rate 26 reads gExpDec[104],
    // 7008. Release rate 27 would read index 108, the first without a time, hence the limit of 27
    // entries.
    for (int i = 0; i < count; i++) r.t[i] = i < valid ? from[4 * i] : -1.0f;
    return r;
}
constexpr Table gDecayRate = MakeEveryFourth(gExpDec, 16, 16);
// The count is one short of the table, so entry 31 stays 0.
constexpr Table gReleaseRateLin = MakeEveryFourth(gLinDec.t, 27, kNumReleaseRates - 1);
constexpr Table gReleaseRateExp = MakeEveryFourth(gExpDec, 27, kNumReleaseRates - 1);

constexpr Table MakeSustainLevels() {
    Table r{};
    // The levels run from 1/16 to 1, so register value 0 still means 0.0625 and not silence.
    for (int i = 0; i < kNumLevels; i++) r.t[i] = (float)(i + 1) / 16.0f;
    return r;
}
constexpr Table gSustainLevel = MakeSustainLevels();

const float *AttackTable(Ps2ADSR::AttackMode mode) {
    return mode == Ps2ADSR::kAttackExp ? gExpInc : gLinInc;
}

const float *SustainTable(Ps2ADSR::SustainMode mode) {
    switch (mode) {
    case Ps2ADSR::kSustainLinInc:
        return gLinInc;
    case Ps2ADSR::kSustainExpInc:
        return gExpInc;
    case Ps2ADSR::kSustainExpDec:
        return gExpDec;
    // Takes kSustainLinDec and also the odd field values, which the enum does not name but a
    // register word can hold.
    default:
        return gLinDec.t;
    }
}

const float *ReleaseTable(Ps2ADSR::ReleaseMode mode) {
    return mode == Ps2ADSR::kReleaseExp ? gReleaseRateExp.t : gReleaseRateLin.t;
}

// A register word can hold a rate such as 110, whose entry is -1; this is where that shows up.
float Checked(float ret) {
    ORV_ASSERT(ret > 0.0f);
    return ret;
}

} // namespace

int FindNearestInTable(const float *table, int count, float val) {
    ORV_ASSERT(val >= 0.0f);
    int valid = count;
    while (valid > 0 && table[valid - 1] <= 0.0f) valid--;
    if (valid == 0) return 0;
    // With the tail trimmed, the remaining entries rise steadily, as the binary search requires. A
    // value outside their range gets the first or the last of them.
    const float *found = std::lower_bound(table, table + valid, val);
    if (found == table) return 0;
    if (found == table + valid) return valid - 1;
    int index = (int)(found - table);
    // For a sustain level of 0.6 the neighbours are 0.5625 and 0.625, at distances of 0.0375 and
    // 0.025, so index 9 is chosen.
    if (val - table[index - 1] < *found - val) return index - 1;
    return index;
}

namespace {

// Rewrites one field of a register word; what does not fit the field is dropped.
void SetBits(uint16_t &word, int shift, unsigned int mask, unsigned int value) {
    // Writing attack rate 5 into 0x8F1F clears bits 8 to 14, which leaves 0x801F, and then sets
    // 0x0500, which gives 0x851F.
    word = (uint16_t)((word & ~(mask << shift)) | ((value & mask) << shift));
}

} // namespace

// mADSR1 holds the attack mode in bit 15, the attack rate in bits 8 to 14, the decay rate in bits
// 4 to 7 and the sustain level in bits 0 to 3. Changing the mode keeps the rate index, which then
// stands for another time: rate 15 is 0.00073 s linear but 0.0013 s exponential.
void Ps2ADSR::SetAttackMode(AttackMode mode) { SetBits(mADSR1, 15, 1, mode); }

void Ps2ADSR::SetAttackRate(unsigned int rate) {
    ORV_ASSERT(rate <= kMaxAttackRate);
    SetBits(mADSR1, 8, 0x7F, rate);
}

void Ps2ADSR::SetDecayRate(unsigned int rate) {
    ORV_ASSERT(rate <= kMaxDecayRate);
    SetBits(mADSR1, 4, 0xF, rate);
}

void Ps2ADSR::SetSustainLevel(unsigned int level) {
    ORV_ASSERT(level <= kMaxSustainLevel);
    SetBits(mADSR1, 0, 0xF, level);
}

// mADSR2 holds the sustain mode in bits 13 to 15, the sustain rate in bits 6 to 12, the release
// mode in bit 5 and the release rate in bits 0 to 4.
void Ps2ADSR::SetSustainMode(SustainMode mode) { SetBits(mADSR2, 13, 7, mode); }

void Ps2ADSR::SetSustainRate(unsigned int rate) {
    ORV_ASSERT(rate <= kMaxSustainRate);
    SetBits(mADSR2, 6, 0x7F, rate);
}

void Ps2ADSR::SetReleaseMode(ReleaseMode mode) { SetBits(mADSR2, 5, 1, mode); }

void Ps2ADSR::SetReleaseRate(unsigned int rate) {
    ORV_ASSERT(rate <= kMaxReleaseRate);
    SetBits(mADSR2, 0, 0x1F, rate);
}

// The fields are no wider than their tables, so every lookup stays inside them.
float Ps2ADSR::GetRealAttackRate() const { return Checked(AttackTable(GetAttackMode())[GetAttackRate()]); }
float Ps2ADSR::GetRealDecayRate() const { return Checked(gDecayRate.t[GetDecayRate()]); }
float Ps2ADSR::GetRealSustainRate() const { return Checked(SustainTable(GetSustainMode())[GetSustainRate()]); }
float Ps2ADSR::GetRealReleaseRate() const { return Checked(ReleaseTable(GetReleaseMode())[GetReleaseRate()]); }
float Ps2ADSR::GetRealSustainLevel() const { return gSustainLevel.t[GetSustainLevel()]; }

// The result is at most 107 in linear mode and 99 in exponential mode, the last rates with a time;
// a longer time is cut to those.
unsigned int Ps2ADSR::NearestAttackRate(float secs) const {
    return FindNearestInTable(AttackTable(GetAttackMode()), kNumRates, secs);
}

// Decay has no mode, so one table serves it, and all 16 entries hold a time.
unsigned int Ps2ADSR::NearestDecayRate(float secs) const {
    return FindNearestInTable(gDecayRate.t, 16, secs);
}

unsigned int Ps2ADSR::NearestSustainRate(float secs) const {
    return FindNearestInTable(SustainTable(GetSustainMode()), kNumRates, secs);
}

// Rates 27 to 31 hold no time, so the result is at most 26.
unsigned int Ps2ADSR::NearestReleaseRate(float secs) const {
    return FindNearestInTable(ReleaseTable(GetReleaseMode()), kNumReleaseRates, secs);
}

// Levels go through the same search as times; a level of 0 gives index 0, which is 1/16.
unsigned int Ps2ADSR::NearestSustainLevel(float level) const {
    return FindNearestInTable(gSustainLevel.t, kNumLevels, level);
}

void Ps2ADSR::Set(const ADSR &adsr) {
    SetAttackMode(adsr.GetAttackMode());
    SetSustainMode(adsr.GetSustainMode());
    SetReleaseMode(adsr.GetReleaseMode());
    // One second gives rate 54 in exponential mode, where the table has 1.0, and rate 57 in linear
    // mode, where 0.99 is nearer than 1.2.
    SetAttackRate(NearestAttackRate(adsr.GetAttackRate()));
    SetDecayRate(NearestDecayRate(adsr.GetDecayRate()));
    SetSustainRate(NearestSustainRate(adsr.GetSustainRate()));
    SetReleaseRate(NearestReleaseRate(adsr.GetReleaseRate()));
    SetSustainLevel(NearestSustainLevel(adsr.GetSustainLevel()));
}
