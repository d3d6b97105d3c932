// Immediate drawing into the frame packet: rectangles, the stroke font, 3D lines, the depth
// clear and the full-screen copies between the two buffers.
#include "math/Geo.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/Regs.h"
#include "render/Cam.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "platform/vu1/Vu1Code.h"
#include <cmath>
#include <cstring>

namespace {

// One channel: the truncated product held to its field (a NaN is 0).
uint64_t Channel(float v, float scale) {
    float f = v * scale;
    // The negated test also catches NaN, which would pass a plain `f <= 0`.
    if (!(f > 0)) return 0;
    if (f >= 255) return 255;
    return (uint64_t)(int)f;
}

uint64_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// A GS coordinate in 1/16 pixel: false for NaN or a value no int holds.
bool GsCoord(double pixels, int64_t &out) {
    double v = pixels * 16;
    // The range is checked before the conversion, because converting a NaN or an unrepresentable
    // value is undefined. The fraction is cut towards zero: 1.99 pixels give 31.
    if (!(v > -2147483648.0 && v < 2147483647.0)) return false;
    out = (int64_t)v;
    return true;
}

// The depth test field of TEST, and the bit of ZBUF that turns depth writes off when set.
const uint64_t kZtstMask = 0x60000;
const uint64_t kZmsk = 1ull << 32;

}

uint64_t MakeRGBAQ(const Orv::Color &c, float q, PsMat *mat) {
    // Alpha scales to 128 because the GS takes 0x80 as one. White at half strength and full alpha
    // gives 127, 127, 127, 128.
    float scale[4] = {255, 255, 255, 128};
    bool highlight = false;
    if (mat && mat->Textured()) {
        memcpy(scale, mat->ColorScale(), sizeof(scale));
        highlight = mat->TexFunc() == PsTex::HIGHLIGHT;
    }
    // HIGHLIGHT adds alpha to the colour, so the caller's alpha is ignored for a small constant: a
    // scale of 128 gives 4.48, cut to 4.
    uint64_t a = highlight ? Channel(1, scale[3] * 0.035f) : Channel(c.a, scale[3]);
    return Channel(c.r, scale[0]) | Channel(c.g, scale[1]) << 8 | Channel(c.b, scale[2]) << 16 | a << 24 | FloatBits(q) << 32;
}

void PsRnd::DrawRect(const Orv::Rect &rect, const Orv::Color &color, RndMat *mat, const Orv::Color *right,
                     const Orv::Color *bottom) {
    int64_t x0, y0, w, h;
    // The screen's centre sits at 2048 in GS coordinates. On a 640-wide screen x = 0 becomes 1728
    // pixels, or 27648 in sixteenths.
    if (!GsCoord((double)rect.x + 2048 - mScreenWidth / 2, x0) || !GsCoord((double)rect.y + 2048 - mScreenHeight / 2, y0) ||
        !GsCoord(rect.w, w) || !GsCoord(rect.h, h))
        return;
    int64_t x1 = x0 + w, y1 = y0 + h;
    // XYZ2 has 16 bits for each coordinate; a corner outside them would wrap round, so the whole
    // rectangle is dropped.
    if (x0 < 0 || y0 < 0 || x1 > 0xFFFF || y1 > 0xFFFF || x1 < 0 || y1 < 0) return;
    // Top-left, bottom-left, top-right, bottom-right.
    const Orv::Color *corners[4] = {&color, &color, &color, &color};
    // Corner colours apply without a material or with a prelit one; when both are given, `right`
    // wins.
    if (!mat || mat->Prelit()) {
        if (right) corners[2] = corners[3] = right;
        else if (bottom) corners[1] = corners[3] = bottom;
    }
    const uint64_t xs[4] = {(uint64_t)x0, (uint64_t)x0, (uint64_t)x1, (uint64_t)x1};
    const uint64_t ys[4] = {(uint64_t)y0, (uint64_t)y1, (uint64_t)y0, (uint64_t)y1};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    RndMat *pass = mat;
    do {
        unsigned long prim = 4;
        PsMat *pm = dynamic_cast<PsMat *>(pass);
        RndMat *next = nullptr;
        if (pm) {
            next = pm->Select(prim);
            prim &= ~(unsigned long)PsMat::kPrimFGE;
        } else {
            pm = nullptr;
            // Without a console material the state is set by hand: depth written but not tested,
            // ordinary alpha blending, and an untextured blended strip (0x44).
            SetRegister(GS_ZBUF_1, 0, kZmsk);
            SetRegister(GS_TEST_1, (uint64_t)SCE_GS_ZALWAYS << 17, kZtstMask);
            SetRegister(GS_ALPHA_1, 0x44, 0xFF);
            prim = 0x44;
            // The registers no longer match the last material selected, so the cache is cleared to
            // make the next Select send its state.
            PsMat::sCache = nullptr;
        }
        if (PacketQWords() < 10) FlushPacket();
        // NOP, PRIM, then RGBAQ, ST, XYZ2 a corner.
        mPacket.OpenGifTag(DmaPacket::REGLIST, 14, 0x5215215215210Full, 0);
        uint64_t regs[14];
        int n = 0;
        // The NOP brings thirteen registers to fourteen, so the list fills seven whole quadwords.
        regs[n++] = 0;
        regs[n++] = prim;
        bool xfm = pm && pm->Textured() && pm->TexGenProgram() == kVu1XfmTexSub;
        for (int i = 0; i < 4; i++) {
            float u = uv[i][0], v = uv[i][1];
            if (xfm) {
                // The corners go to the GS without passing through VU1, so the material's texture
                // transform is applied here.
                const float(*m)[4] = pm->TexGenXfm();
                float tu = u * m[0][0] + v * m[1][0] + m[3][0];
                float tv = u * m[0][1] + v * m[1][1] + m[3][1];
                u = tu, v = tv;
            }
            regs[n++] = MakeRGBAQ(*corners[i], 1.0f, pm);
            regs[n++] = FloatBits(u) | FloatBits(v) << 32;
            // Depth 0xFFFF is the nearest value of the 16-bit buffer.
            regs[n++] = xs[i] | ys[i] << 16 | 0xFFFFull << 32;
        }
        for (int i = 0; i < 14; i += 2) mPacket.Put(regs[i], regs[i + 1]);
        pass = next;
    } while (pass);
    FlushPacket();
}

float PsRnd::DrawString(const char *text, const Vector2 &pos, const Orv::Color &color) {
    ORV_ASSERT_MSG(text, "c");
    if (!text) return pos.y;
    int64_t x0, y0;
    bool placed = GsCoord((double)pos.x + 2048 - mScreenWidth / 2, x0) && GsCoord((double)pos.y + 2048 - mScreenHeight / 2, y0);
    int lines = 1;
    // Counted before the position is checked, so a string that cannot be placed still returns the
    // line below it: two lines at y = 10 give 34.
    for (const char *c = text; *c; c++) lines += *c == '\n';
    if (!placed) return pos.y + 12.0f * lines;
    SetRegister(GS_TEST_1, (uint64_t)SCE_GS_ZALWAYS << 17, kZtstMask);
    SetRegister(GS_ZBUF_1, 0, kZmsk);
    // Primitive 2 is a line strip, which suits strokes stored as polylines.
    SetRegister(GS_PRIM, 2, 0);
    SetRegister(GS_RGBAQ, MakeRGBAQ(color, 1.0f), 0);
    PsMat::sCache = nullptr;
    mPacket.OpenGifTag(DmaPacket::PACKED, 1, GS_XYZ2, 0);
    int64_t x = x0, y = y0;
    // Room for a glyph and, after a flush, the DIRECT and GIF tag that reopen the data.
    const int kReopen = 3;
    for (const char *c = text; *c; c++) {
        // Read as signed, codes from 128 up turn negative; they draw nothing but still advance
        // nine pixels.
        signed char code = (signed char)*c;
        if (code == '\n') {
            x = x0;
            y += 12 * 16;
            continue;
        }
        // The font array's first entry is not a glyph, hence the shift by one: code 65 uses entry
        // 66.
        const Glyph *g = code > 0 && code + 1 < (int)mGlyphs.size() ? &mGlyphs[code + 1] : nullptr;
        // A glyph that could never fit one half of the packet is not drawn.
        if (g && g->points > 0 && g->points + kReopen < kHalfQWords - 1) {
            // A flush closes the open tag, so it is opened again; the GS keeps primitive, colour
            // and tests.
            if (PacketQWords() < g->points + kReopen) {
                FlushPacket();
                mPacket.OpenGifTag(DmaPacket::PACKED, 1, GS_XYZ2, 0);
            }
            for (const auto &stroke : g->strokes) {
                bool first = true;
                for (const auto &pt : stroke) {
                    QWord &q = mPacket.Next();
                    q.w[0] = (uint32_t)(x + pt.first) & 0xFFFF;
                    q.w[1] = (uint32_t)(y + pt.second) & 0xFFFF;
                    q.w[2] = 0xFFFF;
                    // ADC on a stroke's first point: strokes are not joined.
                    q.w[3] = first ? 1u << 15 : 0;
                    first = false;
                }
            }
        }
        x += 9 * 16;
    }
    FlushPacket();
    return pos.y + 12.0f * lines;
}

void PsRnd::DrawLine(const Vector3 &a, const Vector3 &b, const Orv::Color &color, bool depthTest) {
    RndCam *cam = RndCam::sCurrent;
    if (!cam) return;
    Segment seg, clipped;
    seg.start = a;
    seg.end = b;
    // Clipping to the frustum comes before projection, so neither end lies behind the camera; a
    // line wholly outside draws nothing.
    if (!Clip(seg, cam->WorldFrustum(), clipped)) return;
    uint64_t ends[2];
    const Vector3 *pts[2] = {&clipped.start, &clipped.end};
    for (int i = 0; i < 2; i++) {
        Vector2 s;
        float depth = cam->WorldToScreen(*pts[i], s);
        int64_t x, y;
        // Screen positions run from 0 to 1, so 0.5 lands on the centre at 2048.
        if (!GsCoord(((double)s.x - 0.5) * mScreenWidth + 2048, x) || !GsCoord(((double)s.y - 0.5) * mScreenHeight + 2048, y))
            return;
        ends[i] = ((uint64_t)x & 0xFFFF) | ((uint64_t)y & 0xFFFF) << 16 | (uint64_t)cam->ProjectZ(depth) << 32;
    }
    if (depthTest) {
        SetRegister(GS_TEST_1, (uint64_t)SCE_GS_ZGREATER << 17, kZtstMask);
        SetRegister(GS_ZBUF_1, 0, kZmsk);
    } else {
        SetRegister(GS_TEST_1, (uint64_t)SCE_GS_ZALWAYS << 17, kZtstMask);
        // A line drawn without the depth test also leaves the depth buffer alone.
        SetRegister(GS_ZBUF_1, kZmsk, kZmsk);
    }
    PsMat::sCache = nullptr;
    if (PacketQWords() < 4) FlushPacket();
    // PRIM, RGBAQ and two XYZ2 make two quadwords; primitive 2 is a line strip.
    mPacket.OpenGifTag(DmaPacket::REGLIST, 4, 0x5510, 0);
    mPacket.Put(2, MakeRGBAQ(color, 1.0f));
    mPacket.Put(ends[0], ends[1]);
    FlushPacket();
}

void PsRnd::ClearZBuffer() {
    // Every pixel fails the alpha test and keeps only its depth write.
    SetRegister(GS_TEST_1, 0x22001, 0x6300F);
    SetRegister(GS_ZBUF_1, 0, kZmsk);
    SetRegister(GS_PRIM, 6, 0);
    PsMat::sCache = nullptr;
    // The screen is covered by sprites 32 pixels wide, 20 for a width of 640. Each takes one
    // quadword with both corners, its depth left at 0.
    int strips = mScreenWidth / 32;
    if (PacketQWords() <= strips + 2) FlushPacket();
    mPacket.OpenGifTag(DmaPacket::REGLIST, 2, GS_XYZ2 | GS_XYZ2 << 4, 0);
    uint64_t y0 = (uint64_t)(2048 - mScreenHeight / 2) * 16, y1 = y0 + (uint64_t)mScreenHeight * 16;
    for (int i = 0; i < strips; i++) {
        uint64_t x0 = (uint64_t)(2048 - mScreenWidth / 2 + 32 * i) * 16;
        mPacket.Put(x0 | y0 << 16, (x0 + 32 * 16) | y1 << 16);
    }
    // Left on, the test would keep the colour of every rectangle, line and text after it.
    SetRegister(GS_TEST_1, 0, 1);
    FlushPacket();
}

void PsRnd::CopyBuf(bool fromDrawn, float left, float top, float right, float bottom, uint64_t alpha, unsigned int z) {
    // `fromDrawn` picks the source and its negation the target, so the two buffers always differ.
    const PsDrawSet &src = BufferEnv(fromDrawn), &dst = BufferEnv(!fromDrawn);
    SetRegister(GS_TEST_1, 0, 1);
    SetRegister(GS_FBA_1, 0, 1);
    SetRegister(GS_ZBUF_1, kZmsk, kZmsk);
    SetRegister(GS_TEST_1, (uint64_t)(z ? SCE_GS_ZGEQUAL : SCE_GS_ZALWAYS) << 17, kZtstMask);
    SetRegister(GS_CLAMP_1, 5, 0xF);
    SetRegister(GS_DIMX, PsMat::kDimxB, 0);
    if (alpha) SetRegister(GS_ALPHA_1, alpha, 0);
    uint64_t fbp = src.frame1 & 0x1FF, fbw = (src.frame1 >> 16) & 0x3F, psm = (src.frame1 >> 24) & 0x3F;
    uint64_t tfx = alpha ? PsTex::HIGHLIGHT : PsTex::DECAL;
    // A frame base counts pages and a texture base blocks of 1/32 page: page 140 is block 4480.
    // The sizes 10 and 9 declare 1024x512 texels, enough for each display mode.
    SetRegister(GS_TEX0_1, fbp * 32 | fbw << 14 | psm << 20 | 10ull << 26 | 9ull << 30 | tfx << 35, 0);
    // Bilinear both ways, no mipmaps.
    SetRegister(GS_TEX1_1, 1ull << 5 | 1ull << 6, 0xFFF001803FDull);
    // With no offset the strips use screen coordinates from 0, not the centring on 2048.
    SetRegister(GS_XYOFFSET_1, 0, 0xFFFFull | 0xFFFFull << 32);
    // The mask leaves out the FRAME bits that protect colour channels.
    SetRegister(GS_FRAME_1, dst.frame1, 0x3F3F01FF);
    // A textured sprite addressed in texels; 0x156 also turns blending on.
    SetRegister(GS_PRIM, alpha ? 0x156 : 0x116, 0);
    // Under HIGHLIGHT 0x80 multiplies the texel by one, and the alpha 0x17 is added to each
    // channel.
    if (alpha) SetRegister(GS_RGBAQ, 0x80 | 0x80 << 8 | 0x80 << 16 | 0x17ull << 24 | FloatBits(1.0f) << 32, 0);
    PsMat::sCache = nullptr;
    int strips = mScreenWidth / 32;
    if (PacketQWords() < 2 * strips + 4) FlushPacket();
    mPacket.OpenGifTag(DmaPacket::REGLIST, 4, 0x5353, 0);
    float du = (right - left) / (float)strips;
    auto uvWord = [](float u, float v) {
        int64_t iu, iv;
        if (!GsCoord(u, iu)) iu = 0;
        if (!GsCoord(v, iv)) iv = 0;
        // UV fields are 14 bits in sixteenths of a texel.
        return ((uint64_t)iu & 0x3FFF) | ((uint64_t)iv & 0x3FFF) << 16;
    };
    uint64_t y1 = (uint64_t)mScreenHeight * 16;
    for (int i = 0; i < strips; i++) {
        uint64_t x0 = (uint64_t)(32 * i) * 16, x1 = (uint64_t)(32 * (i + 1)) * 16;
        // Neighbouring strips share an edge in both source and target. Copying 640 texels steps by
        // 32; a source starting at 3 puts the second strip at 35.
        mPacket.Put(uvWord(left + i * du, top), x0 | (uint64_t)z << 32);
        mPacket.Put(uvWord(left + (i + 1) * du, bottom), x1 | y1 << 16 | (uint64_t)z << 32);
    }
}

void PsRnd::SetDepthOfField(RndCam *cam, float, float, float distance, float) {
    ORV_ASSERT_MSG(cam, "cam");
    // Zero doubles as "off", so a missing camera or a zero distance disables the effect.
    if (!cam || distance == 0) {
        mFocusDepth = 0;
        return;
    }
    mFocusDepth = cam->ProjectZ(distance);
}

void PsRnd::UnSetDepthOfField() { mFocusDepth = 0; }

DataNode PsRnd::OnSetDepthOfField(DataArray *msg) {
    // Arguments start at index 2: the camera, then the distance. A shorter message turns the
    // effect off.
    if (msg->Size() < 4) {
        UnSetDepthOfField();
    } else {
        RndCam *cam = dynamic_cast<RndCam *>(msg->GetObj(2));
        SetDepthOfField(cam, 0, 0, msg->Float(3), 0);
    }
    return DataNode(0);
}

void PsRnd::DepthOfFieldPasses() {
    float w = (float)mScreenWidth, h = (float)mScreenHeight;
    // FIX = 0x20 is a quarter of 0x80. The first mode stores a quarter of the source; the second
    // adds a quarter to what is there.
    const uint64_t kQuarter = 0x20000000A8ull, kAddQuarter = 0x2000000068ull;
    // Four copies, shifted by 0 or 3 texels each way, add up to a blurred image in the other
    // buffer. The first one overwrites, so it must stay first.
    CopyBuf(true, 0, 0, w, h, kQuarter, 0);
    CopyBuf(true, 0, 3, w, h + 3, kAddQuarter, 0);
    CopyBuf(true, 3, 0, w + 3, h, kAddQuarter, 0);
    CopyBuf(true, 3, 3, w + 3, h + 3, kAddQuarter, 0);
    // Copies the blur back where the focus depth is at least the stored depth: larger is nearer,
    // so that means at the focus distance or beyond. The blur's samples lie 1.5 texels right and
    // down on average, which the shorter source rectangle offsets towards those edges.
    CopyBuf(false, 0, 0, w - 1.5f, h - 1.5f, 0, mFocusDepth);
}

void PsRnd::FixFont() {
    mGlyphs.clear();
    DataArray *font = Font();
    if (!font) return;
    // Glyph indices match the font array's, which DrawString relies on; entries that are not
    // arrays stay empty.
    mGlyphs.resize((size_t)font->Size());
    for (int i = 1; i < font->Size(); i++) {
        if (font->Type(i) != kDataArray) continue;
        DataArray *glyph = font->Array(i);
        Glyph &g = mGlyphs[(size_t)i];
        for (int s = 0; s < glyph->Size(); s++) {
            if (glyph->Type(s) != kDataArray) continue;
            DataArray *stroke = glyph->Array(s);
            std::vector<std::pair<int, int>> pts;
            for (int j = 0; j + 1 < stroke->Size(); j += 2) {
                DataType tx = stroke->Type(j), ty = stroke->Type(j + 1);
                // A pair that is not numeric is left out and its neighbours are joined; an odd
                // last value has no partner and is not read.
                if ((tx != kDataInt && tx != kDataFloat) || (ty != kDataInt && ty != kDataFloat)) continue;
                // A unit square becomes 6 by 8 pixels in sixteenths, inside the 9 by 12 cell
                // DrawString steps by.
                float fx = stroke->Float(j) * 96, fy = stroke->Float(j + 1) * 128;
                // Offsets beyond the coordinate field are no glyph of a debug font.
                if (!(std::fabs(fx) < 32768 && std::fabs(fy) < 32768)) continue;
                pts.push_back(std::make_pair((int)fx, (int)fy));
            }
            if (pts.empty()) continue;
            // DrawString reserves packet room by this count, so it must equal the points stored in
            // the strokes.
            g.points += (int)pts.size();
            g.strokes.push_back(std::move(pts));
        }
    }
}
