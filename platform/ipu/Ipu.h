#pragma once
#include <cstdint>

// The image processing unit by the console's register names, and the IPU library's calls. The
// unit takes its bit stream from the toIPU DMA channel (4) into an input FIFO of 8 quadwords
// (and 2 more in its bit-stream buffer) and gives decoded macroblocks to the fromIPU channel
// (3), whose end raises that channel's interrupt. Registers are reached through RegRead and
// RegWrite (platform/gs/Regs.h).
//
// Commands (IPU_CMD, code in bits 31-28): BCLR (0: the FIFO emptied, the bit pointer set to
// bits 6-0), IDEC (1: intra macroblocks until a start code), FDEC (4: skip bits 5-0, then the
// next 32 bits readable in IPU_CMD), SETIQ (5: skip bits 5-0, then 64 matrix bytes in zigzag
// order; bit 27 the non-intra matrix), SETTH (9: TH0 in bits 8-0, TH1 in bits 24-16). IDEC's
// fields: bits 5-0 bits skipped first, 20-16 the first quantiser scale code, 24 DTD (a DCT
// type bit in each macroblock), 25 SGN, 26 DTE (no dithering is done), 27 OFM (1 RGB16, 0
// RGB32). Its picture settings come from IPU_CTRL: IDP (intra DC precision), AS (alternate
// scan), IVF (the second coefficient table), QST (the non-linear quantiser scale), MP1 (MPEG-1
// escapes and inverse quantisation). IDEC ends at the start code after its macroblocks (SCD),
// or, at a code that cannot be decoded or input that ends mid-frame (the toIPU channel idle
// with too few bits held), with ECD set: the macroblock in hand is completed and the fromIPU
// transfer filled with zeros until the next command, so it ends. The other codes are not stood
// in. Each macroblock takes the unit kIpuMacroblockCycles; the other commands take no time.

enum : uint32_t {
    IPU_CMD = 0x10002000,
    IPU_CTRL = 0x10002010,
    IPU_BP = 0x10002020,
    IPU_TOP = 0x10002030,
};

// IPU_CTRL fields.
enum : uint32_t {
    IPU_CTRL_IFC_MASK = 0xF,
    IPU_CTRL_OFC_SHIFT = 4,
    IPU_CTRL_CBP_SHIFT = 8,
    IPU_CTRL_ECD = 1u << 14,
    IPU_CTRL_SCD = 1u << 15,
    IPU_CTRL_IDP_SHIFT = 16,
    IPU_CTRL_AS = 1u << 20,
    IPU_CTRL_IVF = 1u << 21,
    IPU_CTRL_QST = 1u << 22,
    IPU_CTRL_MP1 = 1u << 23,
    IPU_CTRL_PCT_SHIFT = 24,
    IPU_CTRL_RST = 1u << 30,
    IPU_CTRL_BUSY = 1u << 31,
};

// IPU_BP: the bit pointer in bits 6-0, IFC in bits 11-8, FP in bits 17-16.
enum : uint32_t {
    IPU_BP_BP_MASK = 0x7F,
    IPU_BP_IFC_SHIFT = 8,
    IPU_BP_FP_SHIFT = 16,
};

// IPU_CMD and IPU_TOP read back BUSY in bit 63.
const uint64_t IPU_BUSY64 = 1ull << 63;

enum {
    IPU_BCLR = 0,
    IPU_IDEC = 1,
    IPU_BDEC = 2,
    IPU_VDEC = 3,
    IPU_FDEC = 4,
    IPU_SETIQ = 5,
    IPU_SETVQ = 6,
    IPU_CSC = 7,
    IPU_PACK = 8,
    IPU_SETTH = 9,
};

const uint64_t kIpuMacroblockCycles = 2000;

// What sceIpuStopDMA saves and sceIpuRestartDMA restores: the toIPU channel, the fromIPU
// channel and the unit's bit position and control.
struct sceIpuDmaEnv {
    uint32_t d4madr;
    uint32_t d4tadr;
    uint32_t d4qwc;
    uint32_t d4chcr;
    uint32_t d3madr;
    uint32_t d3qwc;
    uint32_t d3chcr;
    uint32_t ipubp;
    uint32_t ipuctrl;
};

// Resets the unit (IPU_CTRL.RST) and clears its bit pointer.
void sceIpuInit();
// Mode 0 waits until the unit is not busy and answers 0; a wait that cannot end fails as every
// register wait does, and then answers -1. Any other mode answers at once: 1 while busy, else
// 0. The time-out argument is not stood in.
int sceIpuSync(int mode, unsigned short timeout);
// Stops both channels and saves them with IPU_BP and IPU_CTRL.
void sceIpuStopDMA(sceIpuDmaEnv *env);
// Empties the FIFO with the saved bit pointer, puts IPU_CTRL's settings back and restarts the
// channels: toIPU rewound by the IFC + FP quadwords the unit had fetched and not used (so
// that it reads the quadword holding the bit pointer again), fromIPU when it had quadwords
// left. A toIPU chain that had ended sends only the rewound quadwords.
void sceIpuRestartDMA(sceIpuDmaEnv *env);
