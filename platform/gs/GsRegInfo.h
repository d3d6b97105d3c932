#pragma once

// The GS registers' documented layouts: number, name, what it is for and its fields (name,
// meaning, first bit, width). General registers carry their GIF number (0x00-0x7F); the
// privileged ones are numbered after their addresses, 0x80 + (address & 0xFF) / 16 for PMODE
// to BGCOLOR and 0xC0 + (address & 0xFF) / 16 for CSR to SIGLBLID.

struct GsRegField {
    const char *name;
    const char *desc;
    int bit;
    int width;
};

const int kGsRegMaxFields = 16;

struct GsRegInfo {
    int number;
    const char *name;
    const char *desc;
    int numFields;
    GsRegField fields[kGsRegMaxFields];
};

// Null for a number that names no register.
const GsRegInfo *GsRegInfoFind(int number);
// Every register, general ones first, by number.
const GsRegInfo *GsRegInfoTable(int &count);
// The table number of a privileged register's address, or -1.
int GsRegInfoPrivilegedNumber(unsigned addr);
