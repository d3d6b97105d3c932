/*
 * Keeps a colour as four plain floats, stored as given without clamping to the stated range; alpha
 * is 1 unless passed, and equality compares the channels exactly, with no tolerance.
 */
#pragma once

class BinStream;

namespace Orv {

// A colour with alpha, each channel from 0 to 1.
class Color {
public:
    Color() : r(0), g(0), b(0), a(1) {}
    Color(float rr, float gg, float bb, float aa = 1) : r(rr), g(gg), b(bb), a(aa) {}
    void Set(float rr, float gg, float bb, float aa = 1) { r = rr; g = gg; b = bb; a = aa; }
    bool operator==(const Color &c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const Color &c) const { return !(*this == c); }

    float r;
    float g;
    float b;
    float a;
};

} // namespace Orv

BinStream &operator<<(BinStream &bs, const Orv::Color &c);
BinStream &operator>>(BinStream &bs, Orv::Color &c);
