#pragma once
// Feeding the image processing unit bit streams by DMA and reading what it decodes, on the
// graphics stand-ins in either drain policy.
#include "GraphicsTestSupport.h"
#include "platform/gs/Regs.h"
#include "platform/ipu/Ipu.h"
#include "platform/ipu/IpuDevice.h"
#include "tools/movietool/MovieEncoder.h"
#include <vector>

class IpuTest : public GraphicsTest {
protected:
    // The bit stream of an IPU movie file (after its header), in DMA memory.
    void LoadStream(const std::vector<uint8_t> &bytes) {
        mStream.reset(new Quads((int)(bytes.size() + 15) / 16 + 1));
        memcpy(mStream->Word(0), bytes.data(), bytes.size());
        mStreamQwords = (int)(bytes.size() + 15) / 16;
    }
    void LoadFile(const std::vector<uint8_t> &file) {
        LoadStream(std::vector<uint8_t>(file.begin() + 16, file.end()));
    }
    // toIPU in normal mode over `qwords` of the stream from quadword `first` (all by default).
    void StartInput(int first = 0, int qwords = -1) {
        StartNormal(kDmaToIpu, mStream->Addr(first), qwords < 0 ? mStreamQwords - first : qwords);
    }
    // fromIPU into a fresh buffer of `qwords`.
    void StartOutput(int qwords) {
        mOut.reset(new Quads(qwords));
        mOutQwords = qwords;
        RegWrite(D3_MADR, mOut->Addr(0));
        RegWrite(D3_QWC, (uint32_t)qwords);
        RegWrite(D3_CHCR, D_CHCR_STR);
    }
    void Command(uint32_t value) {
        RegWrite(IPU_CMD, value);
        sceIpuSync(0, 0);
    }
    // The next byte, as the movie textures read a frame's flags.
    uint8_t NextByte() {
        Command(0x40000000);
        uint8_t b = (uint8_t)(RegRead(IPU_CMD) >> 24);
        Command(0x40000008);
        return b;
    }
    // One frame: its flags, then IDEC into RGB32 (or RGB16) macroblocks.
    void DecodeFrame(int macroblocks, bool rgb16 = false) {
        StartOutput(macroblocks * (rgb16 ? 32 : 64));
        uint8_t flags = NextByte();
        RegWrite(IPU_CTRL, (uint32_t)(flags & ~4) << 16);
        RegWrite(IPU_CMD, 0x10010000u | (uint32_t)(flags & 4) << 22 | (rgb16 ? 1u << 27 : 0));
    }
    // The RGB32 output as a picture of `width` pixels (macroblocks in raster order).
    std::vector<uint32_t> Picture(int width, int height) const {
        std::vector<uint32_t> px((size_t)width * height);
        const uint32_t *mb = mOut->Word(0);
        for (int m = 0; m < width / 16 * (height / 16); m++) {
            int mx = m % (width / 16), my = m / (width / 16);
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++) px[(size_t)(my * 16 + y) * width + mx * 16 + x] = mb[m * 256 + y * 16 + x];
        }
        return px;
    }
    // The largest difference of one channel between two RGB pictures.
    static int MaxDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
        int worst = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs((int)((a[i] >> s) & 0xFF) - (int)((b[i] >> s) & 0xFF)));
        return a.size() == b.size() ? worst : 256;
    }

    std::unique_ptr<Quads> mStream;
    int mStreamQwords = 0;
    std::unique_ptr<Quads> mOut;
    int mOutQwords = 0;
};
