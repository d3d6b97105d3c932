#include "os/AsyncFileEE.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "platform/host/HostIo.h"

namespace {
// The file holding each of the 16 handles (by slot, whatever number the console gave).
AsyncFileEE *gFiles[AsyncFileEE::kMaxHandles];
int gNumFiles = 0;
// Each file's slot, found again when it closes.
int SlotOf(AsyncFileEE *f) {
    for (int i = 0; i < AsyncFileEE::kMaxHandles; i++)
        if (gFiles[i] == f) return i;
    return -1;
}
}

AsyncFileEE::~AsyncFileEE() { Terminate(); }

int AsyncFileEE::NumOpen() { return gNumFiles; }

void AsyncFileEE::WaitIdle() {
    for (;;) {
        int busy = 0;
        if (sceIoctl(mHandle, SCE_FS_EXECUTING, &busy) < 0 || !busy) return;
        ClockSpin();
    }
}

bool AsyncFileEE::OpenHandle(int flags) {
    int slot = SlotOf(nullptr);
    if (slot < 0) {
        mHandle = kNoHandle;
        return false;
    }
    mHandle = sceOpen(mFilename.c_str(), flags);
    if (mHandle < 0) {
        mOpenError = mHandle;
        return false;
    }
    gFiles[slot] = this;
    gNumFiles++;
    return true;
}

int AsyncFileEE::_Open() {
    int size = 0;
    int flags = (mMode & ~FILE_OPEN_ENGINE_BITS) | SCE_NOWAIT;
    // A file made exclusively is new: nothing to measure, and opening it to measure would make it.
    if (gUsingProview && !(mMode & FILE_OPEN_EXCLUSIVE)) {
        if (!_WaitForHandle()) {
            mFail = true;
            return 0;
        }
        int h = sceOpen(mFilename.c_str(), mMode & ~FILE_OPEN_ENGINE_BITS);
        if (h >= 0) {
            size = sceLseek(h, 0, SCE_SEEK_END);
            sceClose(h);
        }
    } else {
        struct sce_stat st;
        if (sceGetstat(mFilename.c_str(), &st) >= 0) size = (int)st.st_size;
    }
    if (size < 0) size = 0;
    // A writer must hold its handle from the start: its data could not wait for one later.
    if ((mMode & FILE_OPEN_WRITE) && !_WaitForHandle()) {
        TheDebug.Notify(MakeString("AsyncFile: no file handle free to write %s", mFilename.c_str()));
        mFail = true;
        return 0;
    }
    if (gNumFiles >= kMaxHandles) {
        // No handle now: the first read waits for one. The file must still exist.
        mHandle = kNoHandle;
        struct sce_stat st;
        if (sceGetstat(mFilename.c_str(), &st) < 0) mFail = true;
        return size;
    }
    if (!OpenHandle(flags)) {
        mFail = true;
        mHandle = kNoHandle;
        return 0;
    }
    if (mMode & FILE_OPEN_WRITE) {
        // What is there once it is open: nothing when it was truncated.
        size = sceLseek(mHandle, 0, SCE_SEEK_END);
        if (size < 0 || sceLseek(mHandle, 0, SCE_SEEK_SET) < 0) {
            mFail = true;
            return 0;
        }
    }
    return size;
}

void AsyncFileEE::_ReadAsync(void *buf, int bytes) {
    if (mHandle == kNoHandle) {
        if (!_WaitForHandle() || !OpenHandle((mMode & ~FILE_OPEN_ENGINE_BITS) | SCE_NOWAIT)) {
            mHandle = kNoHandle;
            mFail = true;
            return;
        }
        _SeekToTell();
        if (mFail) return;
    }
    int n = sceRead(mHandle, buf, bytes);
    // Fewer bytes than the file's size promised: the buffer would hold stale data.
    if (n < 0 || n != bytes) mFail = true;
}

bool AsyncFileEE::_ReadDone() {
    if (mHandle == kNoHandle) return true;
    int busy = 0;
    if (sceIoctl(mHandle, SCE_FS_EXECUTING, &busy) < 0) return true;
    return !busy;
}

void AsyncFileEE::_Write(const void *buf, int bytes) {
    if (mHandle == kNoHandle) {
        mFail = true;
        return;
    }
    int n = sceWrite(mHandle, buf, bytes);
    // A short write (a full disc) loses the rest.
    if (n < 0 || n != bytes) mFail = true;
    WaitIdle();
}

void AsyncFileEE::_SeekToTell() {
    if (mHandle == kNoHandle) return;
    if (sceLseek(mHandle, mTell, SCE_SEEK_SET) < 0) mFail = true;
    WaitIdle();
}

void AsyncFileEE::_Close() {
    if (mHandle == kNoHandle || mHandle < 0) {
        mHandle = kNoHandle;
        return;
    }
    if (sceClose(mHandle) < 0) mFail = true;
    mHandle = kNoHandle;
    int slot = SlotOf(this);
    if (slot >= 0) {
        gFiles[slot] = nullptr;
        gNumFiles--;
    }
}

bool AsyncFileEE::_WaitForHandle() {
    if (gNumFiles < kMaxHandles) return true;
    // Round the files until a reader whose read has finished gives up its handle; with no
    // reader left to ask, no handle will come.
    for (int i = 0;; i = (i + 1) % kMaxHandles) {
        bool reader = false;
        for (int k = 0; k < kMaxHandles && gNumFiles >= kMaxHandles; k++, i = (i + 1) % kMaxHandles) {
            AsyncFileEE *f = gFiles[i];
            if (!f || f == this || !(f->mMode & FILE_OPEN_READ)) continue;
            reader = true;
            if (f->_ReadDone()) f->_Close();
        }
        if (gNumFiles < kMaxHandles) return true;
        if (!reader) return false;
        ClockSpin();
    }
}
