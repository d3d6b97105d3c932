#pragma once
#include "render/Env.h"

// The PS2 lighting environment, made under the generic name "Environ". Selecting it sets the GS
// fog colour and sends the fog terms, the ambient colour and the lights to VU1 data memory: one
// point light when the list has one (the first), else up to three directional lights, their
// vectors transposed so the programs light three directions with one multiply-add a component.
// The lighting program it picks stays in sLitFunc for the materials.
class PsEnviron : public RndEnviron {
    ORV_NEWOBJECT(PsEnviron)
public:
    static void Init();
    void Select() override;

    // The VU1 entry of the lighting program chosen by the last selection.
    static int sLitFunc;

    // What a selection sends: fog scale and offset, then the seven quadwords from the ambient
    // colour on.
    struct Constants {
        float fog[2];
        float quads[7][4];
        int program;
    };
    void Compute(Constants &out) const;
};
