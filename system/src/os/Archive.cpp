/*
 * Loads the archive's header into memory, finds files in it by hashed directory and name, and
 * serves their bytes through the block cache. ArkHeaderRead parses and checks the header, and
 * Archive::Read puts it in place only once the checks have passed, so lookups can index its tables
 * directly. GetFileInfo turns an entry's offset, counted through the parts in order, into a part
 * and an offset within it. ArkFile takes these at construction, so TheArchive must be set by then.
 * Its ReadAsync cuts a request into one task per block, and the tasks report back through TaskDone
 * and TaskFailed, which count down until ReadDone sees none outstanding.
 */
#include "os/Archive.h"
#include "os/BlockMgr.h"
#include "os/Debug.h"
#include "os/System.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include <algorithm>
#include <cstring>
#include <memory>

Archive *TheArchive = nullptr;

namespace {

// A header larger than this is not one.
const int kMaxHeaderBytes = 64 << 20;

// The bytes left in a header of `size` after the position.
int Left(BinStream &s, int size) { return size - s.Tell(); }

// `unit` is the number of header bytes one counted item takes. Dividing the bytes left, instead of
// multiplying the count, cannot overflow: with 100 bytes left and a unit of 20, a count of 5
// passes and 6 does not. Callers size vectors by the result, so this check also bounds what they
// allocate.
bool ReadCount(BinStream &s, int size, int unit, int &count, const char *what, String &error) {
    if (Left(s, size) < 4) {
        error = MakeString("the header ends before its %s", what);
        return false;
    }
    s >> count;
    if (count < 0 || (unit > 0 && count > Left(s, size) / unit)) {
        error = MakeString("its %s count %d does not fit the header", what, count);
        return false;
    }
    return true;
}

} // namespace

// Both vectors are swapped in only after every check, so a failure leaves the caller's data and
// this table as they were. On success the caller gets the previous contents back.
bool ArkHash::Set(std::vector<char> &blob, std::vector<int> &table, String &error) {
    if (table.empty()) {
        error = "its hash table has no slots";
        return false;
    }
    // The closing NUL bounds strcmp for every offset inside the blob. An empty blob passes here,
    // but then any slot other than 0 fails the range check below.
    if (!blob.empty() && blob.back() != 0) {
        error = "its last name is not terminated";
        return false;
    }
    bool empty = false;
    for (size_t i = 0; i < table.size(); i++) {
        int off = table[i];
        // Offset 0 means an empty slot, so a name that began at the first byte of the blob could
        // not be reached.
        if (off == 0) {
            empty = true;
        } else if (off < 0 || off >= (int)blob.size()) {
            error = MakeString("slot %d names offset %d, outside the %d bytes of names", (int)i, off, (int)blob.size());
            return false;
        }
    }
    // A lookup of an absent name probes until an empty slot.
    if (!empty) {
        error = "its hash table has no empty slot";
        return false;
    }
    mBlob.swap(blob);
    mTable.swap(table);
    return true;
}

// Linear probing from the hashed slot, wrapping at the end: in a table of 5, a name hashed to slot
// 4 is looked for in 4, 0, 1 and so on. The slot number itself is the result, because file entries
// refer to names by slot.
int ArkHash::GetHashValue(const char *name) const {
    int size = (int)mTable.size();
    if (!name || size == 0) return -1;
    int slot = HashString(name, size);
    ORV_ASSERT_MSG(slot < size, "hashIdx < mTableSize");
    // Every probe meets an empty slot within one lap: Set keeps no full table.
    for (int probes = 0; probes < size; probes++) {
        const char *at = Name(slot);
        if (!at) return -1;
        if (strcmp(at, name) == 0) return slot;
        slot = slot + 1 == size ? 0 : slot + 1;
    }
    return -1;
}

// Reads in stored order: version, part count, part size count, part sizes, name bytes, hash slots,
// file entries. `out` is written only at the very end, so a failure leaves it untouched. `version`
// starts at 0, which is what the caller sees when the header is too short to hold one.
bool ArkHeaderRead(BinStream &s, int size, ArkHeader &out, String &error, int &version) {
    version = 0;
    if (size < 4) {
        error = "it is shorter than its version";
        return false;
    }
    s >> version;
    if (version != kArchiveVersion) {
        error = MakeString("unsupported archive version %d", version);
        return false;
    }
    int parts, sizes;
    if (!ReadCount(s, size, 4, parts, "part", error)) return false;
    if (!ReadCount(s, size, 4, sizes, "part size", error)) return false;
    if (sizes != parts) {
        error = MakeString("it has %d parts but %d part sizes", parts, sizes);
        return false;
    }
    std::vector<unsigned int> partSizes(parts);
    for (unsigned int &p : partSizes) s >> p;
    int blobSize;
    if (!ReadCount(s, size, 1, blobSize, "name byte", error)) return false;
    std::vector<char> blob(blobSize);
    if (blobSize) s.Read(blob.data(), blobSize);
    int tableSize;
    if (!ReadCount(s, size, 4, tableSize, "hash slot", error)) return false;
    std::vector<int> table(tableSize);
    for (int &t : table) s >> t;
    ArkHash hash;
    if (!hash.Set(blob, table, error)) return false;
    int entries;
    // An entry is five fields of 4 bytes, hence 20.
    if (!ReadCount(s, size, 20, entries, "file entry", error)) return false;
    std::vector<FileEntry> list(entries);
    uint64_t total = 0;
    std::vector<uint64_t> ends(parts);
    // Running ends of the parts: sizes 100 and 50 give 100 and 150. The sum is 64 bits wide
    // because several 32-bit sizes can add up to more than 32 bits hold.
    for (int i = 0; i < parts; i++) ends[i] = total += partSizes[i];
    for (int i = 0; i < entries; i++) {
        FileEntry &e = list[i];
        s >> e.mOffset >> e.mFileNameIdx >> e.mDirIdx >> e.mSize >> e.mUCSize;
        if (!hash.Name(e.mFileNameIdx) || !hash.Name(e.mDirIdx)) {
            error = MakeString("file entry %d names an empty or missing slot", i);
            return false;
        }
        if (e.mSize < 0 || e.mUCSize < 0) {
            error = MakeString("file entry %d has a negative size", i);
            return false;
        }
        // The file lies whole inside the part that holds its first byte; an empty file may
        // sit at the very end.
        auto part = std::upper_bound(ends.begin(), ends.end(), (uint64_t)e.mOffset);
        // upper_bound gives the first end greater than the offset. With ends 100 and 150, offset
        // 100 belongs to the second part, where a size of 50 fits and 51 does not.
        bool inside = part != ends.end() ? (uint64_t)e.mOffset + (uint64_t)e.mSize <= *part
                                         : e.mSize == 0 && e.mOffset == total && parts > 0;
        if (!inside) {
            error = MakeString("file entry %d lies outside the parts", i);
            return false;
        }
        // GetFileInfo searches by bisection, which needs the entries sorted by directory slot,
        // then name slot. Equal neighbours pass this test, and the lookup then finds the first of
        // them.
        if (i > 0 && e < list[i - 1]) {
            error = MakeString("file entry %d is out of order", i);
            return false;
        }
    }
    // One look at the stream covers all the reads above, before anything reaches `out`.
    if (s.Fail()) {
        error = "it ends early";
        return false;
    }
    out.mArkfileSizes.swap(partSizes);
    out.mHash = std::move(hash);
    out.mEntries.swap(list);
    return true;
}

// When Read reports a failure and returns, the header stays empty, with no parts and no entries.
// ArchiveReInit recognises a failed load by that.
Archive::Archive(const char *basename) : mBasename(basename ? basename : "") { Read(); }

// Takes the header in with a single read and parses it from memory, so the counts can be checked
// against a known size.
void Archive::Read() {
    TheDebug << "Reading the archive\n";
    String name = MakeString("%s.hdr", mBasename.c_str());
    std::unique_ptr<File> file(NewFile(name.c_str(), FILE_OPEN_READ | FILE_OPEN_NOARK));
    ORV_ASSERT_MSG(file, "!arkhdr.Fail()");
    if (!file) {
        TheDebug.Fail(MakeString("Can't open the archive header %s", name.c_str()));
        return;
    }
    int size = file->Size();
    // Checked before the buffer is allocated: 64 << 20 is 67108864 bytes, which is still accepted.
    if (size < 0 || size > kMaxHeaderBytes) {
        TheDebug.Fail(MakeString("%s: corrupt archive header: %d bytes", name.c_str(), size));
        return;
    }
    std::vector<char> bytes(size);
    int got = size ? file->Read(bytes.data(), size) : 0;
    file.reset();
    if (got != size) {
        TheDebug.Fail(MakeString("%s: corrupt archive header: read %d of %d bytes", name.c_str(), got, size));
        return;
    }
    BufStream s(bytes.data(), size, true);
    String error;
    int version = 0;
    ArkHeader header;
    if (!ArkHeaderRead(s, size, header, error, version)) {
        // A header under 4 bytes leaves the version at 0, which also differs from kArchiveVersion.
        // The size test keeps it from being reported as an unsupported version 0.
        if (version != kArchiveVersion && size >= 4) {
            TheDebug.Fail(MakeString(" ERROR: %s  unsupported archive version %d", mBasename.c_str(), version));
        } else {
            TheDebug.Fail(MakeString("%s: corrupt archive header: %s", name.c_str(), error.c_str()));
        }
        return;
    }
    // Every part must hold the bytes the header gives it: a short one (cut off, or a header
    // that claims more) would be read past its end, and its entries come out wrong.
    if (UsingCD()) {
        for (int i = 0; i < (int)header.mArkfileSizes.size(); i++) {
            unsigned int start, bytes;
            String part;
            if (!CDFindPart(*this, i, start, bytes, part)) {
                TheDebug.Fail(MakeString("%s NOT FOUND!!!", part.c_str()));
                return;
            }
            // A part larger than the header states is accepted, since the entries stay within the
            // stated size.
            if (bytes < header.mArkfileSizes[i]) {
                TheDebug.Fail(MakeString("%s: part %d (%s) holds %u bytes, but the header gives it %u", name.c_str(), i,
                                         part.c_str(), bytes, header.mArkfileSizes[i]));
                return;
            }
        }
    }
    mHeader = std::move(header);
}

// Directory and name are looked up as separate strings, and from there only their slots are
// compared. The outputs are zeroed first, so they hold zeros whenever the result is false.
bool Archive::GetFileInfo(const char *path, int &part, unsigned int &offset, int &size, int &ucSize) const {
    part = 0;
    offset = 0;
    size = ucSize = 0;
    if (!path || !*path) return false;
    int nameIdx = mHeader.mHash.GetHashValue(FileGetName(path));
    int dirIdx = mHeader.mHash.GetHashValue(FileGetPath(path));
    if (nameIdx < 0 || dirIdx < 0) return false;
    FileEntry key = {0, nameIdx, dirIdx, 0, 0};
    auto it = std::lower_bound(mHeader.mEntries.begin(), mHeader.mEntries.end(), key);
    // lower_bound gives the first entry not less than the key, which may be another file, so both
    // slots are compared again.
    if (it == mHeader.mEntries.end() || it->mDirIdx != dirIdx || it->mFileNameIdx != nameIdx) return false;
    // Walks the parts until the one holding the offset. With parts of 100 and 50 bytes, offset 120
    // gives part 1 and offset 20. An empty file at 150 runs past both parts, steps back to part 1
    // and gets offset 50.
    unsigned long long start = 0;
    int n = NumArkfiles();
    int p = 0;
    while (p < n && start + mHeader.mArkfileSizes[p] <= it->mOffset) start += mHeader.mArkfileSizes[p++];
    // An empty file at the very end lies in the last part.
    if (p == n && it->mSize == 0 && n > 0) start -= mHeader.mArkfileSizes[--p];
    ORV_ASSERT_MSG(p < n, "arkfileNum < mNumArkfiles");
    if (p >= n) return false;
    part = p;
    offset = (unsigned int)(it->mOffset - start);
    size = it->mSize;
    ucSize = it->mUCSize;
    return true;
}

// The last block is the one holding the part's last byte: a part of exactly kBlockSize bytes has
// only block 0, and one byte more adds block 1. An empty part returns early because 0 - 1 would
// wrap to a huge unsigned value.
bool Archive::IsValidBlock(int part, int block) const {
    if (part < 0 || part >= NumArkfiles() || block < 0) return false;
    unsigned int partSize = mHeader.mArkfileSizes[part];
    if (partSize == 0) return false;
    return block <= (int)((partSize - 1) / kBlockSize);
}

String Archive::PartName(int part) const { return MakeString("%s_%i.ark", mBasename.c_str(), part); }

// An archive already in place is kept.
void ArchiveInit() {
    if (UsingCD() && !TheArchive) TheArchive = new Archive("gen/main");
    TheBlockMgr.Init();
}

// The new archive is built in full before the old one is deleted, so the old one can stay if the
// load fails. Without an old one, even an empty archive is installed.
void ArchiveReInit(const char *basename) {
    std::unique_ptr<Archive> next(new Archive(basename));
    // A header whose report came back (a notification) left the new archive empty.
    if (next->NumArkfiles() == 0 && next->Header().mEntries.empty() && TheArchive) return;
    delete TheArchive;
    TheArchive = next.release();
    CDResetStartSectors();
    TheBlockMgr.Init();
}

// ---- ArkFile.

ArkFile::ArkFile(const char *name, int flags)
    : mArkfileNum(0), mByteStart(0), mSize(0), mUCSize(0), mNumOutstandingTasks(0), mBytesRead(0), mTell(0),
      mFail(false), mReadAhead((flags >> FILE_OPEN_READAHEAD_SHIFT) & 7), mFilename(name ? name : "") {
    // A failed open does not throw: the file exists with mFail set, and ReadAsync then refuses.
    // The archive pointer is tested first because the lookup goes through it.
    if (!TheArchive || (flags & FILE_OPEN_WRITE) ||
        !TheArchive->GetFileInfo(FileMakePath(".", mFilename.c_str()), mArkfileNum, mByteStart, mSize, mUCSize)) {
        mFail = true;
    }
}

ArkFile::~ArkFile() {
    // Queued tasks point to this file and to the caller's buffer, so they must be withdrawn before
    // the file goes.
    if (mNumOutstandingTasks > 0) TheBlockMgr.KillBlockRequests(this);
}

// One read at a time: mBytesRead and mTell serve the read in progress, so a second request returns
// false until the first is done. At the end of the file even a request for 0 bytes returns false.
// True means the read was accepted, not that it has finished.
bool ArkFile::ReadAsync(void *buf, int bytes) {
    ORV_ASSERT_MSG(bytes >= 0, "iBytes >= 0");
    if (bytes < 0 || mFail || mTell == mSize || mNumOutstandingTasks > 0) return false;
    mBytesRead = 0;
    if (bytes == 0) return true;
    if (bytes > mSize - mTell) bytes = mSize - mTell;
    unsigned int start = mByteStart + (unsigned int)mTell;
    // Nothing is read past the end of the part: those bytes are another file's, or none.
    if (!TheArchive || mArkfileNum >= TheArchive->NumArkfiles() ||
        (uint64_t)start + (uint64_t)bytes > TheArchive->ArkfileSize(mArkfileNum)) {
        mFail = true;
        return false;
    }
    int first, count, blockSize;
    BlockMgr::GetAssociatedBlocks(start, bytes, first, count, blockSize);
    std::vector<AsyncTask> tasks;
    char *dest = (char *)buf;
    // If blocks were 100 bytes, 200 bytes from offset 250 would become bytes 50 to 100 of the
    // first block, 0 to 100 of the second and 0 to 50 of the third, laid end to end in the buffer.
    for (int i = 0; i < count; i++) {
        AsyncTask t;
        t.mArkfileNum = mArkfileNum;
        t.mBlockNum = first + i;
        t.mStart = i == 0 ? (int)(start % blockSize) : 0;
        if (i == count - 1) {
            // A read ending exactly on a block boundary leaves remainder 0, which stands for the
            // whole block. Taken as it is, it would give the task no bytes or a negative length.
            int end = (int)((start + (unsigned int)bytes) % (unsigned int)blockSize);
            t.mEnd = end == 0 ? blockSize : end;
        } else {
            t.mEnd = blockSize;
        }
        t.mDest = dest;
        t.mFile = this;
        dest += t.mEnd - t.mStart;
        tasks.push_back(t);
    }
    // Raised before any task starts, so a TaskDone or TaskFailed arriving from here on has its
    // count to take away.
    mNumOutstandingTasks += count;
    size_t i = 0;
    while (i < tasks.size() && tasks[i].FillData()) i++;
    // The first task that FillData does not complete goes to the block manager together with all
    // those after it, in order.
    for (; i < tasks.size(); i++) TheBlockMgr.AddTask(tasks[i]);
    TheBlockMgr.Poll();
    return true;
}

// `bytes` is the running total, even while the result is false. True means no task is outstanding,
// which includes tasks that failed, so Fail tells whether the data is complete.
bool ArkFile::ReadDone(int &bytes) {
    TheBlockMgr.Poll();
    bytes = mBytesRead;
    return mNumOutstandingTasks == 0;
}

int ArkFile::Read(void *buf, int bytes) {
    if (!ReadAsync(buf, bytes)) return 0;
    int n = 0;
    while (!ReadDone(n)) TheBlockMgr.WaitForRead();
    return n;
}

int ArkFile::Write(const void *, int) {
    TheDebug.Fail("ERROR: Cannot write to a file in an archive!");
    return 0;
}

int ArkFile::Seek(int offset, int type) {
    int target;
    if (FileSeekTarget(offset, type, mTell, mSize, target)) mTell = target;
    return mTell;
}

// mTell moves with each finished task, so it is the end of the read only once ReadDone returns
// true.
void ArkFile::TaskDone(int bytes) {
    mNumOutstandingTasks--;
    mBytesRead += bytes;
    mTell += bytes;
}

// Counts down like a success, or the loop in Read would wait for ever. The position does not move
// for the lost piece.
void ArkFile::TaskFailed() {
    mNumOutstandingTasks--;
    mFail = true;
}
