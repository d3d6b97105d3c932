#pragma once
#include "platform/gs/GsPsm.h"
#include <cstdint>
#include <cstring>

// The console's graphics and DMA library calls, by their names, over the stand-in devices:
// display modes and vertical blanks, path resets and syncs, the default display and drawing
// environments, reading pixels back, and the DMA controller's reset. Register values are kept
// in structures of bit fields named as the GS's documentation names them.

typedef unsigned __int128 u_long128;

enum {
    SCE_GS_NOINTERLACE = 0,
    SCE_GS_INTERLACE = 1,
    SCE_GS_FRAME = 0,
    SCE_GS_FIELD = 1,
    SCE_GS_NTSC = 2,
    SCE_GS_PAL = 3,
    SCE_GS_DTV480P = 0x50,
};

enum {
    SCE_GS_PSMCT32 = PSMCT32,
    SCE_GS_PSMCT24 = PSMCT24,
    SCE_GS_PSMCT16 = PSMCT16,
    SCE_GS_PSMCT16S = PSMCT16S,
    SCE_GS_PSMT8 = PSMT8,
    SCE_GS_PSMT4 = PSMT4,
    SCE_GS_PSMT8H = PSMT8H,
    SCE_GS_PSMT4HL = PSMT4HL,
    SCE_GS_PSMT4HH = PSMT4HH,
    SCE_GS_PSMZ32 = PSMZ32,
    SCE_GS_PSMZ24 = PSMZ24,
    SCE_GS_PSMZ16 = PSMZ16,
    SCE_GS_PSMZ16S = PSMZ16S,
};

// Depth test methods (TEST.ZTST).
enum { SCE_GS_ZNEVER = 0, SCE_GS_ZALWAYS = 1, SCE_GS_ZGEQUAL = 2, SCE_GS_ZGREATER = 3 };

struct sceGsPmode {
    uint64_t EN1 : 1, EN2 : 1, CRTMD : 3, MMOD : 1, AMOD : 1, SLBG : 1, ALP : 8, pad0 : 48;
};
struct sceGsSmode2 {
    uint64_t INT : 1, FFMD : 1, DPMS : 2, pad0 : 60;
};
struct sceGsDispfb {
    uint64_t FBP : 9, FBW : 6, PSM : 5, pad0 : 12, DBX : 11, DBY : 11, pad1 : 10;
};
struct sceGsDisplay {
    uint64_t DX : 12, DY : 11, MAGH : 4, MAGV : 2, pad0 : 3, DW : 12, DH : 11, pad1 : 9;
};
struct sceGsBgcolor {
    uint64_t R : 8, G : 8, B : 8, pad0 : 40;
};
struct sceGsFrame {
    uint64_t FBP : 9, pad0 : 7, FBW : 6, pad1 : 2, PSM : 6, pad2 : 2, FBMSK : 32;
};
struct sceGsZbuf {
    uint64_t ZBP : 9, pad0 : 15, PSM : 4, pad1 : 4, ZMSK : 1, pad2 : 31;
};
struct sceGsXyoffset {
    uint64_t OFX : 16, pad0 : 16, OFY : 16, pad1 : 16;
};
struct sceGsScissor {
    uint64_t SCAX0 : 11, pad0 : 5, SCAX1 : 11, pad1 : 5, SCAY0 : 11, pad2 : 5, SCAY1 : 11, pad3 : 5;
};
struct sceGsPrmodecont {
    uint64_t AC : 1, pad0 : 63;
};
struct sceGsColclamp {
    uint64_t CLAMP : 1, pad0 : 63;
};
struct sceGsDthe {
    uint64_t DTHE : 1, pad0 : 63;
};
struct sceGsTest {
    uint64_t ATE : 1, ATST : 3, AREF : 8, AFAIL : 2, DATE : 1, DATM : 1, ZTE : 1, ZTST : 2, pad0 : 45;
};

// A register's 64-bit value and back.
template <class T> inline uint64_t GsValue(const T &reg) {
    static_assert(sizeof(T) == 8, "a GS register is 64 bits");
    uint64_t v;
    memcpy(&v, &reg, 8);
    return v;
}
template <class T> inline T GsReg(uint64_t value) {
    static_assert(sizeof(T) == 8, "a GS register is 64 bits");
    T reg;
    memcpy(&reg, &value, 8);
    return reg;
}

// One read circuit's set: the default display environment uses circuit 2.
struct sceGsDispEnv {
    sceGsPmode pmode;
    sceGsSmode2 smode2;
    sceGsDispfb dispfb;
    sceGsDisplay display;
    sceGsBgcolor bgcolor;
};

// Context 1's drawing registers, each followed by its register number, so the record can go to
// the GS as A+D data as it stands.
struct sceGsDrawEnv1 {
    sceGsFrame frame1;
    uint64_t frame1addr;
    sceGsZbuf zbuf1;
    uint64_t zbuf1addr;
    sceGsXyoffset xyoffset1;
    uint64_t xyoffset1addr;
    sceGsScissor scissor1;
    uint64_t scissor1addr;
    sceGsPrmodecont prmodecont;
    uint64_t prmodecontaddr;
    sceGsColclamp colclamp;
    uint64_t colclampaddr;
    sceGsDthe dthe;
    uint64_t dtheaddr;
    sceGsTest test1;
    uint64_t test1addr;
};

// A read-back of a rectangle of local memory.
struct sceGsStoreImage {
    uint64_t bitbltbuf;
    uint64_t trxpos;
    uint64_t trxreg;
    // Bytes the rectangle takes, a whole number of quadwords.
    uint32_t bytes;
};

// Resets the GS (mode 0; 1 keeps the registers) and sets the video mode: interlace, NTSC, PAL
// or DTV 480p, field or frame. The vertical blanks start. 0, or -1 for a mode that is none of
// those.
int sceGsResetGraph(short mode, short inter, short omode, short ffmode);
// VIF1, VU1 and the GIF back to their start (VIF0 and VU0 too).
void sceGsResetPath();
// Mode 0 waits until VIF1, the GIF channel, VU1 and the GIF are idle: 0, or -1 (with a
// failure naming what is still busy) after the wait limit. Mode 1 only asks: 0 idle, 1 busy.
int sceGsSyncPath(int mode, unsigned short timeout);
// Waits for the next vertical blank; the field it started (0 even, 1 odd).
int sceGsSyncV(int mode);
// The callback each vertical blank calls, as an interrupt; the previous one.
typedef int sceGsVSyncFunc(int cause);
sceGsVSyncFunc *sceGsSyncVCallback(sceGsVSyncFunc *func);
void sceGsSetDefDispEnv(sceGsDispEnv *disp, short psm, short w, short h, short dx, short dy);
// Writes a display environment to circuit 2's registers (PMODE, SMODE2, DISPFB2, DISPLAY2,
// BGCOLOR).
void sceGsPutDispEnv(const sceGsDispEnv *disp);
// The quadwords of the environment (8).
int sceGsSetDefDrawEnv(sceGsDrawEnv1 *draw, short psm, short w, short h, short ztest, short zpsm);
void sceGsSetDefStoreImage(sceGsStoreImage *sp, short sbp, short sbw, short spsm, short x, short y, short w, short h);
// Reads the rectangle into `dst`, which must hold sp->bytes; waits for the paths first. 0, or
// -1 when they stay busy.
int sceGsExecStoreImage(sceGsStoreImage *sp, u_long128 *dst);
// Mode 1 resets the DMA controller. 0.
int sceDmaReset(int mode);
