#pragma once
#include "audio/Ps2ADSR.h"

class BinStream;

// A voice's envelope as the game edits it: four times in seconds, a sustain level from 0 to 1
// and three modes. The register form is made lazily: setters mark it stale and SyncPacked
// rebuilds it before it is sent.
class ADSR {
public:
    static const int kRev = 1;

    ADSR();

    float GetAttackRate() const { return mAttackRate; }
    float GetDecayRate() const { return mDecayRate; }
    float GetSustainRate() const { return mSustainRate; }
    float GetReleaseRate() const { return mReleaseRate; }
    float GetSustainLevel() const { return mSustainLevel; }
    Ps2ADSR::AttackMode GetAttackMode() const { return mAttackMode; }
    Ps2ADSR::SustainMode GetSustainMode() const { return mSustainMode; }
    Ps2ADSR::ReleaseMode GetReleaseMode() const { return mReleaseMode; }

    // Times from 0 to 60 s, the level from 0 to 1.
    void SetAttackRate(float ar);
    void SetDecayRate(float dr);
    void SetSustainRate(float sr);
    void SetReleaseRate(float rr);
    void SetSustainLevel(float sl);
    void SetAttackMode(Ps2ADSR::AttackMode mode);
    void SetSustainMode(Ps2ADSR::SustainMode mode);
    void SetReleaseMode(Ps2ADSR::ReleaseMode mode);

    // The register form's table times; a time beyond what this form holds is a failed
    // assertion.
    void Set(const Ps2ADSR &packed);
    void SyncPacked();
    // Up to date only after SyncPacked.
    const Ps2ADSR &Packed() const { return mPacked; }
    bool PackedValid() const { return mPackedValid; }

    void Save(BinStream &s) const;
    void Load(BinStream &s);

private:
    // Stores a time or the level, with the range check's text for a failure.
    void SetTime(float &field, float secs, bool inRange, const char *check);

    float mAttackRate;
    float mDecayRate;
    float mSustainRate;
    float mReleaseRate;
    float mSustainLevel;
    Ps2ADSR::AttackMode mAttackMode;
    Ps2ADSR::SustainMode mSustainMode;
    Ps2ADSR::ReleaseMode mReleaseMode;
    Ps2ADSR mPacked;
    bool mPackedValid;
};

BinStream &operator<<(BinStream &s, const ADSR &adsr);
BinStream &operator>>(BinStream &s, ADSR &adsr);
