#pragma once
#include "utl/MemTrackBlockStat.h"

class TextStream;

// Live memory summed by tag and heap, rebuilt for each report.
class BlockStatTable {
public:
    enum { kMaxStats = 1024 };

    explicit BlockStatTable(bool keyBySize = false);
    void Update(const char *name, unsigned char heap, int reqBytes, int actBytes);
    void Clear() { mNumStats = 0; }
    BlockStat &GetBlockStat(int iStat);
    int NumStats() const { return mNumStats; }
    // Total actual bytes, largest first.
    void SortBySize();
    // Tag by strcmp, then heap.
    void SortByName();

private:
    BlockStat mStats[kMaxStats];
    int mMaxStats;
    int mNumStats;
    bool mKeyBySize;
};

// The change from `previous` to `current`, one row per tag and heap that changed.
void DiffTblReport(BlockStatTable &current, BlockStatTable &previous, TextStream &ts);
