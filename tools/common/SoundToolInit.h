#pragma once
// What the sound tools start before they touch samples: symbols, files, the debug service
// reporting to standard error, and the allocator of sample data.
#include "os/Debug.h"
#include "os/File.h"
#include "audio/SampleData.h"
#include "utl/Mem.h"
#include "utl/Symbol.h"
#include <cstdio>

// The notices said so far: a tool whose input drew one did not do all it was asked.
inline int &SoundToolNotices() {
    static int sNotices = 0;
    return sNotices;
}

inline void SoundToolModal(bool &fail, char *text) {
    if (!fail) SoundToolNotices()++;
    fprintf(stderr, fail ? "%s\n" : "NOTIFY: %s\n", text);
    fflush(stderr);
}

inline void SoundToolInit() {
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    TheDebug.SetModalCallback(SoundToolModal);
    FileInit();
    SampleData::SetAllocator(SampleAlloc, MemFree);
}
