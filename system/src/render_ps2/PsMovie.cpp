#include "render_ps2/PsMovie.h"
#include "platform/ee/DmacHandlers.h"
#include "platform/gs/Dmac.h"
#include "platform/ipu/Ipu.h"
#include "render_ps2/PsMovieDecode.h"

namespace {

int gHandleEndID = -1;

}

void PsMovie::Init() {
    if (gHandleEndID != -1) return;
    sceIpuInit();
    DisableDmac(kDmaFromIpu);
    gHandleEndID = AddDmacHandler(kDmaFromIpu, PsMovieDecode::HandleEnd, 0);
    EnableDmac(kDmaFromIpu);
}

void PsMovie::Terminate() {
    if (gHandleEndID == -1) return;
    DisableDmac(kDmaFromIpu);
    RemoveDmacHandler(kDmaFromIpu, gHandleEndID);
    gHandleEndID = -1;
}

bool PsMovie::Holding() { return gHandleEndID != -1; }
