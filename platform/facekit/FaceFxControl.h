#pragma once
#include <cstddef>

// What tests and the machine see of the facial animation kit: how often it was started, what
// called into it before its start-up, its live blocks, and where its faults go.
struct FaceFxRecord {
    int startups = 0;
    // Kit calls made before the first start-up.
    int callsBeforeStartup = 0;
    // Blocks FxAllocate gave and FxFree took back, and the bytes still held.
    long allocations = 0;
    long frees = 0;
    size_t liveBytes = 0;
    long LiveBlocks() const { return allocations - frees; }
};

const FaceFxRecord &FaceFxRecorded();
// A kit never started, as at power-on. Blocks still held stay counted as held.
void FaceFxReset();

// A call out of order, reported as "FaceFX: <call>: <why>". Null restores the default: the text
// on standard error, then abort. The previous handler.
typedef void FaceFxFaultFunc(const char *text);
FaceFxFaultFunc *FaceFxSetFaultHandler(FaceFxFaultFunc *func);
