#pragma once
// What the debugger's parts share: the emulated channel's current quadword and the tables.
#include "render_ps2/DmaDebug.h"
#include <cstdarg>
#include <cstdint>
#include <string>

namespace DmaDebug {

// The quadword the channel delivered last.
struct Quadword {
    const uint32_t *words = nullptr;
    uint32_t addr = 0;
    bool isTag = false;
};
extern Quadword gQword;
// The transfer has no data left.
bool Ended();
int Channel();
// The GIF's status word (its direction bit 12 says GS to EE).
extern uint32_t gGifStatus;

const char *ChannelName(int channel);
const char *TagName(int id);
// The VIF code's name, or null for a code that does not exist.
const char *VifCodeName(int cmd);
const char *UnpackFormatName(int vnvl);
const char *GifFlgName(int flg);
const char *PrimTypeName(int type);
// The primitive attributes of a PRIM or PRMODE value, as words.
std::string PrimAttributes(uint64_t value);
// The pixel storage format's name ("" when there is none).
const char *PsmName(int psm);
const char *RegDescriptorName(int desc);

// printf into a std::string of any length (a listing line may be long).
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char *format, va_list args);

// A listing line made of fields; flags as DEBUG_addField's.
struct Line {
    char text[kDebugLineSize] = "";
};

// Flags that end a run.
inline bool Stops(uint32_t flags) { return flags & (kDebugError | kDebugStop); }

}
