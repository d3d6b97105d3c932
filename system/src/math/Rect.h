#pragma once

namespace Orv {

// A screen area: corner x, y and size w, h.
class Rect {
public:
    Rect() : x(0), y(0), w(0), h(0) {}
    Rect(float xx, float yy, float ww, float hh) : x(xx), y(yy), w(ww), h(hh) {}
    void Set(float xx, float yy, float ww, float hh) { x = xx; y = yy; w = ww; h = hh; }
    bool operator==(const Rect &r) const { return x == r.x && y == r.y && w == r.w && h == r.h; }
    bool operator!=(const Rect &r) const { return !(*this == r); }

    float x;
    float y;
    float w;
    float h;
};

} // namespace Orv
