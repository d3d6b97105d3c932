#pragma once
#include "iop/synth/Utl_IOP.h"

namespace SynthIop {

// The module's start-up: prints when it was built, runs its static constructors again (the
// voice table, the zeroed configuration), reads its arguments and makes the one lock.
void SystemInit(int argc, char **argv, const char *config);
void SystemTerminate();
void SpewProcessArgs(int argc, char **argv);

// The critical section: one binary semaphore between the poll thread and the server thread.
void CritSecInit();
void CritSecTerminate();
void CritSecEnter();
void CritSecExit();

// The sound processor's heap; null when the block does not fit.
void *IopAlloc(int bytes);
void IopFree(void *mem);
// "heap memory: free %i, max free %i (total %i)\n", as if the memory were at most 2 MB.
void PrintHeapMem();

// A fixed pool of `count` blocks of `bytes`, over a block array from the heap.
class IopPool {
public:
    // Null when even the pool's header could not be had; its storage missing stops the module
    // ("mBuf").
    static IopPool *Make(int bytes, int count, const char *source);
    static void Destroy(IopPool *pool);
    // Null when every block is taken.
    void *Alloc() { return mPool.Alloc(); }
    void Free(void *block) { mPool.Free(block); }

private:
    IopPool(void *buf, int bytes, int total) : mBuf(buf), mPool(bytes, buf, total) {}

    void *mBuf;
    Pool mPool;
};

} // namespace SynthIop
