#include "platform/facekit/FaceFx.h"
#include "platform/facekit/FaceFxControl.h"

namespace {

FaceFxRecord gRecord;

}

namespace OC3Ent {
namespace Face {

bool FxSDKStartup(const FxMemoryAllocationPolicy *) {
    if (gRecord.startups++ > 0) return false;
    return true;
}

bool FxSDKIsStarted() {
    if (gRecord.startups == 0) gRecord.callsBeforeStartup++;
    return gRecord.startups > 0;
}

} // namespace Face
} // namespace OC3Ent

const FaceFxRecord &FaceFxRecorded() { return gRecord; }

void FaceFxReset() { gRecord = FaceFxRecord(); }
