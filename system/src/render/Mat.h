#pragma once
#include "obj/Object.h"

// A material, so far only as the thing drawables and rectangles are drawn with.
class RndMat : public virtual Orv::Object {
    ORV_CLASSNAME(Mat)
    ORV_SETTYPE(Mat)
};
