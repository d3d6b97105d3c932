// Any program stream through the movie library as the full-screen player drives it: DemuxPss
// in pieces into a video buffer (its callbacks refusing now and then), the video sent to the
// image processing unit 4 KB a no-data call, GetPicture until the stream ends. Nothing is read
// or written outside the buffers given, and it always ends.
#include "platform/ee/Arena.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/Regs.h"
#include "platform/gs/RegsControl.h"
#include "platform/ipu/Mpeg.h"
#include <cstring>
#include <vector>

namespace {

const int kVideoBytes = 1 << 18;
// One macroblock covers 16 by 16 pixels, so a 640 by 448 picture has 1120 of them; gPicture gives
// each 1024 bytes, four a pixel.
const int kMacroblocks = 640 * 448 / 256;
uint8_t *gVideo = nullptr;
std::vector<uint8_t> gPicture;
std::vector<uint8_t> gWork;

// Progress of one input: `pos` counts stream bytes taken, while `written` and `sent` are offsets
// into gVideo with `sent` never past `written`. A `refuse` of zero means no callback refuses.
struct Run {
    const uint8_t *in;
    size_t size, pos, piece;
    size_t written, sent;
    int refuse;
};
Run gRun;

int gFaults = 0;
void Count(const char *) { gFaults++; }

// Offers at most one piece and moves on only by what the demuxer took. Zero, at the end of the
// input or when nothing was taken, stops the callers' loops.
int Demux(sceMpeg *mp) {
    Run &r = gRun;
    if (r.pos >= r.size) return 0;
    size_t n = std::min(r.piece, r.size - r.pos);
    int took = sceMpegDemuxPss(mp, const_cast<uint8_t *>(r.in + r.pos), (int)n);
    r.pos += (size_t)took;
    return took;
}

int OnVideo(sceMpeg *, sceMpegCbData *d, void *) {
    Run &r = gRun;
    // The count starts at 1, so the third video call is refused, then every third one after it.
    if (r.refuse && (r.refuse++ % 3) == 0) return 0;
    // Bytes beyond the buffer's room are dropped but still reported as accepted, so a full buffer
    // doesn't stall the demuxer.
    size_t n = std::min<size_t>(d->str.len, kVideoBytes - r.written);
    memcpy(gVideo + r.written, d->str.data, n);
    r.written += n;
    return 1;
}

int OnAudio(sceMpeg *, sceMpegCbData *d, void *) {
    volatile uint8_t sink = 0;
    // The volatile sink keeps these reads from being optimised away, so the whole span is really
    // touched.
    for (unsigned int i = 0; i < d->str.len; i++) sink = sink + d->str.data[i];
    return gRun.refuse && (gRun.refuse % 5) == 0 ? 0 : 1;
}

int OnNoData(sceMpeg *mp, sceMpegCbData *, void *) {
    Run &r = gRun;
    for (int tries = 0; r.written - r.sent < 4096 && tries < 64 && Demux(mp); tries++) {
    }
    size_t n = std::min<size_t>(r.written - r.sent, 4096);
    if (!n) return 1;
    RegWrite(D4_MADR, DmaPhysical(gVideo + r.sent));
    RegWrite(D4_QWC, (uint32_t)(n + 15) / 16);
    // The start bit goes last, once address and count are set.
    RegWrite(D4_CHCR, D_CHCR_STR | D_CHCR_DIR);
    // Whole quadwords are sent: 100 bytes go as 7, so `sent` grows by 112. `written` must catch
    // up, or the unsigned `written - sent` would wrap.
    r.sent += (n + 15) & ~(size_t)15;
    if (r.sent > r.written) r.written = r.sent;
    return 1;
}

int OnOther(sceMpeg *, sceMpegCbData *, void *) { return 1; }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!gVideo) {
        ArenaInit(8 << 20);
        gVideo = (uint8_t *)ArenaTake(kVideoBytes + 64);
        gPicture.resize(kMacroblocks * 1024);
        gWork.resize(1 << 16);
        DeviceSetFaultHandler(Count);
        RegSetWaitLimit(1);
    }
    if (size < 1) return 0;
    GraphicsPowerOn();
    DmacSetDrainMode(data[0] & 1 ? kDmacDrainLazy : kDmacDrainEager);
    static const size_t kPieces[4] = {16384, 2048, 777, 16};
    // A first byte of 0x0A, for example, gives eager draining, 2048-byte pieces and refusing
    // callbacks.
    gRun = Run{data + 1, size - 1, 0, kPieces[(data[0] >> 1) & 3], 0, 0, (data[0] & 8) ? 1 : 0};
    // Clears the previous input's video, so a result depends on this input alone.
    memset(gVideo, 0, kVideoBytes + 64);
    sceMpeg mp;
    if (!sceMpegCreate(&mp, gWork.data(), (int)gWork.size())) return 0;
    sceMpegAddCallback(&mp, sceMpegCbError, OnOther, nullptr);
    sceMpegAddCallback(&mp, sceMpegCbNodata, OnNoData, nullptr);
    sceMpegAddCallback(&mp, sceMpegCbBackground, OnOther, nullptr);
    sceMpegAddStrCallback(&mp, sceMpegStrM2V, 0, OnVideo, nullptr);
    sceMpegAddStrCallback(&mp, sceMpegStrPCM, 0, OnAudio, nullptr);
    for (int i = 0; i < 8 && Demux(&mp); i++) {
    }
    for (int pictures = 0; pictures < 6 && !sceMpegIsEnd(&mp); pictures++)
        if (sceMpegGetPicture(&mp, gPicture.data(), kMacroblocks) < 0) break;
    sceMpegReset(&mp);
    sceMpegDelete(&mp);
    return 0;
}
