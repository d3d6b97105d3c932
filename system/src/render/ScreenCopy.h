#pragma once

class Rnd;
class RndTex;

// Copying the frame being drawn into a texture, which only the console's back end can do (its
// graphics synthesizer moves the pixels from the frame buffer in local memory). The back end
// sets itself here when its program links it; with the null renderer nothing is copied.
class RndScreenCopy {
public:
    virtual ~RndScreenCopy() {}
    // The renderer whose frame this copies.
    virtual Rnd *Renderer() const = 0;
    // The frame's rectangle of the texture's size at pixel (x, y) into the texture; false, with a
    // notice, when the texture cannot take it or the rectangle leaves the screen.
    virtual bool CopyFromScreen(RndTex *tex, int x, int y) = 0;
};

extern RndScreenCopy *TheRndScreenCopy;

// The frame copy of the renderer in use; null when it has none.
RndScreenCopy *RndScreenCopyInUse();
