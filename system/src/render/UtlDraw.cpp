// Debug drawing: wire shapes and labels through the renderer's lines and text.
#include "math/Trig.h"
#include "render/Cam.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include <algorithm>

namespace {

// Turns shapes into straight segments and hands each to the renderer at once, keeping nothing
// between calls. Round shapes are sampled into stack arrays that hold one point more than the
// largest segment count; the extra point ends the last segment, and clamping the count keeps the
// samples inside the array. Labels take another path: they are projected through the current
// camera and drawn as text.
const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const float kHalfPi = 1.5707964f;
const int kMaxSegments = 36;

float Cos(float a) { return FastSin(a + kHalfPi); }

// The point at latitude phi and longitude lambda, z being the polar axis.
Vector3 SpherePoint(const Vector3 &c, float r, float phi, float lambda) {
    float cp = Cos(phi);
    return Vector3(c.x + r * cp * Cos(lambda), c.y + r * cp * FastSin(lambda), c.z + r * FastSin(phi));
}

// Draws count segments and so reads count + 1 points, which callers must have filled.
void Lines(const Vector3 *points, int count, const Orv::Color &color) {
    for (int i = 0; i < count; i++) TheRnd->DrawLine(points[i], points[i + 1], color, false);
}

}

void UtilDrawSphere(const Vector3 &centre, float radius, const Orv::Color &color, int segments) {
    if (segments <= 0) return;
    int n = std::min(segments, kMaxSegments);
    // Longitude covers a full turn and latitude half of one, so it gets twice the steps until the
    // clamp: 12 segments give 12 and 24, but 30 give 30 and 36.
    int m = std::min(2 * segments, kMaxSegments);
    Vector3 points[kMaxSegments + 1];
    // Rings of equal latitude from pole to pole; the first and last shrink to a point.
    for (int i = 0; i <= n; i++) {
        float phi = -kHalfPi + kPi * (float)i / (float)n;
        for (int j = 0; j <= m; j++) points[j] = SpherePoint(centre, radius, phi, kTwoPi * (float)j / (float)m);
        Lines(points, m, color);
    }
    // Half circles from pole to pole, reusing the array; the last one falls on the first.
    for (int i = 0; i <= n; i++) {
        float lambda = kTwoPi * (float)i / (float)n;
        for (int j = 0; j <= n; j++) points[j] = SpherePoint(centre, radius, -kHalfPi + kPi * (float)j / (float)n, lambda);
        Lines(points, n, color);
    }
}

void UtilDrawBox(const Transform &xfm, const Box &box, const Orv::Color &color, bool depthTest) {
    const Vector3 &lo = box.min, &hi = box.max;
    // Corners 0 to 3 go round the low z side, and 4 to 7 repeat that order at high z. The edge
    // table relies on it: corner i joins i + 4.
    Vector3 c[8] = {Vector3(lo.x, lo.y, lo.z), Vector3(lo.x, hi.y, lo.z), Vector3(hi.x, hi.y, lo.z),
                    Vector3(hi.x, lo.y, lo.z), Vector3(lo.x, lo.y, hi.z), Vector3(lo.x, hi.y, hi.z),
                    Vector3(hi.x, hi.y, hi.z), Vector3(hi.x, lo.y, hi.z)};
    for (Vector3 &p : c) Multiply(p, xfm, p);
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                      {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
    for (const auto &e : kEdges) TheRnd->DrawLine(c[e[0]], c[e[1]], color, depthTest);
}

void UtilDrawString(const char *text, const Vector3 &pos, const Orv::Color &color) {
    RndCam *cam = RndCam::sCurrent;
    if (!cam) return;
    Vector2 screen;
    if (cam->WorldToScreen(pos, screen) <= 0) return;
    // The projected position is a fraction of the screen and is scaled to pixels here: 0.5 across
    // a width of 1280 gives 640.
    TheRnd->DrawString(text, Vector2(screen.x * (float)TheRnd->ScreenWidth(), screen.y * (float)TheRnd->ScreenHeight()),
                       color);
}

void UtilDrawAxes(const Transform &xfm, float length, const Orv::Color &color) {
    // Each axis keeps one channel of the colour: white gives red, green and blue for x, y and z,
    // and a zero channel makes its axis black.
    const Orv::Color colors[3] = {Orv::Color(color.r, 0, 0, 1), Orv::Color(0, color.g, 0, 1),
                                  Orv::Color(0, 0, color.b, 1)};
    for (int i = 0; i < 3; i++) TheRnd->DrawLine(xfm.v, xfm.v + xfm.m[i] * length, colors[i], false);
}

#ifdef ORV_DEBUG

void UtilDrawCylinder(const Transform &xfm, float radius, float height, const Orv::Color &color, int segments) {
    if (segments <= 0) return;
    int n = std::min(segments, kMaxSegments);
    Vector3 bottom[kMaxSegments + 1], top[kMaxSegments + 1];
    // The cylinder runs from the transform's origin along its x row, whose own length scales the
    // height. The bottom ring is already transformed, so adding this vector gives the top one.
    Vector3 up = xfm.m.x * height;
    for (int i = 0; i <= n; i++) {
        float a = kTwoPi * (float)i / (float)n;
        Multiply(Vector3(0, radius * Cos(a), radius * FastSin(a)), xfm, bottom[i]);
        top[i] = bottom[i] + up;
    }
    for (int i = 0; i < n; i++) {
        TheRnd->DrawLine(bottom[i], bottom[i + 1], color, false);
        TheRnd->DrawLine(top[i], top[i + 1], color, false);
        TheRnd->DrawLine(bottom[i], top[i], color, false);
    }
}

// Lies in the world's xy plane at the centre's z, and is depth tested, unlike the sphere and
// cylinder.
void UtilDrawCircle(const Vector3 &centre, float radius, const Orv::Color &color, int segments) {
    if (segments <= 0) return;
    int n = std::min(segments, kMaxSegments);
    Vector3 points[kMaxSegments + 1];
    for (int i = 0; i <= n; i++) {
        float a = kTwoPi * (float)i / (float)n;
        points[i] = Vector3(centre.x + radius * Cos(a), centre.y + radius * FastSin(a), centre.z);
    }
    for (int i = 0; i < n; i++) TheRnd->DrawLine(points[i], points[i + 1], color, true);
}

void UtilDrawPolygon(const Vector3 *points, int count, const Transform &xfm, const Orv::Color &color) {
    if (count <= 0) return;
    Vector3 last, prev, p;
    // Starting from the last point makes the first pass draw the closing edge, so three points
    // give three edges.
    Multiply(points[count - 1], xfm, last);
    prev = last;
    for (int i = 0; i < count; i++) {
        Multiply(points[i], xfm, p);
        TheRnd->DrawLine(prev, p, color, false);
        prev = p;
    }
}

void UtilDrawFoot(const Transform &xfm, const Orv::Color &color) {
    // Both outlines lie in the transform's y = 0 plane, with the toe pointing along +x and a gap
    // of one unit behind it.
    static const Vector3 kHeel[4] = {Vector3(-7, 0, -2.2f), Vector3(-4, 0, -2.2f), Vector3(-4, 0, 2.2f),
                                     Vector3(-7, 0, 2.2f)};
    static const Vector3 kToe[3] = {Vector3(-3, 0, -2.5f), Vector3(3, 0, 0), Vector3(-3, 0, 2.5f)};
    UtilDrawPolygon(kHeel, 4, xfm, color);
    UtilDrawPolygon(kToe, 3, xfm, color);
}

#endif
