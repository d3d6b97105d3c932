// The main program's pool, ring and pitch sources compiled into the module. The ring reports
// an overflow through the names CheckFailed, DebugFail, MakeString and FileNameOnly and
// allocates with MemAlloc; inside the module's namespace those are the module's own, so an
// overflow stops the module with the ring's text.
#include "iop/synth/Utl_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/System_IOP.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace SynthIop {

namespace {

[[noreturn]] void DebugFail(const char *text) { FAIL("%s", text); }

char gMessage[256];

const char *MakeString(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *MakeString(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(gMessage, sizeof(gMessage), format, args);
    va_end(args);
    return gMessage;
}

const char *FileNameOnly(const char *) { return "StreamingBuffer"; }

// A failed check reports through the module's own names above.
bool CheckFailed(const char *file, int line, const char *cond) {
    DebugFail(MakeString("File: %s Line: %d Error: %s\n", FileNameOnly(file), line, cond));
    return false;
}

void *MemAlloc(int bytes, const char *, int = 0) { return IopAlloc(bytes); }

void MemFree(void *mem) { IopFree(mem); }

} // namespace

#include "audio/Pitch.cpp"
#include "utl/Pool.cpp"
#include "utl/StreamingBuffer.cpp"

} // namespace SynthIop
