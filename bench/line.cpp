// A 1,000-point line drawn every frame on the null renderer: each draw brings its points into
// camera space, clips the run behind the near plane, projects them, works out every joint's
// mitre and rewrites the strip's vertices; against the same arithmetic over plain arrays.
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "render/Cam.h"
#include "render/Line.h"
#include "render/Mesh.h"
#include <cmath>
#include <vector>

namespace {

// BM_LineDraw redraws an unchanging RndLine through a selected camera, while BM_PlainLine carries
// out the steps by hand on an array of PlainPoint. Both take their points from SpiralPoint. In the
// plain version each pass over the array fills fields that the next one reads: camera position,
// screen position, direction, side offset and finally vertices, so the passes cannot be reordered.
const int kPoints = 1000;
const float kWidth = 0.05f;

void Init() {
    static bool sInit = (BenchNullRnd("(Mesh (types)) (Line (types))"), true);
    (void)sInit;
}

// A spiral running away from the camera at the origin, its first tenth behind the near plane.
Vector3 SpiralPoint(int i) {
    // The depth runs from -10 to nearly 100. Point 100 is at about 1.00 and point 101 at 1.11,
    // either side of the 1.01 plane used in BM_PlainLine.
    float t = (float)i / kPoints;
    return Vector3(std::cos(t * 40) * 2, -10 + t * 110, std::sin(t * 40) * 2);
}

void BM_LineDraw(benchmark::State &state) {
    Init();
    RndCam *cam = Orv::Object::New<RndCam>();
    cam->SetFrustum(1, 1000, 1.0f);
    cam->Select();
    RndLine *line = Orv::Object::New<RndLine>();
    line->SetWidth(kWidth);
    line->SetHasCaps(true);
    line->SetNumPoints(kPoints);
    for (int i = 0; i < kPoints; i++) line->SetPointPos(i, SpiralPoint(i));
    for (auto _ : state) {
        line->Draw(RndDrawable::kDrawNormal);
        benchmark::DoNotOptimize(line->Mesh()->Verts().begin());
    }
    delete line;
    delete cam;
}
BENCHMARK(BM_LineDraw)->Unit(benchmark::kMicrosecond);

// Two points that fall on the same screen position give a zero vector, which is returned unchanged
// to avoid dividing by zero.
Vector2 Normalized(const Vector2 &d) {
    if (d.x == 0 && d.y == 0) return d;
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    return Vector2(d.x / len, d.y / len);
}

// `dir` is the unit screen direction to the next point and `side` the offset from the centre line
// to one edge; the other edge uses its negative.
struct PlainPoint {
    Vector3 pos, camPos;
    Vector2 screen, dir, side;
};

void BM_PlainLine(benchmark::State &state) {
    std::vector<PlainPoint> pts(kPoints);
    for (int i = 0; i < kPoints; i++) pts[i].pos = SpiralPoint(i);
    // Two vertices a point and four more: writing starts at index 2, which leaves two untouched at
    // each end.
    std::vector<Vector3> verts(2 * kPoints + 4);
    Transform view;
    view.Reset();
    const float nearPlane = 1.01f, foldCos = std::cos(0.5f);
    for (auto _ : state) {
        int n = kPoints, last = -1;
        for (int i = 0; i < n; i++) {
            Multiply(pts[i].pos, view, pts[i].camPos);
            if (pts[i].camPos.y < nearPlane) last = i;
        }
        // The run behind ends at `last`: its end point moves onto the plane.
        Vector3 a = pts[last].camPos, b = pts[last + 1].camPos;
        // SpiralPoint puts points on both sides of the plane, which indexing `last` and `last + 1`
        // relies on. Here t is about 0.01 / 0.11 = 0.09. Only camPos is moved, and it is
        // recomputed from pos in the next iteration.
        float t = (nearPlane - a.y) / (b.y - a.y);
        pts[last].camPos = Vector3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
        // Starts at the clipped point, so the division is by a depth of about 1.01 or more.
        for (int i = last; i < n; i++) {
            const Vector3 &c = pts[i].camPos;
            pts[i].screen = Vector2(c.x / c.y, c.z / c.y);
        }
        for (int i = last; i < n - 1; i++) {
            PlainPoint &p = pts[i];
            p.dir = Normalized(Vector2(pts[i + 1].screen.x - p.screen.x, pts[i + 1].screen.y - p.screen.y));
            // A quarter turn of the direction: (1, 0) gives (0, 0.05).
            p.side = Vector2(-p.dir.y * kWidth, p.dir.x * kWidth);
        }
        pts[n - 1].dir = pts[n - 2].dir;
        pts[n - 1].side = pts[n - 2].side;
        bool flip = false;
        const PlainPoint &p0 = pts[last];
        Orv::Ray r(Vector2(p0.screen.x + p0.side.x, p0.screen.y + p0.side.y), p0.dir);
        for (int i = last + 1; i < n - 1; i++) {
            PlainPoint &p = pts[i];
            const Vector2 &prev = pts[i - 1].dir;
            float dot = prev.x * p.dir.x + prev.y * p.dir.y;
            // A turn of more than half a radian counts as a fold, and from there the offsets
            // change sides until the next fold.
            if (dot < foldCos) flip = !flip;
            if (flip) p.side = Vector2(-p.side.x, -p.side.y);
            Orv::Ray r0 = r;
            // The edge is built from the plain offset before the mitre replaces it, so the next
            // joint intersects true parallel edges.
            r = Orv::Ray(Vector2(p.screen.x + p.side.x, p.screen.y + p.side.y), p.dir);
            // Below roughly one degree of turn the edges are nearly parallel and their crossing is
            // ill-defined, so the plain offset stays.
            if (dot < 0.99985f) {
                Vector2 x;
                Intersect(r0, r, x);
                p.side = Vector2(x.x - p.screen.x, x.y - p.screen.y);
            }
        }
        // Points behind the plane collapse onto the clipped one, which keeps the vertex count
        // fixed while their part of the strip has no area.
        for (int i = 0; i < last; i++) {
            pts[i].camPos = pts[last].camPos;
            pts[i].side = pts[last].side;
        }
        int v = 2;
        for (int i = 0; i < n; i++) {
            const PlainPoint &p = pts[i];
            verts[v++] = Vector3(p.camPos.x - p.side.x, p.camPos.y, p.camPos.z - p.side.y);
            verts[v++] = Vector3(p.camPos.x + p.side.x, p.camPos.y, p.camPos.z + p.side.y);
        }
        benchmark::DoNotOptimize(verts.data());
    }
}
BENCHMARK(BM_PlainLine)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_LineDraw", "BM_PlainLine", 2.0})
