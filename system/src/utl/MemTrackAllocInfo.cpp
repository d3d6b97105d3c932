/*
 * Fills, compares, checks and prints the record of one live block. The constructor captures the
 * call stack as a zero-terminated list, on which StackCompare and Print rely to know where to
 * stop. The records' memory comes from the record pool through the class's own new and delete, so
 * tracking a block does not itself go through the global operators.
 */
#include "utl/MemTrackAllocInfo.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/MemTrackRecords.h"
#include "utl/StackTrace.h"
#include "utl/TextStream.h"
#include <cstring>

namespace {
// getStackTrace's first entries are the allocator's own frames.
const int kSkipFrames = 4;
// Skipping 4 of 20 frames leaves up to 16 candidates, of which 15 are kept, since the last slot of
// mStack is reserved for the 0.
const int kTraceDepth = 20;
}

AllocInfo::AllocInfo(int reqSize, int actSize, const char *type, void *mem, signed char heap,
                     bool pooled, unsigned char strategy, unsigned short generation)
    : mReqSize(reqSize), mActSize(actSize), mType(type), mMem(mem), mHeap(heap), mPooled(pooled),
      mGeneration(generation), mStrategy(strategy) {
    FillStackTrace();
}

// Being noexcept, it may return null: the new expression then skips the constructor and yields
// null.
void *AllocInfo::operator new(size_t size) noexcept {
    ORV_ASSERT(size == sizeof(AllocInfo));
    void *mem = MemTrackRecordAlloc();
    ORV_ASSERT_MSG(mem, "mem");
    return mem;
}

void AllocInfo::operator delete(void *mem) { MemTrackRecordFree(mem); }

void AllocInfo::FillStackTrace() {
    unsigned long trace[kTraceDepth];
    // If getStackTrace writes nothing, this 0 ends the trace at once and the stack is recorded as
    // empty.
    trace[0] = 0;
    getStackTrace(trace, kTraceDepth);
    int n = 0;
    bool ended = false;
    for (int i = 0; i < kTraceDepth && !ended; i++) {
        // A trace of 7 frames keeps entries 4 to 6, and the remaining slots are zeroed below.
        if (!trace[i]) ended = true;
        else if (i >= kSkipFrames && n < kStackDepth - 1) mStack[n++] = (intptr_t)trace[i];
    }
    while (n < kStackDepth) mStack[n++] = 0;
}

int AllocInfo::Compare(const AllocInfo &info) const {
    int c = strcmp(mType, info.mType);
    if (c) return c;
    return mReqSize < info.mReqSize ? -1 : mReqSize > info.mReqSize ? 1 : 0;
}

int AllocInfo::StackCompare(const AllocInfo &info) const {
    int c = Compare(info);
    if (c) return c;
    for (int i = 0; i < kStackDepth; i++) {
        if (mStack[i] != info.mStack[i]) return mStack[i] < info.mStack[i] ? -1 : 1;
        // Both stacks ended at the same depth, and what follows is zero in both.
        if (mStack[i] == 0) break;
    }
    return 0;
}

void AllocInfo::Validate() const {
    ORV_ASSERT(mType);
    // The flag's byte itself: a damaged record may hold any value there.
    ORV_ASSERT_MSG(*(const unsigned char *)&mPooled <= 1, "mPooled <= 1");
    // A nonzero last entry would mean the record was overwritten, as FillStackTrace always leaves
    // 0 there.
    ORV_ASSERT(mStack[kStackDepth - 1] == 0);
}

void AllocInfo::Print(TextStream &ts) const {
    ts << MakeString("(type \"%s\") (bytes %d) ", mType, mReqSize);
    if (mPooled) ts << "(pooled) ";
    ts << "(stack ";
    for (int i = 0; i < kStackDepth && mStack[i]; i++) ts << MakeString("%ld ", (long)mStack[i]);
    ts << ") ";
}
