#pragma once

class Rnd;

// The console's display modes (screen size, depth, 480p), which only its back end has. The back
// end sets itself here when its program links it, beside making itself the renderer; a program
// that links none keeps the null renderer and no display modes.
class RndDisplayModes {
public:
    virtual ~RndDisplayModes() {}
    // The renderer whose screen these are.
    virtual Rnd *Renderer() const = 0;
    virtual bool Reset(int width, int height, int bpp, bool movieSync, bool progressive) = 0;
    virtual bool Progressive() const = 0;
};

extern RndDisplayModes *TheRndDisplayModes;

// The display modes of the renderer in use; null when it has none.
RndDisplayModes *RndDisplayModesInUse();
