// A saved DMA transfer read from any bytes, and the chain debugger run over what was read.
#include "platform/gs/DmaDump.h"
#include "render_ps2/DmaDebugDump.h"
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = [] {
        DMA_setTagLimit(4096);
        // A small ring read round and round is a long transfer: keep each run quick.
        DMA_setQwordLimit(1 << 16);
        return true;
    }();
    (void)sInit;
    DmaDump dump;
    std::string error;
    if (!DmaDumpParse(data, size, dump, error)) return 0;
    // The option string comes from the channel's spare bits, so the fuzzer reaches them too.
    static const char *const kOptions[] = {"", "-S", "-w -E 100", "-We", "-B 1 -noscroll", "-W 3000 -W 1010", "-E 0", "-B 2"};
    std::string listing, errors;
    DmaDebugListDump(dump, kOptions[(dump.sadr >> 4) & 7], listing, errors);
    return 0;
}
