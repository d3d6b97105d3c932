#pragma once
#include "utl/Shared.h"
#include <cstdint>

ORV_SHARED_BEGIN

class ADSR;

// The sound chip's envelope registers ADSR1 and ADSR2 as two 16-bit words, exactly as they
// cross the control link and are written to a voice. The sound module compiles this file too,
// so both processors pack the same bits.
class Ps2ADSR {
public:
    enum AttackMode { kAttackLinear = 0, kAttackExp = 1 };
    // The value is the 3-bit field as written: bit 2 exponential, bit 1 falling.
    enum SustainMode { kSustainLinInc = 0, kSustainLinDec = 2, kSustainExpInc = 4, kSustainExpDec = 6 };
    enum ReleaseMode { kReleaseLinear = 0, kReleaseExp = 1 };

    static const unsigned int kMaxAttackRate = 127;
    static const unsigned int kMaxDecayRate = 15;
    static const unsigned int kMaxSustainRate = 127;
    static const unsigned int kMaxSustainLevel = 15;
    static const unsigned int kMaxReleaseRate = 31;

    // Exponential attack at rate 15, decay 1, sustain level 15, linear rise at 15, linear
    // release at 7.
    Ps2ADSR() : mADSR1(0x8F1F), mADSR2(0x03C7) {}

    // Each rewrites its own bits only; a value too wide for its field is a failed assertion
    // and never reaches the neighbouring fields.
    void SetAttackMode(AttackMode mode);
    void SetAttackRate(unsigned int rate);
    void SetDecayRate(unsigned int rate);
    void SetSustainMode(SustainMode mode);
    void SetSustainRate(unsigned int rate);
    void SetSustainLevel(unsigned int level);
    void SetReleaseMode(ReleaseMode mode);
    void SetReleaseRate(unsigned int rate);

    AttackMode GetAttackMode() const { return (AttackMode)((mADSR1 >> 15) & 1); }
    unsigned int GetAttackRate() const { return (mADSR1 >> 8) & 0x7F; }
    unsigned int GetDecayRate() const { return (mADSR1 >> 4) & 0xF; }
    unsigned int GetSustainLevel() const { return mADSR1 & 0xF; }
    SustainMode GetSustainMode() const { return (SustainMode)((mADSR2 >> 13) & 7); }
    unsigned int GetSustainRate() const { return (mADSR2 >> 6) & 0x7F; }
    ReleaseMode GetReleaseMode() const { return (ReleaseMode)((mADSR2 >> 5) & 1); }
    unsigned int GetReleaseRate() const { return mADSR2 & 0x1F; }

    // The time in seconds of the rate held now, by its mode's table; a rate with no time is a
    // failed assertion.
    float GetRealAttackRate() const;
    float GetRealDecayRate() const;
    float GetRealSustainRate() const;
    float GetRealReleaseRate() const;
    float GetRealSustainLevel() const;

    // The register rate whose time is nearest, from the table of the mode held now.
    unsigned int NearestAttackRate(float secs) const;
    unsigned int NearestDecayRate(float secs) const;
    unsigned int NearestSustainRate(float secs) const;
    unsigned int NearestReleaseRate(float secs) const;
    unsigned int NearestSustainLevel(float level) const;

    // The modes first: the rate searches depend on them.
    void Set(const ADSR &adsr);

    uint16_t mADSR1;
    uint16_t mADSR2;
};

static_assert(sizeof(Ps2ADSR) == 4, "the register pair is 4 bytes on the link");

// The index of the table time nearest `val` among the first `count` entries, leaving out the
// trailing entries that hold no time; halfway takes the longer time.
int FindNearestInTable(const float *table, int count, float val);

ORV_SHARED_END
