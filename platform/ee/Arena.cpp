#include "platform/ee/Arena.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {
char *gBase = nullptr;
int gSize = 0;
int gUsed = 0;
int gFd = -1;
int gForkFd = -1;
char gError[256] = "";

// Both views share one memory object, and a shared mapping stays shared across fork. So a
// forked child gets a copy of the arena as it was at the fork, like the rest of its memory.
bool CopyArena(int to) {
    if (ftruncate(to, gSize) != 0) return false;
    off_t at = 0;
    while (at < gSize) {
        off_t data = lseek(gFd, at, SEEK_DATA);
        if (data < 0) break; // nothing but holes from here on
        off_t hole = lseek(gFd, data, SEEK_HOLE);
        if (hole < 0 || hole > gSize) hole = gSize;
        for (off_t off = data; off < hole;) {
            // Read through the uncached view: the heaps mark parts of the cached one as
            // unreadable for the address sanitiser, whose checks would stop the copy.
            ssize_t n = pwrite(to, gBase + kUncachedOffset + off, hole - off, off);
            if (n <= 0) return false;
            off += n;
        }
        at = hole;
    }
    return true;
}

void BeforeFork() {
    if (!gBase) return;
    gForkFd = memfd_create("ee_main_memory", MFD_CLOEXEC);
    if (gForkFd >= 0 && !CopyArena(gForkFd)) {
        close(gForkFd);
        gForkFd = -1;
    }
}

void AfterForkParent() {
    if (gForkFd >= 0) close(gForkFd);
    gForkFd = -1;
}

void AfterForkChild() {
    if (gForkFd < 0) return;
    // Replacing the mappings in place keeps every address the same.
    mmap(gBase, gSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, gForkFd, 0);
    mmap(gBase + kUncachedOffset, gSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, gForkFd, 0);
    close(gFd);
    gFd = gForkFd;
    gForkFd = -1;
}

// MAP_FIXED_NOREPLACE is only a hint on kernels that predate it, so the address is checked too.
void *MapAt(uintptr_t addr, int bytes, int prot, int flags, int fd) {
    void *want = (void *)addr;
    void *p = mmap(want, bytes, prot, flags | MAP_FIXED_NOREPLACE, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    if (p != want) {
        munmap(p, bytes);
        errno = EEXIST;
        return nullptr;
    }
    return p;
}

bool Refuse(const char *what, uintptr_t addr, int bytes) {
    snprintf(gError, sizeof(gError), "Couldn't map %s at 0x%08lx (%d bytes): %s", what,
             (unsigned long)addr, bytes, strerror(errno));
    return false;
}
}

bool ArenaInit(int bytes) {
    if (gBase) return true;
    if (bytes <= 0 || bytes > kArenaMaxSize || (bytes & 0xFFF)) {
        snprintf(gError, sizeof(gError),
                 "Main memory size %d must be a multiple of 4096 between 4096 and %d", bytes,
                 (int)kArenaMaxSize);
        return false;
    }
    // One memory object mapped twice, so writes through either view are seen through the other.
    int fd = memfd_create("ee_main_memory", MFD_CLOEXEC);
    if (fd < 0) return Refuse("main memory", kArenaBase, bytes);
    if (ftruncate(fd, bytes) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return Refuse("main memory", kArenaBase, bytes);
    }
    void *cached = MapAt(kArenaBase, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd);
    if (!cached) {
        int err = errno;
        close(fd);
        errno = err;
        return Refuse("main memory", kArenaBase, bytes);
    }
    void *uncached =
        MapAt(kArenaBase + kUncachedOffset, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd);
    int err = errno;
    if (!uncached) {
        close(fd);
        munmap(cached, bytes);
        errno = err;
        return Refuse("uncached main memory", kArenaBase + kUncachedOffset, bytes);
    }
    void *spr = MapAt(kScratchpadBase, kScratchpadSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1);
    if (!spr) {
        err = errno;
        close(fd);
        munmap(uncached, bytes);
        munmap(cached, bytes);
        errno = err;
        return Refuse("scratchpad", kScratchpadBase, kScratchpadSize);
    }
    static bool sForkHandlers = false;
    if (!sForkHandlers) pthread_atfork(BeforeFork, AfterForkParent, AfterForkChild);
    sForkHandlers = true;
    gFd = fd;
    gBase = (char *)cached;
    gSize = bytes;
    gUsed = 0;
    gError[0] = 0;
    return true;
}

bool ArenaMapped() { return gBase != nullptr; }

const char *ArenaError() { return gError; }

void *ArenaTake(int bytes) {
    if (!gBase || bytes < 0) return nullptr;
    long need = ((long)bytes + 15) & ~15L;
    if (need > gSize - gUsed) return nullptr;
    void *p = gBase + gUsed;
    gUsed += (int)need;
    return p;
}

int ArenaFreeBytes() { return gBase ? gSize - gUsed : 0; }

int ArenaSize() { return gSize; }

bool ArenaContains(const void *p) {
    return gBase && (uintptr_t)p >= (uintptr_t)gBase && (uintptr_t)p < (uintptr_t)gBase + gSize;
}
