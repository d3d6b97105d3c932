/*
 * Streams one disc file through the CD library's read-ahead ring, which lies in IOP memory. The
 * constructor allocates the ring, looks the file up and starts the stream. ReadAsync records a
 * request and polls once; ReadDone does the copying, so the caller repeats it until it returns
 * true. The request's progress is shared in mDest, mBytesDone and mBytesLeft, while mDelivered
 * counts over the whole file.
 */
#include "render_ps2/StreamFile.h"
#include "os/Debug.h"
#include "platform/cdvd/CdvdRead.h"
#include "platform/sif/SifDma.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace {

const int SECTOR_SZ = 2048;
// 80 sectors of 2048 bytes are 0x28000; the other 16 bytes leave room to align the ring.
const int kIopBytes = 0x28010;

#ifdef ORV_DEBUG
// Stops a debug build at a refused call; in other builds the call just yields 0, so Eof answers
// false.
int NotImplemented(const char *what) {
    TheDebug.Fail(MakeString("StreamFile::%s not implemented.", what));
    return 0;
}
#else
int NotImplemented(const char *) { return 0; }
#endif

class StreamFile : public File {
public:
    explicit StreamFile(const char *name);
    ~StreamFile() override;

    int Read(void *, int) override { return NotImplemented("Read"); }
    bool ReadAsync(void *buffer, int bytes) override;
    int Write(const void *, int) override { return NotImplemented("Write"); }
    int Seek(int, int) override { return NotImplemented("Seek"); }
    int Tell() override { return NotImplemented("Tell"); }
    void Flush() override { NotImplemented("Flush"); }
    bool Eof() override { return NotImplemented("Eof") != 0; }
    bool Fail() override { return mFail; }
    int Size() override { return NotImplemented("Size"); }
    int UncompressedSize() override { return NotImplemented("UncompressedSize"); }
    bool ReadDone(int &bytes) override;

private:
    void *mIopBuffer = nullptr;
    sceCdlFILE mInfo;
    bool mFail = false;
    int mBytesDone = 0;
    int mBytesLeft = 0;
    unsigned char *mDest = nullptr;
    // The file's bytes the reads have delivered so far.
    unsigned int mDelivered = 0;
};

StreamFile::StreamFile(const char *name) {
    mIopBuffer = sceSifAllocIopHeap(kIopBytes);
    if (!mIopBuffer) {
        mFail = true;
#ifdef ORV_DEBUG
        TheDebug << MakeString("Failed to allocate %d bytes on IOP.\n", kIopBytes);
#endif
        return;
    }
    // The ring starts at the next 16-byte boundary; mIopBuffer keeps the unrounded address, which
    // the free needs.
    sceCdStInit(80, 5, (void *)(((uintptr_t)mIopBuffer + 15) & ~(uintptr_t)15));
    std::string disc = "\\";
    // The disc's own naming: "movies/a.pss" becomes "\MOVIES\A.PSS;1".
    for (const char *p = name; *p; p++) disc += *p == '/' ? '\\' : (char)toupper((unsigned char)*p);
    disc += ";1";
    if (!sceCdSearchFile(&mInfo, disc.c_str())) {
        mFail = true;
#ifdef ORV_DEBUG
        TheDebug << MakeString("Cannot open '%s' (sceCdSearchFile)\n", disc.c_str());
#endif
        sceSifFreeIopHeap(mIopBuffer);
        mIopBuffer = nullptr;
        return;
    }
    sceCdRMode mode = {0, 0, 0, 0};
    sceCdStStart(mInfo.lsn, &mode);
}

StreamFile::~StreamFile() {
    // The stream stops before its ring is freed, since the drive fills that memory.
    sceCdStStop();
    if (mIopBuffer) sceSifFreeIopHeap(mIopBuffer);
}

bool StreamFile::ReadAsync(void *buffer, int bytes) {
    ORV_ASSERT_MSG((bytes + SECTOR_SZ - 1) / SECTOR_SZ * SECTOR_SZ == bytes, "ALIGN(iBytes, SECTOR_SZ) == iBytes");
    if (mFail) return false;
    mDest = (unsigned char *)buffer;
    // A read never goes past the file's end: the sectors after it are not the file's.
    unsigned int rest = mInfo.size > mDelivered ? mInfo.size - mDelivered : 0;
    // With a 5000-byte file, two requests of 4096 get 4096 and then 904 bytes; a third gets 0 and
    // is done at once.
    mBytesLeft = bytes > 0 ? (int)std::min<unsigned int>((unsigned int)bytes, rest) : 0;
    mBytesDone = 0;
    int ignored;
    ReadDone(ignored);
    return true;
}

// Returns true when the request is over, which includes a failed file, reported with 0 bytes.
bool StreamFile::ReadDone(int &bytes) {
    if (mFail) {
        bytes = 0;
        return true;
    }
    if (mBytesLeft > 0) {
        unsigned int error = 0;
        unsigned int sectors = (unsigned int)(mBytesLeft + SECTOR_SZ - 1) / SECTOR_SZ;
        int s = sceCdStRead(sectors, (unsigned int *)mDest, 0, &error);
        // The last sector arrives whole: with 904 bytes left, 2048 are written to the buffer but
        // 904 are counted.
        int got = std::min(s * SECTOR_SZ, mBytesLeft);
        mBytesDone += got;
        mBytesLeft -= got;
        mDest += s * SECTOR_SZ;
        mDelivered += (unsigned int)got;
        bytes = mBytesDone;
        return mBytesLeft == 0;
    }
    bytes = mBytesDone;
    return true;
}

} // namespace

File *NewStreamFile(const char *name) {
    StreamFile *f = new StreamFile(name);
    if (f->Fail()) {
        delete f;
        return nullptr;
    }
    return f;
}
