#pragma once
// Limits of the process that make writing files fail as a full disc or a busy system would,
// also for root, whom permissions do not stop.
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// No file grows past `bytes` while it lives: a write beyond fails (EFBIG) instead of raising
// SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &mOld);
        struct rlimit small = mOld;
        small.rlim_cur = bytes;
        mOldSignal = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &mOld);
        signal(SIGXFSZ, mOldSignal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit mOld;
    void (*mOldSignal)(int);
};

// No file opens while it lives (EMFILE): the limit on descriptors is the lowest free one.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &mOld);
        int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest < 0) return;
        close(lowest);
        struct rlimit none = mOld;
        none.rlim_cur = (rlim_t)lowest;
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &mOld); }
    NoFreeDescriptors(const NoFreeDescriptors &) = delete;
    NoFreeDescriptors &operator=(const NoFreeDescriptors &) = delete;

private:
    struct rlimit mOld;
};
