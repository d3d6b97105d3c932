#include "iop/synth/FX_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/Levels_IOP.h"

namespace SynthIop {

// By their own names in the checks' texts.
using Iop::SCESD_OK;

namespace {

const char kSource[] = "FX_IOP";
// The mixer bits that feed the outer input (core 1's: core 0's output) and the sound-data
// input into the effect, left and right.
const unsigned short kMixOuterToFX = 0x0003;
const unsigned short kMixDataToFX = 0x0030;

bool gChain = false;

void SetReturn(const sceSdEffectAttr *fx) {
    Iop::sceSdSetParam((unsigned short)(Iop::kSdCoreEffectVolL | fx->core), (unsigned short)fx->depth_L);
    Iop::sceSdSetParam((unsigned short)(Iop::kSdCoreEffectVolR | fx->core), (unsigned short)fx->depth_R);
}

void SetMixerBits(int core, unsigned short bits, bool on) {
    unsigned short entry = (unsigned short)(Iop::kSdCoreMixer | core);
    unsigned short mix = Iop::sceSdGetParam(entry);
    mix = on ? (unsigned short)(mix | bits) : (unsigned short)(mix & ~bits);
    Iop::sceSdSetParam(entry, mix);
}

} // namespace

void FXSetAttr(sceSdEffectAttr *fx) {
    IOP_ASSERT(kSource, fx->core == 0 || fx->core == 1);
    // The capture reads the effect's output; it starts again over the new effect.
    bool levels = LevelsRunning();
    if (levels) LevelsStop();
    unsigned short enable = (unsigned short)(Iop::kSdAttrEffectEnable | fx->core);
    Iop::sceSdSetCoreAttr(enable, 0);
    // Each core's work area ends at the top of its 128 KB: core 1's at the end of sound RAM.
    Iop::sceSdSetAddr((unsigned short)(Iop::kSdAddrEffectEnd | fx->core), fx->core == 0 ? 0x1DFFFF : 0x1FFFFF);
    Iop::sceSdSetCoreAttr(enable, 1);
    fx->mode |= 0x300;
    int ret = Iop::sceSdSetEffectAttr(fx->core, fx);
    IOP_ASSERT(kSource, ret == SCESD_OK);
    SetReturn(fx);
    if (levels) LevelsStart();
}

void FXSetParams(sceSdEffectAttr *fx) {
    IOP_ASSERT(kSource, fx->core == 0 || fx->core == 1);
    int ret = Iop::sceSdSetEffectModeParams(fx->core, fx);
    IOP_ASSERT(kSource, ret == SCESD_OK);
    SetReturn(fx);
}

void FXSetChain(bool on) {
    gChain = on;
    SetMixerBits(1, kMixOuterToFX, on);
}

void FXSetInputFX(int core, bool on) { SetMixerBits(core, kMixDataToFX, on); }

bool FXGetChain() { return gChain; }

void FXReset() { gChain = false; }

} // namespace SynthIop
