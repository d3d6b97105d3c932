/*
 * Serves archive reads from whole cached blocks. AddTask queues a task under its block; Poll,
 * called repeatedly, completes the read in flight, copies cached blocks out to their waiting tasks
 * and starts the next read, demand before read-ahead. Both queues stay in disc order, and
 * mBlockBeingRead marks the one buffer the drive is filling, which is neither handed out nor
 * replaced. Init must come first, since it gives the blocks their buffers. CDRead maps a part and
 * sector to a disc address through a table of start sectors filled on first use.
 */
#include "os/BlockMgr.h"
#include "os/Archive.h"
#include "os/Debug.h"
#include "platform/cdvd/CdvdRead.h"
#include "platform/ee/Clock.h"
#include <cstring>
#include <vector>

BlockMgr TheBlockMgr;
int Block::sCurrTimestamp = 0;

namespace {

const int kSectorsPerBlock = kBlockSize / kCdSectorSize;
const unsigned int kNoStartSector = 0xFFFFFFFFu;

// The drive fills these directly, so they start on a 64-byte cache line boundary.
alignas(64) char gBuffers[kNumBlockBuffers][kBlockSize];
int gCurrBuffNum = 0;
std::vector<unsigned int> gStartSectors;

char *GetFreeBuffer() {
    ORV_ASSERT_MSG(gCurrBuffNum < kNumBlockBuffers, "gCurrBuffNum < kNumBlockBuffers");
    if (gCurrBuffNum >= kNumBlockBuffers) return nullptr;
    return gBuffers[gCurrBuffNum++];
}

template <class L> typename L::iterator FindRequest(L &list, int part, int block) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->Matches(part, block)) return it;
    return list.end();
}

// Puts a request at its place in disc order.
void InsertSorted(std::list<BlockRequest> &list, const BlockRequest &r) {
    // Stops at the first entry lying beyond the new one; duplicates are for the caller to rule
    // out.
    auto it = list.begin();
    while (it != list.end() && !it->Exceeds(r.mArkfileNum, r.mBlockNum)) ++it;
    list.insert(it, r);
}

} // namespace

Block::Block() : mBuffer(nullptr), mArkfileNum(-1), mBlockNum(-1), mTimestamp(0) {}

// The bytes from mStart up to but not including mEnd are copied. On false nothing was copied and
// the file was not told, so the task still has to wait for its block.
bool AsyncTask::FillData() {
    char *data = TheBlockMgr.GetBlockData(mArkfileNum, mBlockNum, mFile ? mFile->ReadAhead() : 0);
    if (!data) return false;
    memcpy(mDest, data + mStart, (size_t)(mEnd - mStart));
    if (mFile) mFile->TaskDone(mEnd - mStart);
    return true;
}

BlockMgr::BlockMgr() : mBlockBeingRead(nullptr), mSectorsPerBlock(kSectorsPerBlock), mRetries(0), mInit(false) {}

void BlockMgr::Init() {
    mSectorsPerBlock = kSectorsPerBlock;
    // The buffers are handed out once; a later start empties the blocks and the queues.
    for (Block &b : mBlocks) {
        if (!mInit) b.mBuffer = GetFreeBuffer();
        b.mArkfileNum = b.mBlockNum = -1;
        // Distinct rising stamps make the first replacements go through the blocks in array order.
        b.UpdateTimestamp();
    }
    mInit = true;
    mRequests.clear();
    mReadAheadRequests.clear();
    mBlockBeingRead = nullptr;
    mRetries = 0;
}

void BlockMgr::GetAssociatedBlocks(unsigned int offset, int bytes, int &first, int &count, int &blockSize) {
    blockSize = kBlockSize;
    first = (int)(offset / kBlockSize);
    // r is what spills past the first block. For offset 65000 and 1000 bytes, first is 0 and r =
    // 1000 + 65000 - 65536 = 464, so count is 0 + 1, plus 1 for the remainder: 2 blocks. A read of
    // 0 bytes still counts as 1 block.
    int r = bytes + (int)(offset % kBlockSize) - kBlockSize;
    if (r < 1) {
        count = 1;
    } else {
        count = r / kBlockSize + 1;
        if (r % kBlockSize) count++;
    }
}

Block *BlockMgr::FindBlock(int part, int block) {
    for (Block &b : mBlocks)
        if (b.Matches(part, block)) return &b;
    return nullptr;
}

// The block stamped last is passed over as well as the one being read. Before Init all stamps and
// the counter are 0, so no block qualifies and null keeps Poll from reading into a missing buffer.
Block *BlockMgr::FindLRUBlock() {
    Block *lru = nullptr;
    int now = Block::GetCurrTimestamp();
    for (Block &b : mBlocks) {
        if (&b == mBlockBeingRead || b.mTimestamp >= now) continue;
        if (!lru || b.mTimestamp < lru->mTimestamp) lru = &b;
    }
    return lru;
}

char *BlockMgr::GetBlockData(int part, int block, int readAhead) {
    // Read-ahead is queued even when the block itself turns out not to be cached. Stamping the
    // block afterwards leaves it newer than the neighbours ReadAheadBlocks has just refreshed.
    if (readAhead > 0) ReadAheadBlocks(part, block + 1, readAhead);
    Block *b = FindBlock(part, block);
    if (!b || b == mBlockBeingRead) return nullptr;
    b->UpdateTimestamp();
    return b->mBuffer;
}

void BlockMgr::AddTask(const AsyncTask &task) {
    auto it = mRequests.begin();
    for (; it != mRequests.end(); ++it) {
        if (it->Matches(task.mArkfileNum, task.mBlockNum)) {
            it->mTasks.push_back(task);
            break;
        }
        if (it->Exceeds(task.mArkfileNum, task.mBlockNum)) {
            BlockRequest r{task.mArkfileNum, task.mBlockNum, {task}};
            mRequests.insert(it, r);
            break;
        }
    }
    if (it == mRequests.end()) mRequests.push_back(BlockRequest{task.mArkfileNum, task.mBlockNum, {task}});
    // If the read-ahead is in flight, its entry stays; Poll looks in the demand queue first when
    // the read ends, so the new task is served by it.
    auto ahead = FindRequest(mReadAheadRequests, task.mArkfileNum, task.mBlockNum);
    // The block is wanted now; a read-ahead of it already in flight still serves the demand.
    if (ahead != mReadAheadRequests.end() && !(mBlockBeingRead && mBlockBeingRead->Matches(task.mArkfileNum, task.mBlockNum)))
        mReadAheadRequests.erase(ahead);
}

void BlockMgr::ReadAheadBlocks(int part, int firstBlock, int count) {
    for (int b = firstBlock; b < firstBlock + count; b++) {
        Block *cached = FindBlock(part, b);
        if (cached) {
            // A cached block is about to be wanted, so a fresh stamp keeps it from being the next
            // one replaced.
            cached->UpdateTimestamp();
            continue;
        }
        if (!TheArchive || !TheArchive->IsValidBlock(part, b)) continue;
        if (FindRequest(mRequests, part, b) != mRequests.end()) continue;
        if (FindRequest(mReadAheadRequests, part, b) != mReadAheadRequests.end()) continue;
        InsertSorted(mReadAheadRequests, BlockRequest{part, b, {}});
    }
}

// Drops the file's tasks so that no queue points to it any more. A request in flight stays even
// with no tasks left, because Poll expects to find an entry for the block when its read ends.
void BlockMgr::KillBlockRequests(ArkFile *file) {
    for (auto it = mRequests.begin(); it != mRequests.end();) {
        it->mTasks.remove_if([file](const AsyncTask &t) { return t.mFile == file; });
        bool inFlight = mBlockBeingRead && mBlockBeingRead->Matches(it->mArkfileNum, it->mBlockNum);
        if (it->mTasks.empty() && !inFlight) it = mRequests.erase(it);
        else ++it;
    }
}

void BlockMgr::GiveUpRead() {
    Block *b = mBlockBeingRead;
    mBlockBeingRead = nullptr;
    mRetries = 0;
    if (!b) return;
    int part = b->mArkfileNum, block = b->mBlockNum;
    // The buffer may be partly filled, so the block loses its identity before anyone can find it
    // in the cache. The part and block were saved first, to find the queue entries.
    b->mArkfileNum = b->mBlockNum = -1;
    auto ahead = FindRequest(mReadAheadRequests, part, block);
    if (ahead != mReadAheadRequests.end()) mReadAheadRequests.erase(ahead);
    auto req = FindRequest(mRequests, part, block);
    if (req == mRequests.end()) return;
    std::list<AsyncTask> tasks;
    tasks.swap(req->mTasks);
    mRequests.erase(req);
    for (AsyncTask &t : tasks)
        if (t.mFile) t.mFile->TaskFailed();
    // The files' reads have ended short; the report comes last so that a caller that catches it
    // finds the cache whole.
    if (!tasks.empty()) TheDebug.Fail(" CAN'T RECOVER FROM CD ERROR, BAILING OUT\n");
}

void BlockMgr::StartRead(Block *victim, int part, int block) {
    mBlockBeingRead = victim;
    victim->mArkfileNum = part;
    victim->mBlockNum = block;
    int r = CDRead(part, block * mSectorsPerBlock, mSectorsPerBlock, victim->mBuffer);
    if (r != 0) {
        TheDebug << MakeString("CD READING ERROR: %x\n", r);
        // The buffer holds nothing of the block.
        victim->mArkfileNum = victim->mBlockNum = -1;
        mBlockBeingRead = nullptr;
        if (++mRetries > kMaxBlockReadRetries) {
            // GiveUpRead finds the waiting tasks through the block being read, so the identity
            // just cleared is put back for it. Below the retry limit the request simply stays
            // queued and a later Poll tries again.
            mBlockBeingRead = victim;
            victim->mArkfileNum = part;
            victim->mBlockNum = block;
            GiveUpRead();
        }
        return;
    }
    victim->UpdateTimestamp();
}

// Does not wait for the drive: it returns while a read is running, and starts at most one new
// read.
void BlockMgr::Poll() {
    if (mBlockBeingRead) {
        if (!CDReadDone()) return;
        int error = CDGetError();
        if (error != 0) {
            TheDebug << MakeString(" CD READING ERROR!!!  %x\n", error);
            // With a limit of 5, the sixth failure in a row gives up: the first try and 5 repeats.
            // Failed starts in StartRead add to the same count.
            if (++mRetries > kMaxBlockReadRetries) {
                GiveUpRead();
                return;
            }
            Block *b = mBlockBeingRead;
            if (CDRead(b->mArkfileNum, b->mBlockNum * mSectorsPerBlock, mSectorsPerBlock, b->mBuffer) != 0) GiveUpRead();
            return;
        }
        mRetries = 0;
        Block *b = mBlockBeingRead;
        b->UpdateTimestamp();
        auto req = FindRequest(mRequests, b->mArkfileNum, b->mBlockNum);
        // Cleared before the tasks run, since GetBlockData refuses the block being read and
        // FillData would copy nothing.
        mBlockBeingRead = nullptr;
        if (req != mRequests.end()) {
            std::list<AsyncTask> tasks;
            tasks.swap(req->mTasks);
            mRequests.erase(req);
            for (AsyncTask &t : tasks) t.FillData();
        } else {
            auto ahead = FindRequest(mReadAheadRequests, b->mArkfileNum, b->mBlockNum);
            ORV_ASSERT_MSG(ahead != mReadAheadRequests.end(), "request != mReadAheadRequests.end()");
            if (ahead != mReadAheadRequests.end()) mReadAheadRequests.erase(ahead);
        }
    }
    // Demand requests whose block came into the cache meanwhile need no disc read.
    while (!mRequests.empty() && FindBlock(mRequests.front().mArkfileNum, mRequests.front().mBlockNum)) {
        std::list<AsyncTask> tasks;
        tasks.swap(mRequests.front().mTasks);
        mRequests.pop_front();
        for (AsyncTask &t : tasks) t.FillData();
    }
    if (mRequests.empty() && mReadAheadRequests.empty()) return;
    Block *victim = FindLRUBlock();
    if (!victim) return;
    int part = -1, block = -1;
    if (!mRequests.empty()) {
        part = mRequests.front().mArkfileNum;
        block = mRequests.front().mBlockNum;
    } else {
        // Read-ahead gets the drive only when no demand waits. Entries cached since they were
        // queued are dropped here.
        while (!mReadAheadRequests.empty()) {
            const BlockRequest &r = mReadAheadRequests.front();
            if (!FindBlock(r.mArkfileNum, r.mBlockNum)) {
                part = r.mArkfileNum;
                block = r.mBlockNum;
                break;
            }
            mReadAheadRequests.pop_front();
        }
        if (part < 0) return;
    }
    ORV_ASSERT_MSG(block != -1, "blocknum != -1");
    StartRead(victim, part, block);
}

void BlockMgr::WaitForRead() {
    if (mBlockBeingRead) sceCdSync(0);
    else ClockSpin();
}

// ---- The disc reads.

bool CDFindPart(const Archive &archive, int part, unsigned int &startSector, unsigned int &bytes, String &name) {
    startSector = bytes = 0;
    char qualified[256];
    FileQualifiedFilename(qualified, sizeof(qualified), archive.PartName(part).c_str());
    // The disc search takes the path from its first backslash on, without the device in front.
    // With no backslash, name is the whole path and the search fails.
    const char *found = strchr(qualified, '\\');
    name = found ? found : qualified;
    sceCdlFILE info;
    if (!found || !sceCdSearchFile(&info, found)) return false;
    startSector = info.lsn;
    bytes = info.size;
    return true;
}

// The sector counts from the start of the part. The first call looks up all the parts; one that is
// missing keeps kNoStartSector, so its reads return 1 while other parts can still be read.
int CDRead(int part, int sector, int sectors, void *buffer) {
    if (!TheArchive || part < 0 || part >= TheArchive->NumArkfiles()) return 1;
    if (gStartSectors.empty()) {
        gStartSectors.assign(TheArchive->NumArkfiles(), kNoStartSector);
        for (int i = 0; i < TheArchive->NumArkfiles(); i++) {
            unsigned int start, bytes;
            String name;
            if (!CDFindPart(*TheArchive, i, start, bytes, name)) {
                TheDebug.Fail(MakeString("%s NOT FOUND!!!", name.c_str()));
                continue;
            }
            TheDebug << MakeString("Arkfile(%s) start sector = %u\n", name.c_str(), start);
            gStartSectors[i] = start;
        }
    }
    if (gStartSectors[part] == kNoStartSector) return 1;
    sceCdRMode mode = {255, SCECdSpinNom, SCECdSecS2048, 0};
    return sceCdRead(gStartSectors[part] + (unsigned int)sector, (unsigned int)sectors, buffer, &mode) ? 0 : 1;
}

bool CDReadDone() { return sceCdSync(1) == 0; }

int CDGetError() { return sceCdGetError(); }

// The table has one entry for each part of the archive that filled it, so it must be emptied
// before reading from another; the next CDRead fills it again.
void CDResetStartSectors() { gStartSectors.clear(); }
