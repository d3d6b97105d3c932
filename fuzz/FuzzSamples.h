#pragma once
// What the sample fuzz targets start once: symbols, a debug service whose failures come back
// to the target and whose notices go nowhere, and the allocator of sample data.
#include "os/Debug.h"
#include "audio/SampleData.h"
#include "utl/Mem.h"
#include "utl/Symbol.h"

inline void FuzzSamplesInit() {
    static bool sDone = false;
    if (sDone) return;
    sDone = true;
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback([](bool &, char *) {});
    SampleData::SetAllocator(SampleAlloc, MemFree);
}
