// The GS memory allocator: bookkeeping on block numbers.
#include "obj/Object.h"
#include "os/Debug.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <iterator>

// Kept in ascending order of start, which ReturnVram needs to find the neighbours it merges with.
PsTex::FreeList PsTex::sFreeRanges;
// Points at elements of the textures' mRanges, so such a vector must not reallocate or shrink
// while its ranges are resident.
PsTex::UsedList PsTex::sUsedRanges;
uint32_t PsTex::sLastUsed = 0;
uint32_t PsTex::sDrawingUsed = 0;
bool PsTex::sWarnOnClear = true;
uint32_t PsTex::sEvictions = 0;

namespace {

const int kGsBlocks = 16384;

// A notice shown only when it differs from the last one of its kind.
void NotifyOnce(String &last, const char *text) {
    if (last == text) return;
    last = text;
    TheDebug.Notify(text);
}

}

// Rounds a word address up to a block of 64 words: 65 gives block 2. Buffers that fill the memory
// leave an area of 0 blocks.
int PsTex::FirstBlock() {
    // Block 0 means "not resident", so the area never starts there.
    int first = (ThePsRnd.BuffersEndWord() + 63) / 64;
    return first < 1 ? 1 : first > kGsBlocks ? kGsBlocks : first;
}

int PsTex::NumTotalBlocks() { return kGsBlocks - FirstBlock(); }

int PsTex::NumUsedBlocks() {
    int free = 0;
    for (const FreeRange &f : sFreeRanges) free += f.mSize;
    return NumTotalBlocks() - free;
}

// Small ranges start at a multiple of their size rounded up to a power of two: 5 blocks give 3, a
// multiple of 8. From 17 blocks on it is a page of 32.
int PsTex::UsedRange::CalcAlign() const {
    if (mPageAligned || mSize >= 17) return 5;
    if (mSize <= 1) return 0;
    if (mSize == 2) return 1;
    if (mSize <= 4) return 2;
    if (mSize <= 8) return 3;
    return 4;
}

bool PsTex::UsedRange::AllocateFreeRange() {
    int align = 1 << CalcAlign();
    auto best = sFreeRanges.end();
    int bestWaste = kGsBlocks, bestPad = 0;
    for (auto it = sFreeRanges.begin(); it != sFreeRanges.end(); ++it) {
        // A free run at 100 with alignment 32 is padded by 28, to block 128; 32 blocks then need a
        // run of at least 60.
        int pad = ((it->start + align - 1) & ~(align - 1)) - it->start;
        if (it->mSize < mSize + pad) continue;
        // The alignment gap is not counted; on equal waste the lowest address stays.
        int waste = it->mSize - mSize;
        if (waste < bestWaste) {
            best = it;
            bestWaste = waste;
            bestPad = pad;
            if (!waste) break;
        }
    }
    if (best == sFreeRanges.end()) return false;
    if (bestPad) {
        // The gap stays free as an entry of its own, inserted before `best` to keep the list in
        // order.
        sFreeRanges.insert(best, FreeRange{best->start, (uint16_t)bestPad});
        best->start = (uint16_t)(best->start + bestPad);
        best->mSize = (uint16_t)(best->mSize - bestPad);
    }
    start = best->start;
    best->start = (uint16_t)(best->start + mSize);
    best->mSize = (uint16_t)(best->mSize - mSize);
    if (!best->mSize) sFreeRanges.erase(best);
    sUsedRanges.push_front(this);
    return true;
}

// Called by ClearVram, which has emptied the used list by then; `start` is still the old address
// and must lie in a free run.
void PsTex::UsedRange::AllocateKnownRange() {
    auto it = sFreeRanges.begin();
    while (it != sFreeRanges.end() && !(it->start <= start && start < it->start + it->mSize)) ++it;
    ORV_ASSERT_MSG(it != sFreeRanges.end(), "containsItr != sFreeRanges.end()");
    ORV_ASSERT_MSG(it == sFreeRanges.end() || mSize <= it->mSize, "mSize <= containsItr->mSize");
    // Blocks that are not free after all are not taken twice: the range leaves memory.
    if (it == sFreeRanges.end() || start + mSize > it->start + it->mSize) {
        start = 0;
        return;
    }
    int end = start + mSize, freeEnd = it->start + it->mSize;
    // `start` and the end both lie within the run here, so equal sizes mean the same blocks.
    if (mSize == it->mSize) {
        sFreeRanges.erase(it);
    } else if (start == it->start) {
        it->start = (uint16_t)end;
        it->mSize = (uint16_t)(freeEnd - end);
    } else if (end == freeEnd) {
        it->mSize = (uint16_t)(start - it->start);
    } else {
        // Taken from the middle, the run splits: 20 blocks at 1040 out of 100 at 1000 leave 40 at
        // 1000 and 40 at 1060.
        sFreeRanges.insert(it, FreeRange{it->start, (uint16_t)(start - it->start)});
        it->start = (uint16_t)end;
        it->mSize = (uint16_t)(freeEnd - end);
    }
    sUsedRanges.push_front(this);
}

bool PsTex::UsedRange::AllocateUsedRange() {
    // The most recently placed first; never a render target, nor a range stamped with the
    // current use (the texture being selected).
    auto best = sUsedRanges.end();
    int bestWaste = kGsBlocks;
    for (auto it = sUsedRanges.begin(); it != sUsedRanges.end(); ++it) {
        UsedRange *v = *it;
        if (v->mSize < mSize || v->mLocked || v->mLastUsed == sLastUsed) continue;
        int waste = v->mSize - mSize;
        if (waste < bestWaste) {
            best = it;
            bestWaste = waste;
            if (!waste) break;
        }
    }
    if (best != sUsedRanges.end()) {
        UsedRange *v = *best;
        sEvictions++;
        start = v->start;
        // Start 0 makes the evicted texture's next AllocateVram place this range again and set its
        // load bit.
        v->start = 0;
        // The unused tail becomes free: 40 blocks taken from 64 at 2048 return 24 at 2088.
        ReturnVram(start + mSize, v->mSize - mSize);
        sUsedRanges.erase(best);
        sUsedRanges.push_front(this);
        return true;
    }
#ifdef ORV_DEBUG
    if (sWarnOnClear) {
        static String sLast;
        NotifyOnce(sLast, MakeString("Could not swap vram for\n%s size %d", PathName(mOwner), (int)mSize));
    }
#endif
    sEvictions++;
    // Dropping the other ranges joins their blocks into larger runs, so the second search can
    // succeed where the first failed.
    ClearVram(true);
    if (AllocateFreeRange()) return true;
    // Larger than everything outside render targets: never placed at block 0 (the frame
    // buffer), but reported, and its texture is drawn without it.
    static String sLastFail;
    NotifyOnce(sLastFail, MakeString("Could not place vram for\n%s size %d", PathName(mOwner), (int)mSize));
    start = 0;
    return false;
}

void PsTex::UsedRange::ReturnVram(int start, int size) {
    if (size <= 0) return;
    auto next = sFreeRanges.begin();
    while (next != sFreeRanges.end() && next->start <= start) ++next;
    auto prev = next == sFreeRanges.begin() ? sFreeRanges.end() : std::prev(next);
    // Joins the blocks with the runs on either side: returning 20 at 120 between 20 at 100 and 10
    // at 140 leaves one run of 50 at 100.
    if (prev != sFreeRanges.end() && prev->start + prev->mSize == start) {
        prev->mSize = (uint16_t)(prev->mSize + size);
        if (next != sFreeRanges.end() && start + size == next->start) {
            prev->mSize = (uint16_t)(prev->mSize + next->mSize);
            sFreeRanges.erase(next);
        }
    } else if (next != sFreeRanges.end() && start + size == next->start) {
        next->start = (uint16_t)start;
        next->mSize = (uint16_t)(next->mSize + size);
    } else {
        sFreeRanges.insert(next, FreeRange{(uint16_t)start, (uint16_t)size});
    }
}

void PsTex::UsedRange::FreeVram() {
    // A range that is not resident owns no blocks, so a repeated call does nothing.
    if (!start) return;
    ReturnVram(start, mSize);
    start = 0;
    sUsedRanges.remove(this);
}

void PsTex::BeginDrawing() {
    for (auto it = sUsedRanges.begin(); it != sUsedRanges.end();) {
        // The iterator steps on first because FreeVram removes this node from the list.
        UsedRange *r = *it++;
        // Stamps wrap after 2^32 selections: older means behind by less than half the circle.
        if (!r->mLocked && (int32_t)(r->mLastUsed - sDrawingUsed) < 0) r->FreeVram();
    }
    sDrawingUsed = sLastUsed;
}

void PsTex::ClearVram(bool keepInUse) {
    sFreeRanges.clear();
    sFreeRanges.push_back(FreeRange{(uint16_t)FirstBlock(), (uint16_t)NumTotalBlocks()});
    UsedList kept;
    // Without keepInUse even locked ranges lose their blocks. The kept ones are collected first
    // because AllocateKnownRange adds to sUsedRanges itself, which also reverses their order.
    for (UsedRange *r : sUsedRanges) {
        if (keepInUse && (r->mLastUsed == sLastUsed || r->mLocked)) kept.push_back(r);
        else r->start = 0;
    }
    sUsedRanges.clear();
    for (UsedRange *r : kept) r->AllocateKnownRange();
}

bool PsTex::AllocateVram() {
    bool placed = true;
    int index = mFirstIndex;
    for (UsedRange &r : mRanges) {
        r.mOwner = this;
        // Checked at each range's own turn, since placing an earlier one may have evicted a later
        // one that still had an old stamp.
        if (!r.start) {
            // Without a palette or depth range the first index is 1, so placing level 0 sets bit 1
            // (value 2).
            if (r.AllocateFreeRange() || r.AllocateUsedRange()) mLoadMask |= 1 << index;
            else placed = false;
            SetBase(index, r.start);
        }
        // Stamped before the next range is placed, so that one cannot evict this one.
        r.mLastUsed = sLastUsed;
        index++;
    }
    return placed;
}

void PsTex::DestroySurface() {
    // The blocks go back before the elements vanish, or sUsedRanges would keep dangling pointers.
    for (UsedRange &r : mRanges) r.FreeVram();
    mRanges.clear();
}
