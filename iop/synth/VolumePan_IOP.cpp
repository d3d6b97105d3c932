// The volume and pan of the control link turned into the chip's two voice volumes.
#include "iop/synth/IopBuild.h"
#include "audio/ControlLink.h"
#include <cmath>

namespace SynthIop {

namespace {

// 255 x sin over a quarter turn of 254 pan units.
struct VolTable {
    uint8_t v[255];
    VolTable() {
        for (int i = 0; i < 255; i++) v[i] = (uint8_t)std::lround(255.0 * std::sin(i * M_PI / 508.0));
    }
};

const uint8_t *gVolRight() {
    static const VolTable sTable;
    return sTable.v;
}

// The gain of the pan angle `a` (in 1/1016 turn), -255 to 255, times the volume.
int16_t Gain(int a, int volume) {
    a %= 1016;
    if (a < 0) a += 1016;
    int r = a % 254;
    const uint8_t *t = gVolRight();
    int g;
    if (a < 254) {
        g = t[r];
    } else if (a < 508) {
        g = t[254 - r];
    } else if (a < 762) {
        g = -t[r];
    } else {
        g = -t[254 - r];
    }
    return (int16_t)((g * volume + 127) / 255);
}

} // namespace

// The sine of the pan angle shifted by 135 degrees (left) and 45 degrees (right).
int16_t VolumePan::Left() const { return Gain(mPan + 381, mVolume); }

int16_t VolumePan::Right() const { return Gain(mPan + 127, mVolume); }

} // namespace SynthIop
