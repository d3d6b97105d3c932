// Movie pictures into GS memory: a prebuilt packet that places each 16 x 16 block.
#include "platform/ee/Kernel.h"
#include "platform/gs/Dmac.h"
#include "platform/gs/GsPsm.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/Regs.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "utl/Mem.h"
#include <algorithm>

namespace {

// LoadMovie cuts a packet at multiples of this, so AddBlock has to fill exactly this many
// quadwords.
const int kBlockQWords = 7;

// `data` moves on by `qwc` for the next call. The REF tag holds only an address, so the pixels
// must stay in place for as long as the packet is sent.
void AddBlock(DmaPacket &packet, int x, int y, QWord *&data, int qwc) {
    packet.OpenDmaTag();
    packet.OpenGifTag(DmaPacket::PACKED, 1, 0xE, 0);
    packet.Put((uint64_t)(x & 0x7FF) << 32 | (uint64_t)(y & 0x7FF) << 48, GS_TRXPOS);
    // Writing TRXDIR starts the transfer, so the position has to be set before it.
    packet.Put(0, GS_TRXDIR);
    packet.CloseGifTag(false, 0);
    packet.OpenGifTag(DmaPacket::IMAGE, 0, 0, 0);
    packet.CloseGifTag(true, qwc);
    packet.CloseDmaTag(DmaPacket::CNT, nullptr, 0);
    packet.OpenDmaTag();
    packet.CloseDmaTag(DmaPacket::REF, data, qwc);
    data += qwc;
}

}

QWord *PsTex::MakeMoviePacket(int width, int height, int psm, QWord *pixels, bool byColumn) {
    // Both sides need to be multiples of 16 for this count to match the loops below: 320 x 240
    // gives 300, or 20 columns of 15 blocks.
    int blocks = width * height / 256;
    QWord *buf = (QWord *)MemAlloc(blocks * kBlockQWords * 16, "Movie packet", 64);
    // 256 pixels of PSMCT32 are 1024 bytes, 64 quadwords; other formats are taken as 16 bits a
    // pixel.
    int qwc = psm == PSMCT32 ? 64 : 32;
    DmaPacket packet;
    packet.Set(buf, blocks * kBlockQWords, true);
    QWord *data = pixels;
    int bw = width / 16, bh = height / 16;
    for (int outer = 0; outer < (byColumn ? bw : bh); outer++) {
        for (int inner = 0; inner < (byColumn ? bh : bw); inner++) {
            int bx = byColumn ? outer : inner, by = byColumn ? inner : outer;
            AddBlock(packet, bx * 16, by * 16, data, qwc);
        }
    }
    // The DMA reads main memory, so the tags must leave the data cache first.
    SyncDCache(buf, buf + blocks * kBlockQWords);
    return buf;
}

void PsTex::LoadMovie(QWord *packet, int tbp, int tbw, int psm, int width, int height) {
    ThePsRnd.SetRegister(GS_BITBLTBUF, (uint64_t)(tbp & 0x3FFF) << 32 | (uint64_t)(tbw & 0x3F) << 48 | (uint64_t)(psm & 0x3F) << 56, 0);
    ThePsRnd.SetRegister(GS_TRXREG, 16 | 16ull << 32, 0);
    DmaPacket &frame = ThePsRnd.Packet();
    frame.CloseGifTag(false, 0);
    int left = width * height / 256;
    QWord *from = packet;
    while (left > 0) {
        // With room for less than one block, n is 0 and this pass only flushes.
        int n = std::min(ThePsRnd.PacketQWords() / kBlockQWords, left);
        frame.CloseDmaTag(DmaPacket::CNT, nullptr, 0);
        if (n > 0) {
            // The blocks go into the frame packet by the DMA to the scratchpad.
            DmaPacket::Sync(kDmaToSpr);
            RegWrite(D9_MADR, DmaPacket::Physical(from));
            RegWrite(D9_QWC, (uint32_t)(n * kBlockQWords));
            RegWrite(D9_SADR, DmaPacket::Physical(frame.Pos()) & 0x3FF0);
            RegWrite(D9_CHCR, D_CHCR_STR | D_CHCR_DIR);
            // The copy has to end before the packet holding it is flushed.
            DmaPacket::Sync(kDmaToSpr);
            frame.Skip(n * kBlockQWords);
            from += n * kBlockQWords;
            left -= n;
        }
        ThePsRnd.FlushPacket();
    }
}
