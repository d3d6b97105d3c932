/*
 * Turns printable ASCII into two-byte full-width Shift-JIS codes. Digits and letters are computed
 * as offsets into three runs, while punctuation and space are looked up in a table. The string
 * version converts byte by byte and ends the output with two zero bytes.
 */
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

namespace {

struct SjisRange {
    unsigned short code;
    char first;
};

// Full-width digits, capitals and small letters, each run in ASCII order.
const SjisRange ascii_table[] = {{0x824F, '0'}, {0x8260, 'A'}, {0x8281, 'a'}};

struct SjisPair {
    unsigned short code;
    unsigned char ascii;
};

// Holds the 33 printable characters that are neither digits nor letters, so the search in
// Ascii2Sjis finds each one it is asked for.
const SjisPair ascii_special[] = {
    {0x8140, 0x20}, {0x8149, 0x21}, {0x8168, 0x22}, {0x8194, 0x23}, {0x8190, 0x24},
    {0x8193, 0x25}, {0x8195, 0x26}, {0x8166, 0x27}, {0x8169, 0x28}, {0x816A, 0x29},
    {0x8196, 0x2A}, {0x817B, 0x2B}, {0x8143, 0x2C}, {0x817C, 0x2D}, {0x8144, 0x2E},
    {0x815E, 0x2F}, {0x8146, 0x3A}, {0x8147, 0x3B}, {0x8171, 0x3C}, {0x8181, 0x3D},
    {0x8172, 0x3E}, {0x8148, 0x3F}, {0x8197, 0x40}, {0x816D, 0x5B}, {0x818F, 0x5C},
    {0x816E, 0x5D}, {0x814F, 0x5E}, {0x8151, 0x5F}, {0x8165, 0x60}, {0x816F, 0x7B},
    {0x8162, 0x7C}, {0x8170, 0x7D}, {0x8150, 0x7E},
};

} // namespace

unsigned short Ascii2Sjis(unsigned char c) {
    // The indexes rely on the order of ascii_table. For example, 'C' is 2 past 'A', giving 0x8260
    // + 2 = 0x8262.
    if (c >= '0' && c <= '9') return (unsigned short)(ascii_table[0].code + (c - ascii_table[0].first));
    if (c >= 'A' && c <= 'Z') return (unsigned short)(ascii_table[1].code + (c - ascii_table[1].first));
    if (c >= 'a' && c <= 'z') return (unsigned short)(ascii_table[2].code + (c - ascii_table[2].first));
    if ((c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) {
        for (const SjisPair &p : ascii_special)
            if (p.ascii == c) return p.code;
    }
    DebugPrint(MakeString("bad ASCII code 0x%x\n", (unsigned int)c));
    return 0;
}

// The caller must provide two output bytes per input character plus two for the terminator: "AB"
// needs 6.
void AsciiString2Sjis(const char *in, unsigned short *out) {
    unsigned char *bytes = (unsigned char *)out;
    for (const unsigned char *p = (const unsigned char *)in; *p; p++) {
        unsigned short code = Ascii2Sjis(*p);
        // Lead byte first, whatever the host's byte order.
        *bytes++ = (unsigned char)(code >> 8);
        *bytes++ = (unsigned char)(code & 0xFF);
    }
    *bytes++ = 0;
    *bytes = 0;
}
