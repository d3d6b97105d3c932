/*
 * Formats a failure, records the first one and unwinds the calling thread with ModuleHalt, while
 * the halted flag tells other code that the module has stopped.
 */
#include "iop/synth/Debug_IOP.h"
#include "platform/iop/IopKernel.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace SynthIop {

const char kAssertStr[] = "File: %s Line: %d Error: %s\n";

namespace {

char gHaltText[256];
bool gHalted = false;

} // namespace

void FAIL(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Iop::Kprintf("%s\n", text);
    // The first failure is the one that stopped the module.
    if (!gHalted) {
        memcpy(gHaltText, text, sizeof(text));
        gHalted = true;
    }
    // The exception carries the first failure's text, even when a later failure throws it.
    throw ModuleHalt{gHaltText};
}

bool ModuleHalted() { return gHalted; }

const char *ModuleHaltText() { return gHalted ? gHaltText : ""; }

void ModuleHaltReset() {
    gHalted = false;
    gHaltText[0] = 0;
}

} // namespace SynthIop
