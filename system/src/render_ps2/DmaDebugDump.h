#pragma once
#include "platform/gs/DmaDump.h"
#include "render_ps2/DmaDebug.h"
#include <string>
#include <unordered_map>
#include <vector>

// The memory a saved transfer read, for the debugger: the bytes of its ranges (a later range
// over an earlier one wins), and main memory as the arena's window.
class DmaDebugDumpMemory : public DmaDebugMemory {
public:
    explicit DmaDebugDumpMemory(const DmaDump &dump);
    const uint8_t *Bytes(uint32_t addr, uint32_t n) override;
    bool MainMemory(uint32_t addr) override;

private:
    struct Page {
        uint8_t bytes[4096];
        std::vector<bool> present;
    };
    std::unordered_map<uint32_t, Page> mPages;
};

// Runs the debugger over a saved transfer with an option string: its flags, the listing and
// the error buffer (empty with "-S", which puts the errors in the listing).
uint32_t DmaDebugListDump(const DmaDump &dump, const char *options, std::string &listing, std::string &errors);
