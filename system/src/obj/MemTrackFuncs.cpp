// The memory tracker's script functions.
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "utl/MemTrack.h"

namespace {

DataNode HeapReport(DataArray *) {
    MemTrackReport(1000);
    return DataNode(0);
}

DataNode HeapDump(DataArray *) {
    MemTrackHeapDump(false);
    return DataNode(0);
}

DataNode MemLog(DataArray *args) {
    // Exactly 1 starts the log; another number, such as 0 or 2, stops it.
    if (args->Int(1) == 1)
        MemTrackStartLog();
    else
        MemTrackStopLog();
    return DataNode(0);
}

void RegisterMemTrackFuncs() {
    DataRegisterFunc(Symbol("heap_report"), HeapReport);
    DataRegisterFunc(Symbol("heap_dump"), HeapDump);
    DataRegisterFunc(Symbol("mem_log"), MemLog);
}

} // namespace

// Only stores the hook: the script names are registered when gMemTrackScriptInit is called, not
// here.
void MemTrackFuncsInstall() { gMemTrackScriptInit = RegisterMemTrackFuncs; }
