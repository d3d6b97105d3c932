/*
 * Gathers live blocks into rows by tag and heap, sorts the rows, and prints how two such tables
 * differ. Update adds one block at a time, by a linear search for its row. DiffTblReport sorts
 * both tables by name and walks them side by side, which works because the sort and the comparison
 * use the same order: tag, then heap.
 */
#include "utl/MemTrackBlockStatTable.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/TextStream.h"
#include <algorithm>
#include <cstring>

namespace {
bool NameLess(const BlockStat &a, const BlockStat &b) {
    int c = strcmp(a.mName, b.mName);
    return c ? c < 0 : a.mHeap < b.mHeap;
}

// Largest first; equal sizes fall back to tag and heap, which keeps the listing stable between
// reports.
bool SizeGreater(const BlockStat &a, const BlockStat &b) {
    if (a.mActSize != b.mActSize) return a.mActSize > b.mActSize;
    return NameLess(a, b);
}

// Must order rows exactly as NameLess does, or the merge in DiffTblReport would pair the wrong
// rows. The heaps are unsigned char, so the subtraction cannot overflow.
int Compare(const BlockStat &a, const BlockStat &b) {
    int c = strcmp(a.mName, b.mName);
    if (c) return c;
    return (int)a.mHeap - (int)b.mHeap;
}
}

BlockStatTable::BlockStatTable(bool keyBySize)
    : mMaxStats(kMaxStats), mNumStats(0), mKeyBySize(keyBySize) {}

void BlockStatTable::Update(const char *name, unsigned char heap, int reqBytes, int actBytes) {
    for (int i = 0; i < mNumStats; i++) {
        BlockStat &s = mStats[i];
        if (s.mHeap != heap || strcmp(s.mName, name) != 0) continue;
        // In this mode a row holds one requested size, so its maximum doubles as the key. Requests
        // of 16, 16 and 32 bytes under one tag make two rows with counts 2 and 1; otherwise they
        // make one row with count 3, 64 bytes and maximum 32.
        if (mKeyBySize && s.mMaxReqSize != reqBytes) continue;
        s.mReqSize += reqBytes;
        s.mActSize += actBytes;
        if (reqBytes > s.mMaxReqSize) s.mMaxReqSize = reqBytes;
        s.mCount++;
        return;
    }
    // A full table still updates the rows it has; only a block that needs a new row is dropped.
    if (mNumStats >= mMaxStats) {
        DebugFail("Stack overflow in BlockStatTable!");
        return;
    }
    // The row keeps the name pointer, not a copy, so the string must outlive the table.
    mStats[mNumStats++] = {name, reqBytes, actBytes, reqBytes, 1, heap};
}

BlockStat &BlockStatTable::GetBlockStat(int iStat) {
    ORV_ASSERT(( 0) <= (iStat) && (iStat) < ( mNumStats));
    if (iStat < 0 || iStat >= mNumStats) iStat = 0;
    return mStats[iStat];
}

void BlockStatTable::SortBySize() { std::sort(mStats, mStats + mNumStats, SizeGreater); }

void BlockStatTable::SortByName() { std::sort(mStats, mStats + mNumStats, NameLess); }

// Reorders both tables in place, so row indexes and references taken before the call no longer
// match.
void DiffTblReport(BlockStatTable &current, BlockStatTable &previous, TextStream &ts) {
    current.SortByName();
    previous.SortByName();
    int i = 0, j = 0;
    while (i < current.NumStats() || j < previous.NumStats()) {
        const char *name;
        int count, bytes;
        // An exhausted table loses every comparison, so the rest of the other one is drained.
        int order = i == current.NumStats()    ? 1
                    : j == previous.NumStats() ? -1
                                               : Compare(current.GetBlockStat(i), previous.GetBlockStat(j));
        if (order < 0) {
            BlockStat &c = current.GetBlockStat(i++);
            name = c.mName;
            count = c.mCount;
            bytes = c.mReqSize;
        } else if (order > 0) {
            // The row has gone since the previous table: 3 blocks of 100 bytes in total print as
            // -3 and -100.
            BlockStat &p = previous.GetBlockStat(j++);
            name = p.mName;
            count = -p.mCount;
            bytes = -p.mReqSize;
        } else {
            BlockStat &c = current.GetBlockStat(i++);
            BlockStat &p = previous.GetBlockStat(j++);
            name = c.mName;
            count = c.mCount - p.mCount;
            bytes = c.mReqSize - p.mReqSize;
        }
        // Rows without change are left out. Going from 3 blocks of 48 bytes in total to 5 of 80
        // prints 2 and 32.
        if (count || bytes) ts << MakeString("  %-30s %8d %8d\n", name, count, bytes);
    }
}
