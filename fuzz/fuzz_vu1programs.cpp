// Arbitrary input batches and fixed data into STRIP, MMESH (started and continued) and PART:
// they never read or write outside VU1's memories, whatever the indices, counts, addresses and
// floats say. The first byte picks the program and the subroutines; the rest fills data memory
// from address 0 (input buffers, then the fixed data and the output buffers).
#include "platform/gs/GsStandIn.h"
#include "platform/vu1/Vu1.h"
#include "platform/vu1/Vu1Code.h"
#include <algorithm>
#include <cstring>
#include <string>

namespace {

void NoGif(VuUnit &, int) {}

const int kSubs[] = {kVu1EmptySub,   kVu1Skin1,       kVu1Skin2,        kVu1Skin3,     kVu1Skin4,
                     kVu1BasicLitSub, kVu1DirLitSub,   kVu1PointLitSub,  kVu1XfmTexSub, kVu1SphereTexSub,
                     kVu1ProjTexSub,  kVu1EnvTexSub,   0x123};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    static bool sStarted = false;
    VuUnit &vu = TheVu1();
    if (!sStarted) {
        sStarted = true;
        GraphicsPowerOn();
    }
    vu.Reset();
    vu.SetKickHandler(NoGif);
    for (int i = 0; i < kVu1CodeRangeCount; i++)
        for (int k = 0; k < kVu1CodeRanges[i].count; k++) {
            uint64_t word = Vu1CodeWord(kVu1CodeRanges[i].addr + k);
            memcpy(vu.Micro() + (kVu1CodeRanges[i].addr + k) * 8, &word, 8);
        }
    uint8_t pick = data[0];
    size_t bytes = std::min<size_t>(size - 1, (size_t)vu.DataQwords() * 16);
    memcpy(vu.Data(), data + 1, bytes);
    // Mostly real subroutines, so the programs get past their calls.
    const int nsubs = sizeof(kSubs) / sizeof(kSubs[0]);
    if (pick & 0x10) {
        vu.Word(0x2b0)[0] = (uint32_t)kSubs[(pick >> 5) % nsubs];
        vu.Word(0x2b1)[0] = (uint32_t)kSubs[(pick >> 2) % nsubs];
        vu.Word(0)[3] = (uint32_t)kSubs[(pick >> 4) % nsubs];
        vu.Word(330)[3] = (uint32_t)kSubs[(pick >> 3) % nsubs];
    }
    std::string error;
    const int starts[] = {kVu1OutputSetup, kVu1Strip, kVu1Mmesh, kVu1Part};
    int top = (pick & 0x80) ? 330 : 0;
    if (pick & 0x08) vu.Run(kVu1OutputSetup, 0, 0, error);
    vu.Run(starts[pick & 3], top, 0, error);
    // A second batch continues where the first ended (MMESH copies its patch over).
    if (vu.ContinuePc() >= 0) vu.Run(vu.ContinuePc(), top ? 0 : 330, 0, error);
    return 0;
}
