/*
 * Turns the numeric fields of DMA tags, VIF codes, GIF tags and GS registers into the words a
 * listing prints. The lookups change no state and can be called in any order. They differ on
 * values without a name: some mask the input to the table's size, some return a printable
 * placeholder, and VifCodeName and UnpackFormatName return null. The VIF decoder uses that null as
 * its test for an illegal code, so it must be checked before printing.
 */
#include "render_ps2/DmaDebugInternal.h"
#include <string>

namespace DmaDebug {

const char *ChannelName(int channel) {
    static const char *const kNames[] = {"VIF0", "VIF1", "GIF", "fromIPU", "toIPU", "SIF0", "SIF1", "SIF2", "fromSPR", "toSPR"};
    return channel >= 0 && channel < 10 ? kNames[channel] : "?";
}

const char *TagName(int id) {
    static const char *const kNames[] = {"REFE", "CNT", "NEXT", "REF", "REFS", "CALL", "RET", "END"};
    // The mask keeps the index inside the eight names: 9 reads as 1, CNT.
    return kNames[id & 7];
}

const char *VifCodeName(int cmd) {
    // Drops the interrupt bit, so 0x80 is still NOP.
    cmd &= 0x7F;
    // The whole range 0x60 to 0x7F is UNPACK; its low four bits go to UnpackFormatName. 0x6C is
    // UNPACK with V4_32.
    if (cmd >= 0x60) return "UNPACK";
    switch (cmd) {
    case 0x00: return "NOP";
    case 0x01: return "STCYCL";
    case 0x02: return "OFFSET";
    case 0x03: return "BASE";
    case 0x04: return "ITOP";
    case 0x05: return "STMOD";
    case 0x06: return "MSKPATH3";
    case 0x07: return "MARK";
    case 0x10: return "FLUSHE";
    case 0x11: return "FLUSH";
    case 0x13: return "FLUSHA";
    case 0x14: return "MSCAL";
    case 0x15: return "MSCALF";
    case 0x17: return "MSCNT";
    case 0x20: return "STMASK";
    case 0x30: return "STROW";
    case 0x31: return "STCOL";
    case 0x4A: return "MPG";
    case 0x50: return "DIRECT";
    case 0x51: return "DIRECTHL";
    default: return nullptr;
    }
}

// The upper two bits pick the vector size and the lower two the element width. Width 3 exists only
// for V4, hence the null entries at 3, 7 and 11.
const char *UnpackFormatName(int vnvl) {
    static const char *const kNames[16] = {"S_32", "S_16", "S_8", nullptr,  "V2_32", "V2_16", "V2_8", nullptr,
                                           "V3_32", "V3_16", "V3_8", nullptr, "V4_32", "V4_16", "V4_8", "V4_5"};
    return kNames[vnvl & 0xF];
}

const char *GifFlgName(int flg) {
    static const char *const kNames[] = {"PACKED", "REGLIST", "IMAGE  ", "Disable"};
    return kNames[flg & 3];
}

const char *PrimTypeName(int type) {
    static const char *const kNames[] = {"Point", "Line", "Line Strip", "Tri", "Tri Strip", "Tri Fan", "Sprite", "*ILLEGAL*"};
    return kNames[type & 7];
}

// Reads bits 3 to 10 and leaves the type in bits 0 to 2 to PrimTypeName. 0x5C gives "Gouraud,
// Textured, Alpha blending, STQ, Context 1".
std::string PrimAttributes(uint64_t v) {
    std::string s = v & (1 << 3) ? "Gouraud" : "Flat";
    if (v & (1 << 4)) s += ", Textured";
    if (v & (1 << 5)) s += ", Fogging";
    if (v & (1 << 6)) s += ", Alpha blending";
    if (v & (1 << 7)) s += ", Antialiasing";
    s += v & (1 << 8) ? ", UV" : ", STQ";
    s += v & (1 << 9) ? ", Context 2" : ", Context 1";
    if (v & (1 << 10)) s += ", Fixed fragment value";
    return s;
}

const char *PsmName(int psm) {
    switch (psm) {
    case 0: return "PSMCT32";
    case 1: return "PSMCT24";
    case 2: return "PSMCT16";
    case 10: return "PCMCT16S";
    case 18: return "PS-GPU24";
    case 19: return "PSMT8";
    case 20: return "PSMT4";
    case 27: return "PSMT8H";
    case 36: return "PSMT4HL";
    case 44: return "PSMT4HH";
    case 48: return "PSMZ32";
    case 49: return "PSMZ24";
    case 50: return "PSMZ16";
    case 58: return "PSMZ16S";
    // Empty rather than null, so the result can go straight into a format string.
    default: return "";
    }
}

const char *RegDescriptorName(int desc) {
    static const char *const kNames[16] = {"PRIM",   "RGBAQ",      "ST",    "UV",    "XYZF2", "XYZ2", "TEX0_1", "TEX0_2",
                                           "CLAMP_1", "CLAMP_2", "FOG", "*Reserved*", "XYZF3", "XYZ3", "A+D", "NOP"};
    return kNames[desc & 0xF];
}

}
