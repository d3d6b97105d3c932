#include "utl/StackTrace.h"
#include "platform/ee/ProgramImage.h"
#include "utl/Elf.h"
#include "utl/Fail.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace {

const int kMaxTrace = 50;
const int kMaxName = 256;
// Frames of getStackTrace itself and of its caller: the walk starts at the caller's caller.
const int kSkipFrames = 2;
// Room for the frames of the start-up code below main, found and dropped after the walk.
const int kStartupFrames = 4;

bool IsStartupName(const char *name) {
    return name && (strcmp(name, "__libc_start_main") == 0 ||
                    strcmp(name, "__libc_start_call_main") == 0 || strcmp(name, "_start") == 0);
}

// The name of the function containing `address`, at most `size` - 1 characters.
void FunctionName(unsigned long address, char *out, int size) {
    Dl_info info = {};
    if (!dladdr((void *)address, &info)) info = Dl_info{};
    if (info.dli_sname) {
        int status = -1;
        char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        snprintf(out, size, "%s", status == 0 && demangled ? demangled : info.dli_sname);
        free(demangled);
    } else if (info.dli_fname) {
        snprintf(out, size, "%s+0x%lx", FileNameOnly(info.dli_fname),
                 address - (unsigned long)info.dli_fbase);
    } else {
        snprintf(out, size, "0x%lx", address);
    }
}

} // namespace

__attribute__((noinline)) void getStackTrace(unsigned long *addresses, int max) {
    if (!addresses || max <= 0) return;
    const int kMaxFrames = kSkipFrames + 256 + kStartupFrames;
    void *frames[kMaxFrames];
    int want = kSkipFrames + max - 1 + kStartupFrames;
    if (want > kMaxFrames) want = kMaxFrames;
    int n = backtrace(frames, want);

    int count = 0;
    void *startupBase = nullptr;
    for (int i = kSkipFrames; i < n && count < max - 1; i++) {
        if (!frames[i]) break;
        // A return address; one byte back lies in the call instruction itself.
        unsigned long site = (unsigned long)frames[i] - 1;
        Dl_info info;
        if (dladdr((void *)site, &info)) {
            if (IsStartupName(info.dli_sname)) {
                startupBase = info.dli_fbase;
                break;
            }
            if (info.dli_sname && strcmp(info.dli_sname, "main") == 0) {
                addresses[count++] = site;
                break;
            }
        }
        addresses[count++] = site;
    }
    // The start-up code's unnamed frames between main and the named start-up function.
    while (startupBase && count > 0) {
        Dl_info info;
        if (!dladdr((void *)addresses[count - 1], &info) || info.dli_fbase != startupBase ||
            info.dli_sname) {
            break;
        }
        count--;
    }
    addresses[count] = 0;
}

__attribute__((noinline)) void AppendStackTrace(char *msg, int size) {
    unsigned long trace[kMaxTrace];
    getStackTrace(trace, kMaxTrace);
    // Names from the program file's own symbol table; the loader's names for the frames of
    // shared libraries, which that table does not hold.
    Elf elf(ProgramImagePath());
    if (!elf.HasFile()) {
        AppendText(msg, size, "\n\nCouldn't find ELF for trace\n");
        return;
    }
    AppendText(msg, size, "\n\nStack Trace");
    for (int i = 0; i < kMaxTrace && trace[i]; i++) {
        char name[kMaxName];
        elf.GetFunction(name, sizeof(name), trace[i]);
        if (!name[0]) FunctionName(trace[i], name, sizeof(name));
        AppendText(msg, size, "\n   ");
        AppendText(msg, size, name);
    }
    AppendText(msg, size, "\n");
}
