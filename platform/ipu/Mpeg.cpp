#include "platform/ipu/Mpeg.h"
#include "platform/ee/Clock.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/RegsControl.h"
#include "platform/ipu/IpuCodec.h"
#include "platform/ipu/IpuDevice.h"
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
extern "C" {
#include <mpeg2dec/mpeg2.h>
}

namespace {

struct StrCallback {
    int type;
    int channel;
    sceMpegCallback func;
    void *data;
};

// A packet a callback refused, offered again before anything else.
struct Held {
    bool set = false;
    std::vector<uint8_t> bytes;
};

// The sizes a picture was decoded at, kept with its buffer: the decoder may name as the
// picture to show a buffer it never decoded into, or one of an earlier sequence's sizes.
struct Shape {
    const mpeg2_fbuf_t *fbuf;
    const uint8_t *luma;
    int width, height, chromaWidth, chromaHeight, pictureWidth, pictureHeight;
};

struct State {
    sceMpegCallback callbacks[7] = {};
    void *callbackData[7] = {};
    std::vector<StrCallback> streams;
    // The start of a unit (pack, header or packet) cut off at the end of the last bytes given.
    std::vector<uint8_t> carry;
    Held held;
    mpeg2dec_t *dec = nullptr;
    uint8_t input[4096];
    // The no-data callback ran and nothing has come since.
    bool askedForData = false;
    uint64_t waitStart = 0;
    bool flushed = false;
    bool end = false;
    uint64_t ready = 0;
    const mpeg2_fbuf_t *lastShown = nullptr;
    std::vector<Shape> shapes;
};

// The picture just decoded into its buffer, at the sequence's sizes.
void Decoded(State *s, const mpeg2_info_t *info) {
    const mpeg2_fbuf_t *f = info->current_fbuf;
    const mpeg2_sequence_t *seq = info->sequence;
    if (!f || !seq || !f->buf[0] || !f->buf[1] || !f->buf[2]) return;
    Shape shape{f, f->buf[0], (int)seq->width, (int)seq->height, (int)seq->chroma_width, (int)seq->chroma_height,
                (int)std::min(seq->picture_width, seq->width), (int)std::min(seq->picture_height, seq->height)};
    for (Shape &each : s->shapes)
        if (each.fbuf == f) {
            each = shape;
            return;
        }
    s->shapes.push_back(shape);
}

// The sizes of the picture the decoder names to be shown; null for one it never decoded.
const Shape *Shown(const State *s, const mpeg2_fbuf_t *f) {
    if (!f) return nullptr;
    for (const Shape &each : s->shapes)
        if (each.fbuf == f && each.luma == f->buf[0] && f->buf[1] && f->buf[2]) return &each;
    return nullptr;
}

const uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};

// libmpeg2 reads parts of its decoder and picture buffers that a broken stream never set:
// they start zeroed, so such a stream decodes the same way every time.
void *ZeroedAlloc(unsigned size, mpeg2_alloc_t) {
    size_t n = ((size_t)size + 63) & ~(size_t)63;
    void *p = aligned_alloc(64, n ? n : 64);
    // Were it to give none, libmpeg2 would allocate its own block, which our free could not take.
    if (!p) {
        fprintf(stderr, "movie library: out of memory\n");
        abort();
    }
    memset(p, 0, n);
    return p;
}

int ZeroedFree(void *p) {
    free(p);
    return 1;
}

// Set before main, so that no block libmpeg2 allocated itself ever reaches the free above.
[[maybe_unused]] const bool kZeroedHooks = (mpeg2_malloc_hooks(ZeroedAlloc, ZeroedFree), true);

State *S(sceMpeg *mp) { return mp ? (State *)mp->sys : nullptr; }

int Call(sceMpeg *mp, sceMpegCbType type, sceMpegCbData *data) {
    State *s = S(mp);
    if (!s->callbacks[type]) return 1;
    return s->callbacks[type](mp, data, s->callbackData[type]);
}

void Error(sceMpeg *mp, const char *message) {
    sceMpegCbData d;
    d.error.type = sceMpegCbError;
    d.error.errMessage = message;
    Call(mp, sceMpegCbError, &d);
}

long long Timestamp(const uint8_t *p) {
    return (long long)((p[0] >> 1) & 7) << 30 | (long long)p[1] << 22 | (long long)(p[2] >> 1) << 15 |
           (long long)p[3] << 7 | p[4] >> 1;
}

// The length of the unit at p: a start code and what it holds. 0 when more bytes are needed
// to tell; a run of bytes that is no start code counts as a unit of its own, skipped.
size_t UnitLength(const uint8_t *p, size_t n) {
    if (n < 4) {
        for (size_t i = 0; i < n; i++)
            if (p[i] != (i < 2 ? 0 : 1)) return i + 1;
        return 0;
    }
    if (p[0] || p[1] || p[2] != 1 || p[3] < 0xB9) {
        size_t i = 1;
        while (i + 3 <= n && (p[i] || p[i + 1] || p[i + 2] != 1)) i++;
        return i + 3 <= n ? i : n - 2 > 0 ? n - 2 : 1;
    }
    if (p[3] == 0xB9) return 4;
    if (p[3] == 0xBA) {
        if (n < 14) return n >= 5 && (p[4] & 0xC0) != 0x40 ? 12 : 0;
        return (p[4] & 0xC0) == 0x40 ? 14 + (p[13] & 7) : 12;
    }
    if (n < 6) return 0;
    return 6 + ((size_t)p[4] << 8 | p[5]);
}

// Hands one packet to its stream's callback: 0 when the callback refused it.
int Packet(sceMpeg *mp, uint8_t *p, size_t len) {
    State *s = S(mp);
    int id = p[3];
    int type, channel;
    if (id >= 0xE0 && id <= 0xEF) {
        type = sceMpegStrM2V;
        channel = id - 0xE0;
    } else if (id == 0xBD) {
        type = sceMpegStrPCM;
        channel = -1;
    } else {
        return 1;
    }
    size_t at = 6;
    long long pts = -1, dts = -1;
    if (at < len && (p[at] & 0xC0) == 0x80) {
        if (at + 3 > len) return 1;
        int flags = p[at + 1] >> 6;
        size_t data = at + 3 + p[at + 2];
        if (data > len) return 1;
        if (flags & 2 && at + 8 <= data) pts = Timestamp(p + at + 3);
        if (flags == 3 && at + 13 <= data) dts = Timestamp(p + at + 8);
        at = data;
    } else {
        while (at < len && p[at] == 0xFF) at++;
        if (at < len && (p[at] & 0xC0) == 0x40) at += 2;
        if (at < len && (p[at] & 0xF0) == 0x20) {
            if (at + 5 <= len) pts = Timestamp(p + at);
            at += 5;
        } else if (at < len && (p[at] & 0xF0) == 0x30) {
            if (at + 10 <= len) pts = Timestamp(p + at), dts = Timestamp(p + at + 5);
            at += 10;
        } else {
            at++;
        }
        if (at > len) return 1;
    }
    if (type == sceMpegStrPCM) {
        if (at >= len || (p[at] & 0xF0) != 0xA0) return 1;
        channel = p[at] & 0x0F;
    }
    for (const StrCallback &c : s->streams) {
        if (c.type != type || c.channel != channel || !c.func) continue;
        sceMpegCbData d;
        d.str.type = sceMpegCbStr;
        d.str.header = p;
        d.str.data = p + at;
        d.str.len = (unsigned int)(len - at);
        d.str.pts = pts;
        d.str.dts = dts;
        return c.func(mp, &d, c.data);
    }
    return 1;
}

// One whole unit; 0 when its packet was refused.
int Unit(sceMpeg *mp, uint8_t *p, size_t len) {
    if (len < 6 || p[0] || p[1] || p[2] != 1 || p[3] < 0xBC) return 1;
    return Packet(mp, p, len);
}

bool OfferHeld(sceMpeg *mp) {
    State *s = S(mp);
    if (!s->held.set) return true;
    if (!Unit(mp, s->held.bytes.data(), s->held.bytes.size())) return false;
    s->held.set = false;
    s->held.bytes.clear();
    return true;
}

void WaitUntil(sceMpeg *mp, uint64_t cycle) {
    State *s = S(mp);
    uint64_t start = ClockCycles();
    while (ClockCycles() < cycle) {
        uint64_t before = ClockCycles();
        if (s->callbacks[sceMpegCbBackground]) {
            sceMpegCbData d;
            d.type = sceMpegCbBackground;
            Call(mp, sceMpegCbBackground, &d);
        }
        if (ClockCycles() == before) ClockSpin();
        if (ClockCycles() - start > 4 * RegWaitLimitCycles()) break;
    }
}

// The decoded picture into 32-bit macroblocks, column by column, read within its own sizes.
void PutPicture(const mpeg2_fbuf_t *fbuf, const Shape &f, uint8_t *out) {
    const uint8_t *const *buf = fbuf->buf;
    int w = f.pictureWidth, h = f.pictureHeight;
    int mbw = (w + 15) / 16, mbh = (h + 15) / 16;
    for (int mx = 0; mx < mbw; mx++) {
        for (int my = 0; my < mbh; my++) {
            ipu::Macroblock mb;
            for (int y = 0; y < 16; y++) {
                int row = std::min(h - 1, my * 16 + y);
                for (int x = 0; x < 16; x++) mb.y[y * 16 + x] = buf[0][row * f.width + std::min(w - 1, mx * 16 + x)];
            }
            // The chroma sample under every second luma sample, whatever the chroma format.
            for (int y = 0; y < 8; y++) {
                int row = std::min(h - 1, my * 16 + 2 * y) * f.chromaHeight / f.height;
                for (int x = 0; x < 8; x++) {
                    int col = std::min(w - 1, mx * 16 + 2 * x) * f.chromaWidth / f.width;
                    mb.cb[y * 8 + x] = buf[1][row * f.chromaWidth + col];
                    mb.cr[y * 8 + x] = buf[2][row * f.chromaWidth + col];
                }
            }
            ipu::MacroblockToRgb32(mb, 0, 0, (uint32_t *)(out + (size_t)(mx * mbh + my) * 1024));
        }
    }
}

} // namespace

int sceMpegInit() { return 0; }

sceMpeg *sceMpegCreate(sceMpeg *mp, unsigned char *workArea, int workAreaSize) {
    if (!mp || !workArea || workAreaSize < kSceMpegMinWorkArea || workAreaSize < (int)sizeof(State) + 64) return nullptr;
    uintptr_t at = ((uintptr_t)workArea + 63) & ~(uintptr_t)63;
    State *s = new ((void *)at) State;
    s->dec = mpeg2_init();
    if (!s->dec) {
        s->~State();
        return nullptr;
    }
    memset(mp, 0, sizeof(*mp));
    mp->sys = s;
    mp->pts = mp->dts = -1;
    return mp;
}

int sceMpegDelete(sceMpeg *mp) {
    State *s = S(mp);
    if (!s) return -1;
    mpeg2_close(s->dec);
    s->~State();
    mp->sys = nullptr;
    return 0;
}

int sceMpegReset(sceMpeg *mp) {
    State *s = S(mp);
    if (!s) return -1;
    mpeg2_reset(s->dec, 1);
    s->shapes.clear();
    s->carry.clear();
    s->held = Held();
    s->askedForData = s->flushed = s->end = false;
    s->waitStart = 0;
    s->ready = 0;
    s->lastShown = nullptr;
    mp->width = mp->height = mp->frameCount = 0;
    return 0;
}

int sceMpegAddCallback(sceMpeg *mp, sceMpegCbType type, sceMpegCallback func, void *anyData) {
    State *s = S(mp);
    if (!s || (type != sceMpegCbError && type != sceMpegCbNodata && type != sceMpegCbBackground)) return -1;
    s->callbacks[type] = func;
    s->callbackData[type] = anyData;
    return 0;
}

int sceMpegAddStrCallback(sceMpeg *mp, sceMpegStrType type, int channel, sceMpegCallback func, void *anyData) {
    State *s = S(mp);
    if (!s || (type != sceMpegStrM2V && type != sceMpegStrPCM) || channel < 0 || channel > 15) return -1;
    for (StrCallback &c : s->streams) {
        if (c.type == type && c.channel == channel) {
            c.func = func;
            c.data = anyData;
            return 0;
        }
    }
    s->streams.push_back(StrCallback{type, channel, func, anyData});
    return 0;
}

int sceMpegDemuxPss(sceMpeg *mp, unsigned char *pss, int size) {
    State *s = S(mp);
    if (!s || size <= 0 || !pss) return 0;
    if (!OfferHeld(mp)) return 0;
    size_t n = (size_t)size, used = 0;
    while (!s->carry.empty()) {
        size_t len = UnitLength(s->carry.data(), s->carry.size());
        size_t want = len ? len - std::min(len, s->carry.size()) : 16;
        size_t take = std::min(want, n - used);
        s->carry.insert(s->carry.end(), pss + used, pss + used + take);
        used += take;
        len = UnitLength(s->carry.data(), s->carry.size());
        if (len && s->carry.size() >= len) {
            std::vector<uint8_t> unit(s->carry.begin(), s->carry.begin() + len);
            s->carry.erase(s->carry.begin(), s->carry.begin() + len);
            if (!Unit(mp, unit.data(), unit.size())) {
                s->held.set = true;
                s->held.bytes.swap(unit);
                return (int)used;
            }
            continue;
        }
        if (used == n) return (int)used;
    }
    while (used < n) {
        size_t len = UnitLength(pss + used, n - used);
        if (!len || len > n - used) {
            s->carry.assign(pss + used, pss + n);
            return size;
        }
        if (!Unit(mp, pss + used, len)) return (int)used;
        used += len;
    }
    return (int)used;
}

int sceMpegGetPicture(sceMpeg *mp, void *rgb32, int mbcount) {
    State *s = S(mp);
    if (!s || !rgb32 || s->end) return -1;
    const mpeg2_info_t *info = mpeg2_info(s->dec);
    uint64_t start = std::max(ClockCycles(), s->ready);
    for (;;) {
        mpeg2_state_t state = mpeg2_parse(s->dec);
        switch (state) {
        case STATE_BUFFER: {
            if (s->flushed) {
                s->end = true;
                return -1;
            }
            size_t n = TheIpu().ReadInput(s->input, sizeof(s->input));
            if (n) {
                s->askedForData = false;
                s->waitStart = 0;
                mpeg2_buffer(s->dec, s->input, s->input + n);
                break;
            }
            if (TheIpu().InputComing() || DmacChannelBusy(kDmaToIpu)) {
                // The channel is on its way, held or ending: the unit waits for it, for a while.
                if (!s->waitStart) s->waitStart = ClockCycles();
                if (ClockCycles() - s->waitStart > 4 * RegWaitLimitCycles()) {
                    Error(mp, "the toIPU channel brings nothing");
                    s->end = true;
                    return -1;
                }
                ClockSpin();
                break;
            }
            s->waitStart = 0;
            if (!s->askedForData) {
                OfferHeld(mp);
                sceMpegCbData d;
                d.type = sceMpegCbNodata;
                Call(mp, sceMpegCbNodata, &d);
                s->askedForData = true;
                break;
            }
            // Asked, and nothing came: the stream is over. A sequence end lets the decoder give
            // its last picture.
            memcpy(s->input, kSequenceEnd, 4);
            mpeg2_buffer(s->dec, s->input, s->input + 4);
            s->flushed = true;
            break;
        }
        case STATE_SEQUENCE: {
            // The first sequence since the decoder let its buffers go: none holds a picture.
            s->shapes.clear();
            const mpeg2_sequence_t *seq = info->sequence;
            mp->width = (int)seq->picture_width;
            mp->height = (int)seq->picture_height;
            break;
        }
        case STATE_PICTURE:
        case STATE_PICTURE_2ND: {
            // libmpeg2 sizes a progressive sequence's buffers in 16-line macroblock rows, and a
            // field picture's rows are 32 frame lines: its slices would be written past them.
            const mpeg2_sequence_t *seq = info->sequence;
            const mpeg2_picture_t *pic = info->current_picture;
            if (seq && pic && (seq->flags & SEQ_FLAG_PROGRESSIVE_SEQUENCE) && pic->nb_fields == 1) {
                Error(mp, "a field picture in a progressive sequence");
                s->end = true;
                return -1;
            }
            if (state == STATE_PICTURE_2ND) Decoded(s, info);
            break;
        }
        case STATE_SLICE_1ST: Decoded(s, info); break;
        case STATE_SLICE:
        case STATE_END:
        case STATE_INVALID_END: {
            if (state == STATE_SLICE) Decoded(s, info);
            else s->end = true;
            const Shape *shape = Shown(s, info->display_fbuf);
            if (!shape || info->display_fbuf == s->lastShown) {
                if (s->end) return -1;
                break;
            }
            s->lastShown = info->display_fbuf;
            int mbs = (shape->pictureWidth + 15) / 16 * ((shape->pictureHeight + 15) / 16);
            if (mbs > mbcount) {
                Error(mp, "the picture has more macroblocks than its buffer holds");
                s->end = true;
                return -1;
            }
            PutPicture(info->display_fbuf, *shape, (uint8_t *)rgb32);
            mp->frameCount++;
            s->ready = start + (uint64_t)mbs * kIpuMacroblockCycles;
            WaitUntil(mp, s->ready);
            return 0;
        }
        case STATE_INVALID: Error(mp, "the video stream cannot be decoded here"); break;
        default: break;
        }
    }
}

int sceMpegIsEnd(sceMpeg *mp) {
    State *s = S(mp);
    return !s || s->end ? 1 : 0;
}
