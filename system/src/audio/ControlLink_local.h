#pragma once
// What only the control link's own sources (ControlClient.cpp, ControlServer.cpp) use: the SIF
// calls of the processor they are built for, made qualified (the records are the same on both
// processors, so an unqualified call would find both sides' functions), and the link's
// assertion.
#include "audio/ControlLink.h"
#include "utl/SharedHost.h"
#include <cstdio>

#ifdef ORV_IOP
#include "platform/sif/IopSifRpc.h"
#define ORV_CTL_SIF Iop
#else
#include "platform/sif/SifRpc.h"
// The main processor's calls are in the global namespace.
#define ORV_CTL_SIF
#endif

ORV_SHARED_BEGIN

// "File: %s Line: %d Error: %s\n" with the link's source name, through SharedHost::Fail.
inline void CtlAssertFailed(const char *source, int line, const char *cond) {
    char text[256];
    snprintf(text, sizeof(text), "File: %s Line: %d Error: %s\n", source, line, cond);
    SharedHost::Fail(text);
}

ORV_SHARED_END

#ifdef ORV_DEBUG
#define CTL_ASSERT(source, cond) ((cond) ? (void)0 : CtlAssertFailed(source, __LINE__, #cond))
#else
#define CTL_ASSERT(source, cond) ((void)0)
#endif
