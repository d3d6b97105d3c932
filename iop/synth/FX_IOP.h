#pragma once
#include "iop/synth/IopBuild.h"
#include "platform/spu2/Libsd.h"

namespace SynthIop {

// Each core's effect unit and the routing into it.
void FXSetAttr(sceSdEffectAttr *fx);
void FXSetParams(sceSdEffectAttr *fx);
// On: core 0's output (core 1's input) feeds core 1's effect, and voices taken without a core
// come from core 1.
void FXSetChain(bool on);
// The core's sound-data input into its effect.
void FXSetInputFX(int core, bool on);
bool FXGetChain();
void FXReset();

} // namespace SynthIop
