#pragma once
#include "obj/Object.h"

// A texture, so far only what cameras rendering into one read of it: its size in pixels.
class RndTex : public virtual Orv::Object {
    ORV_CLASSNAME(Tex)
    ORV_SETTYPE(Tex)
public:
    RndTex() : mWidth(0), mHeight(0) {}
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

protected:
    int mWidth;
    int mHeight;
};
