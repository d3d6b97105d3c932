// GS local memory transfers in each layout and VIF UNPACK, in MB/s of host data. The aim: a
// 640 x 448 32-bit upload in under 1 ms.
#include "platform/ee/Arena.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsMem.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/Regs.h"
#include "platform/gs/Vif.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Times data on its way into and out of GS local memory, and VIF 1 expanding packed vectors. The
// two direct benchmarks share one GsMemory, made at first use and kept for the whole run, and hand
// it a new GsTransfer in each iteration. The channel benchmark works through registers instead: it
// builds its DMA chain once, powers the graphics on, then restarts the channel on that same chain
// for each iteration. The UNPACK benchmark calls the VIF unit directly, with no DMA around it.
GsMemory &Mem() {
    static GsMemory *sMem = new GsMemory;
    return *sMem;
}

void HostToLocal(benchmark::State &state) {
    int psm = (int)state.range(0);
    const int w = 640, h = 448;
    // GsPsmBits is bits per pixel: the 286,720 pixels take 1,146,880 bytes in PSMCT32 and 143,360
    // in PSMT4.
    size_t bytes = (size_t)w * h * GsPsmBits(psm) / 8;
    std::vector<uint8_t> data(bytes, 0x5A);
    for (auto _ : state) {
        GsTransfer t;
        t.psm = psm;
        t.bp = 0;
        // Buffer width counts in units of 64 pixels, so 10 matches the 640-pixel rectangle.
        t.bw = 10;
        t.w = w;
        t.h = h;
        benchmark::DoNotOptimize(Mem().WriteHost(t, data.data(), bytes));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
    state.SetLabel(GsPsmName(psm));
}
BENCHMARK(HostToLocal)->Arg(PSMCT32)->Arg(PSMCT24)->Arg(PSMCT16)->Arg(PSMT8)->Arg(PSMT4)->Arg(PSMZ16S)->Unit(benchmark::kMicrosecond);

void LocalToHost(benchmark::State &state) {
    int psm = (int)state.range(0);
    const int w = 640, h = 448;
    size_t bytes = (size_t)w * h * GsPsmBits(psm) / 8;
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        GsTransfer t;
        t.psm = psm;
        t.bw = 10;
        t.w = w;
        t.h = h;
        benchmark::DoNotOptimize(Mem().ReadHost(t, out.data(), bytes));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
    state.SetLabel(GsPsmName(psm));
}
BENCHMARK(LocalToHost)->Arg(PSMCT32)->Arg(PSMCT16)->Arg(PSMT8)->Unit(benchmark::kMicrosecond);

// The whole path: a chain of IMAGE packets of the frame on the GIF channel, through the DMA
// controller and the GIF into local memory.
void ImageThroughTheGifChannel(benchmark::State &state) {
    // The frame is 71,680 quadwords. NLOOP in a GIF tag has 15 bits, at most 32,767, so the image
    // goes in slices of 30,000, 30,000 and 11,680.
    const int w = 640, h = 448, qwc = w * h * 4 / 16, slice = 30000;
    ArenaInit(16 << 20);
    static uint32_t *image = (uint32_t *)ArenaTake(qwc * 16);
    static uint32_t *chain = (uint32_t *)ArenaTake(64 * 16);
    uint32_t *p = chain;
    auto put = [&p](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        p[0] = a, p[1] = b, p[2] = c, p[3] = d;
        p += 4;
    };
    auto ad = [&put](uint64_t value, uint32_t reg) { put((uint32_t)value, (uint32_t)(value >> 32), reg, 0); };
    // A cnt tag: its 5 quadwords follow it in the chain, a GIF tag and four A+D writes. TRXDIR has
    // to be the last of them, since writing it starts the transfer that the other three describe.
    put(5 | 1 << 28, 0, 0, 0);
    put(4 | 1 << 15, 1u << 28, 0xE, 0);
    ad((uint64_t)(10 << 16) << 32, GS_BITBLTBUF);
    ad(0, GS_TRXPOS);
    ad(w | (uint64_t)h << 32, GS_TRXREG);
    ad(0, GS_TRXDIR);
    for (int at = 0; at < qwc; at += slice) {
        int n = qwc - at < slice ? qwc - at : slice;
        put(1 | 1 << 28, 0, 0, 0);
        // The GIF tag in IMAGE mode; EOP is set on the last slice alone.
        put((uint32_t)n | (at + n == qwc ? 1u << 15 : 0), 2u << 26, 0, 0);
        // A ref tag fetches the pixels from where they lie. The offset at counts quadwords and
        // image is in words, hence the 4.
        put((uint32_t)n | 3 << 28, DmaPhysical(image + at * 4), 0, 0);
    }
    put(7 << 28, 0, 0, 0);
    GraphicsPowerOn();
    DmacSetDrainMode(kDmacDrainEager);
    for (auto _ : state) {
        // With QWC at 0 the channel begins by reading the tag at TADR.
        RegWrite(D2_QWC, 0);
        RegWrite(D2_TADR, DmaPhysical(chain));
        RegWrite(D2_CHCR, D_CHCR_STR | D_CHCR_MOD_CHAIN | D_CHCR_DIR);
        state.PauseTiming();
        // STR must clear before the next start; this wait is outside the measured time.
        while (RegRead(D2_CHCR) & D_CHCR_STR) {
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * qwc * 16);
}
BENCHMARK(ImageThroughTheGifChannel)->Unit(benchmark::kMicrosecond);

void UnpackFormat(benchmark::State &state) {
    int cmd = 0x60 | (int)state.range(0);
    static VifUnit *vif = &TheVif(1);
    vif->mCycle = 0x0101;
    std::string error;
    // NUM is 0, which the VIF takes as 256 vectors: V4_32 then reads 1,024 words.
    uint32_t code = (uint32_t)cmd << 24 | 0u << 16;
    int words = vif->UnpackWords(code, error);
    std::vector<uint32_t> data(words, 0x01020304);
    for (auto _ : state) {
        vif->Unpack(code, data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * words * 4);
    static const char *const kNames[16] = {"S_32", "S_16", "S_8", "", "V2_32", "V2_16", "V2_8", "", "V3_32", "V3_16", "V3_8", "",
                                           "V4_32", "V4_16", "V4_8", "V4_5"};
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(UnpackFormat)->Arg(0xC)->Arg(0x8)->Arg(0xD)->Arg(0xE)->Arg(0xF)->Arg(0x0);

}
