#include "iop/synth/Levels_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "platform/spu2/Libsd.h"
#include "audio/ControlLink.h"
#include <cstdint>
#include <cstdlib>

namespace SynthIop {

namespace {

const char kSource[] = "Levels_IOP";
const int kBufBytes = 36864;
const int kSection = 1024;

alignas(64) unsigned char gBuf[kBufBytes];
unsigned char *const kBufEnd = gBuf + kBufBytes;
unsigned char *gPrevAddr = gBuf;
bool gRunning = false;

const short *Section(int bytesBeforeEnd) { return (const short *)(kBufEnd - bytesBeforeEnd); }

} // namespace

void LevelsStart() {
    if (gRunning) return;
    gPrevAddr = gBuf;
    // Transfer channel 0, a looping read of the six output areas.
    int ret = Iop::sceSdBlockTrans(0, 0x6611, gBuf, kBufBytes);
    gRunning = ret >= 0;
}

void LevelsStop() {
    if (!gRunning) return;
    gRunning = false;
    int ret = Iop::sceSdBlockTrans(0, Iop::SD_TRANS_MODE_STOP, gBuf, kBufBytes);
    IOP_ASSERT(kSource, ret >= 0);
}

bool LevelsRunning() { return gRunning; }

void LevelsAnalyze(const short *a, const short *b, unsigned int &average, unsigned int &peak) {
    unsigned int sum = 0;
    peak = 0;
    for (int i = 0; i < 512; i++) {
        unsigned int s = (unsigned int)abs((int)a[i] + (int)b[i]);
        sum += s;
        if (s > peak) peak = s;
    }
    average = sum >> 9;
}

void LevelsPoll() {
    if (!gRunning) return;
    // The transfer's position as the processor addresses it: the low 24 bits.
    unsigned int status = Iop::sceSdBlockTransStatus(0, 0);
    unsigned int offset = (status - (unsigned int)(uintptr_t)gBuf) & 0xffffff;
    unsigned char *pos = gBuf + (offset < (unsigned int)kBufBytes ? offset : 0);
    if (pos < gPrevAddr) {
        // The capture wrapped since the last poll: its last round is whole. Side A is core 1's
        // dry left and effect return left, side B the same on the right.
        LevelsArg arg;
        LevelsAnalyze(Section(6 * kSection), Section(2 * kSection), arg.mLevels[0], arg.mLevels[2]);
        LevelsAnalyze(Section(5 * kSection), Section(1 * kSection), arg.mLevels[1], arg.mLevels[3]);
        CtlClientCall(kOpEE_Levels, arg);
    }
    gPrevAddr = pos;
}

} // namespace SynthIop
