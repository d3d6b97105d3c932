#pragma once
#include "iop/synth/IopBuild.h"

namespace SynthIop {

// "File: %s Line: %d Error: %s\n": the source file's name, the line and the failed condition.
extern const char kAssertStr[];

// What a failure throws on this host: the console's module stops at a breakpoint trap; here
// the thread that failed unwinds to its entry, and the module does nothing more until it is
// loaded afresh.
struct ModuleHalt {
    const char *text;
};

// Formats into 256 bytes, prints it and a newline on the kernel console and stops the module.
[[noreturn]] void FAIL(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Set once a failure has stopped the module; its text.
bool ModuleHalted();
const char *ModuleHaltText();
void ModuleHaltReset();

} // namespace SynthIop

// The module's checks hold in every configuration: what they guard arrives from the other
// processor.
#define IOP_ASSERT(source, cond) \
    ((cond) ? (void)0 : ::SynthIop::FAIL(::SynthIop::kAssertStr, source, __LINE__, #cond))
