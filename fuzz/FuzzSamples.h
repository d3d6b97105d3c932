#pragma once
// What the sample fuzz targets start once: symbols, a debug service whose failures come back
// to the target and whose notices and debug output go nowhere (a line for every refused input
// would bury the fuzzer's own), and the allocator of sample data.
#include "FuzzSupport.h"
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
    TheDebug.SetModalCallback(fuzz::Quiet);
    static fuzz::NoText sNoText;
    TheDebug.SetReflect(&sNoText);
    SampleData::SetAllocator(SampleAlloc, MemFree);
}
