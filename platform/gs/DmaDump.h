#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A saved DMA transfer: the channel and its registers when it started, then every run of
// memory it read, in reading order. The file, little-endian: "DMAD", version, channel, CHCR,
// MADR, QWC, TADR, SADR (32 bits each); version 2 (a transfer that drained the memory FIFO)
// adds D_RBOR and D_RBSR; version 3 adds them (0 unless it drained the FIFO) and then the
// VIF's registers as the transfer began, which the codes of a chain rely on (a frame's unpacks
// on the write cycle the microcode's load set): flags (bit 0 the FIFO, bit 1 the registers are
// there), ROW0-3, COL0-3, MASK, MODE, CYCLE, MARK, ITOPS, BASE, OFST, TOPS; then ranges to the
// end of the file, each an address, a length and that many bytes. A range read again later (a
// ring that came round) overrides the earlier.

// The VIF's registers a chain starts from.
struct DmaDumpVif {
    uint32_t row[4] = {}, col[4] = {};
    uint32_t mask = 0, mode = 0, cycle = 0, mark = 0, itops = 0, base = 0, ofst = 0, tops = 0;
};

struct DmaDumpRange {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

struct DmaDump {
    uint32_t version = 1;
    uint32_t channel = 1;
    uint32_t chcr = 0, madr = 0, qwc = 0, tadr = 0, sadr = 0;
    uint32_t rbor = 0, rbsr = 0;
    // Version 3's.
    bool ring = false;
    bool hasVif = false;
    DmaDumpVif vif;
    std::vector<DmaDumpRange> ranges;

    bool Ring() const { return version == 2 || (version >= 3 && ring); }
    // Appends a read, joining it to the last range when it follows on.
    void Add(uint32_t address, const uint8_t *bytes, size_t n);
};

// Reads a dump from memory; false with the reason for anything that is not a whole dump.
bool DmaDumpParse(const uint8_t *data, size_t size, DmaDump &out, std::string &error);
bool DmaDumpRead(const char *path, DmaDump &out, std::string &error);
// Writes through a temporary file and a rename, so an old dump survives a failed write.
bool DmaDumpWrite(const DmaDump &dump, const char *path, std::string &error);
void DmaDumpSerialize(const DmaDump &dump, std::vector<uint8_t> &out);
