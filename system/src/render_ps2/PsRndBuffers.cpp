// The two frame buffers and the depth buffer in GS memory, and the display circuits that show
// them.
#include "platform/gs/GsLib.h"
#include "platform/gs/Regs.h"
#include "render_ps2/PsRnd.h"

namespace {

bool Is16(int psm) { return psm == SCE_GS_PSMCT16 || psm == SCE_GS_PSMCT16S; }

void CalcFrameBufferPositions(PsAABuff &r, int width, int height, int psm, int zpsm) {
    // FRAME and ZBUF take their bases in pages of 8 KB. 640x448 at 32 bits is 1146880 / 8192 = 140
    // pages, so the buffers start at pages 0 and 140 and the depth buffer at 280.
    int pages = width * height * (Is16(psm) ? 2 : 4) / 8192;
    r.width = (uint16_t)width;
    r.height = (uint16_t)height;
    r.psm = (uint16_t)psm;
    r.fbp[0] = 0;
    r.fbp[1] = (uint16_t)pages;
    r.zbp = (uint16_t)(2 * pages);
    r.zpsm = (uint16_t)zpsm;
}

void SetDispBuffers(PsAABuff &r) {
    for (int b = 0; b < 2; b++) {
        sceGsDispEnv env;
        sceGsSetDefDispEnv(&env, r.psm, r.width, r.height, 0, 0);
        // 0x80 of 256 blends the two circuits half and half.
        env.pmode.ALP = 0x80;
        env.dispfb.FBP = r.fbp[b];
        PsDispSet &d = r.disp[b];
        d.pmode = GsValue(env.pmode);
        d.smode2 = GsValue(env.smode2);
        d.dispfb1 = GsValue(env.dispfb);
        d.display1 = GsValue(env.display);
        // Circuit 2: one line lower, half a pixel right, one line shorter.
        sceGsDispfb fb2 = env.dispfb;
        fb2.DBY = 1;
        sceGsDisplay disp2 = env.display;
        // DX counts video clocks, not pixels, which is how a shift below one pixel is possible.
        disp2.DX = disp2.DX + 2;
        disp2.DH = disp2.DH - 1;
        d.dispfb2 = GsValue(fb2);
        d.display2 = GsValue(disp2);
        d.bgcolor = 0;
    }
}

void SetDrawBuffersSmall(PsAABuff &r, int ztest) {
    for (int b = 0; b < 2; b++) {
        sceGsDrawEnv1 env;
        sceGsSetDefDrawEnv(&env, r.psm, r.width, r.height, ztest, r.zpsm);
        env.frame1.FBP = r.fbp[b];
        // Both draw sets share one depth buffer.
        env.zbuf1.ZBP = r.zbp;
        PsDrawSet &d = r.draw[b];
        d.frame1 = GsValue(env.frame1);
        d.zbuf1 = GsValue(env.zbuf1);
        d.xyoffset1 = GsValue(env.xyoffset1);
        d.scissor1 = GsValue(env.scissor1);
        d.prmodecont = GsValue(env.prmodecont);
        d.colclamp = GsValue(env.colclamp);
        d.dthe = GsValue(env.dthe);
        d.test1 = GsValue(env.test1);
    }
}

}

void SetupFS_AA_buffer(PsAABuff &record, int width, int height, int psm, int ztest, int zpsm, bool clear) {
    // The positions come first: both calls below read the sizes, formats and bases from the
    // record.
    CalcFrameBufferPositions(record, width, height, psm, zpsm);
    SetDispBuffers(record);
    SetDrawBuffersSmall(record, ztest);
}

void PutDispBuffer(const PsAABuff &record, int buffer, bool antiAlias) {
    const PsDispSet &d = record.disp[buffer & 1];
    sceGsPmode pmode = GsReg<sceGsPmode>(d.pmode);
    // Circuit 2 stays on in either case; without anti-aliasing it is the one that shows the
    // picture.
    pmode.EN2 = 1;
    pmode.EN1 = antiAlias;
    RegWrite(GS_PMODE, GsValue(pmode));
    RegWrite(GS_SMODE2, d.smode2);
    RegWrite(GS_DISPFB2, d.dispfb2);
    RegWrite(GS_DISPLAY2, d.display2);
    RegWrite(GS_BGCOLOR, d.bgcolor);
    RegWrite(GS_DISPLAY1, d.display1);
    RegWrite(GS_DISPFB1, d.dispfb1);
}

// With display index 0, `drawn` gives set 0 and otherwise set 1; before the first swap the index
// is -1 and counts as 1.
const PsDrawSet &PsRnd::BufferEnv(bool drawn) const {
    // Right after a reset buffer 1 is both shown and drawn.
    int shown = mDisplayIndex < 0 ? 1 : mDisplayIndex;
    return mBuffers.draw[drawn ? shown : shown ^ 1];
}

// A page is 2048 words and two 16-bit depths share a word. For 640x448 at 32 bits: 280 * 2048 +
// 143360 = 716800.
int PsRnd::BuffersEndWord() const { return mBuffers.zbp * 2048 + mBuffers.width * mBuffers.height / 2; }
