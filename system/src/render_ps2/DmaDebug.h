#pragma once
#include "platform/gs/DmaDump.h"
#include <cstdint>
#include <string>

// The DMA chain debugger: emulates in software what the DMA controller, a VIF and the GIF do
// with one transfer and writes a listing of it, checking as it goes: each source-chain tag,
// each VIF code with the VU memory writes of its UNPACKs, each GIF tag with the GS register
// writes that follow. Errors and warnings carry codes; every reporting function returns
// flags (kDebugError, kDebugStop, kDebugWarning) and a run stops at its first error or stop.
// The module keeps one transfer's state at a time. Main memory is the arena (and, read live,
// the program's static image); nothing the module finds ends the program.

enum { kDebugError = 2, kDebugStop = 4, kDebugWarning = 8 };

// The output module. Options (each searched anywhere in the string): "-w" ignore warnings,
// "-E n" at most n errors, "-W n" ignore warning n ("-We" warnings count as errors), "-S"
// errors into the listing, "-B n" buffer size in KB, "-noscroll" stop when the buffer fills.
// Flags: a bad option string is a reported error (and stop).
uint32_t DEBUG_parseConfig(const char *options);
void DEBUG_reset();
uint32_t DEBUG_addToOutputBuffer(const char *text);
uint32_t DEBUG_addError(int code, int severity, const char *text);
// Kinds: 0 starts a line, 1 adds a field (wrapping past 100 columns), 2 starts a continuation
// line. `line` holds kDebugLineSize bytes.
const int kDebugLineSize = 1024;
uint32_t DEBUG_addField(int kind, char *line, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Visible columns: terminal escape sequences do not count.
int DEBUG_strlen(const char *text);
const std::string &DEBUG_getOutput();
const std::string &DEBUG_getErrors();

// Where the emulated channel reads: bytes at a physical DMA address (bit 31 the scratchpad),
// and what counts as main memory.
class DmaDebugMemory {
public:
    virtual ~DmaDebugMemory() {}
    // Null when any of the bytes is not there.
    virtual const uint8_t *Bytes(uint32_t addr, uint32_t n) = 0;
    virtual bool MainMemory(uint32_t addr) = 0;
};
// The running program's memory as the DMA stand-in reaches it.
DmaDebugMemory &DmaDebugLiveMemory();

struct DmaDebugChannel {
    int channel = 1;
    uint32_t chcr = 0, madr = 0, qwc = 0, tadr = 0, asr0 = 0, asr1 = 0, sadr = 0;
    // A transfer that drained the memory FIFO reads its ring wrapping.
    bool ring = false;
    uint32_t rbor = 0, rbsr = 0;
};

// The transfer the next run examines.
void DMA_setup(const DmaDebugChannel &channel, DmaDebugMemory *memory);
// Tags one run may read before it stops as a chain that never ends (a million by default).
void DMA_setTagLimit(int tags);
// Quadwords of data a run may move before it stops (none by default; the fuzz target sets one).
void DMA_setQwordLimit(uint64_t qwords);
uint32_t DMA_emulateDMACycle();
uint32_t DMA_isValidAddress(uint32_t addr, const char *what);
uint32_t DMA_convertToMainMemAddress(uint32_t addr);

uint32_t GIF_emulateGifCycle();
void GIF_reset();
bool GIF_isIdle();

// The VIF registers the next run starts from (those a saved chain began with), or null for
// all zero.
void VIF_setup(const DmaDumpVif *regs);
// Runs the emulated VIF channel over the transfer to its end and writes the listing, then the
// VIF registers and statistics.
uint32_t VIF_disassemble();
