// The debugger's VIF: every VIF code of the transfer with its data, the UNPACK writes, the VIF
// registers and the code statistics.
#include "platform/gs/VifCodes.h"
#include "render_ps2/DmaDebugInternal.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace DmaDebug;

namespace {

// The registers of one VIF as the codes decoded so far have left them; later codes are read
// against them, so codes must be handled in stream order.
struct Regs {
    uint32_t col[4] = {}, row[4] = {};
    uint32_t cycle = 0, mask = 0, mode = 0, itops = 0, mark = 0;
    // tops is where FLG unpacks go: base, or base + offset when dbf is set.
    uint32_t base = 0, offset = 0, tops = 0;
    bool dbf = false;
};

struct Vif {
    Regs regs[2];
    // The next word's place in the channel's current quadword (4: a new one is needed).
    int idx = 4;
    // Kept in order of first appearance, which is also the order Statistics prints.
    std::vector<std::pair<std::string, int>> counts;
};

Vif &V() {
    static Vif *sV = new Vif;
    return *sV;
}

// Start values from VIF_setup live outside Vif because each VIF_disassemble clears that.
bool gStartGiven = false;
DmaDumpVif gStart;

void Count(const char *name) {
    for (auto &c : V().counts) {
        if (c.first == name) {
            c.second++;
            return;
        }
    }
    V().counts.push_back({name, 1});
}

uint32_t Error(int code, int severity, const std::string &text) {
    return DEBUG_addError(code, severity, ("VIF: " + text).c_str());
}

// The next word the channel brings; false at the transfer's end (or a stop, in flags).
bool NextWord(uint32_t &word, uint32_t &addr, uint32_t &flags) {
    Vif &v = V();
    // Fetches a quadword when there is none or its four words are used up.
    if (!gQword.words || v.idx >= 4) {
        flags |= DMA_emulateDMACycle();
        if (Stops(flags) || !gQword.words) return false;
        // In a quadword that holds a DMA tag, the tag takes the first two words, so VIF codes
        // start at word 2.
        v.idx = gQword.isTag ? 2 : 0;
    }
    word = gQword.words[v.idx];
    // Word 2 of a quadword at 0x1000 is reported as 0x1008.
    addr = gQword.addr + v.idx * 4;
    v.idx++;
    return true;
}

bool VifOneOnly(int cmd) {
    return cmd == 0x02 || cmd == 0x03 || cmd == 0x06 || cmd == 0x11 || cmd == 0x13 || cmd == 0x50 || cmd == 0x51;
}

// One written quadword's line: each field as the mask chooses.
uint32_t WriteLine(Regs &r, bool vif1, bool flg, uint32_t offset, uint32_t addr, int row, bool masked, const uint32_t v[4],
                   int supplied) {
    uint32_t flags = 0;
    std::string s = flg ? Format("TOPS(%04x)+%04x=%04x : [", r.tops, offset, addr) : Format("%04x : [", addr);
    for (int f = 0; f < 4; f++) {
        // MASK holds two bits per field and four fields per row: row 1, field 2 is bits 12 and 13.
        // Without masking the selector is 0, plain data.
        int sel = masked ? (r.mask >> ((row * 4 + f) * 2)) & 3 : 0;
        switch (sel) {
        case 0:
            // Tested before the mode, so a field without data is not added to a row register.
            if (f >= supplied) {
                flags |= Error(3000, kDebugWarning, "You are writing an indeterminant value to an unmasked field!");
                s += "INDETERMINATE ";
            } else if (r.mode == 3) {
                flags |= Error(380, kDebugStop, "MODE register is set to 3, which is 'undefined'");
                s += "INVALID - MODE INCORRECT ";
            } else if (r.mode == 1) {
                // Mode 1 shows data plus row and leaves the row register alone.
                s += Format("[+R%d]=0x%08x ", f, v[f] + r.row[f]);
            } else if (r.mode == 2) {
                // Mode 2 keeps the sum: with a row value of 10, data 1 and then 2 print 11 and 13.
                // The lines must therefore be made in write order.
                r.row[f] += v[f];
                s += Format("[+=R%d]=0x%08x ", f, r.row[f]);
            } else {
                s += Format("0x%08x ", v[f]);
            }
            break;
        case 1: s += Format("R%d:0x%08x ", f, r.row[f]); break;
        // Row registers are chosen by field, column registers by write cycle, so a masked-in
        // column value is the same across the quadword.
        case 2: s += Format("C%d:0x%08x ", row, r.col[row]); break;
        default: s += "**MASKED** "; break;
        }
    }
    s += "]";
    Line l;
    DEBUG_addField(2, l.text, "%s", s.c_str());
    return flags | DEBUG_addToOutputBuffer(l.text);
}

// Replays the writes of one UNPACK as listing lines. The data must be complete, and CYCLE, MASK,
// MODE and TOPS must be as they stood at this code.
uint32_t Unpack(int unit, uint32_t code, const std::vector<uint32_t> &data) {
    Regs &r = V().regs[unit];
    int cmd = (code >> 24) & 0x7F;
    int vn = (cmd >> 2) & 3, vl = cmd & 3;
    bool masked = cmd & 0x10, usn = code & 0x4000, flg = code & 0x8000;
    int num = (code >> 16) & 0xFF;
    // The 8-bit count cannot hold 256, so 0 stands for it.
    if (!num) num = 256;
    int cl = r.cycle & 0xFF, wl = (r.cycle >> 8) & 0xFF;
    uint32_t flags = 0;
    Line h;
    DEBUG_addField(2, h.text, "Using: %s=0x%02x", "WL", wl);
    DEBUG_addField(1, h.text, "CL=0x%02x", cl);
    DEBUG_addField(1, h.text, "Mask is %s", masked ? "Enabled" : "Disabled");
    if (masked) DEBUG_addField(1, h.text, "MASK=0x%08x", r.mask);
    DEBUG_addField(1, h.text, "MODE=%d", r.mode);
    flags |= DEBUG_addToOutputBuffer(h.text);
    // Also protects the division and remainder by wl in the loop below.
    if (cl >= wl && wl == 0) return flags | Error(390, kDebugStop, "CL >= WL (Skipping write), but WL == 0! WL must be > 0");
    // VU data memory in quadwords. Both sizes are powers of two, which the wrapping mask below
    // depends on.
    uint32_t limit = unit ? 1024 : 256;
    uint32_t base = (code & 0x3FF) + (flg && unit ? r.tops : 0);
    bool filling = wl > cl;
    int k = 0;
    for (int i = 0; i < num && !Stops(flags); i++) {
        int cycle = i % wl;
        // With CL=4 and WL=2, writes 0 to 3 land at offsets 0, 1, 4 and 5: two written, two
        // skipped. When filling, the writes are contiguous.
        uint32_t off = filling ? (uint32_t)i : (uint32_t)((i / wl) * cl + cycle);
        uint32_t addr = base + off;
        if (addr >= limit) {
            flags |= Error(3020, kDebugWarning, "Attempting to write to invalid VU address! (will wrap around)");
            // For VU0, quadword 0x102 wraps to 0x002.
            addr &= limit - 1;
        }
        uint32_t v[4] = {0, 0, 0, 0};
        int supplied = 0;
        // When filling, cycles from CL on take no input, so k stays and supplied is 0. With CL=1
        // and WL=4, one vector serves four writes, and the other three need the mask to give them
        // values.
        if (!filling || cycle < cl) supplied = VifUnpackVector(data.data(), vn, vl, k++, usn, v);
        // The mask has four rows; the fourth write and later ones in a cycle share row 3.
        flags |= WriteLine(r, unit == 1, flg && unit, (code & 0x3FF) + off, addr, cycle < 3 ? cycle : 3, masked, v, supplied);
    }
    return flags;
}

// Switches VIF1 to its other buffer when a program starts. With BASE 0x10 and OFFSET 0x100, right
// after an OFFSET code the first start moves TOPS to 0x110 and the next back to 0x10. VIF0 has no
// double buffer and is left alone.
uint32_t StartProgram(int unit) {
    Regs &r = V().regs[unit];
    if (unit) {
        r.dbf = !r.dbf;
        r.tops = r.base + (r.dbf ? r.offset : 0);
    }
    return 0;
}

// One VIF code and its data; flags. `more` goes false at the transfer's end.
uint32_t Code(int unit, bool &more) {
    uint32_t flags = 0, code, addr;
    // Either the transfer has ended or flags holds a stop; both end the caller's loop.
    if (!NextWord(code, addr, flags)) {
        more = false;
        return flags;
    }
    Regs &r = V().regs[unit];
    int cmd = (code >> 24) & 0x7F;
    uint32_t imm = code & 0xFFFF;
    int num = (code >> 16) & 0xFF;
    const char *name = DmaDebug::VifCodeName(cmd);
    int dataWords = 0;
    int vnvl = cmd & 0xF;
    bool unpack = cmd >= 0x60;
    switch (cmd) {
    case 0x20: dataWords = 1; break;
    case 0x30:
    case 0x31: dataWords = 4; break;
    // MPG counts 64-bit instructions, two words each, with 0 meaning 256.
    case 0x4A: dataWords = (num ? num : 256) * 2; break;
    case 0x50:
    // DIRECT counts quadwords, with 0 meaning 65536, or 262144 words.
    case 0x51: dataWords = (imm ? imm : 65536) * 4; break;
    default:
        // The data length depends on CL and WL, so it uses the CYCLE value left by earlier codes.
        if (unpack) dataWords = VifUnpackDataWords(code, r.cycle & 0xFF, (r.cycle >> 8) & 0xFF);
        break;
    }
    std::string bits;
    auto bit = [&bits](const char *b) { bits += bits.empty() ? b : std::string(",") + b; };
    if (code & 0x80000000u) bit("IRQ");
    if (unpack) {
        if (cmd & 0x10) bit("MASK");
        if (imm & 0x8000) bit("FLG");
        if (imm & 0x4000) bit("USN");
    }
    // The line is printed before the code is checked, so an illegal code still shows in the
    // listing ahead of its error.
    Line l;
    DEBUG_addField(0, l.text, "VIF %-9s [%08x]", name ? name : "*UNKNOWN VIF COMMAND*", addr);
    DEBUG_addField(1, l.text, "[%08x]", code);
    DEBUG_addField(1, l.text, "Status bits=%s", bits.empty() ? "None" : bits.c_str());
    switch (cmd) {
    case 0x01:
        DEBUG_addField(1, l.text, "WL=%d", (imm >> 8) & 0xFF);
        DEBUG_addField(1, l.text, "CL=%d", imm & 0xFF);
        break;
    case 0x02: DEBUG_addField(1, l.text, "OFFSET=0x%03x", imm & 0x3FF); break;
    case 0x03: DEBUG_addField(1, l.text, "BASE=0x%03x", imm & 0x3FF); break;
    case 0x04: DEBUG_addField(1, l.text, "ITOPS=0x%03x", imm & 0x3FF); break;
    case 0x05: DEBUG_addField(1, l.text, "MODE=%d", imm & 3); break;
    case 0x06: DEBUG_addField(1, l.text, "Masked=%s", imm & 0x8000 ? "ENABLE" : "DISABLE"); break;
    case 0x07: DEBUG_addField(1, l.text, "MARK=0x%04x", imm); break;
    case 0x14:
    case 0x15: DEBUG_addField(1, l.text, "VU PC=0x%04x", imm); break;
    case 0x4A:
        DEBUG_addField(1, l.text, "Len=%d instructions", num ? num : 256);
        DEBUG_addField(1, l.text, "Addr=0x%04x", imm);
        break;
    case 0x50:
    case 0x51: DEBUG_addField(1, l.text, "Len=%u qwords", imm ? imm : 65536); break;
    default:
        if (unpack && UnpackFormatName(vnvl)) {
            DEBUG_addField(1, l.text, "%s", UnpackFormatName(vnvl));
            if ((imm & 0x8000) && unit)
                DEBUG_addField(1, l.text, "VUMem addr:V1_TOPS(0x%04x)+ADDR(0x%04x)=0x%04x", r.tops, imm & 0x3FF, r.tops + (imm & 0x3FF));
            else
                DEBUG_addField(1, l.text, "VUMem addr:0x%04x", imm & 0x3FF);
            DEBUG_addField(1, l.text, "Len:0x%04x qwords", num ? num : 256);
        }
        break;
    }
    int total = 1 + (dataWords > 0 ? dataWords : 0);
    flags |= DEBUG_addField(1, l.text, "%s=%d word%s", "Code+data", total, total == 1 ? "" : "s");
    flags |= DEBUG_addToOutputBuffer(l.text);
    Count(name ? name : "*UNKNOWN VIF COMMAND*");
    if (Stops(flags)) return flags;

    // The checks run before data is taken, and each failure returns at once, so a rejected code
    // changes no register.
    if (!name) return flags | Error(340, kDebugStop, "Unknown VIF code");
    if (!unit && VifOneOnly(cmd)) {
        char text[128];
        snprintf(text, sizeof(text), "A VIF code was found (%s) that is not valid for this DMA channel.", name);
        return flags | Error(350, kDebugError, text);
    }
    if (unpack && !UnpackFormatName(vnvl)) {
        char text[64];
        snprintf(text, sizeof(text), "Unknown UNPACK format '%x'.", vnvl);
        return flags | Error(310, kDebugStop, text);
    }
    if (unpack && !unit && (imm & 0x8000)) return flags | Error(360, kDebugStop, "FLG flag is set on a VIF0 channel!");

    std::vector<uint32_t> data;
    // Collects n data words, which may span several quadwords. False means data holds fewer than
    // n.
    auto take = [&](int n, int missingCode, const char *missing) -> bool {
        for (int i = 0; i < n; i++) {
            uint32_t w, a;
            if (!NextWord(w, a, flags)) {
                // If a stop has already been raised, it explains the missing word, and a second
                // error is not added.
                if (!Stops(flags)) flags |= Error(missingCode, kDebugStop, missing);
                return false;
            }
            data.push_back(w);
        }
        return true;
    };
    switch (cmd) {
    case 0x01: r.cycle = imm; break;
    case 0x02:
        // OFFSET also returns double buffering to its first half, so TOPS becomes BASE.
        r.offset = imm & 0x3FF;
        r.dbf = false;
        r.tops = r.base;
        break;
    // TOPS does not follow at once; a new BASE reaches it at the next OFFSET or, on VIF1, program
    // start.
    case 0x03: r.base = imm & 0x3FF; break;
    case 0x04: r.itops = imm & 0x3FF; break;
    case 0x05: r.mode = imm & 3; break;
    case 0x07: r.mark = imm; break;
    case 0x14:
    case 0x15:
    case 0x17: flags |= StartProgram(unit); break;
    case 0x20:
    case 0x30:
    case 0x31: {
        const char *missing = cmd == 0x20   ? "Error obtaining more data for STMASK VIFcode. Premature DMA termination?"
                              : cmd == 0x30 ? "Error obtaining more data for STROW VIFcode. Premature DMA termination?"
                                            : "Error obtaining more data for STCOL VIFcode. Premature DMA termination?";
        if (!take(dataWords, cmd == 0x20 ? 430 : 420, missing)) break;
        for (int i = 0; i < dataWords; i++) {
            float f;
            // Copies the bits to show the same word as a float; a cast would convert the integer
            // value instead.
            memcpy(&f, &data[i], 4);
            Line d;
            DEBUG_addField(2, d.text, "%c%d :0x%08x (%s)", cmd == 0x20 ? 'M' : cmd == 0x30 ? 'R' : 'C', i, data[i],
                           std::to_string(f).c_str());
            flags |= DEBUG_addToOutputBuffer(d.text);
        }
        if (cmd == 0x20) r.mask = data[0];
        else memcpy(cmd == 0x30 ? r.row : r.col, data.data(), 16);
        break;
    }
    case 0x4A: {
        // The microcode starts one word after the code: a code at 0x100C puts it at 0x1010, which
        // is aligned, while 0x1008 puts it at 0x100C, which is not.
        if ((addr + 4) & 7) flags |= Error(320, kDebugError, "MPG data is not on a 64 bit aligned address.");
        if (Stops(flags)) break;
        Line d;
        DEBUG_addField(2, d.text, "[Skipping %d words]", dataWords);
        flags |= DEBUG_addToOutputBuffer(d.text);
        // The words are not listed but must still be taken, or the next code would be read from
        // inside the microprogram.
        take(dataWords, 410, "Error obtaining more data for MPG VIFcode. Premature DMA termination?");
        break;
    }
    case 0x50:
    case 0x51: {
        // idx is 4 only if DIRECT was the last word of its quadword, which puts the GIF data on a
        // quadword boundary.
        if (V().idx != 4) {
            flags |= DEBUG_addError(740, kDebugStop, "GIF tag is not aligned to a quadword boundary!");
            break;
        }
        GIF_reset();
        for (int q = 0; q < dataWords / 4 && !Stops(flags); q++) {
            // Moves the channel on by hand instead of through NextWord, because the GIF decoder
            // works on the whole quadword in gQword.
            flags |= DMA_emulateDMACycle();
            if (Stops(flags)) break;
            if (!gQword.words) {
                flags |= Error(300, kDebugStop, "VIF tried to obtain more DMA data for decoding, but DMA has ended!");
                break;
            }
            // Marks the quadword as used up, so the next VIF code comes from a fresh one.
            V().idx = 4;
            flags |= GIF_emulateGifCycle();
        }
        // Skipped after a stop, since a GIF packet cut short by the stop would be expected to be
        // unfinished.
        if (!Stops(flags) && !GIF_isIdle())
            flags |= Error(3010, kDebugWarning, "DIRECT/DIRECTHL ended, but GIF is expecting more data.");
        break;
    }
    default:
        if (unpack) {
            uint32_t w, a;
            for (int i = 0; i < dataWords; i++) {
                if (!NextWord(w, a, flags)) {
                    if (!Stops(flags))
                        flags |= Error(300, kDebugStop, i ? "Error obtaining next field for UNPACK" : "DMA prematurely ended when UNPACKing data.");
                    break;
                }
                data.push_back(w);
            }
            // Data cut short by the end of the transfer is not unpacked, as Unpack would read past
            // the end of the vector.
            if ((int)data.size() == dataWords && !Stops(flags)) flags |= Unpack(unit, code, data);
        }
        break;
    }
    return flags;
}

// BASE and OFFSET are printed for VIF1 alone. ITOPS and TOPS are tracked but do not appear here.
void Registers(int unit) {
    const Regs &r = V().regs[unit];
    char line[64];
    DEBUG_addToOutputBuffer("\n==== VIF REGISTERS ====");
    for (int i = 0; i < 4; i++) {
        snprintf(line, sizeof(line), "COL%d  : 0x%08x", i, r.col[i]);
        DEBUG_addToOutputBuffer(line);
    }
    for (int i = 0; i < 4; i++) {
        snprintf(line, sizeof(line), "ROW%d  : 0x%08x", i, r.row[i]);
        DEBUG_addToOutputBuffer(line);
    }
    const struct {
        const char *format;
        uint32_t value;
    } rest[] = {{"CYCLE : 0x%08x", r.cycle}, {"MASK  : 0x%08x", r.mask}, {"MODE  : 0x%08x", r.mode}, {"MARK  : 0x%08x", r.mark}};
    for (const auto &x : rest) {
        snprintf(line, sizeof(line), x.format, x.value);
        DEBUG_addToOutputBuffer(line);
    }
    if (unit) {
        snprintf(line, sizeof(line), "BASE  : 0x%08x", r.base);
        DEBUG_addToOutputBuffer(line);
        snprintf(line, sizeof(line), "OFFSET: 0x%08x", r.offset);
        DEBUG_addToOutputBuffer(line);
    }
}

void Statistics() {
    char line[64];
    DEBUG_addToOutputBuffer("\n==== VIF STATISTICS ====");
    DEBUG_addToOutputBuffer("  Codes      # Codes");
    DEBUG_addToOutputBuffer("  -----      -------");
    int total = 0;
    for (const auto &c : V().counts) {
        // The name and count widths match those of the total line, so the numbers line up for
        // names of up to 14 characters.
        snprintf(line, sizeof(line), "  %-14s%4d", c.first.c_str(), c.second);
        DEBUG_addToOutputBuffer(line);
        total += c.second;
    }
    DEBUG_addToOutputBuffer("               =====");
    snprintf(line, sizeof(line), "  %14s%4d", "Total", total);
    DEBUG_addToOutputBuffer(line);
}

}

// Copies the registers, so the caller's structure need not outlive the call. The values serve
// every later VIF_disassemble until replaced; null goes back to zeroed registers.
void VIF_setup(const DmaDumpVif *regs) {
    gStartGiven = regs != nullptr;
    gStart = regs ? *regs : DmaDumpVif();
}

uint32_t VIF_disassemble() {
    // The channel number doubles as the index into regs, so other channels must be turned away
    // first.
    int unit = Channel();
    if (unit != 0 && unit != 1)
        return DEBUG_addError(360, kDebugStop,
                              "Cannot examine VIF packets on a non VIF DMA channel (this is not SCE_DMA_VIF0 or SCE_DMA_VIF1!!)");
    Vif &v = V();
    // Clears the registers and counts of the last run and sets idx to 4, which makes the first
    // NextWord fetch a quadword. The start values must be filled in after this.
    v = Vif();
    if (gStartGiven) {
        Regs &r = v.regs[unit];
        for (int i = 0; i < 4; i++) {
            r.row[i] = gStart.row[i];
            r.col[i] = gStart.col[i];
        }
        r.mask = gStart.mask;
        r.mode = gStart.mode;
        r.cycle = gStart.cycle;
        r.mark = gStart.mark;
        r.itops = gStart.itops;
        r.base = gStart.base;
        r.offset = gStart.ofst;
        r.tops = gStart.tops;
    }
    GIF_reset();
    uint32_t flags = 0;
    bool more = true;
    while (more && !Stops(flags)) flags |= Code(unit, more);
    // Printed after a stop as well, showing the state at the point where decoding ended.
    Registers(unit);
    Statistics();
    return flags;
}
