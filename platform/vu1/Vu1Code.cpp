/*
 * Holds the tables that describe VU1's microcode image and works out the word expected at each
 * address. Vu1RegisterImage joins the entries to their ranges by name, and the check at each start
 * compares micro memory with the words from Vu1CodeWord.
 */
#include "platform/vu1/Vu1Code.h"
#include "platform/vu1/Vu1Image.h"

// A range's position here is part of its instruction words, so reordering the table changes what
// uploads must contain. The ranges do not overlap, and the highest, BASICLIT, ends at 0x7c5 + 59 =
// 0x800, the end of VU1 micro memory.
const Vu1CodeRange kVu1CodeRanges[] = {
    {"PART", 0x5cc, 72},      {"output-buffer set-up", 0x6e6, 6}, {"MMESH", 0x616, 208}, {"empty subroutine", 0x614, 2},
    {"BASICLIT", 0x7c5, 59},  {"DIRLIT", 0x6ec, 217},           {"POINTLIT", 0x436, 256}, {"POINTLIT", 0x536, 150},
    {"PROJTEX", 0x410, 38},   {"SKIN4", 0x3c6, 74},             {"SKIN3", 0x394, 49},     {"SKIN2", 0x373, 33},
    {"SKIN1", 0x369, 10},     {"STRIP", 0x19b, 256},            {"CLIP", 0x29b, 172},     {"XFMTEX", 0x17c, 31},
    {"SPHERETEX", 0x347, 34}, {"ENVTEX", 0x139, 67},
};
const int kVu1CodeRangeCount = sizeof(kVu1CodeRanges) / sizeof(kVu1CodeRanges[0]);

uint64_t Vu1CodeWord(int addr) {
    // An instruction of the image is its range's number and its own address: a range loaded
    // anywhere else, or overwritten, no longer matches.
    for (int i = 0; i < kVu1CodeRangeCount; i++) {
        const Vu1CodeRange &r = kVu1CodeRanges[i];
        // The first word of STRIP, range 13 at 0x19b, comes out as 0x0000019b56550d00.
        if (addr >= r.addr && addr < r.addr + r.count) return (uint64_t)addr << 32 | 0x56550000u | (uint32_t)i << 8;
    }
    return 0;
}

// The needed names must match the range table exactly, as a name found nowhere there adds no
// check. Unused places are null and end the list.
const Vu1ImageEntry kVu1ImageEntries[] = {
    {kVu1OutputSetup, "output-buffer set-up", Vu1OutputSetupProgram, false, {"output-buffer set-up"}},
    {kVu1Strip, "STRIP", Vu1StripProgram, false, {"STRIP", "CLIP"}},
    {kVu1Mmesh, "MMESH", Vu1MmeshProgram, false, {"MMESH"}},
    {kVu1MmeshCopy, "MMESH", Vu1MmeshCopyProgram, false, {"MMESH"}},
    {kVu1Part, "PART", Vu1PartProgram, false, {"PART"}},
    {kVu1EmptySub, "empty subroutine", Vu1EmptySub, true, {"empty subroutine"}},
    {kVu1Skin1, "SKIN1", Vu1Skin1Sub, true, {"SKIN1"}},
    {kVu1Skin2, "SKIN2", Vu1Skin2Sub, true, {"SKIN2"}},
    {kVu1Skin3, "SKIN3", Vu1Skin3Sub, true, {"SKIN3"}},
    {kVu1Skin4, "SKIN4", Vu1Skin4Sub, true, {"SKIN4"}},
    {kVu1BasicLitSub, "BASICLIT", Vu1BasicLitSub, true, {"BASICLIT"}},
    {kVu1DirLitSub, "DIRLIT", Vu1DirLitSub, true, {"DIRLIT"}},
    {kVu1PointLitSub, "POINTLIT", Vu1PointLitSub, true, {"POINTLIT"}},
    {kVu1XfmTexSub, "XFMTEX", Vu1XfmTexSub, true, {"XFMTEX"}},
    {kVu1SphereTexSub, "SPHERETEX", Vu1SphereTexSub, true, {"SPHERETEX"}},
    {kVu1ProjTexSub, "PROJTEX", Vu1ProjTexSub, true, {"PROJTEX"}},
    {kVu1EnvTexSub, "ENVTEX", Vu1EnvTexSub, true, {"ENVTEX"}},
};
const int kVu1ImageEntryCount = sizeof(kVu1ImageEntries) / sizeof(kVu1ImageEntries[0]);
