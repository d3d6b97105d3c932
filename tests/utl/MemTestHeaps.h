#pragma once
// Shared by the memory tests: heaps registered once per test process, standalone heaps over
// local memory, and capture of the debug output.
#include "os/Debug.h"
#include "support/Capture.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include "utl/MemPoison.h"
#include "utl/TextStream.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The heaps' own words (headers, padding, free blocks) are poisoned under the address sanitiser:
// the tests that look at them read them unchecked.
ORV_NO_ASAN inline int HeapWord(const void *p, int i) { return ((const volatile int *)p)[i]; }
ORV_NO_ASAN inline int BlockWords(const FreeBlock *b) { return b->mSizeWords; }
ORV_NO_ASAN inline int BlockStamp(const FreeBlock *b) { return b->mTimeStamp; }

// Registered heaps live for the whole process (heaps are never given back), so every test
// leaves them as it found them.
struct TestHeaps {
    int mMain;   // first fit, debug fills; heap 0, so the pools take their hunks here
    int mHandle; // handle heap for compaction
    int mOther;  // a plain heap that the pools never touch
};

inline const TestHeaps &EnsureTestHeaps() {
    static TestHeaps sHeaps = [] {
        TestHeaps h;
        h.mMain = MemFindHeap("main");
        if (h.mMain < 0) {
            h.mMain = MemNumHeaps();
            AddHeap("main", 4 << 20, false, Heap::kFirstFit, 1);
        }
        h.mHandle = MemNumHeaps();
        AddHeap("handle", 256 << 10, true, Heap::kFirstFit, 1);
        h.mOther = MemNumHeaps();
        AddHeap("other", 1 << 20, false, Heap::kFirstFit, 1);
        return h;
    }();
    return sHeaps;
}

// Pushes a heap for one scope; nothing that can fail a test runs while a test heap is current.
class PushedHeap {
public:
    explicit PushedHeap(int heap) { MemPushHeap(heap); }
    ~PushedHeap() { MemPopHeap(); }
    PushedHeap(const PushedHeap &) = delete;
    PushedHeap &operator=(const PushedHeap &) = delete;
};

// A heap outside the registered set, over its own 64-byte aligned words.
template <int kWords> struct LocalHeap {
    alignas(64) int mWords[kWords];
    Heap mHeap;

    explicit LocalHeap(Heap::Strategy strategy = Heap::kFirstFit, int debug = 1,
                       bool handle = false) {
        mHeap.Init("test", 0, mWords, kWords, handle, strategy, debug);
    }
    // The words go back to being plain memory.
    ~LocalHeap() { MemUnpoison(mWords, sizeof(mWords)); }
    int Word(int i) const { return HeapWord(mWords, i); }
    int Offset(const void *p) const { return int((const int *)p - mWords); }
    // The free chain as "offset:words" items.
    std::string Chain() const {
        std::string s;
        for (FreeBlock *b = mHeap.FirstFreeBlock(); b; b = b->Next()) {
            if (!s.empty()) s += " ";
            s += std::to_string(Offset(b)) + ":" + std::to_string(BlockWords(b));
        }
        return s;
    }
    int *Alloc(int words, int alignShift = 0) {
        int total;
        return mHeap.Alloc(words, alignShift, total);
    }
};

// Start-up state is made once per program, so a check of it runs in a fresh copy of the test
// program; a non-empty result is the failure. A test program that builds its heaps before the
// tests run has no such state to offer, and the check is skipped.
// gtest's switch from clone to fork for its death tests, which its headers leave undeclared.
GTEST_DECLARE_bool_(death_test_use_fork);

inline int &FreshProcessStatus() {
    static int sStatus;
    return sStatus;
}

template <class F> void InFreshProcess(F check) {
    const int kStartedWithHeaps = 77;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A raw clone would share the main memory arena with this process until the exec: fork
    // hands the child its own copy.
    GTEST_FLAG_SET(death_test_use_fork, true);
    auto exited = [](int status) {
        FreshProcessStatus() = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return FreshProcessStatus() == 0 || FreshProcessStatus() == kStartedWithHeaps;
    };
    EXPECT_EXIT(
        {
            if (MemNumHeaps() > 0) _exit(kStartedWithHeaps);
            std::string error = check();
            fprintf(stderr, "%s\n", error.c_str());
            fflush(stderr);
            _exit(error.empty() ? 0 : 1);
        },
        exited, "");
    if (FreshProcessStatus() == kStartedWithHeaps) GTEST_SKIP() << "the program starts with heaps";
}
