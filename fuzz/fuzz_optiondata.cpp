// Reads any bytes as the options record of a memory-card save: every version, in both byte
// orders. What is read is always safe to use: volume indices inside the table and a finite
// sync offset; a record the bytes cannot hold whole leaves the defaults.
#include "game/flow/OptionData.h"
#include "utl/BufStream.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(const OptionData &d) {
    for (int idx : {d.mBandVolumeIdx, d.mGuitarVolumeIdx, d.mFxVolumeIdx}) {
        if (idx < 0 || idx > OptionData::kMaxIdx) abort();
    }
    if (!std::isfinite(d.mSyncOffset)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    for (bool little : {true, false}) {
        BufStream in(bytes.data(), (int)bytes.size(), little);
        OptionData d;
        d.Load(in);
        Check(d);
        // What was read saves as the current version and reads back the same.
        uint8_t out[24];
        BufStream w(out, sizeof(out), little);
        d.Save(w);
        if (w.Fail() || w.Tell() != 24) abort();
        BufStream r(out, sizeof(out), little);
        OptionData back;
        back.Load(r);
        if (back.mLefty[0] != d.mLefty[0] || back.mLefty[1] != d.mLefty[1] || back.mStereo != d.mStereo ||
            back.mWideScreen != d.mWideScreen || back.mBandVolumeIdx != d.mBandVolumeIdx ||
            back.mGuitarVolumeIdx != d.mGuitarVolumeIdx || back.mFxVolumeIdx != d.mFxVolumeIdx ||
            back.mSyncOffset != d.mSyncOffset)
            abort();
    }
    return 0;
}
