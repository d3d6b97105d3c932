#pragma once
#include "platform/sif/SifRpc.h"

// The sound processor's remote-procedure-call calls: the same records and results as the main
// processor's (SifRpc.h), in the sound processor's namespace. A client bound here reaches the
// main processor's servers; servers registered here are reached by the main processor's
// clients, and their loops run on sound-processor threads.
namespace Iop {

using ::sceSifClientData;
using ::sceSifEndFunc;
using ::sceSifQueueData;
using ::sceSifRpcFunc;
using ::sceSifServeData;

#include "platform/sif/SifRpcCalls.h"

} // namespace Iop
