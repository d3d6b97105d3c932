#pragma once
#include "platform/ee/Timer0.h"
#include "platform/gs/GsRegs.h"
#include <cstdint>
#include <string>

// The processor's device registers by the console's names, reached through RegRead and
// RegWrite in place of the console's memory-mapped stores: a write runs the device at once, a
// read drains what the DMA has to move (the lazy drain's waits), moves virtual time on a
// little (as one pass of a wait loop takes time; in real time, where the clock moves by itself,
// it gives the processor up a while from a wait's third read of a register on, and for every
// read of the timer) and gives the live value. A program that keeps reading the same value of a
// device register for longer than the wait limit, with nothing written meanwhile, is stuck: the
// read fails, naming the register and what every busy device waits for. An address that is no
// register fails clearly.

enum : uint32_t {
    // DMA channels: CHCR, MADR, QWC, TADR, ASR0, ASR1 and SADR of each.
    D0_CHCR = 0x10008000, D0_MADR = 0x10008010, D0_QWC = 0x10008020, D0_TADR = 0x10008030,
    D0_ASR0 = 0x10008040, D0_ASR1 = 0x10008050,
    D1_CHCR = 0x10009000, D1_MADR = 0x10009010, D1_QWC = 0x10009020, D1_TADR = 0x10009030,
    D1_ASR0 = 0x10009040, D1_ASR1 = 0x10009050,
    D2_CHCR = 0x1000A000, D2_MADR = 0x1000A010, D2_QWC = 0x1000A020, D2_TADR = 0x1000A030,
    D2_ASR0 = 0x1000A040, D2_ASR1 = 0x1000A050,
    D3_CHCR = 0x1000B000, D3_MADR = 0x1000B010, D3_QWC = 0x1000B020,
    D4_CHCR = 0x1000B400, D4_MADR = 0x1000B410, D4_QWC = 0x1000B420, D4_TADR = 0x1000B430,
    D5_CHCR = 0x1000C000, D5_MADR = 0x1000C010, D5_QWC = 0x1000C020,
    D6_CHCR = 0x1000C400, D6_MADR = 0x1000C410, D6_QWC = 0x1000C420, D6_TADR = 0x1000C430,
    D7_CHCR = 0x1000C800, D7_MADR = 0x1000C810, D7_QWC = 0x1000C820,
    D8_CHCR = 0x1000D000, D8_MADR = 0x1000D010, D8_QWC = 0x1000D020, D8_SADR = 0x1000D080,
    D9_CHCR = 0x1000D400, D9_MADR = 0x1000D410, D9_QWC = 0x1000D420, D9_TADR = 0x1000D430,
    D9_SADR = 0x1000D480,
    // The controller.
    D_CTRL = 0x1000E000, D_STAT = 0x1000E010, D_PCR = 0x1000E020, D_SQWC = 0x1000E030,
    D_RBSR = 0x1000E040, D_RBOR = 0x1000E050, D_STADR = 0x1000E060,
    D_ENABLER = 0x1000F520, D_ENABLEW = 0x1000F590,
    // VIF0 and VIF1.
    VIF0_STAT = 0x10003800, VIF0_FBRST = 0x10003810, VIF0_ERR = 0x10003820, VIF0_MARK = 0x10003830,
    VIF0_CYCLE = 0x10003840, VIF0_MODE = 0x10003850, VIF0_NUM = 0x10003860, VIF0_MASK = 0x10003870,
    VIF0_CODE = 0x10003880, VIF0_ITOPS = 0x10003890, VIF0_ITOP = 0x100038D0,
    VIF0_R0 = 0x10003900, VIF0_R1 = 0x10003910, VIF0_R2 = 0x10003920, VIF0_R3 = 0x10003930,
    VIF0_C0 = 0x10003940, VIF0_C1 = 0x10003950, VIF0_C2 = 0x10003960, VIF0_C3 = 0x10003970,
    VIF1_STAT = 0x10003C00, VIF1_FBRST = 0x10003C10, VIF1_ERR = 0x10003C20, VIF1_MARK = 0x10003C30,
    VIF1_CYCLE = 0x10003C40, VIF1_MODE = 0x10003C50, VIF1_NUM = 0x10003C60, VIF1_MASK = 0x10003C70,
    VIF1_CODE = 0x10003C80, VIF1_ITOPS = 0x10003C90, VIF1_BASE = 0x10003CA0, VIF1_OFST = 0x10003CB0,
    VIF1_TOPS = 0x10003CC0, VIF1_ITOP = 0x10003CD0, VIF1_TOP = 0x10003CE0,
    VIF1_R0 = 0x10003D00, VIF1_R1 = 0x10003D10, VIF1_R2 = 0x10003D20, VIF1_R3 = 0x10003D30,
    VIF1_C0 = 0x10003D40, VIF1_C1 = 0x10003D50, VIF1_C2 = 0x10003D60, VIF1_C3 = 0x10003D70,
    // The GIF.
    GIF_CTRL = 0x10003000, GIF_MODE = 0x10003010, GIF_STAT = 0x10003020,
    GIF_TAG0 = 0x10003040, GIF_TAG1 = 0x10003050, GIF_TAG2 = 0x10003060, GIF_TAG3 = 0x10003070,
};

// CHCR fields.
enum : uint32_t {
    D_CHCR_DIR = 1 << 0,
    D_CHCR_MOD_CHAIN = 1 << 2,
    D_CHCR_TTE = 1 << 6,
    D_CHCR_TIE = 1 << 7,
    D_CHCR_STR = 1 << 8,
};

// D_CTRL fields: DMAE and the memory FIFO's drain channel.
enum : uint32_t {
    D_CTRL_DMAE = 1 << 0,
    D_CTRL_MFD_MASK = 3 << 2,
    D_CTRL_MFD_VIF1 = 2 << 2,
    D_CTRL_MFD_GIF = 3 << 2,
};

uint64_t RegRead(uint32_t addr);
void RegWrite(uint32_t addr, uint64_t value);

// How long a program may keep reading an unchanging device register before the read fails (1000
// ms by default, the machine set-up or a test sets it): a program's own waits on a device give
// up after a like time.
uint64_t RegWaitLimitCycles();
