// dmatool list DUMP [OPTIONS]: the DMA chain debugger over a transfer saved with -dma_dump.
// The listing goes to standard output and the errors to standard error (into the listing with
// -S); the exit code is 1 after an error or a stop, or for a dump that cannot be read.
#include "platform/gs/DmaDump.h"
#include "render_ps2/DmaDebugDump.h"
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3 || strcmp(argv[1], "list") != 0) {
        fprintf(stderr, "usage: dmatool list DUMP [OPTIONS]\n"
                        "  OPTIONS: -w (no warnings), -E n (errors before stopping), -W n (ignore warning n),\n"
                        "  -We (warnings are errors), -S (errors in the listing), -B n (buffer KB), -noscroll\n");
        return 1;
    }
    DmaDump dump;
    std::string error;
    if (!DmaDumpRead(argv[2], dump, error)) {
        fprintf(stderr, "dmatool: %s\n", error.c_str());
        return 1;
    }
    std::string options;
    for (int i = 3; i < argc; i++) {
        if (i > 3) options += ' ';
        options += argv[i];
    }
    std::string listing, errors;
    uint32_t flags = DmaDebugListDump(dump, options.c_str(), listing, errors);
    fwrite(listing.data(), 1, listing.size(), stdout);
    fwrite(errors.data(), 1, errors.size(), stderr);
    return flags & (kDebugError | kDebugStop) ? 1 : 0;
}
