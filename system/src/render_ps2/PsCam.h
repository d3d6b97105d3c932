#pragma once
#include "math/Vec.h"
#include "render/Cam.h"

// The PS2 camera, made under the generic name "Cam". Selecting it points the GS at its target
// (a render target, cleared, or the frame buffer), sets the scissor and sends its viewport,
// eye, sprite extent and world-to-clip matrix to VU1 data memory behind a FLUSHE. Clip space
// is narrowed by the guard band, so that clipping against w happens only near the edge of the
// GS's coordinate range.
class PsCam : public RndCam {
    ORV_NEWOBJECT(PsCam)
public:
    PsCam();
    virtual ~PsCam();

    // Registers the factory and reads the rnd section's guard_band.
    static void Init();
    void Select() override;
    // The GS depth of a view depth: 65535 x (1 - z0) at the near plane down to 65535 x (1 - z1)
    // at the far one; clamped to 0 to 65535, and 0 for a depth at or behind the eye.
    unsigned int ProjectZ(float depth) override;

    // The guard band's factors for x and y; 0 in a component: worked out from the rectangle.
    static Vector2 sGuardBand;

    // What a selection sends, worked out for a target of `width` x `height`: the viewport's
    // scale and offset, the sprite extent and the world-to-clip rows, and the scissor.
    struct Constants {
        float scale[3], offset[3];
        float extent[2];
        float clip[4][4];
        int scissor[4];
        float gx, gy;
    };
    void Compute(int width, int height, Constants &out) const;
};
