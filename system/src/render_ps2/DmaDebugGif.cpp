// The debugger's GIF: GIF tags and the GS register writes of their data.
#include "platform/gs/GifCodes.h"
#include "platform/gs/GsRegInfo.h"
#include "render_ps2/DmaDebugInternal.h"
#include <cstdio>
#include <cstring>
#include <string>

using namespace DmaDebug;

namespace {

// State carried from one quadword to the next: a tag fills it, and the data quadwords count `left`
// down and cycle `reg` through the descriptors.
struct Gif {
    uint32_t left = 0; // quadwords (PACKED, IMAGE) or registers (REGLIST) of the tag's data
    int flg = 0;
    int nreg = 16;
    uint8_t regs[16] = {};
    int reg = 0;
    // The bit pattern of 1.0f, which each new tag restores.
    uint32_t q = 0x3F800000;
};

Gif &G() {
    static Gif *sG = new Gif;
    return *sG;
}

// Copies the bits, since a pointer cast would break the aliasing rules.
float AsFloat(uint32_t u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// The debugger's own numbers past the registers'.
const GsRegInfo kOwn[] = {
    {0xFD, "NOP", "(this isn't a real GS register)", 0, {}},
    {0xFE, "RESERVED", "(this isn't a real GS register)", 0, {}},
    {0xFF, "NOP", "(this isn't a real GS register)", 0, {}},
};

// The register table is searched first, so the debugger's own entries serve only numbers it lacks.
// Null makes the caller report an invalid register.
const GsRegInfo *Find(int reg) {
    if (const GsRegInfo *info = GsRegInfoFind(reg)) return info;
    for (const GsRegInfo &r : kOwn)
        if (r.number == reg) return &r;
    return nullptr;
}

// The value has four fraction bits: 0x18 is 24, and 24 / 16 prints as 1.5000.
std::string Fixed4(uint64_t v) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%.4f", (double)v / 16.0);
    return buf;
}

// The decoded form of a register's value.
void Decode(Line &l, const GsRegInfo &info, int reg, uint64_t v) {
    // Registers with a form of their own are written here and return. The rest fall through to the
    // field table below.
    switch (reg) {
    case 0x00:
        DEBUG_addField(1, l.text, "PRIM=%s", PrimTypeName((int)(v & 7)));
        DEBUG_addField(1, l.text, "(%s)", PrimAttributes(v).c_str());
        return;
    case 0x1B: DEBUG_addField(1, l.text, "PRMODE=(%s)", PrimAttributes(v).c_str()); return;
    case 0x01:
        DEBUG_addField(1, l.text, "RGBA=(0x%02x, 0x%02x, 0x%02x, 0x%02x)", (int)(v & 0xFF), (int)((v >> 8) & 0xFF),
                       (int)((v >> 16) & 0xFF), (int)((v >> 24) & 0xFF));
        DEBUG_addField(1, l.text, "Q=%s [0x%08x]", std::to_string(AsFloat((uint32_t)(v >> 32))).c_str(), (uint32_t)(v >> 32));
        return;
    case 0x02: {
        std::string st = std::to_string(AsFloat((uint32_t)v)) + ", " + std::to_string(AsFloat((uint32_t)(v >> 32)));
        DEBUG_addField(1, l.text, "ST=(%s)", st.c_str());
        return;
    }
    case 0x03:
        DEBUG_addField(1, l.text, "UV=(%s)", (Fixed4(v & 0x3FFF) + ", " + Fixed4((v >> 16) & 0x3FFF)).c_str());
        return;
    case 0x04:
    case 0x0C:
        DEBUG_addField(1, l.text, "%sXYZF=(%s, 0x%x, 0x%x)", reg == 0x0C ? "(No Kick) " : "",
                       (Fixed4(v & 0xFFFF) + ", " + Fixed4((v >> 16) & 0xFFFF)).c_str(), (unsigned)((v >> 32) & 0xFFFFFF),
                       (unsigned)(v >> 56));
        return;
    case 0x05:
    case 0x0D:
        DEBUG_addField(1, l.text, "%sXYZ=(%s, 0x%x)", reg == 0x0D ? "(No Kick) " : "",
                       (Fixed4(v & 0xFFFF) + ", " + Fixed4((v >> 16) & 0xFFFF)).c_str(), (unsigned)(v >> 32));
        return;
    default: break;
    }
    for (int i = 0; i < info.numFields; i++) {
        const GsRegField &f = info.fields[i];
        // A shift by 64 is undefined, so a field that fills the register is taken whole instead of
        // through a mask.
        uint64_t x = f.width >= 64 ? v : (v >> f.bit) & ((1ull << f.width) - 1);
        // ZBUF's four PSM bits name a depth format (0x30 and up).
        bool depth = reg == 0x4E || reg == 0x4F;
        // An empty name means the field is no pixel format, or holds a number without a name, and
        // it is then printed in hex.
        const char *psm = strstr(f.name, "PSM") ? PsmName(depth ? (int)(x | 0x30) : (int)x) : "";
        if (*psm) DEBUG_addField(1, l.text, "%s=%s", f.name, psm);
        else DEBUG_addField(1, l.text, "%s=0x%llx", f.name, (unsigned long long)x);
    }
}

uint32_t RegisterLine(int reg, uint64_t value, uint32_t addr) {
    const GsRegInfo *info = Find(reg);
    if (!info) {
        char text[64];
        snprintf(text, sizeof(text), "Invalid GS register encountered : %02x", reg);
        return DEBUG_addError(730, kDebugError, text);
    }
    Line l;
    DEBUG_addField(0, l.text, "GS %-10s [%08x]", info->name, addr);
    DEBUG_addField(1, l.text, "[%08x.%08x]", (uint32_t)(value >> 32), (uint32_t)value);
    DEBUG_addField(1, l.text, "%s=0x%02x", "Reg", reg);
    DEBUG_addField(1, l.text, "%s", info->desc);
    for (int i = 0; i < info->numFields; i++) DEBUG_addField(1, l.text, "%s:%s", info->fields[i].name, info->fields[i].desc);
    Decode(l, *info, reg, value);
    return DEBUG_addToOutputBuffer(l.text);
}

// Unpacks the tag into the shared state, lists it, then checks it. The state is set even when an
// error follows. EOP is only listed: what ends the tag's data is the count, and the next quadword
// is then read as a tag.
uint32_t Tag(const uint32_t *w, uint32_t addr) {
    Gif &g = G();
    uint64_t lo = w[0] | (uint64_t)w[1] << 32, hi = w[2] | (uint64_t)w[3] << 32;
    uint32_t nloop = (uint32_t)(lo & 0x7FFF);
    int eop = (int)((lo >> 15) & 1), pre = (int)((lo >> 46) & 1), prim = (int)((lo >> 47) & 0x7FF);
    int nregField = (int)((lo >> 60) & 0xF);
    g.flg = (int)((lo >> 58) & 3);
    // A field of 0 stands for 16 registers.
    g.nreg = nregField ? nregField : 16;
    for (int i = 0; i < 16; i++) g.regs[i] = (uint8_t)((hi >> (i * 4)) & 0xF);
    g.reg = 0;
    g.q = 0x3F800000;
    // The unit depends on the format. With NLOOP 3 and NREG 5, PACKED takes 15 quadwords of one
    // register each, while REGLIST takes 15 registers in 8 quadwords. The other formats take NLOOP
    // quadwords. An NLOOP of 0 leaves the GIF idle, so another tag follows at once.
    g.left = g.flg >= 2 ? nloop : nloop * g.nreg;
    uint32_t flags = 0;
    Line l;
    DEBUG_addField(0, l.text, "GIFTAG%7s [%08x]", GifFlgName(g.flg), addr);
    DEBUG_addField(1, l.text, "[%08x.%08x.%08x.%08x]", w[3], w[2], w[1], w[0]);
    DEBUG_addField(1, l.text, "Expects 0x%x regs", g.flg >= 2 ? nloop : nloop * g.nreg);
    DEBUG_addField(1, l.text, "FLG=%s", GifFlgName(g.flg));
    DEBUG_addField(1, l.text, "EOP=%d", eop);
    DEBUG_addField(1, l.text, "NLOOP=%u", nloop);
    if (nregField) DEBUG_addField(1, l.text, "NREG=%d", nregField);
    else DEBUG_addField(1, l.text, "%s=%d (%d regs)", "NREG", 0, 16);
    DEBUG_addField(1, l.text, "PRE=%s", pre ? "ON" : "OFF");
    if (pre) DEBUG_addField(2, l.text, "PRIM=0x%03x %s (%s)", prim, PrimTypeName(prim & 7), PrimAttributes(prim).c_str());
    if (g.flg < 2) {
        std::string regs = "Regs: ";
        for (int i = 0; i < g.nreg; i++) {
            char one[24];
            snprintf(one, sizeof(one), "%d:%s  ", i, RegDescriptorName(g.regs[i]));
            regs += one;
        }
        DEBUG_addField(2, l.text, "%s", regs.c_str());
    }
    flags |= DEBUG_addToOutputBuffer(l.text);
    if (pre && g.flg == 0 && (prim & 7) == 7) flags |= DEBUG_addError(700, kDebugError, "Illegal primitive in GIFTAG prim field.");
    if (g.flg < 2) {
        for (int i = 0; i < g.nreg; i++) {
            if (g.regs[i] != 0xB) continue;
            char text[64];
            snprintf(text, sizeof(text), "Illegal register in GIFTAG REGS field %d", i);
            flags |= DEBUG_addError(710, kDebugError, text);
            // One report a tag is enough, so the search ends at the first reserved descriptor.
            break;
        }
        // With NREG 3, bits 12 and up of the upper half should be zero. The test for fewer than 16
        // also keeps the shift below 64, where it would be undefined.
        if (g.nreg < 16 && (hi >> (g.nreg * 4)) != 0)
            flags |= DEBUG_addError(5010, kDebugWarning, "Regs fields are set, but NREGS is not large enough to use them.");
    }
    if (pre && g.flg != 0)
        flags |= DEBUG_addError(5000, kDebugWarning, "Warning, PRE bit is set, but FLG is not PACKED. PRIM is ignored.");
    // In PACKED format the PRE bit makes the tag itself write PRIM, so that write is listed like
    // one from data, at the tag's address.
    if (pre && g.flg == 0 && !Stops(flags)) flags |= RegisterLine(0x00, (uint64_t)prim, addr);
    return flags;
}

// Takes one quadword of the current tag's data. The caller must have seen that the GIF is not
// idle, because `left` is unsigned and is decremented without a test.
uint32_t Data(const uint32_t *w, uint32_t addr) {
    Gif &g = G();
    uint32_t flags = 0;
    // Image data writes no listed registers and is only counted off.
    if (g.flg >= 2) {
        g.left--;
        return 0;
    }
    if (g.flg == 0) {
        int desc = g.regs[g.reg];
        int reg;
        uint64_t value;
        // A descriptor that yields no register write gets no line, but it still uses up its
        // quadword and its place in the descriptor cycle.
        if (GifPackedRegister(desc, w, g.q, reg, value)) {
            if (desc == 0x2) {
                char text[96];
                snprintf(text, sizeof(text), "  STQ encountered - setting internal GIF Q to %f", AsFloat(g.q));
                flags |= DEBUG_addToOutputBuffer(text);
            }
            flags |= RegisterLine(reg, value, addr);
        }
        if (++g.reg >= g.nreg) g.reg = 0;
        g.left--;
        return flags;
    }
    // REGLIST packs two 64-bit registers into a quadword. When the count is odd, `left` reaches 0
    // after the lower half and the upper half is skipped as padding.
    for (int half = 0; half < 2 && g.left && !Stops(flags); half++) {
        int desc = g.regs[g.reg];
        uint64_t value = half ? (w[2] | (uint64_t)w[3] << 32) : (w[0] | (uint64_t)w[1] << 32);
        if (desc == 0xE) {
            flags |= DEBUG_addError(5060, kDebugWarning, "REGLIST mode GIF tag has a A+D setting in the REGS field. Treating as a NOP.");
        } else if (desc == 0xB) {
            flags |= DEBUG_addError(710, kDebugError, "Encountered *Reserved* (0xb) in GIFTAG REGS field. Treating as a NOP.");
        } else if (desc != 0xF) {
            // The second register sits 8 bytes into the quadword, and its line shows that address.
            flags |= RegisterLine(desc, value, addr + half * 8);
        }
        if (++g.reg >= g.nreg) g.reg = 0;
        g.left--;
    }
    return flags;
}

}

void GIF_reset() { G() = Gif(); }

bool GIF_isIdle() { return G().left == 0; }

// Takes the quadword the channel left in gQword, so a DMA cycle must come before it. The direction
// and null tests come before the words are touched. Whether they are a tag or data depends only on
// the count left from the last tag, so GIF_reset is needed to drop an unfinished one.
uint32_t GIF_emulateGifCycle() {
    if (gGifStatus & (1 << 12))
        return DEBUG_addError(750, kDebugStop, "The DIR bit in GIF_STAT is set to GS->EE, the DMA debugger can only handle EE->GS");
    if (!gQword.words) {
        char text[64];
        snprintf(text, sizeof(text), "GIF tag/register address is not valid. (%08x)", gQword.addr);
        return DEBUG_addError(760, kDebugStop, text);
    }
    // A DMA tag passed on by tag transfer is refused here as well, as it is no GIF data.
    if (gQword.addr & 15 || gQword.isTag) return DEBUG_addError(740, kDebugStop, "GIF tag is not aligned to a quadword boundary!");
    if (GIF_isIdle()) return Tag(gQword.words, gQword.addr);
    return Data(gQword.words, gQword.addr);
}
