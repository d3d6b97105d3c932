/*
 * Supplies the one shared stub microphone, whatever index is asked for.
 */
#include "iop/synth/Mic_IOP.h"

namespace SynthIop {

Mic *Mic::Get(int) {
    static Mic sNone;
    return &sNone;
}

} // namespace SynthIop
