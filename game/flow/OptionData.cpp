/*
 * Writes and reads the settings record field by field, so the order in Save and Load is the
 * format. Load branches on the version for older layouts, then mends the values before they
 * replace the current ones.
 */
#include "game/flow/OptionData.h"
#include "utl/BinStream.h"
#include <cmath>

namespace {

const int kAspectWidescreen = 2;

void WriteFlag(BinStream &s, bool b) {
    unsigned char c = b ? 1 : 0;
    s << c;
}

bool ReadFlag(BinStream &s) {
    unsigned char c = 0;
    s >> c;
    return c != 0;
}

// Not a clamp to the nearer end: -1 and 12 both become 11.
int MendIndex(int idx) { return idx >= 0 && idx <= OptionData::kMaxIdx ? idx : OptionData::kMaxIdx; }

} // namespace

OptionData::OptionData()
    : mLefty{false, false}, mBandVolumeIdx(kMaxIdx), mGuitarVolumeIdx(kMaxIdx), mFxVolumeIdx(kMaxIdx), mStereo(true),
      mProgressiveScan(false), mWideScreen(false), mSyncOffset(0) {}

void OptionData::Save(BinStream &s) const {
    s << (int)sSaveVer;
    WriteFlag(s, mLefty[0]);
    WriteFlag(s, mLefty[1]);
    s << mBandVolumeIdx << mGuitarVolumeIdx << mFxVolumeIdx;
    WriteFlag(s, mStereo);
    WriteFlag(s, mWideScreen);
    s << mSyncOffset;
}

void OptionData::Load(BinStream &s) {
    // Read into a copy: a short record must not leave half of itself behind.
    OptionData d = *this;
    int version = 0;
    s >> version;
    d.mLefty[0] = ReadFlag(s);
    d.mLefty[1] = ReadFlag(s);
    int band = 0, guitar = 0, fx = 0;
    s >> band >> guitar >> fx;
    // Before version 2 the three indices are read to keep the stream in step, then dropped, and
    // the current volumes stay.
    if (version >= 2) {
        d.mBandVolumeIdx = band;
        d.mGuitarVolumeIdx = guitar;
        d.mFxVolumeIdx = fx;
    }
    d.mStereo = ReadFlag(s);
    // Version 3 has one more flag, which is skipped, and stores the aspect as an int where other
    // versions have a flag.
    if (version == 3) {
        ReadFlag(s);
        int aspect = 0;
        s >> aspect;
        d.mWideScreen = aspect == kAspectWidescreen;
    } else {
        d.mWideScreen = ReadFlag(s);
    }
    s >> d.mSyncOffset;
    if (s.Fail()) {
        // The display's progressive-scan state is no part of the record, so it survives the return
        // to defaults.
        bool pscan = mProgressiveScan;
        *this = OptionData();
        mProgressiveScan = pscan;
        return;
    }
    d.mBandVolumeIdx = MendIndex(d.mBandVolumeIdx);
    d.mGuitarVolumeIdx = MendIndex(d.mGuitarVolumeIdx);
    d.mFxVolumeIdx = MendIndex(d.mFxVolumeIdx);
    if (!std::isfinite(d.mSyncOffset)) d.mSyncOffset = 0;
    *this = d;
}
