// Coverage: which pixels a primitive's samples fall on, row by row.
#include "platform/gs/GsDrawState.h"
#include <algorithm>
#include <cstdlib>

namespace {

inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

struct Edge {
    // E(x, y) = a x + b y + c over window coordinates; inside where E >= 0.
    int64_t a, b, c;
};

Edge MakeEdge(const GsWinVert &p, const GsWinVert &q, int64_t sign) {
    Edge e;
    e.a = (p.y - q.y) * sign;
    e.b = (q.x - p.x) * sign;
    e.c = -(e.a * p.x + e.b * p.y);
    // Top-left rule: a sample on a left or top edge is inside, on the others outside.
    bool topLeft = e.a > 0 || (e.a == 0 && e.b > 0);
    if (!topLeft) e.c -= 1;
    return e;
}

// A primitive's rows within the scissor and the clip, drawn a batch at a time in order.
class Rows {
public:
    Rows(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, float lod, const GsClip &clip, GsDirty &dirty)
        : mS(s), mWords(words), mA(a), mLod(lod), mClip(clip), mDirty(dirty) {}
    ~Rows() { Flush(); }
    void Add(int y, int64_t x0, int64_t x1) {
        if (x0 < mS.scax0) x0 = mS.scax0;
        if (x1 > mS.scax1) x1 = mS.scax1;
        if (x0 > x1) return;
        int64_t a = x0 < mClip.x0 ? mClip.x0 : x0, b = x1 > mClip.x1 ? mClip.x1 : x1;
        if (a > b) return;
        mDirty.Add(y, (int)a, (int)b);
        mRows[mCount++] = GsRow{y, (int)a, (int)b, (int)x0, (int)x1};
        if (mCount == kBatch) Flush();
    }
    uint64_t Drawn() {
        Flush();
        return mDrawn;
    }

private:
    static const int kBatch = 64;
    void Flush() {
        mDrawn += GsDrawRows(mS, mWords, mA, mRows, mCount, mLod);
        mCount = 0;
    }
    const GsDraw::State &mS;
    uint32_t *mWords;
    const GsAttrs &mA;
    float mLod;
    const GsClip &mClip;
    GsDirty &mDirty;
    GsRow mRows[kBatch];
    int mCount = 0;
    uint64_t mDrawn = 0;
};

}

namespace {

// floor(num / den) of a numerator that moves by a fixed step each row, without dividing per row.
struct Stepper {
    int64_t q, r, den, sq, sr;
    void Start(int64_t num, int64_t d, int64_t step) {
        den = d;
        q = FloorDiv(num, d);
        r = num - q * d;
        sq = FloorDiv(step, d);
        sr = step - sq * d;
    }
    void Next() {
        q += sq;
        r += sr;
        if (r >= den) {
            r -= den;
            q++;
        }
    }
    int64_t Floor() const { return q; }
    int64_t Ceil() const { return q + (r != 0); }
};

}

uint64_t GsRasterTriangle(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsWinVert v[3], float lod,
                          const GsClip &clip, GsDirty &dirty) {
    int64_t area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (area == 0) return 0;
    int64_t sign = area > 0 ? 1 : -1;
    // Either winding: the inside is where every E >= 0.
    Edge e[3] = {MakeEdge(v[0], v[1], sign), MakeEdge(v[1], v[2], sign), MakeEdge(v[2], v[0], sign)};
    int64_t ymin = std::min({v[0].y, v[1].y, v[2].y}), ymax = std::max({v[0].y, v[1].y, v[2].y});
    int64_t y0 = std::max<int64_t>({CeilDiv(ymin, 16), s.scay0, clip.y0});
    int64_t y1 = std::min<int64_t>({FloorDiv(ymax, 16), s.scay1, clip.y1});
    if (y0 > y1) return 0;
    // Per edge: a > 0 bounds x from below by ceil(-(16 b y + c) / 16a), a < 0 from above by
    // floor((16 b y + c) / -16a), a = 0 keeps or drops the whole row.
    Stepper st[3];
    int64_t flat[3];
    for (int i = 0; i < 3; i++) {
        const Edge &ed = e[i];
        int64_t ey = ed.b * 16 * y0 + ed.c;
        if (ed.a > 0) st[i].Start(-ey, 16 * ed.a, -16 * ed.b);
        else if (ed.a < 0) st[i].Start(ey, -16 * ed.a, 16 * ed.b);
        flat[i] = ey;
    }
    Rows rows(s, words, a, lod, clip, dirty);
    for (int64_t y = y0; y <= y1; y++) {
        int64_t lo = s.scax0, hi = s.scax1;
        bool empty = false;
        for (int i = 0; i < 3; i++) {
            const Edge &ed = e[i];
            if (ed.a > 0) lo = std::max(lo, st[i].Ceil());
            else if (ed.a < 0) hi = std::min(hi, st[i].Floor());
            else if (flat[i] < 0) empty = true;
            if (ed.a) st[i].Next();
            else flat[i] += 16 * ed.b;
        }
        if (empty || lo > hi) continue;
        if ((s.scanmsk == 2 && (y & 1)) || (s.scanmsk == 3 && !(y & 1))) continue;
        rows.Add((int)y, lo, hi);
    }
    return rows.Drawn();
}

uint64_t GsRasterSprite(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsWinVert v[2], float lod,
                        const GsClip &clip, GsDirty &dirty) {
    int64_t xa = std::min(v[0].x, v[1].x), xb = std::max(v[0].x, v[1].x);
    int64_t ya = std::min(v[0].y, v[1].y), yb = std::max(v[0].y, v[1].y);
    // Samples with xa <= 16 x < xb.
    int64_t x0 = CeilDiv(xa, 16), x1 = CeilDiv(xb, 16) - 1;
    int64_t y0 = std::max<int64_t>({CeilDiv(ya, 16), s.scay0, clip.y0});
    int64_t y1 = std::min<int64_t>({CeilDiv(yb, 16) - 1, s.scay1, clip.y1});
    Rows rows(s, words, a, lod, clip, dirty);
    for (int64_t y = y0; y <= y1; y++) {
        if ((s.scanmsk == 2 && (y & 1)) || (s.scanmsk == 3 && !(y & 1))) continue;
        rows.Add((int)y, x0, x1);
    }
    return rows.Drawn();
}

uint64_t GsRasterLine(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsWinVert v[2], float lod,
                      const GsClip &clip, GsDirty &dirty) {
    int64_t dx = v[1].x - v[0].x, dy = v[1].y - v[0].y;
    if (!dx && !dy) return 0;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    int64_t p0 = xMajor ? v[0].x : v[0].y, p1 = xMajor ? v[1].x : v[1].y;
    int64_t q0 = xMajor ? v[0].y : v[0].x, d = xMajor ? dx : dy, dq = xMajor ? dy : dx;
    // Steps from the first vertex up to, not including, the last.
    int64_t first, last;
    if (d > 0) {
        first = CeilDiv(p0, 16);
        last = CeilDiv(p1, 16) - 1;
    } else {
        first = FloorDiv(p1, 16) + 1;
        last = FloorDiv(p0, 16);
    }
    uint64_t n = 0;
    for (int64_t m = first; m <= last; m++) {
        // The minor coordinate at this step, to the nearest pixel.
        int64_t num = (16 * m - p0) * dq;
        int64_t q = q0 + FloorDiv(2 * num + d, 2 * d);
        int64_t minor = FloorDiv(q + 8, 16);
        int64_t x = xMajor ? m : minor, y = xMajor ? minor : m;
        if (x < s.scax0 || x > s.scax1 || y < s.scay0 || y > s.scay1) continue;
        if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1) continue;
        if ((s.scanmsk == 2 && (y & 1)) || (s.scanmsk == 3 && !(y & 1))) continue;
        dirty.Add((int)y, (int)x, (int)x);
        n += GsDrawSpan(s, words, a, (int)y, (int)x, (int)x, lod);
    }
    return n;
}

uint64_t GsRasterPoint(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsWinVert &v, float lod,
                       const GsClip &clip, GsDirty &dirty) {
    int64_t x = FloorDiv(v.x + 8, 16), y = FloorDiv(v.y + 8, 16);
    if (x < s.scax0 || x > s.scax1 || y < s.scay0 || y > s.scay1) return 0;
    if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1) return 0;
    if ((s.scanmsk == 2 && (y & 1)) || (s.scanmsk == 3 && !(y & 1))) return 0;
    dirty.Add((int)y, (int)x, (int)x);
    return GsDrawSpan(s, words, a, (int)y, (int)x, (int)x, lod);
}
