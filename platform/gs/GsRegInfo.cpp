/*
 * Describes the bit fields of the GS registers in one constant table and answers lookups in it.
 * The macros spell out each layout once, so registers that exist per context or per display
 * circuit share the same list. A caller with a processor address first turns it into a table
 * number with GsRegInfoPrivilegedNumber and passes that to GsRegInfoFind; a general register's
 * number goes to GsRegInfoFind directly. GsRegInfoTable hands out the whole array for walking.
 * Nothing here reads or changes a register, and the pointers returned stay good for the program's
 * life.
 */
#include "platform/gs/GsRegInfo.h"

namespace {

// One GsRegField initializer, in the struct's member order: name, meaning, first bit, width. Bits
// count from 0 at the low end, so a field's value is what GsField returns for the last two
// numbers.
#define F(n, d, b, w) {n, d, b, w}
// Bits 3 to 10, shared by PRIM and PRMODE. The PRIM row puts the primitive type in bits 0 to 2
// before them, while the PRMODE row has no type and uses the list as it stands.
#define PRIM_FIELDS                                                                               \
    F("IIP", "Gouraud shading", 3, 1), F("TME", "Texture mapping", 4, 1), F("FGE", "Fogging", 5, 1), \
        F("ABE", "Alpha blending", 6, 1), F("AA1", "Antialiasing", 7, 1),                          \
        F("FST", "UV coordinates (not STQ)", 8, 1), F("CTXT", "Context", 9, 1),                    \
        F("FIX", "Fragment value control", 10, 1)
// These fields fill all 64 bits without a gap. TH takes bits 30 to 33 and so straddles the two
// 32-bit halves: the value has to be handled as one 64-bit number, never as two separate words.
#define TEX0_FIELDS                                                                                  \
    F("TBP0", "Texture base pointer", 0, 14), F("TBW", "Texture buffer width", 14, 6),              \
        F("PSM", "Texture pixel format", 20, 6), F("TW", "Texture width (log2)", 26, 4),             \
        F("TH", "Texture height (log2)", 30, 4), F("TCC", "Colour component", 34, 1),               \
        F("TFX", "Texture function", 35, 2), F("CBP", "CLUT base pointer", 37, 14),                 \
        F("CPSM", "CLUT pixel format", 51, 4), F("CSM", "CLUT storage mode", 55, 1),                \
        F("CSA", "CLUT entry offset", 56, 5), F("CLD", "CLUT buffer load control", 61, 3)
// MINV takes bits 24 to 33, again across the middle of the register. What the MIN and MAX fields
// mean depends on the wrap mode, hence the double descriptions.
#define CLAMP_FIELDS                                                                                \
    F("WMS", "Horizontal wrap mode", 0, 2), F("WMT", "Vertical wrap mode", 2, 2),                  \
        F("MINU", "U clamp minimum or mask", 4, 10), F("MAXU", "U clamp maximum or fix", 14, 10),  \
        F("MINV", "V clamp minimum or mask", 24, 10), F("MAXV", "V clamp maximum or fix", 34, 10)
// Depth has 24 bits here because fog takes the top eight; XYZ_FIELDS gives the depth all 32. X and
// Y keep four fraction bits, so a raw 24 is 1.5 pixels.
#define XYZF_FIELDS \
    F("X", "X (12.4 fixed point)", 0, 16), F("Y", "Y (12.4 fixed point)", 16, 16), F("Z", "Depth", 32, 24), \
        F("F", "Fog coefficient", 56, 8)
#define XYZ_FIELDS F("X", "X (12.4 fixed point)", 0, 16), F("Y", "Y (12.4 fixed point)", 16, 16), F("Z", "Depth", 32, 32)
// Bit 1 and the bits between the later fields are left out on purpose, since they carry no field.
// K is a signed number with four fraction bits, which the table has no way to mark: a raw 0xFF0
// means -1.0, as GsTexCache::Setup decodes it.
#define TEX1_FIELDS                                                                                    \
    F("LCM", "LOD calculation method", 0, 1), F("MXL", "Maximum MIP level", 2, 3),                    \
        F("MMAG", "Magnification filter", 5, 1), F("MMIN", "Minification filter", 6, 3),              \
        F("MTBA", "MIP base addresses set by the GS", 9, 1), F("L", "LOD parameter L", 19, 2),          \
        F("K", "LOD parameter K", 32, 12)
// The part of TEX0 that concerns the format and the CLUT, at the same bit positions as in
// TEX0_FIELDS. A change to one of these fields in either list belongs in both.
#define TEX2_FIELDS                                                                                  \
    F("PSM", "Texture pixel format", 20, 6), F("CBP", "CLUT base pointer", 37, 14),                 \
        F("CPSM", "CLUT pixel format", 51, 4), F("CSM", "CLUT storage mode", 55, 1),                \
        F("CSA", "CLUT entry offset", 56, 5), F("CLD", "CLUT buffer load control", 61, 3)
// OFY starts at bit 32, unlike the Y of a vertex, which starts at bit 16, so the two layouts can't
// share a list.
#define XYOFFSET_FIELDS F("OFX", "X offset (12.4 fixed point)", 0, 16), F("OFY", "Y offset (12.4 fixed point)", 32, 16)
// Takes the three level numbers as quoted strings, because neighbouring literals are joined: "TBP"
// and "4" become "TBP4". Each level has 20 bits, a 14-bit base and a 6-bit width, so the levels
// start at bits 0, 20 and 40 and the top four bits stay free.
#define MIPTBP_FIELDS(a, b, c)                                                                                \
    F("TBP" a, "Level " a " base pointer", 0, 14), F("TBW" a, "Level " a " buffer width", 14, 6),             \
        F("TBP" b, "Level " b " base pointer", 20, 14), F("TBW" b, "Level " b " buffer width", 34, 6),        \
        F("TBP" c, "Level " c " base pointer", 40, 14), F("TBW" c, "Level " c " buffer width", 54, 6)
// Both edges of a pair lie inside the area, so SCAX0 = 0 with SCAX1 = 639 lets 640 columns
// through.
#define SCISSOR_FIELDS                                                                           \
    F("SCAX0", "Left edge", 0, 11), F("SCAX1", "Right edge", 16, 11), F("SCAY0", "Top edge", 32, 11), \
        F("SCAY1", "Bottom edge", 48, 11)
// A to D are two-bit selectors, not colours or alphas themselves. FIX is also the name of a PRIM
// field: field names are unique only within one register, so a search by field name needs the
// register too.
#define ALPHA_FIELDS                                                                                   \
    F("A", "Colour A", 0, 2), F("B", "Colour B", 2, 2), F("C", "Alpha C", 4, 2), F("D", "Colour D", 6, 2), \
        F("FIX", "Fixed alpha", 32, 8)
// The fields follow one another from bit 0 to bit 18. For example 0x50000 has ZTE = 1 at bit 16
// and ZTST = 2 at bit 17, with every other test field zero.
#define TEST_FIELDS                                                                                   \
    F("ATE", "Alpha test", 0, 1), F("ATST", "Alpha test method", 1, 3), F("AREF", "Alpha reference", 4, 8), \
        F("AFAIL", "Alpha test failure handling", 12, 2), F("DATE", "Destination alpha test", 14, 1),     \
        F("DATM", "Destination alpha test mode", 15, 1), F("ZTE", "Depth test", 16, 1),                   \
        F("ZTST", "Depth test method", 17, 2)
// FBP counts in units of 2048 words, while the 14-bit texture and transfer pointers count in units
// of 64. FBP = 1 is thus the same place as TBP0 = 32, and the two must not be compared raw.
#define FRAME_FIELDS                                                                                  \
    F("FBP", "Frame buffer base pointer", 0, 9), F("FBW", "Frame buffer width", 16, 6),              \
        F("PSM", "Frame pixel format", 24, 6), F("FBMSK", "Frame buffer drawing mask", 32, 32)
// PSM is only four bits wide here, the low part of a GsPsm depth format. PSMZ16S, 0x3A, appears as
// 0xA, so 0x30 has to be added before a value is compared with the enum.
#define ZBUF_FIELDS \
    F("ZBP", "Depth buffer base pointer", 0, 9), F("PSM", "Depth format", 24, 4), F("ZMSK", "Depth write mask", 32, 1)
// Holds the same kind of data as FRAME_FIELDS but packed differently: the width starts at bit 9
// instead of 16, and the format at bit 15 instead of 24, with five bits instead of six.
#define DISPFB_FIELDS                                                                                \
    F("FBP", "Frame buffer base pointer", 0, 9), F("FBW", "Frame buffer width", 9, 6),              \
        F("PSM", "Frame pixel format", 15, 5), F("DBX", "Read position X", 32, 11),                  \
        F("DBY", "Read position Y", 43, 11)
// DW and DH hold one less than the size: DW = 2559 means 2560 clocks, and DH = 447 means 448
// lines. Widths and horizontal starts are in video clocks, not in pixels.
#define DISPLAY_FIELDS                                                                                  \
    F("DX", "Display start X (VCK)", 0, 12), F("DY", "Display start Y (lines)", 12, 11),               \
        F("MAGH", "Horizontal magnification", 23, 4), F("MAGV", "Vertical magnification", 27, 2),       \
        F("DW", "Display width - 1 (VCK)", 32, 12), F("DH", "Display height - 1", 44, 11)
// Stands for the count and the list of a register without fields. FIELDS can't do this, as with no
// arguments it would have an empty array to measure.
#define NONE 0, {}
// Gives two initializers, the field count and the field list. The arguments are used twice: once
// in an unnamed array that only sizeof looks at, and once as the real contents, so the count can't
// drift from the list. The macro is variadic because a list may have any length up to
// kGsRegMaxFields; a longer one fails to compile for too many initializers. DIMX, with 16 fields,
// uses the full room.
#define FIELDS(...) (int)(sizeof((GsRegField[]){__VA_ARGS__}) / sizeof(GsRegField)), { __VA_ARGS__ }

// Rows stand in ascending order of number, which GsRegInfoTable's callers are promised. A number
// must be unique and below 256: GsRegInfoFind uses it as an array index without a check, and of
// two equal numbers the later row would hide the earlier. Numbers may be skipped, as 0x0B is.
const GsRegInfo kRegs[] = {
    {0x00, "PRIM", "Drawing primitive setting", FIELDS(F("PRIM", "Primitive type", 0, 3), PRIM_FIELDS)},
    {0x01, "RGBAQ", "Vertex colour",
     FIELDS(F("R", "Red", 0, 8), F("G", "Green", 8, 8), F("B", "Blue", 16, 8), F("A", "Alpha", 24, 8),
            F("Q", "Texture scale (float)", 32, 32))},
    {0x02, "ST", "Texture coordinates (STQ)", FIELDS(F("S", "S (float)", 0, 32), F("T", "T (float)", 32, 32))},
    {0x03, "UV", "Texel coordinates", FIELDS(F("U", "U (10.4 fixed point)", 0, 14), F("V", "V (10.4 fixed point)", 16, 14))},
    {0x04, "XYZF2", "Vertex with fog, drawing kick", FIELDS(XYZF_FIELDS)},
    {0x05, "XYZ2", "Vertex, drawing kick", FIELDS(XYZ_FIELDS)},
    {0x06, "TEX0_1", "Texture information (context 1)", FIELDS(TEX0_FIELDS)},
    {0x07, "TEX0_2", "Texture information (context 2)", FIELDS(TEX0_FIELDS)},
    {0x08, "CLAMP_1", "Texture wrap mode (context 1)", FIELDS(CLAMP_FIELDS)},
    {0x09, "CLAMP_2", "Texture wrap mode (context 2)", FIELDS(CLAMP_FIELDS)},
    {0x0A, "FOG", "Vertex fog value", FIELDS(F("F", "Fog coefficient", 56, 8))},
    {0x0C, "XYZF3", "Vertex with fog, no drawing kick", FIELDS(XYZF_FIELDS)},
    {0x0D, "XYZ3", "Vertex, no drawing kick", FIELDS(XYZ_FIELDS)},
    {0x14, "TEX1_1", "Texture LOD (context 1)", FIELDS(TEX1_FIELDS)},
    {0x15, "TEX1_2", "Texture LOD (context 2)", FIELDS(TEX1_FIELDS)},
    {0x16, "TEX2_1", "Texture format and CLUT (context 1)", FIELDS(TEX2_FIELDS)},
    {0x17, "TEX2_2", "Texture format and CLUT (context 2)", FIELDS(TEX2_FIELDS)},
    {0x18, "XYOFFSET_1", "Window to primitive offset (context 1)", FIELDS(XYOFFSET_FIELDS)},
    {0x19, "XYOFFSET_2", "Window to primitive offset (context 2)", FIELDS(XYOFFSET_FIELDS)},
    {0x1A, "PRMODECONT", "Primitive attribute source", FIELDS(F("AC", "Attributes from PRIM (1) or PRMODE (0)", 0, 1))},
    {0x1B, "PRMODE", "Primitive attributes", FIELDS(PRIM_FIELDS)},
    {0x1C, "TEXCLUT", "CLUT position (CSM2)",
     FIELDS(F("CBW", "CLUT buffer width", 0, 6), F("COU", "CLUT offset U", 6, 6), F("COV", "CLUT offset V", 12, 10))},
    {0x22, "SCANMSK", "Raster address mask", FIELDS(F("MSK", "Line mask", 0, 2))},
    {0x34, "MIPTBP1_1", "MIP levels 1-3 (context 1)", FIELDS(MIPTBP_FIELDS("1", "2", "3"))},
    {0x35, "MIPTBP1_2", "MIP levels 1-3 (context 2)", FIELDS(MIPTBP_FIELDS("1", "2", "3"))},
    {0x36, "MIPTBP2_1", "MIP levels 4-6 (context 1)", FIELDS(MIPTBP_FIELDS("4", "5", "6"))},
    {0x37, "MIPTBP2_2", "MIP levels 4-6 (context 2)", FIELDS(MIPTBP_FIELDS("4", "5", "6"))},
    {0x3B, "TEXA", "Texture alpha expansion",
     FIELDS(F("TA0", "Alpha for A = 0", 0, 8), F("AEM", "Alpha expansion method", 15, 1), F("TA1", "Alpha for A = 1", 32, 8))},
    {0x3D, "FOGCOL", "Distant fog colour", FIELDS(F("FCR", "Red", 0, 8), F("FCG", "Green", 8, 8), F("FCB", "Blue", 16, 8))},
    {0x3F, "TEXFLUSH", "Texture page buffer flush", NONE},
    {0x40, "SCISSOR_1", "Scissoring area (context 1)", FIELDS(SCISSOR_FIELDS)},
    {0x41, "SCISSOR_2", "Scissoring area (context 2)", FIELDS(SCISSOR_FIELDS)},
    {0x42, "ALPHA_1", "Alpha blending (context 1)", FIELDS(ALPHA_FIELDS)},
    {0x43, "ALPHA_2", "Alpha blending (context 2)", FIELDS(ALPHA_FIELDS)},
    {0x44, "DIMX", "Dither matrix",
     FIELDS(F("DM00", "Row 0 column 0", 0, 3), F("DM01", "Row 0 column 1", 4, 3), F("DM02", "Row 0 column 2", 8, 3),
            F("DM03", "Row 0 column 3", 12, 3), F("DM10", "Row 1 column 0", 16, 3), F("DM11", "Row 1 column 1", 20, 3),
            F("DM12", "Row 1 column 2", 24, 3), F("DM13", "Row 1 column 3", 28, 3), F("DM20", "Row 2 column 0", 32, 3),
            F("DM21", "Row 2 column 1", 36, 3), F("DM22", "Row 2 column 2", 40, 3), F("DM23", "Row 2 column 3", 44, 3),
            F("DM30", "Row 3 column 0", 48, 3), F("DM31", "Row 3 column 1", 52, 3), F("DM32", "Row 3 column 2", 56, 3),
            F("DM33", "Row 3 column 3", 60, 3))},
    {0x45, "DTHE", "Dither control", FIELDS(F("DTHE", "Dithering", 0, 1))},
    {0x46, "COLCLAMP", "Colour clamp control", FIELDS(F("CLAMP", "Clamp (1) or wrap (0)", 0, 1))},
    {0x47, "TEST_1", "Pixel tests (context 1)", FIELDS(TEST_FIELDS)},
    {0x48, "TEST_2", "Pixel tests (context 2)", FIELDS(TEST_FIELDS)},
    {0x49, "PABE", "Alpha blending per pixel", FIELDS(F("PABE", "Blend only where alpha MSB is set", 0, 1))},
    {0x4A, "FBA_1", "Alpha correction (context 1)", FIELDS(F("FBA", "Alpha MSB forced on", 0, 1))},
    {0x4B, "FBA_2", "Alpha correction (context 2)", FIELDS(F("FBA", "Alpha MSB forced on", 0, 1))},
    {0x4C, "FRAME_1", "Frame buffer (context 1)", FIELDS(FRAME_FIELDS)},
    {0x4D, "FRAME_2", "Frame buffer (context 2)", FIELDS(FRAME_FIELDS)},
    {0x4E, "ZBUF_1", "Depth buffer (context 1)", FIELDS(ZBUF_FIELDS)},
    {0x4F, "ZBUF_2", "Depth buffer (context 2)", FIELDS(ZBUF_FIELDS)},
    {0x50, "BITBLTBUF", "Transfer buffers",
     FIELDS(F("SBP", "Source base pointer", 0, 14), F("SBW", "Source buffer width", 16, 6),
            F("SPSM", "Source pixel format", 24, 6), F("DBP", "Destination base pointer", 32, 14),
            F("DBW", "Destination buffer width", 48, 6), F("DPSM", "Destination pixel format", 56, 6))},
    {0x51, "TRXPOS", "Transfer positions",
     FIELDS(F("SSAX", "Source X", 0, 11), F("SSAY", "Source Y", 16, 11), F("DSAX", "Destination X", 32, 11),
            F("DSAY", "Destination Y", 48, 11), F("DIR", "Pixel order", 59, 2))},
    {0x52, "TRXREG", "Transfer size", FIELDS(F("RRW", "Width", 0, 12), F("RRH", "Height", 32, 12))},
    {0x53, "TRXDIR", "Transfer activation", FIELDS(F("XDIR", "Direction", 0, 2))},
    {0x54, "HWREG", "Transfer data", FIELDS(F("DATA", "Image data", 0, 64))},
    {0x60, "SIGNAL", "Signal event", FIELDS(F("ID", "Signal value", 0, 32), F("IDMSK", "Signal mask", 32, 32))},
    {0x61, "FINISH", "Finish event", NONE},
    {0x62, "LABEL", "Label event", FIELDS(F("ID", "Label value", 0, 32), F("IDMSK", "Label mask", 32, 32))},
    {0x7F, "NOP", "No operation", NONE},
    {0x80, "PMODE", "Display circuits and merging",
     FIELDS(F("EN1", "Read circuit 1", 0, 1), F("EN2", "Read circuit 2", 1, 1), F("CRTMD", "CRT output (always 1)", 2, 3),
            F("MMOD", "Blend alpha from ALP (1) or circuit 1 (0)", 5, 1), F("AMOD", "Output alpha from circuit 2 (1)", 6, 1),
            F("SLBG", "Blend with background (1) or circuit 2 (0)", 7, 1), F("ALP", "Fixed blend alpha", 8, 8))},
    {0x82, "SMODE2", "Video mode",
     FIELDS(F("INT", "Interlace", 0, 1), F("FFMD", "Field (1) or frame (0) mode", 1, 1), F("DPMS", "Power management", 2, 2))},
    {0x87, "DISPFB1", "Display buffer of circuit 1", FIELDS(DISPFB_FIELDS)},
    {0x88, "DISPLAY1", "Display area of circuit 1", FIELDS(DISPLAY_FIELDS)},
    {0x89, "DISPFB2", "Display buffer of circuit 2", FIELDS(DISPFB_FIELDS)},
    {0x8A, "DISPLAY2", "Display area of circuit 2", FIELDS(DISPLAY_FIELDS)},
    {0x8B, "EXTBUF", "Feedback write buffer",
     FIELDS(F("EXBP", "Base pointer", 0, 14), F("EXBW", "Buffer width", 14, 6), F("FBIN", "Input circuit", 20, 2),
            F("WFFMD", "Field (1) or frame (0)", 22, 1), F("EMODA", "Alpha input", 23, 2), F("EMODC", "Colour input", 25, 2),
            F("WDX", "Write X", 32, 11), F("WDY", "Write Y", 43, 11))},
    {0x8C, "EXTDATA", "Feedback write area",
     FIELDS(F("SX", "Start X (VCK)", 0, 12), F("SY", "Start Y", 12, 11), F("SMPH", "Horizontal sampling", 23, 4),
            F("SMPV", "Vertical sampling", 27, 2), F("WW", "Width - 1", 32, 12), F("WH", "Height - 1", 44, 11))},
    {0x8D, "EXTWRITE", "Feedback write", FIELDS(F("WRITE", "Write enable", 0, 1))},
    {0x8E, "BGCOLOR", "Background colour", FIELDS(F("R", "Red", 0, 8), F("G", "Green", 8, 8), F("B", "Blue", 16, 8))},
    {0xC0, "CSR", "System status",
     FIELDS(F("SIGNAL", "Signal event", 0, 1), F("FINISH", "Finish event", 1, 1), F("HSINT", "Horizontal sync", 2, 1),
            F("VSINT", "Vertical sync", 3, 1), F("EDWINT", "Rectangular area write end", 4, 1), F("FLUSH", "Drawing suspend", 8, 1),
            F("RESET", "GS reset", 9, 1), F("NFIELD", "Field output", 12, 1), F("FIELD", "Field being displayed", 13, 1),
            F("FIFO", "Host interface FIFO", 14, 2), F("REV", "Revision", 16, 8), F("ID", "Id", 24, 8))},
    {0xC1, "IMR", "Interrupt masks",
     FIELDS(F("SIGMSK", "Signal mask", 8, 1), F("FINISHMSK", "Finish mask", 9, 1), F("HSMSK", "Horizontal sync mask", 10, 1),
            F("VSMSK", "Vertical sync mask", 11, 1), F("EDWMSK", "Area write end mask", 12, 1))},
    {0xC4, "BUSDIR", "Host interface direction", FIELDS(F("DIR", "Local to host (1)", 0, 1))},
    {0xC8, "SIGLBLID", "Signal and label ids", FIELDS(F("SIGID", "Signal id", 0, 32), F("LBLID", "Label id", 32, 32))},
};

// Taken from the array itself, so adding a row needs no other change.
const int kNumRegs = sizeof(kRegs) / sizeof(kRegs[0]);

}

// Looks the number up in an array of 256 pointers instead of searching the rows. Entries start out
// null and the constructor fills in those that have a row, so a gap in the numbering gives null
// without a special case.
const GsRegInfo *GsRegInfoFind(int number) {
    struct Index {
        const GsRegInfo *byNumber[256] = {};
        Index() {
            for (const GsRegInfo &r : kRegs) byNumber[r.number] = &r;
        }
    };
    // Built on the first call and kept, so later calls cost one array read. The language makes
    // this first construction happen once even if several threads arrive together.
    static const Index sIndex;
    // The range check also takes care of the -1 from GsRegInfoPrivilegedNumber, so its result can
    // be passed on unchecked and simply gives null.
    return number >= 0 && number < 256 ? sIndex.byNumber[number] : nullptr;
}

// Sets count, whatever it held before, and returns the static array itself. The caller doesn't own
// it and must not free it.
const GsRegInfo *GsRegInfoTable(int &count) {
    count = kNumRegs;
    return kRegs;
}

// Works by arithmetic alone and doesn't consult the table, so a number other than -1 may still
// have no row: 0x12000010 gives 0x81, for which GsRegInfoFind returns null.
int GsRegInfoPrivilegedNumber(unsigned addr) {
    // The registers lie 16 bytes apart, so the low four bits must be zero and the next four are
    // the index. 0x12000070 gives 0x80 + 7 = 0x87, DISPFB1; 0x12000074 lies inside a register and
    // gives -1.
    if (addr >= 0x12000000 && addr <= 0x120000E0 && !(addr & 0xF)) return 0x80 + ((addr & 0xFF) >> 4);
    // The second block works the same way from 0xC0: 0x12001080 gives 0xC0 + 8 = 0xC8, SIGLBLID.
    if (addr >= 0x12001000 && addr <= 0x12001080 && !(addr & 0xF)) return 0xC0 + ((addr & 0xFF) >> 4);
    return -1;
}
