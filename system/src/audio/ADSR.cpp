/*
 * Keeps an envelope in editable units beside a packed register copy that is rebuilt on demand.
 * Setters change a field and clear mPackedValid; SyncPacked converts the fields when that flag is
 * clear, so it has to run before the packed copy is read. Loading from a stream fills the fields
 * directly and then syncs at once, while taking over a packed envelope goes through the setters
 * and leaves the sync for later.
 */
#include "audio/ADSR.h"
#include "os/Debug.h"
#include "utl/BinStream.h"

ADSR::ADSR()
    : mAttackRate(0.001f), mDecayRate(0.0001f), mSustainRate(0.001f), mReleaseRate(0.005f),
      mSustainLevel(1.0f), mAttackMode(Ps2ADSR::kAttackExp), mSustainMode(Ps2ADSR::kSustainLinInc),
      mReleaseMode(Ps2ADSR::kReleaseLinear), mPackedValid(false) {}

// Callers work out inRange themselves; a NaN makes it false, since its comparisons fail.
void ADSR::SetTime(float &field, float secs, bool inRange, const char *check) {
    ORV_ASSERT_MSG(inRange, check);
    field = secs;
    mPackedValid = false;
}

void ADSR::SetAttackRate(float ar) {
    SetTime(mAttackRate, ar, 0 <= ar && ar <= 60.0f, "( 0) <= (ar) && (ar) <= ( 60.0f)");
}

void ADSR::SetDecayRate(float dr) {
    SetTime(mDecayRate, dr, 0 <= dr && dr <= 60.0f, "( 0) <= (dr) && (dr) <= ( 60.0f)");
}

void ADSR::SetSustainRate(float sr) {
    SetTime(mSustainRate, sr, 0 <= sr && sr <= 60.0f, "( 0) <= (sr) && (sr) <= ( 60.0f)");
}

void ADSR::SetReleaseRate(float rr) {
    SetTime(mReleaseRate, rr, 0 <= rr && rr <= 60.0f, "( 0) <= (rr) && (rr) <= ( 60.0f)");
}

void ADSR::SetSustainLevel(float sl) {
    SetTime(mSustainLevel, sl, 0.0f <= sl && sl <= 1.0f, "( 0.0f) <= (sl) && (sl) <= ( 1.0f)");
}

void ADSR::SetAttackMode(Ps2ADSR::AttackMode mode) {
    mAttackMode = mode;
    mPackedValid = false;
}

void ADSR::SetSustainMode(Ps2ADSR::SustainMode mode) {
    mSustainMode = mode;
    mPackedValid = false;
}

void ADSR::SetReleaseMode(Ps2ADSR::ReleaseMode mode) {
    mReleaseMode = mode;
    mPackedValid = false;
}

// Reads the table values back as seconds through the setters, so their range checks apply. The
// packed argument itself isn't kept: mPacked stays stale until the next SyncPacked.
void ADSR::Set(const Ps2ADSR &packed) {
    SetAttackMode(packed.GetAttackMode());
    SetAttackRate(packed.GetRealAttackRate());
    SetDecayRate(packed.GetRealDecayRate());
    SetSustainMode(packed.GetSustainMode());
    SetSustainRate(packed.GetRealSustainRate());
    SetSustainLevel(packed.GetRealSustainLevel());
    SetReleaseMode(packed.GetReleaseMode());
    SetReleaseRate(packed.GetRealReleaseRate());
}

void ADSR::SyncPacked() {
    if (mPackedValid) return;
    mPacked.Set(*this);
    mPackedValid = true;
}

// The order and the int width of the modes must match what Load reads.
void ADSR::Save(BinStream &s) const {
    s << kRev << mAttackRate << mDecayRate << mSustainRate << mReleaseRate << mSustainLevel
      << (int)mAttackMode << (int)mSustainMode << (int)mReleaseMode;
}

void ADSR::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    // A newer revision returns before any field changes, leaving the rest of its record unread in
    // the stream.
    if (rev > kRev) {
        TheDebug.Notify("Can't load new ADSR");
        return;
    }
    int attackMode = 0, sustainMode = 0, releaseMode = 0;
    s >> mAttackRate >> mDecayRate >> mSustainRate >> mReleaseRate >> mSustainLevel >> attackMode >>
        sustainMode >> releaseMode;
    // Only the bits the register fields hold: a bad record cannot name a table that is not there.
    mAttackMode = (Ps2ADSR::AttackMode)(attackMode & 1);
    // Masking wraps instead of rejecting: a stored 9 becomes 1.
    mSustainMode = (Ps2ADSR::SustainMode)(sustainMode & 7);
    mReleaseMode = (Ps2ADSR::ReleaseMode)(releaseMode & 1);
    // The fields were written without the setters, so the flag must be cleared here, or SyncPacked
    // could return early and keep the old registers.
    mPackedValid = false;
    SyncPacked();
}

BinStream &operator<<(BinStream &s, const ADSR &adsr) {
    adsr.Save(s);
    return s;
}

BinStream &operator>>(BinStream &s, ADSR &adsr) {
    adsr.Load(s);
    return s;
}
