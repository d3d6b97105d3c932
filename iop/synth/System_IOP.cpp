/*
 * Gives the module its start-up, its lock and its heap. SystemInit resets the voice table and the
 * configuration and makes the semaphore last, so the critical section works only between it and
 * SystemTerminate. IopPool takes header and storage from the same heap wrappers.
 */
#include "iop/synth/System_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/Voice_IOP.h"
#include "audio/ControlLink.h"
#include "platform/iop/IopKernel.h"
#include <cstdint>
#include <cstring>
#include <new>

namespace SynthIop {

namespace {

const char kSource[] = "System_IOP";
int gLock = -1;

} // namespace

void SpewProcessArgs(int, char **) {}

void SystemInit(int argc, char **argv, const char *config) {
    Iop::printf("Built %s %s\n", __TIME__, __DATE__);
    IOP_ASSERT(kSource, !config);
    IOP_ASSERT(kSource, argv);
    // The static constructors: a module loaded afresh starts from them.
    VoiceTableInit();
    memset(&TheSynthConfig, 0, sizeof(TheSynthConfig));
    SpewProcessArgs(argc, argv);
    CritSecInit();
}

void SystemTerminate() { CritSecTerminate(); }

void CritSecInit() {
    Iop::IopSemaParam param = {};
    param.initial = 1;
    param.max = 1;
    gLock = Iop::CreateSema(&param);
}

void CritSecTerminate() {
    if (gLock > 0) Iop::DeleteSema(gLock);
    gLock = -1;
}

// Not recursive: a thread that enters again without leaving waits for itself.
void CritSecEnter() { Iop::WaitSema(gLock); }

void CritSecExit() { Iop::SignalSema(gLock); }

// A negative size is refused here, as the cast would make it a huge request.
void *IopAlloc(int bytes) { return bytes < 0 ? nullptr : Iop::AllocSysMemory(0, (unsigned int)bytes, nullptr); }

void IopFree(void *mem) { Iop::FreeSysMemory(mem); }

void PrintHeapMem() {
    unsigned int total = Iop::QueryMemSize();
    unsigned int freeBytes = Iop::QueryTotalFreeMemSize();
    unsigned int maxFree = Iop::QueryMaxFreeMemSize();
    // A development unit's larger memory, seen as the console's.
    if (total > 0x200000) {
        // With 8 MB in total the excess is 0x600000, so 0x700000 free counts as 0x100000.
        unsigned int excess = total - 0x200000;
        freeBytes = freeBytes > excess ? freeBytes - excess : 0;
        maxFree = maxFree > excess ? maxFree - excess : 0;
        total = 0x200000;
    }
    Iop::printf("heap memory: free %i, max free %i (total %i)\n", (int)freeBytes, (int)maxFree, (int)total);
}

IopPool *IopPool::Make(int bytes, int count, const char *source) {
    void *header = IopAlloc((int)sizeof(IopPool));
    if (!header) return nullptr;
    // Multiplied in 64 bits: a stride of 65536 times 32768 blocks gives 2147483648, one past
    // INT32_MAX, which leaves mBuf null instead of wrapping.
    int64_t total = count > 0 ? (int64_t)Pool::Stride(bytes) * count : 0;
    void *mBuf = total <= INT32_MAX ? IopAlloc((int)total) : nullptr;
    if (!mBuf) IopFree(header);
    IOP_ASSERT(source, mBuf);
    return new (header) IopPool(mBuf, bytes, (int)total);
}

void IopPool::Destroy(IopPool *pool) {
    if (!pool) return;
    IopFree(pool->mBuf);
    // Make built the pool in a heap block by placement new, so the destructor is called by hand.
    pool->~IopPool();
    IopFree(pool);
}

} // namespace SynthIop
