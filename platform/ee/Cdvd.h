#pragma once
#include <ctime>

// The disc drive's start-up calls and its real-time clock, by the console library's names.
// Sector reads are in platform/cdvd/CdvdRead.h.

enum {
    SCECdNODISC = 0x00,
    SCECdPS2CD = 0x12,
    SCECdPS2CDDA = 0x13,
    SCECdPS2DVD = 0x14,
    SCECdIllegalMedia = 0xff,
};

// Media modes.
enum { SCECdCD = 1, SCECdDVD = 2 };

// The real-time clock in Japan's time, each field in BCD; month from 1, year from 2000.
struct sceCdCLOCK {
    unsigned char stat;
    unsigned char second;
    unsigned char minute;
    unsigned char hour;
    unsigned char pad;
    unsigned char day;
    unsigned char month;
    unsigned char year;
};

// 1 on success.
int sceCdInit(int mode);
int sceCdMmode(int media);
int sceCdGetDiskType();
// 1 and the clock filled, or 0 when the clock cannot be read.
int sceCdReadClock(sceCdCLOCK *clock);
