#pragma once
#include "math/Color.h"
#include "math/Rect.h"
#include "math/Vec.h"

// What the synth's debug HUD needs of the renderer, which sits above this library: the renderer
// installs itself here when it starts, and the synth's Init registers the HUD's end-of-draw
// callback through it. With none installed the HUD draws nowhere.
class SynthHudCanvas {
public:
    virtual ~SynthHudCanvas() {}
    virtual void DrawString(const char *text, const Vector2 &pos, const Orv::Color &color) = 0;
    virtual void DrawRect(const Orv::Rect &rect, const Orv::Color &color) = 0;
    // Run once per frame after drawing with the debug text position, which it hands on.
    virtual void RegisterEndDraw(int (*func)(int y)) = 0;
};

extern SynthHudCanvas *TheSynthHudCanvas;
