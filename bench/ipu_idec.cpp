// The image processing unit's intra decoding of 640 x 448 frames, as a movie texture asks for
// them (the flags byte, IDEC into RGB16 through the DMA channels), reported as frames a second
// (aim: 200 in the final configuration), against libmpeg2 decoding the same picture and our
// colour conversion of its macroblocks: the same work, no DMA or registers.
#include "BenchRatio.h"
#include "platform/ee/Arena.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/Regs.h"
#include "platform/ipu/Ipu.h"
#include "platform/ipu/IpuCodec.h"
#include "tools/movietool/MovieEncoder.h"
#include <cstring>
#include <vector>
extern "C" {
#include <mpeg2dec/mpeg2.h>
}

namespace {

// Two benchmarks decode one shared intra picture, built on first use by TheFrame: the first
// through the unit's registers, the second through libmpeg2 plus a colour conversion. The register
// path feeds the compressed stream in on DMA channel 4 and collects finished macroblocks on
// channel 3. Both write 16-bit pixels macroblock by macroblock, so the work is comparable. A
// picture is 40 x 28 macroblocks, 1,120 in all.
const int kW = 640, kH = 448, kMbs = kW / 16 * (kH / 16);

struct Frame {
    movie::CodedPicture coded;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> es;
    Frame() {
        movie::Flags flags;
        coded = movie::Encode(movie::PatternFrame(kW, kH, 7), flags);
        std::vector<uint8_t> file = movie::IpuFile({coded});
        // The first 16 bytes of the file are dropped, so only what follows them goes to the input
        // channel.
        stream.assign(file.begin() + 16, file.end());
        es = movie::VideoStream({coded});
    }
};

const Frame &TheFrame() {
    static const Frame sFrame;
    return sFrame;
}

uint8_t *Dma(size_t bytes) {
    if (!ArenaMapped()) ArenaInit(kArenaDefaultSize);
    // Takes 64 spare bytes and rounds the address up to a multiple of 64, so the result stays
    // inside the block: an address ending in 0x10 moves to one ending in 0x40.
    return (uint8_t *)(((uintptr_t)ArenaTake(bytes + 64) + 63) & ~(uintptr_t)63);
}

void BM_IpuIdec640x448(benchmark::State &state) {
    const Frame &f = TheFrame();
    GraphicsPowerOn();
    // Static, because the library may call this function several times and each call would
    // otherwise take more of the arena. The 16 spare input bytes cover the rounding up to whole
    // quadwords below; each output macroblock is 256 pixels of two bytes.
    static uint8_t *in = Dma(f.stream.size() + 16), *out = Dma(kMbs * 512);
    memcpy(in, f.stream.data(), f.stream.size());
    uint32_t qwc = (uint32_t)(f.stream.size() + 15) / 16;
    for (auto _ : state) {
        RegWrite(IPU_CTRL, IPU_CTRL_RST);
        RegWrite(IPU_CMD, 0);
        RegWrite(D4_MADR, DmaPhysical(in));
        RegWrite(D4_QWC, qwc);
        RegWrite(D4_CHCR, D_CHCR_STR | D_CHCR_DIR);
        RegWrite(D3_MADR, DmaPhysical(out));
        // 512 bytes a macroblock make 32 quadwords, so the channel expects 35,840 for the picture.
        // Both channels are running before the first command is given.
        RegWrite(D3_QWC, kMbs * 32);
        RegWrite(D3_CHCR, D_CHCR_STR);
        RegWrite(IPU_CMD, 0x40000000);
        sceIpuSync(0, 0);
        // The flags come back in the top byte of the command register and must be read before the
        // next command is written there.
        uint8_t flags = (uint8_t)(RegRead(IPU_CMD) >> 24);
        RegWrite(IPU_CMD, 0x40000008);
        sceIpuSync(0, 0);
        // Bit 2 of the flags travels in the command and the others in the control register. With
        // flags of 4, the control register gets 0 and the command becomes 0x19010000.
        RegWrite(IPU_CTRL, (uint32_t)(flags & ~4) << 16);
        RegWrite(IPU_CMD, 0x18010000u | (uint32_t)(flags & 4) << 22);
        // The picture is complete only when the output channel has dropped its start bit.
        while (RegRead(D3_CHCR) & D_CHCR_STR) {
        }
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["frames_per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Libmpeg2Picture640x448(benchmark::State &state) {
    const Frame &f = TheFrame();
    std::vector<uint8_t> es = f.es;
    std::vector<uint16_t> out(kMbs * 256);
    mpeg2dec_t *d = mpeg2_init();
    const mpeg2_info_t *info = mpeg2_info(d);
    for (auto _ : state) {
        // A full reset makes the decoder start from the sequence header again, so iterations do
        // not depend on one another.
        mpeg2_reset(d, 1);
        mpeg2_buffer(d, es.data(), es.data() + es.size());
        for (;;) {
            mpeg2_state_t s = mpeg2_parse(d);
            // Running out of input also ends the loop, so a stream that yields no picture cannot
            // spin here.
            if (s == STATE_BUFFER || s == STATE_END || s == STATE_INVALID_END) break;
            if (s == STATE_SLICE && info->display_fbuf) {
                const uint8_t *const *buf = info->display_fbuf->buf;
                ipu::Macroblock mb;
                for (int m = 0; m < kMbs; m++) {
                    int mx = m % (kW / 16), my = m / (kW / 16);
                    // Gathers a macroblock from the three planes, the chroma ones at half size
                    // both ways. Macroblock 41 is column 1, row 1: its luma starts at 16 * 640 +
                    // 16 = 10,256 and its chroma at 8 * 320 + 8 = 2,568.
                    for (int y = 0; y < 16; y++) memcpy(mb.y + y * 16, buf[0] + (my * 16 + y) * kW + mx * 16, 16);
                    for (int y = 0; y < 8; y++) {
                        memcpy(mb.cb + y * 8, buf[1] + (my * 8 + y) * (kW / 2) + mx * 8, 8);
                        memcpy(mb.cr + y * 8, buf[2] + (my * 8 + y) * (kW / 2) + mx * 8, 8);
                    }
                    ipu::MacroblockToRgb16(mb, 0, out.data() + m * 256);
                }
                break;
            }
        }
        benchmark::DoNotOptimize(out[0]);
    }
    mpeg2_close(d);
    state.counters["frames_per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_IpuIdec640x448)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libmpeg2Picture640x448)->Unit(benchmark::kMillisecond);

ORV_BENCH_RATIO_MAIN({"BM_IpuIdec640x448", "BM_Libmpeg2Picture640x448", 3.0})
