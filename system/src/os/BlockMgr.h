#pragma once
#include "utl/Str.h"
#include <list>

class Archive;
class ArkFile;

// The block cache under the archive: archive reads become tasks on 64 KB blocks of the part
// files; tasks whose block is cached are served at once, the others wait as block requests in
// disc order; one disc read is in flight at a time; blocks may be read ahead. Eight buffers,
// least recently used replaced.

const int kBlockSize = 65536;
const int kNumBlockBuffers = 8;
// A block that reads with an error is read again this many times, then given up.
const int kMaxBlockReadRetries = 5;

class Block {
public:
    Block();
    bool Matches(int part, int block) const { return mArkfileNum == part && mBlockNum == block; }
    void UpdateTimestamp() { mTimestamp = ++sCurrTimestamp; }
    static int GetCurrTimestamp() { return sCurrTimestamp; }

    char *mBuffer;
    int mArkfileNum;
    int mBlockNum;
    int mTimestamp;
    static int sCurrTimestamp;
};

struct AsyncTask {
    int mArkfileNum;
    int mBlockNum;
    int mStart;
    int mEnd;
    char *mDest;
    ArkFile *mFile;
    // Copies the task's bytes when its block is cached; false otherwise.
    bool FillData();
};

struct BlockRequest {
    int mArkfileNum;
    int mBlockNum;
    std::list<AsyncTask> mTasks;
    bool Matches(int part, int block) const { return mArkfileNum == part && mBlockNum == block; }
    // The request lies after (part, block) in disc order.
    bool Exceeds(int part, int block) const {
        return part < mArkfileNum || (part == mArkfileNum && block < mBlockNum);
    }
};

class BlockMgr {
public:
    BlockMgr();
    void Init();
    static void GetAssociatedBlocks(unsigned int offset, int bytes, int &first, int &count, int &blockSize);
    // The block's buffer when it is cached and not being read, else null.
    char *GetBlockData(int part, int block, int readAhead);
    void AddTask(const AsyncTask &task);
    void ReadAheadBlocks(int part, int firstBlock, int count);
    void KillBlockRequests(ArkFile *file);
    void Poll();
    Block *FindBlock(int part, int block);
    Block *FindLRUBlock();
    // Waits for the read in flight (the drive's sync lets the clock run); at once when none is.
    void WaitForRead();

    bool Reading() const { return mBlockBeingRead != nullptr; }
    int NumDemandRequests() const { return (int)mRequests.size(); }
    int NumReadAheadRequests() const { return (int)mReadAheadRequests.size(); }
    const Block &BlockAt(int i) const { return mBlocks[i]; }

private:
    void StartRead(Block *victim, int part, int block);
    // Gives up the block being read: its waiting tasks end short.
    void GiveUpRead();

    std::list<BlockRequest> mRequests;
    std::list<BlockRequest> mReadAheadRequests;
    Block mBlocks[kNumBlockBuffers];
    Block *mBlockBeingRead;
    int mSectorsPerBlock;
    int mRetries;
    bool mInit;
};

extern BlockMgr TheBlockMgr;

// Where part `part` of `archive` lies on the disc and how many bytes it holds; false, with its
// name, when the disc has no such file.
bool CDFindPart(const Archive &archive, int part, unsigned int &startSector, unsigned int &bytes, String &name);
// The disc reads of the part files: 0 when a read of the sectors started.
int CDRead(int part, int sector, int sectors, void *buffer);
bool CDReadDone();
int CDGetError();
// Forgets where the parts start (a new archive, a new disc).
void CDResetStartSectors();
