// dmatool list DUMP [OPTIONS]: the DMA chain debugger over a transfer saved with -dma_dump.
// The listing goes to standard output and the errors to standard error (into the listing with
// -S); the exit code is 1 after an error or a stop, or for a dump that cannot be read, 2 for a
// bad command line.
#include "common/ToolArgs.h"
#include "platform/gs/DmaDump.h"
#include "render_ps2/DmaDebugDump.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "dmatool list DUMP [-w] [-E N] [-W N]... [-We] [-S] [-B KB] [-noscroll]\n"
                      "   -w no warnings, -E errors before stopping, -W a warning to ignore, -We warnings\n"
                      "   are errors, -S errors in the listing, -B the buffer in KB, -noscroll\n";

}

int main(int argc, char **argv) {
    std::vector<const char *> words;
    bool noWarnings = false, warningsAreErrors = false, errorsInListing = false, noScroll = false;
    int maxErrors = -1, bufferKb = -1;
    std::vector<int> ignored;
    ToolArgs args("dmatool", kUsage);
    args.Words(words, "list DUMP", 2, 2);
    args.Flag("-w", noWarnings);
    args.Int("-E", 0, 1000000, maxErrors);
    args.Custom("-W", 1, [&](char **v, std::string &why) {
        long n;
        if (!ToolWholeNumber(v[0], 0, 1000000, n)) {
            why = "not a warning number";
            return false;
        }
        ignored.push_back((int)n);
        return true;
    });
    args.Flag("-We", warningsAreErrors);
    args.Flag("-S", errorsInListing);
    args.Int("-B", 1, 1 << 20, bufferKb);
    args.Flag("-noscroll", noScroll);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    if (strcmp(words[0], "list") != 0) return args.Refuse(std::string("no command ") + words[0]);
    // The debugger's own option text.
    std::string options;
    auto add = [&](const std::string &o) { options += (options.empty() ? "" : " ") + o; };
    if (noWarnings) add("-w");
    if (maxErrors >= 0) add("-E " + std::to_string(maxErrors));
    for (int w : ignored) add("-W " + std::to_string(w));
    if (warningsAreErrors) add("-We");
    if (errorsInListing) add("-S");
    if (bufferKb > 0) add("-B " + std::to_string(bufferKb));
    if (noScroll) add("-noscroll");
    DmaDump dump;
    std::string error;
    if (!DmaDumpRead(words[1], dump, error)) {
        fprintf(stderr, "dmatool: %s\n", error.c_str());
        return 1;
    }
    std::string listing, errors;
    uint32_t flags = DmaDebugListDump(dump, options.c_str(), listing, errors);
    fwrite(listing.data(), 1, listing.size(), stdout);
    fwrite(errors.data(), 1, errors.size(), stderr);
    return flags & (kDebugError | kDebugStop) ? 1 : 0;
}
