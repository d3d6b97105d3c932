#pragma once
// What the control link's shared sources (ControlLink.h, ControlClient.cpp, ControlServer.cpp,
// VolumePan.cpp) need of the program they are built into. Both processors build them: the main
// program as they are, with ControlLinkEE.cpp as its host; the sound module again, apart from
// the game, with two definitions on its compile line:
//   ORV_CTL_NAMESPACE  the namespace every name of the link goes into
//   ORV_CTL_HOST       a header (in quotes) that declares its processor's SIF calls and
//                      defines ORV_CTL_SIF, the namespace they are in (the calls are made
//                      qualified: the records are the same on both processors, so an
//                      unqualified call would find both sides' functions)
// and defines the hooks below in that namespace. Nothing here reaches the engine's libraries.
#include <cstdio>

#ifdef ORV_CTL_NAMESPACE
#define ORV_CTL_BEGIN namespace ORV_CTL_NAMESPACE {
#define ORV_CTL_END }
#else
#define ORV_CTL_BEGIN
#define ORV_CTL_END
#endif

#ifdef ORV_CTL_HOST
#include ORV_CTL_HOST
#else
#include "platform/sif/SifRpc.h"
// The main processor's calls are in the global namespace.
#define ORV_CTL_SIF
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the link's records cross as they lie in memory: both consoles' processors are little-endian");

ORV_CTL_BEGIN

// A failure of the link or of a dispatch: reports the text and stops the program (in tests
// the report may come back, so callers return after it).
void CtlHostFail(const char *text);
// A report that lets the program go on.
void CtlHostNotify(const char *text);
// Blocks the calling thread for about `us` microseconds; the other threads (and the other
// processor) run meanwhile.
void CtlHostSleepUs(int us);
// The program's one critical section, around each received batch.
void CtlHostEnter();
void CtlHostExit();
// The processor's clock, stamped on each received batch.
unsigned int CtlHostTime();

// "File: %s Line: %d Error: %s\n" with the link's source name, through CtlHostFail.
inline void CtlAssertFailed(const char *source, int line, const char *cond) {
    char text[256];
    snprintf(text, sizeof(text), "File: %s Line: %d Error: %s\n", source, line, cond);
    CtlHostFail(text);
}

ORV_CTL_END

#ifdef ORV_DEBUG
#define CTL_ASSERT(source, cond) ((cond) ? (void)0 : CtlAssertFailed(source, __LINE__, #cond))
#else
#define CTL_ASSERT(source, cond) ((void)0)
#endif
